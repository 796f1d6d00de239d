/*
 * Runs a private cupsd under a temporary folder and sets up one raw queue whose shell backend
 * writes each job into the folder's jobs subfolder. The constructor calls start, which checks
 * prerequisites, builds the folder tree, links the system's filters, writes the backend and two
 * settings files, starts cupsd, points CUPS_SERVER and libcups at its socket, waits for an answer
 * and runs lpadmin; its result becomes why_not. job_file polls for the file the backend moves into
 * place, and job_copies reads the copies file beside it. The destructor stops cupsd and puts back
 * the earlier CUPS_SERVER.
 */
#include "tests/report/cups_queue.h"

#include <cups/cups.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace report_tests {

namespace {

// Fails on a failed open or a short write; the default empty permissions mean the file keeps the
// mode it was created with, otherwise the result of setPermissions decides.
bool write_file(const QString& path, const QByteArray& text, QFile::Permissions permissions = {}) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) return false;
    file.close();
    return permissions == QFile::Permissions() || file.setPermissions(permissions);
}

// Files the job as the backend receives it: <folder>/job-<id> and the copies
// asked for in <folder>/job-<id>.copies. It runs as the scheduler's user, so
// the folder is open to all.
constexpr char kBackend[] = R"(#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct capture "Unknown" "Capture"'; exit 0; fi
folder="${DEVICE_URI#capture:}"
if [ -n "$6" ]; then cat "$6" > "$folder/.job-$1"; else cat > "$folder/.job-$1"; fi || exit 1
echo "$4" > "$folder/job-$1.copies"
mv "$folder/.job-$1" "$folder/job-$1"
)";

}  // namespace

// start runs once, here; a failed setup is never retried, so why_not_ stays as it is for the
// object's life.
CupsQueue::CupsQueue(const QString& queue_name) : name_(queue_name) { why_not_ = start(); }

// Each early return leaves a message and stops the later steps, so cupsd is started only once the
// folders, backend and settings are all written.
QString CupsQueue::start() {
    if (!QFileInfo::exists(QStringLiteral("/usr/sbin/cupsd"))) {
        return QStringLiteral("cupsd is not installed (Debian package cups-daemon)");
    }
    if (::geteuid() != 0) {
        return QStringLiteral("a scheduler of the test's own runs its backends as root only");
    }
    const QString root = folder_.path();
    const QDir dir(root);
    // mkpath makes bin as the parent of bin/backend, where the system links go later; jobs is
    // where the backend writes.
    for (const char* sub : {"spool", "tmp", "cache", "state", "bin/backend", "jobs"})
        if (!dir.mkpath(QString::fromLatin1(sub))) return QStringLiteral("cannot make ") + sub;
    // The root gets mode 0755 so another user can walk into it; tmp and jobs get 01777, writable
    // by all but with the sticky bit, so files can be removed only by their owners.
    const auto open_to_all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                             QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    QFile::setPermissions(root, open_to_all);
    ::chmod(QFile::encodeName(root + "/tmp").constData(), 01777);
    ::chmod(QFile::encodeName(root + "/jobs").constData(), 01777);
    // The system's filters and helpers, and a backend of our own.
    for (const char* sub : {"filter", "daemon", "cgi-bin", "monitor", "notifier", "driver"}) {
        // Only folders the system has are linked; a failed link is not reported.
        const QString system = QStringLiteral("/usr/lib/cups/") + sub;
        if (QFileInfo::exists(system)) QFile::link(system, root + "/bin/" + sub);
    }
    // The name capture matches the capture: scheme given to lpadmin, which the script strips from
    // DEVICE_URI to find its folder.
    if (!write_file(root + "/bin/backend/capture", kBackend, open_to_all))
        return QStringLiteral("cannot write the backend");

    const QString socket = root + "/cups.sock";
    // The scheduler listens only on the socket file, allows every client there and asks for no
    // authentication.
    const QByteArray conf = "Listen " + QFile::encodeName(socket) +
                            "\nLogLevel warn\nWebInterface No\nBrowsing Off\nDefaultAuthType None\n"
                            "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                            "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    // Every server path lies inside the temporary folder; only DataDir uses the system's shared
    // data.
    const QByteArray files = "ServerRoot " + QFile::encodeName(root) + "\nRequestRoot " + QFile::encodeName(root) +
                             "/spool\nTempDir " + QFile::encodeName(root) + "/tmp\nCacheDir " +
                             QFile::encodeName(root) + "/cache\nStateDir " + QFile::encodeName(root) +
                             "/state\nErrorLog " + QFile::encodeName(root) + "/error_log\nAccessLog " +
                             QFile::encodeName(root) + "/access_log\nPageLog " + QFile::encodeName(root) +
                             "/page_log\nServerBin " + QFile::encodeName(root) +
                             "/bin\nDataDir /usr/share/cups\nSystemGroup root\n";
    if (!write_file(root + "/cupsd.conf", conf) || !write_file(root + "/cups-files.conf", files))
        return QStringLiteral("cannot write the scheduler's settings");

    scheduler_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -f keeps cupsd in the foreground so that QProcess holds it and terminate reaches it; -c and
    // -s name the two settings files.
    scheduler_.start(QStringLiteral("/usr/sbin/cupsd"),
                     {QStringLiteral("-f"), QStringLiteral("-c"), root + "/cupsd.conf", QStringLiteral("-s"),
                      root + "/cups-files.conf"});
    if (!scheduler_.waitForStarted()) return QStringLiteral("cupsd does not start");

    // qgetenv gives a null array when the variable is unset, which the destructor uses to tell
    // unset from set but empty.
    previous_server_ = qgetenv("CUPS_SERVER");
    qputenv("CUPS_SERVER", QFile::encodeName(socket));
    // The environment reaches child processes such as lpadmin; cupsSetServer sets the same server
    // for this process's own libcups calls.
    cupsSetServer(QFile::encodeName(socket).constData());
    // Ready once it answers on its socket.
    for (int attempt = 0; attempt < 500; ++attempt) {
        // Each attempt waits up to 100 ms, then 20 ms more, for up to 500 attempts; if none
        // connects, the loop ends without a message and lpadmin's failure reports it.
        http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 100,
                                    nullptr);
        if (http != nullptr) {
            httpClose(http);
            break;
        }
        if (scheduler_.state() != QProcess::Running) return QStringLiteral("cupsd ended at its start");
        QThread::msleep(20);
    }

    QProcess admin;
    admin.setProcessChannelMode(QProcess::MergedChannels);
    // -E enables the queue and lets it take jobs, and -m raw sends the bytes to the backend with
    // no filter.
    admin.start(QStringLiteral("lpadmin"), {QStringLiteral("-p"), name_, QStringLiteral("-E"), QStringLiteral("-v"),
                                            QStringLiteral("capture:") + root + "/jobs", QStringLiteral("-m"),
                                            QStringLiteral("raw")});
    // Merged channels let the error text of lpadmin join the message.
    if (!admin.waitForFinished(60000) || admin.exitCode() != 0)
        return QStringLiteral("lpadmin cannot make the queue: ") + QString::fromLocal8Bit(admin.readAll());
    return QString();
}

// Also runs after a failed start: a cupsd that never ran is skipped, one that ignores terminate
// for 10 s is killed.
CupsQueue::~CupsQueue() {
    if (scheduler_.state() != QProcess::NotRunning) {
        scheduler_.terminate();
        if (!scheduler_.waitForFinished(10000)) {
            scheduler_.kill();
            scheduler_.waitForFinished();
        }
    }
    if (!previous_server_.isNull()) {
        qputenv("CUPS_SERVER", previous_server_);
        cupsSetServer(previous_server_.constData());
    } else {
        qunsetenv("CUPS_SERVER");
        cupsSetServer(nullptr);
    }
}

// The backend writes a hidden .job-<id> file and renames it, so once job-<id> exists it holds the
// whole job; 3000 waits of 20 ms make the minute.
QString CupsQueue::job_file(int job) const {
    const QString path = folder_.filePath(QStringLiteral("jobs/job-%1").arg(job));
    // The scheduler hands the job on at once; a minute is beyond any wait.
    for (int attempt = 0; attempt < 3000 && !QFileInfo::exists(path); ++attempt) QThread::msleep(20);
    return QFileInfo::exists(path) ? path : QString();
}

int CupsQueue::job_copies(int job) const {
    QFile file(folder_.filePath(QStringLiteral("jobs/job-%1.copies").arg(job)));
    // A missing or unreadable file gives 0, as does text that is not a number.
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
}

}  // namespace report_tests

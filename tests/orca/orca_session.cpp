/*
 * Builds a private desktop session in which Orca runs, speaks into a null sound device and logs
 * each utterance, and reads those utterances back for tests. start checks that the tools are
 * installed, starts the desktop, lays out the session's folders and a speech-dispatcher
 * configuration, and builds env_. start_bus then adds a D-Bus session bus and the AT-SPI launcher
 * to it and switches accessibility on, and finally Orca is launched with a log at log_path_. mark
 * gives a byte offset into that log, heard_since parses the utterances after an offset, and
 * wait_to_hear and wait_until_quiet poll heard_since. stop ends Orca, speech-dispatcher, the bus
 * launcher, the bus and the desktop in that order.
 */
#include "tests/orca/orca_session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <csignal>
#include <sys/types.h>

namespace orcatest {

namespace {

constexpr int kStartMs = 30000;  // only a failing start waits this long

// True only when the file opens and every byte is written; an empty array just leaves an empty
// file, which is how the log is reset before Orca starts.
bool write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The physicians' desktop speaks Chinese; without that locale Orca's own
// words are English, ours the same either way.
QString session_language() {
    // If locale is missing or takes longer than 10 s, the output is empty and the session falls
    // back to C.UTF-8.
    QProcess locales;
    locales.start(QStringLiteral("locale"), {QStringLiteral("-a")});
    locales.waitForFinished(10000);
    // Lowercased so that any capitalisation of the zh_CN.utf8 entry matches.
    const QString all = QString::fromLocal8Bit(locales.readAllStandardOutput()).toLower();
    return all.contains(QLatin1String("zh_cn.utf8")) ? QStringLiteral("zh_CN.UTF-8") : QStringLiteral("C.UTF-8");
}

}  // namespace

QString OrcaSession::start() {
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty() ||
        !QFile::exists(QStringLiteral("/usr/libexec/at-spi-bus-launcher")) ||
        !QFile::exists(QStringLiteral("/usr/lib/python3/dist-packages/orca/orca.py")))
        return QStringLiteral("dbus-daemon, at-spi2-core or orca is not installed");
    if (!folder_.isValid()) return QStringLiteral("no session folder");
    const QString why = desktop.start();
    if (!why.isEmpty()) return why;

    // Folders of the session's own; the runtime folder private as the bus wants it.
    const QDir root(folder_.path());
    // mkpath also creates the parent folders, so "config" exists before XDG_CONFIG_HOME points at
    // it.
    for (const char* name : {"home", "config/speech-dispatcher", "data", "cache", "run"}) root.mkpath(QString::fromLatin1(name));
    QFile::setPermissions(root.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // No sound card: speech goes to the null device and is still logged.
    if (!write_file(root.filePath(QStringLiteral("home/.asoundrc")), "pcm.!default { type null }\n"))
        return QStringLiteral("cannot write .asoundrc");
    QFile system_conf(QStringLiteral("/etc/speech-dispatcher/speechd.conf"));
    QByteArray conf = system_conf.open(QIODevice::ReadOnly) ? system_conf.readAll() : QByteArray();
    // Every AudioOutputMethod line, commented out or not, is dropped and a single alsa line is
    // appended, so speech reaches the null device that .asoundrc sets up. Without a system file,
    // the configuration is only that one line.
    conf = QString::fromUtf8(conf)
               .replace(QRegularExpression(QStringLiteral("(?m)^#?\\s*AudioOutputMethod.*$")), QString())
               .toUtf8() +
           "\nAudioOutputMethod \"alsa\"\n";
    if (!write_file(root.filePath(QStringLiteral("config/speech-dispatcher/speechd.conf")), conf))
        return QStringLiteral("cannot write speechd.conf");

    env_ = QProcessEnvironment::systemEnvironment();
    // These inherited variables would point the session's programs at an outside bus or pass them
    // the test programs' own switches; LC_ALL and LANGUAGE would also override the LANG chosen
    // below.
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE", "MERVO_AUTO_ANSWER",
                             "MERVO_TEST_CLOSE_AFTER_START", "LC_ALL", "LANGUAGE", "SESSION_MANAGER"})
        env_.remove(QString::fromLatin1(name));
    env_.insert(QStringLiteral("DISPLAY"), desktop.display_name);
    env_.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    env_.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    env_.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
    env_.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
    env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("run")));
    env_.insert(QStringLiteral("LANG"), session_language());
    env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env_.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env_.insert(QStringLiteral("GTK_MODULES"), QString());

    // start_bus reads env_ and adds the bus address to it, so it has to run after env_ is built
    // and before Orca takes env_.
    if (const QString bus = start_bus(); !bus.isEmpty()) return bus;

    log_path_ = root.filePath(QStringLiteral("orca.log"));
    // Creating the log up front lets heard_since open it at once, and its empty size makes mark
    // return 0.
    if (!write_file(log_path_, {})) return QStringLiteral("cannot write Orca's log");
    orca_.setProcessEnvironment(env_);
    orca_.setProcessChannelMode(QProcess::MergedChannels);
    orca_.setStandardOutputFile(root.filePath(QStringLiteral("orca.out")));
    orca_.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral(MERVO_SOURCE_DIR "/tests/orca/orca_launcher.py"), log_path_});
    // Ready once it has said that the screen reader is on.
    if (!orca_.waitForStarted(kStartMs) ||
        !testing_support::wait_for([&] { return orca_.state() == QProcess::Running && !heard_since(0).isEmpty(); },
                                   kStartMs))
    {
        QFile out(QDir(folder_.path()).filePath(QStringLiteral("orca.out")));
        out.open(QIODevice::ReadOnly);
        // Only the last 2000 bytes of the merged output are reported.
        return QStringLiteral("Orca did not start: ") + QString::fromLocal8Bit(out.readAll().right(2000));
    }
    return {};
}

QString OrcaSession::start_bus() {
    QProcess daemon;
    daemon.setProcessEnvironment(env_);
    // With --fork the launched process exits once the daemon is running, so waitForFinished
    // returns. Both print options write to stdout: the first line is the address, the second the
    // pid.
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--fork"),
                                                 QStringLiteral("--print-address=1"), QStringLiteral("--print-pid=1")});
    if (!daemon.waitForFinished(kStartMs)) return QStringLiteral("dbus-daemon did not start");
    const QStringList lines = QString::fromLocal8Bit(daemon.readAllStandardOutput()).split(QLatin1Char('\n'));
    if (lines.size() < 2 || lines[0].isEmpty()) return QStringLiteral("dbus-daemon gave no address");
    env_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), lines[0].trimmed());
    // The forked daemon is not a QProcess child, so its pid is kept and stop signals it directly.
    bus_pid_ = lines[1].trimmed().toLongLong();

    bus_launcher_.setProcessEnvironment(env_);
    bus_launcher_.setProcessChannelMode(QProcess::MergedChannels);
    bus_launcher_.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {QStringLiteral("--launch-immediately")});
    if (!bus_launcher_.waitForStarted(kStartMs)) return QStringLiteral("at-spi-bus-launcher did not start");
    // Accessibility on for every client of the session.
    const bool enabled = testing_support::wait_for(
        [&] {
            QProcess call;
            call.setProcessEnvironment(env_);
            call.start(QStringLiteral("gdbus"),
                       {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                        QStringLiteral("org.a11y.Bus"), QStringLiteral("--object-path"), QStringLiteral("/org/a11y/bus"),
                        QStringLiteral("--method"), QStringLiteral("org.freedesktop.DBus.Properties.Set"),
                        QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"), QStringLiteral("<true>")});
            return call.waitForFinished(5000) && call.exitStatus() == QProcess::NormalExit && call.exitCode() == 0;
        },
        kStartMs);
    return enabled ? QString() : QStringLiteral("the accessibility bus could not be switched on");
}

void OrcaSession::stop() {
    // stop can run twice (an explicit call, then the destructor). The pid checks below skip a pid
    // of 0, which is what toLongLong gives on unreadable text, and skip 1.
    testing_support::end_process(orca_);
    // speech-dispatcher started itself for Orca and outlives it.
    QFile pid_file(env_.value(QStringLiteral("XDG_RUNTIME_DIR")) +
                   QStringLiteral("/speech-dispatcher/pid/speech-dispatcher.pid"));
    if (pid_file.open(QIODevice::ReadOnly)) {
        const qint64 pid = pid_file.readAll().trimmed().toLongLong();
        if (pid > 1) ::kill(static_cast<pid_t>(pid), SIGTERM);
    }
    testing_support::end_process(bus_launcher_);
    if (bus_pid_ > 1) ::kill(static_cast<pid_t>(bus_pid_), SIGTERM);
    // Reset so that a second stop sends no signal to a pid that may have been reused.
    bus_pid_ = 0;
    desktop.stop();
}

// Log size in bytes; QFileInfo reports 0 before the log exists or after start failed early.
qint64 OrcaSession::mark() const { return QFileInfo(log_path_).size(); }

QStringList OrcaSession::heard_since(qint64 mark) const {
    QFile log(log_path_);
    if (!log.open(QIODevice::ReadOnly) || !log.seek(mark)) return {};
    static const QByteArray kSpeech = "SPEECH OUTPUT: '";
    QStringList heard;
    while (!log.atEnd()) {
        const QByteArray line = log.readLine();
        const qsizetype at = line.indexOf(kSpeech);
        // The newline check skips a line whose writing is not finished, since the lines at the end
        // of the log may be partial.
        if (at < 0 || !line.endsWith('\n')) continue;  // a line still being written is read next time
        QByteArray said = line.mid(at + kSpeech.size());
        // Cuts at the last quote so quotes inside the text survive: "SPEECH OUTPUT: 'it's'\n"
        // gives "it's".
        said.truncate(said.lastIndexOf('\''));
        heard << QString::fromUtf8(said);
    }
    return heard;
}

bool OrcaSession::wait_to_hear(qint64 mark, const QStringList& fragments, int limit_ms) const {
    return testing_support::wait_for(
        [&] {
            // Joining with newlines lets the search run across utterances. from moves just past
            // each match, so the fragments must appear in order, and two fragments may lie in one
            // utterance.
            const QString all = heard_since(mark).join(QLatin1Char('\n'));
            qsizetype from = 0;
            for (const QString& fragment : fragments) {
                const qsizetype at = all.indexOf(fragment, from);
                if (at < 0) return false;
                from = at + fragment.size();
            }
            return true;
        },
        limit_ms);
}

bool OrcaSession::wait_until_quiet(int quiet_ms, int limit_ms) const {
    // Only speech after this point counts, so earlier utterances cannot reset the quiet timer.
    const qint64 start = mark();
    QElapsedTimer since_last;
    since_last.start();
    qsizetype said = 0;
    return testing_support::wait_for(
        [&] {
            const qsizetype now = heard_since(start).size();
            // Quiet is measured by the number of utterances. With quiet_ms 2000, an utterance seen
            // at 500 ms restarts the timer, and the wait succeeds at about 2500 ms if nothing
            // follows.
            if (now != said) {
                said = now;
                since_last.restart();
            }
            return since_last.elapsed() >= quiet_ms;
        },
        limit_ms);
}

}  // namespace orcatest

#pragma once
// Benchmarks with an assistive-technology client listening, as on the
// physicians' desktops where a screen reader always runs.
//
// bench/at_session.sh runs a program in a desktop session of its own with the
// accessibility bus on and a client registered for the events Orca listens to
// (bench/at_listener.py, or Orca itself with AT_CLIENT=orca). A benchmark
// re-runs itself there (run_in_at_session) and, inside, times each piece of
// work until the client is done with it (AtClientWait): what a user waits
// for before the screen reader has spoken.
#include <time.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QAccessible>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <memory>

namespace bench {

// The client of the session the program runs in ("listener", "orca"); empty
// outside one.
inline QString at_client() { return qEnvironmentVariable("MERVO_AT_CLIENT"); }

// Runs this program again, with the arguments, in a session with an
// assistive-technology client, passing its output through. Returns a line
// telling why it could not be run, or an empty text.
inline QString run_in_at_session(const char* session_script, const QStringList& arguments) {
    QProcess session;
    session.setProcessChannelMode(QProcess::ForwardedChannels);
    session.start(QStringLiteral("bash"),
                  QStringList{QString::fromUtf8(session_script), QCoreApplication::applicationFilePath()} + arguments);
    if (!session.waitForStarted()) return QStringLiteral("bash did not start");
    session.waitForFinished(-1);
    if (session.exitStatus() != QProcess::NormalExit) return QStringLiteral("the session ended abnormally");
    if (session.exitCode() == 77) return QStringLiteral("the session could not be set up (see above)");
    if (session.exitCode() != 0) return QStringLiteral("the run failed with exit code %1").arg(session.exitCode());
    return {};
}

// Times a piece of work until the session's client is done with it,
// answering the client's questions meanwhile.
//
// With the listener: after the work a marker object changes its name; the
// listener handles events one after the other and writes the marker's name
// to its report file when it reaches it, so every event the work sent has
// been handled by then.
//
// With Orca: until the last thing Orca said about the work, read from its
// debug log (each utterance is logged with the time it was spoken); Orca is
// taken to be done once it has said nothing more for kOrcaQuietMs.
class AtClientWait {
public:
    static constexpr int kOrcaQuietMs = 1500;
    static constexpr int kDeadlineMs = 60000;

    AtClientWait()
        : report_(qEnvironmentVariable("MERVO_AT_LISTENER_REPORT")),
          orca_log_(qEnvironmentVariable("MERVO_AT_ORCA_LOG")) {
        marker_ = std::make_unique<QWidget>();
        marker_->setObjectName(QStringLiteral("at_marker"));
        // A window that never had its platform window tells the screen
        // reader nothing (ui/unshown_windows.h); the marker is never shown.
        marker_->winId();
    }

    // The CPU time the client has used so far, in milliseconds (all its
    // threads); 0 when it is not known.
    static double client_cpu_ms() {
        const QString pid = qEnvironmentVariable("MERVO_AT_CLIENT_PID");
        if (pid.isEmpty()) return 0;
        double ns = 0;
        const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
        for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(tasks + QLatin1Char('/') + task + QStringLiteral("/schedstat"));
            if (stat.open(QIODevice::ReadOnly)) ns += stat.readAll().split(' ').value(0).toDouble();
        }
        return ns / 1e6;
    }

    // Starts the clock of a piece of work.
    void begin() {
        if (orca_log_.followed()) {
            orca_log_.skip_to_end();
            begun_of_day_ = now_of_day_ms();
        }
        timer_.start();
    }

    // After the work: milliseconds from begin() to the moment the client was
    // done with it.
    double wait() {
        QTimer tick;  // wakes the event loop to look at the client's file
        tick.start(orca_log_.followed() ? 10 : 1);
        return orca_log_.followed() ? wait_for_orca() : wait_for_listener();
    }

private:
    // A file another process appends lines to, read line by line.
    class FollowedFile {
    public:
        explicit FollowedFile(const QString& path) : file_(path) {
            if (!path.isEmpty()) file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        }
        bool followed() const { return file_.isOpen(); }
        void skip_to_end() { read_ = file_.size(); }
        // The whole lines added since the last call.
        QList<QByteArray> new_lines() {
            if (!file_.isOpen() || !file_.seek(read_)) return {};
            const QByteArray added = file_.readAll();
            const qsizetype end = added.lastIndexOf('\n');
            if (end < 0) return {};
            read_ += end + 1;
            return added.left(end).split('\n');
        }

    private:
        QFile file_;
        qint64 read_ = 0;
    };

    double wait_for_listener() {
        const QString name = QStringLiteral("at-marker-%1").arg(++markers_);
        marker_->setAccessibleName(name);
        while (!report_.new_lines().contains(name.toUtf8())) {
            if (timer_.elapsed() > kDeadlineMs) {
                std::fprintf(stderr, "bench: the AT client did not report %s\n", qPrintable(name));
                break;
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return timer_.nsecsElapsed() / 1e6;
    }

    double wait_for_orca() {
        double last_spoken = -1;  // ms of the day
        qint64 heard_at = timer_.elapsed();
        while (timer_.elapsed() - heard_at < kOrcaQuietMs && timer_.elapsed() < kDeadlineMs) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            for (const QByteArray& line : orca_log_.new_lines()) {
                // "21:29:30.822575 - SPEECH OUTPUT: '…'"
                if (!line.contains(" - SPEECH OUTPUT: ")) continue;
                const QList<QByteArray> parts = line.left(15).split(':');
                if (parts.size() != 3) continue;
                last_spoken = (parts[0].toInt() * 60 + parts[1].toInt()) * 60e3 + parts[2].toDouble() * 1e3;
                heard_at = timer_.elapsed();
            }
        }
        if (last_spoken < 0) {
            std::fprintf(stderr, "bench: Orca said nothing\n");
            return timer_.nsecsElapsed() / 1e6;
        }
        double spoken = last_spoken - begun_of_day_;
        if (spoken < -12 * 3600e3) spoken += 24 * 3600e3;  // past midnight
        return spoken;
    }

    static double now_of_day_ms() {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        tm local{};
        localtime_r(&now.tv_sec, &local);
        return ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1e3 + now.tv_nsec / 1e6;
    }

    FollowedFile report_, orca_log_;
    std::unique_ptr<QWidget> marker_;
    QElapsedTimer timer_;
    int markers_ = 0;
    double begun_of_day_ = 0;
};

// With MERVO_BENCH_TRACE_EVENTS set, every accessibility event the program
// sends is written to standard error, with the milliseconds since the work
// began (mark()), before the program's own rules see it: where the events of
// a piece of work come from and when, beside the client's log of what it did
// with them (AT_SESSION_LOGS keeps Orca's).
class EventTrace {
public:
    // Installs the trace once the program's own update handlers are in place.
    static void install() {
        if (!qEnvironmentVariableIsSet("MERVO_BENCH_TRACE_EVENTS") || next() != nullptr) return;
        clock().start();
        next() = QAccessible::installUpdateHandler(&trace);
    }
    // Writes a line of the work and restarts the count.
    static void mark(const char* what) {
        if (next() == nullptr) return;
        std::fprintf(stderr, "bench: trace: %s\n", what);
        clock().start();
    }

private:
    static QAccessible::UpdateHandler& next() {
        static QAccessible::UpdateHandler handler = nullptr;
        return handler;
    }
    static QElapsedTimer& clock() {
        static QElapsedTimer timer;
        return timer;
    }
    static void trace(QAccessibleEvent* event) {
        const QObject* object = event->object();
        std::fprintf(stderr, "bench: trace: %+9.3f ms event 0x%04x %s %s child %d\n", clock().nsecsElapsed() / 1e6,
                     static_cast<unsigned>(event->type()), object ? object->metaObject()->className() : "-",
                     object ? qPrintable(object->objectName()) : "-", event->child());
        next()(event);
    }
};

}  // namespace bench

#pragma once
// Benchmarks with an assistive-technology client listening, as on the
// physicians' desktops where a screen reader always runs.
//
// bench/at_session.sh runs a program in a desktop session of its own with the
// accessibility bus on and a client registered for the events Orca listens to
// (bench/at_listener.py, or Orca itself with AT_CLIENT=orca). A benchmark
// re-runs itself there (run_in_at_session) and, inside, ends each figure only
// once the client has handled every event the work sent (wait_for_at_client):
// what a user waits for before the screen reader can speak.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <memory>

#include "bench/support.h"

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

// Waits until the session's client has handled every accessibility event
// sent so far, answering its questions meanwhile.
//
// With the listener: a marker object changes its name; the listener handles
// events one after the other, and writes the marker's name to its report file
// when it reaches it. With Orca, which reports nothing: until the program has
// had nothing to do for kQuietMs (the figure then ends where the last work
// ended, not after the quiet time).
class AtClientWait {
public:
    static constexpr int kQuietMs = 300;
    static constexpr int kDeadlineMs = 60000;

    AtClientWait() : report_path_(qEnvironmentVariable("MERVO_AT_LISTENER_REPORT")) {
        marker_ = std::make_unique<QWidget>();
        marker_->setObjectName(QStringLiteral("at_marker"));
    }

    // Milliseconds from `started` (a running timer) to the moment the client
    // was done.
    double wait(const QElapsedTimer& started) {
        QTimer tick;  // wakes the event loop to look at the report
        tick.start(1);
        if (report_path_.isEmpty()) return wait_until_quiet(started);
        const QString name = QStringLiteral("at-marker-%1").arg(++markers_);
        marker_->setAccessibleName(name);
        QElapsedTimer deadline;
        deadline.start();
        while (!reported(name)) {
            if (deadline.elapsed() > kDeadlineMs) {
                std::fprintf(stderr, "bench: the AT client did not report %s\n", qPrintable(name));
                break;
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return started.nsecsElapsed() / 1e6;
    }

private:
    bool reported(const QString& name) {
        QFile report(report_path_);
        if (!report.open(QIODevice::ReadOnly)) return false;
        report.seek(read_);
        const QByteArray added = report.readAll();
        const qsizetype line_end = added.lastIndexOf('\n');
        if (line_end < 0) return false;
        read_ += line_end + 1;
        return added.left(line_end).split('\n').contains(name.toUtf8());
    }

    double wait_until_quiet(const QElapsedTimer& started) {
        double last_work = started.nsecsElapsed() / 1e6;
        while (started.nsecsElapsed() / 1e6 - last_work < kQuietMs) {
            const double cpu = thread_cpu_ms();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (thread_cpu_ms() - cpu > 0.5) last_work = started.nsecsElapsed() / 1e6;
        }
        return last_work;
    }

    QString report_path_;
    std::unique_ptr<QWidget> marker_;
    int markers_ = 0;
    qint64 read_ = 0;
};

}  // namespace bench

#pragma once
// Small helpers for tests that start other processes.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <functional>
#include <memory>

#include "tests/support/qt_app.h"

namespace guard_tests {

// Waits, processing events, until cond() holds; false when it never does
// within the (generous) limit. Only a failing test ever waits that long.
inline bool wait_until(const std::function<bool()>& cond, int limit_ms = 15000) {
    QDeadlineTimer deadline(limit_ms);
    while (!cond()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// A started program that is killed when the test ends.
class Child {
public:
    Child() : process(std::make_unique<QProcess>()) {}
    Child(Child&&) = default;
    Child& operator=(Child&&) = default;
    ~Child() {
        if (process && process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    QProcess* operator->() { return process.get(); }
    QProcess& operator*() { return *process; }

    // Reads standard output up to the next complete line ("" when none comes).
    QByteArray next_line(int limit_ms = 15000) {
        wait_until(
            [&] {
                process->waitForReadyRead(10);
                return process->canReadLine() || process->state() == QProcess::NotRunning;
            },
            limit_ms);
        return process->canReadLine() ? process->readLine().trimmed() : QByteArray();
    }

    std::unique_ptr<QProcess> process;
    qint64 pid = 0;  // kept after the process has ended
};

}  // namespace guard_tests

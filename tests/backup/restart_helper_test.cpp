// The restart helper, started for real: it waits for the old process to end
// (bounded) and then starts the program by its absolute path.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "tests/support/qt_app.h"

namespace {

// Each test gets a fresh temporary folder holding a shell script as the program; the script's
// folder and name carry spaces, quotes, `&` and `$(...)`. The script leaves a marker file, so the
// test can tell whether the helper started it and in which working folder.
class RestartHelper : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::app();
        ASSERT_TRUE(dir.isValid());
        // A folder name that no command text would survive.
        folder = dir.filePath(QStringLiteral("目录 with 'quotes\" & $(x)"));
        ASSERT_TRUE(QDir().mkpath(folder));
        program = folder + QStringLiteral("/程序 start");
        marker = folder + QStringLiteral("/started");
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Writes its working folder into the marker, in one rename.
        script.write("#!/bin/sh\npwd > started.part && mv started.part started\n");
        script.close();
        // Without the execute bits the helper could not start the script, and the marker would
        // never appear.
        ASSERT_EQ(::chmod(program.toUtf8().constData(), 0755), 0);
    }
    // Kills the 60-second sleeper that a failed or bounded-wait test leaves running.
    void TearDown() override {
        if (old.state() != QProcess::NotRunning) {
            old.kill();
            old.waitForFinished();
        }
    }
    qint64 start_old_process() {
        old.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
        EXPECT_TRUE(old.waitForStarted());
        return old.processId();
    }
    // The helper's arguments are the pid to wait for, the wait in seconds, and the program's
    // absolute path.
    bool start_helper(qint64 pid, int wait) {
        return QProcess::startDetached(QStringLiteral(MERVO_RESTART_HELPER),
                                       {QString::number(pid), QString::number(wait), program});
    }
    // Waits (bounded) for the started program's marker.
    bool marker_appears(int within_ms = 15000) {
        QDeadlineTimer deadline(within_ms);
        while (!QFileInfo::exists(marker) && !deadline.hasExpired()) QThread::msleep(10);
        // Checks once more after the loop, so a marker that appears just as the deadline expires
        // still counts.
        return QFileInfo::exists(marker);
    }
    QString marker_text() {
        QFile file(marker);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    }

    QTemporaryDir dir;
    QString folder, program, marker;
    QProcess old;
};

TEST_F(RestartHelper, WaitsForTheOldProcessThenStartsTheProgramInItsFolder) {
    const qint64 pid = start_old_process();
    ASSERT_TRUE(start_helper(pid, 60));
    // While the old process lives, nothing is started.
    EXPECT_FALSE(marker_appears(500));
    old.kill();
    old.waitForFinished();
    ASSERT_TRUE(marker_appears());
    EXPECT_EQ(marker_text(), QFileInfo(folder).canonicalFilePath());
}

TEST_F(RestartHelper, AProcessThatIsGoneAlreadyStartsTheProgramAtOnce) {
    QProcess done;
    done.start(QStringLiteral("/bin/true"));
    ASSERT_TRUE(done.waitForStarted());
    // The pid is read while the process lives; once it has finished, the helper finds no such
    // process.
    const qint64 pid = done.processId();
    ASSERT_TRUE(done.waitForFinished());
    ASSERT_TRUE(start_helper(pid, 60));
    EXPECT_TRUE(marker_appears());
}

TEST_F(RestartHelper, TheWaitIsBounded) {
    const qint64 pid = start_old_process();
    ASSERT_TRUE(start_helper(pid, 1));
    EXPECT_TRUE(marker_appears());
    // With a wait of 1 second the helper starts the program anyway, and it leaves the old process
    // running.
    EXPECT_EQ(old.state(), QProcess::Running);
}

TEST_F(RestartHelper, BadArgumentsStartNothing) {
    const QString helper = QStringLiteral(MERVO_RESTART_HELPER);
    // A relative program path, a pid that is not a number and too few arguments each end the
    // helper with code 2.
    EXPECT_EQ(QProcess::execute(helper, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("relative")}), 2);
    EXPECT_EQ(QProcess::execute(helper, {QStringLiteral("x"), QStringLiteral("2"), program}), 2);
    EXPECT_EQ(QProcess::execute(helper, {QStringLiteral("1")}), 2);
    EXPECT_FALSE(QFileInfo::exists(marker));
}

}  // namespace

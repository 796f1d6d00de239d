// The real Ombrel, started from a private program folder under the offscreen
// platform, with the databases made beforehand as the main program makes
// them. Its message boxes are answered by MERVO_AUTO_ANSWER and logged to
// standard error, as are the programs it starts; MERVO_TEST_CLOSE_AFTER_START
// closes its window by the close box once it is shown. In place of the main
// program lies a small script that leaves a mark when it runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "records/records.h"
#include "engine/record_db.h"
#include "tests/support/programs.h"
#include "tests/support/qt_app.h"
#include "tests/support/scripted_services.h"
#include "tests/support/open_database.h"

#ifndef OMBREL_PROGRAM
#define OMBREL_PROGRAM MERVO_APP_DIR "/Ombrel"
#endif

namespace {

bool wait_until(const std::function<bool()>& condition, int limit_ms = 15000) {
    const QDeadlineTimer deadline(limit_ms);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(10);
    }
    return true;
}

class OmbrelEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::app();
        ASSERT_TRUE(program_folder.isValid());
        ASSERT_TRUE(runtime_folder.isValid());
        QFile::setPermissions(runtime_folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        program = program_folder.filePath(QStringLiteral("Ombrel"));
        ASSERT_TRUE(testing_support::place_program(QStringLiteral(OMBREL_PROGRAM), program));

        // The databases as the main program's first start leaves them.
        QDir(program_folder.path()).mkpath(QStringLiteral("病例数据"));
        QDir(program_folder.path()).mkpath(QStringLiteral("快捷短语"));
        const std::string root = program_folder.path().toStdString();
        {
            testing_support::ScriptedServices quiet;
            records::create_missing_databases(root + "/病例数据/", root + "/快捷短语/");
            ASSERT_TRUE(quiet.boxes.empty());
        }
        auto complaints = testing_support::open_database(root + "/快捷短语/主诉.edb", records::database_password());
        ASSERT_TRUE(complaints);
        ASSERT_TRUE(complaints->add_record({1, 0, std::string("头痛三天")}));

        QFile main_program(program_folder.filePath(QStringLiteral("mervo病例管理系统")));
        ASSERT_TRUE(main_program.open(QIODevice::WriteOnly));
        main_program.write("#!/bin/sh\necho started > \"$(dirname \"$0\")/main-program-started\"\n");
        main_program.close();
        main_program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void start(QProcess& process, bool close_after_start) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("MERVO_AUTO_ANSWER"), QStringLiteral("ok"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_folder.path());  // a guard of its own
        env.remove(QStringLiteral("DISPLAY"));
        if (close_after_start) env.insert(QStringLiteral("MERVO_TEST_CLOSE_AFTER_START"), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QDir::tempPath());  // not the program folder
        process.start(program, {});
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    bool main_program_started() const {
        return QFileInfo::exists(program_folder.filePath(QStringLiteral("main-program-started")));
    }

    QTemporaryDir program_folder;
    QTemporaryDir runtime_folder;
    QString program;
};

TEST_F(OmbrelEndToEnd, ClosingByTheCloseBoxStartsTheMainProgramFromTheProgramFolder) {
    QProcess process;
    start(process, true);
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    const QString log = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(log.contains(QStringLiteral("START: ") + program_folder.path() + QStringLiteral("/mervo病例管理系统")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("MSGBOX"))) << log.toStdString();
    EXPECT_TRUE(wait_until([this] { return main_program_started(); }));

    // The phrase files are as they were, and still open with the password.
    auto complaints =
        testing_support::open_database(program_folder.filePath(QStringLiteral("快捷短语/主诉.edb")).toStdString(),
                           records::database_password());
    ASSERT_TRUE(complaints);
    ASSERT_EQ(complaints->record_count().value(), 1);
    EXPECT_EQ(complaints->read_text(records::phrase::短语).value(), "头痛三天");
}

TEST_F(OmbrelEndToEnd, ASecondCopyEndsAtItsGuardAndTheFirstRunsOn) {
    QProcess first;
    start(first, false);
    // The first copy listens for activation requests once it holds the guard.
    ASSERT_TRUE(wait_until([this] {
        return !QDir(runtime_folder.path()).entryList({QStringLiteral("*.sock")}, QDir::System).isEmpty();
    }));

    QProcess second;
    start(second, true);  // were it not stopped by the guard, it would close and start the main program
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    const QString log = QString::fromUtf8(second.readAllStandardError());
    EXPECT_FALSE(log.contains(QStringLiteral("START:"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("MSGBOX"))) << log.toStdString();

    EXPECT_EQ(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished(10000);
    EXPECT_FALSE(main_program_started());
}

}  // namespace

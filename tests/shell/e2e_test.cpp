// The real program, started from a private program folder under the offscreen
// platform. Its message boxes are answered by MERVO_AUTO_ANSWER and logged to
// standard error; MERVO_TEST_CLOSE_AFTER_START closes the window by its close
// box once it is shown.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "common/text.h"
#include "tests/support/programs.h"
#include "tests/support/qt_app.h"

#ifndef MERVO_MAIN_PROGRAM
#define MERVO_MAIN_PROGRAM MERVO_APP_DIR "/mervo病例管理系统"
#endif

namespace {

class ShellEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::app();
        ASSERT_TRUE(program_folder.isValid());
        ASSERT_TRUE(runtime_folder.isValid());
        QFile::setPermissions(runtime_folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        program = program_folder.filePath(QStringLiteral("mervo病例管理系统"));
        ASSERT_TRUE(testing_support::place_program(QStringLiteral(MERVO_MAIN_PROGRAM), program));
    }

    // The report library the start-up checks for, and an updater that ends at
    // once (a missing one ends the program a second after its start).
    void place_report_library() { ASSERT_TRUE(testing_support::place_companions(program_folder.path())); }

    QProcessEnvironment environment(bool close_after_start) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("MERVO_AUTO_ANSWER"), QStringLiteral("ok"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_folder.path());  // a guard of its own
        env.remove(QStringLiteral("DISPLAY"));
        if (close_after_start) env.insert(QStringLiteral("MERVO_TEST_CLOSE_AFTER_START"), QStringLiteral("1"));
        return env;
    }

    void start(QProcess& process, bool close_after_start) {
        process.setProcessEnvironment(environment(close_after_start));
        process.setWorkingDirectory(QDir::tempPath());  // not the program folder
        process.start(program, {});
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    // Runs the program to its end; its standard error as text.
    QString run(bool close_after_start) {
        QProcess process;
        start(process, close_after_start);
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        exit_code = process.exitCode();
        return QString::fromUtf8(process.readAllStandardError());
    }

    bool exists(const QString& relative) const { return QFileInfo::exists(program_folder.filePath(relative)); }

    QTemporaryDir program_folder;
    QTemporaryDir runtime_folder;
    QString program;
    int exit_code = -1;
};

const char* const kDatabaseFiles[] = {
    "病例数据/个人信息.edb", "病例数据/病例信息.edb", "病例数据/医师信息.edb", "快捷短语/主诉.edb",
    "快捷短语/现病史.edb",   "快捷短语/体格检查.edb", "快捷短语/既往史.edb", "快捷短语/诊断.edb",
    "快捷短语/治疗原则.edb", "快捷短语/处方.edb",     "快捷短语/备注.edb"};

TEST_F(ShellEndToEnd, MissingReportLibraryEndsAtOnceWithItsMessage) {
    const QString log = run(false);
    EXPECT_EQ(exit_code, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("MSGBOX[错误]: 程序缺少libPalvex.so。\\n请确保文件存在。"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("启动.WAV")));
    for (const char* name : {"病例数据", "资源数据", "快捷短语"}) EXPECT_TRUE(exists(QString::fromUtf8(name))) << name;
    for (const char* file : kDatabaseFiles) EXPECT_FALSE(exists(QString::fromUtf8(file))) << file;
}

TEST_F(ShellEndToEnd, FirstStartMakesItsFilesAndEndsAfterTheCloseQuestion) {
    place_report_library();
    const QString log = run(true);
    EXPECT_EQ(exit_code, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("SOUND: ") + program_folder.path() + QStringLiteral("/资源数据/音效/启动.WAV")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("MSGBOX[提示]: 确定退出mervo病例管理系统吗？\\n"))) << log.toStdString();
    // Nothing armed before the close runs after it against the closed databases.
    EXPECT_FALSE(log.contains(QStringLiteral("MSGBOX[错误]"))) << log.toStdString();
    for (const char* file : kDatabaseFiles) EXPECT_TRUE(exists(QString::fromUtf8(file))) << file;

    QFile settings(program_folder.filePath(QStringLiteral("资源数据/mervo_setting.ini")));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const std::string expected = common::utf8_to_gbk(
        "[打印内容]\r\n诊疗号=1\r\n主诉=1\r\n现病史=1\r\n体格检查=1\r\n既往史=1\r\n诊断=1\r\n治疗原则=1\r\n处方=1\r\n"
        "医生批注=1\r\n备注=1\r\n诊疗医师=1\r\n就诊日期=1\r\n备注标题类型=0\r\n处方处治标题=【处方】\r\n自定义打印日期=0\r\n");
    // About a second after the start the updater's start adds its version key;
    // a slow start may reach it before the close.
    const std::string written = settings.readAll().toStdString();
    const std::string with_version = expected + common::utf8_to_gbk("[升级相关]\r\n升级版本=6\r\n");
    EXPECT_TRUE(written == expected || written == with_version) << written;
}

TEST_F(ShellEndToEnd, ASecondCopyEndsAtItsGuardAndTheFirstRunsOn) {
    place_report_library();
    QProcess first;
    start(first, false);
    // The start-up sound is the last step of the start-up, after the guard.
    QByteArray first_log;
    const QDeadlineTimer deadline(60000);
    while (!first_log.contains("启动.WAV") && first.state() == QProcess::Running && !deadline.hasExpired()) {
        first.waitForReadyRead(1000);
        first_log += first.readAllStandardError();
    }
    ASSERT_TRUE(first_log.contains("启动.WAV")) << first_log.toStdString();

    QProcess second;
    start(second, false);
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    const QString second_log = QString::fromUtf8(second.readAllStandardError());
    EXPECT_FALSE(second_log.contains(QStringLiteral("启动.WAV"))) << second_log.toStdString();
    EXPECT_FALSE(second_log.contains(QStringLiteral("MSGBOX"))) << second_log.toStdString();

    EXPECT_EQ(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished(10000);
}

// Two copies started at the same moment on a fresh program folder: the files
// are made once, the copy that loses the guard ends quietly, the other runs,
// and neither reports a failed creation.
TEST_F(ShellEndToEnd, TwoCopiesStartedTogetherOnAFreshFolderMakeTheFilesOnceAndOneEndsQuietly) {
    place_report_library();
    for (int round = 0; round < 4; ++round) {
        for (const char* folder : {"病例数据", "快捷短语", "资源数据"})
            ASSERT_TRUE(QDir(program_folder.filePath(QString::fromUtf8(folder))).removeRecursively());
        QProcess first, second;
        start(first, false);
        start(second, false);
        // One of them ends at its guard; the other keeps running.
        const QDeadlineTimer deadline(60000);
        while (first.state() == QProcess::Running && second.state() == QProcess::Running && !deadline.hasExpired()) {
            first.waitForFinished(100);
            second.waitForFinished(100);
        }
        ASSERT_FALSE(deadline.hasExpired()) << "round " << round;
        QProcess& ended = first.state() == QProcess::Running ? second : first;
        QProcess& running = first.state() == QProcess::Running ? first : second;
        EXPECT_EQ(ended.exitStatus(), QProcess::NormalExit) << "round " << round;
        EXPECT_EQ(ended.exitCode(), 0) << "round " << round;
        const QString ended_log = QString::fromUtf8(ended.readAllStandardError());
        EXPECT_FALSE(ended_log.contains(QStringLiteral("MSGBOX")))
            << "round " << round << " " << ended_log.toStdString();
        EXPECT_EQ(running.state(), QProcess::Running) << "round " << round;
        running.kill();
        running.waitForFinished(10000);
        const QString running_log = QString::fromUtf8(running.readAllStandardError());
        EXPECT_FALSE(running_log.contains(QStringLiteral("MSGBOX[错误]")))
            << "round " << round << " " << running_log.toStdString();
        for (const char* file : kDatabaseFiles) EXPECT_TRUE(exists(QString::fromUtf8(file))) << file;
        for (const char* folder : {"病例数据", "快捷短语"})
            for (const QString& name : QDir(program_folder.filePath(QString::fromUtf8(folder)))
                                           .entryList(QDir::Files | QDir::Hidden | QDir::System))
                EXPECT_TRUE(name.endsWith(QStringLiteral(".edb"))) << "round " << round << " " << name.toStdString();
    }
}

}  // namespace

// The main program's update check and the starting of its two companion
// programs, against a local web server.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "common/text.h"
#include "records/records.h"
#include "main/frame/app_context.h"
#include "main/shell/companions.h"
#include "main/frame/hooks.h"
#include "main/shell/main_window.h"
#include "engine/record_db.h"
#include "engine/settings_file.h"
#include "ui/window_base.h"
#include "tests/support/http_server.h"
#include "tests/support/program_fixture.h"
#include "tests/support/scripted_services.h"
#include "tests/updater/test_environment.h"
#include "tests/support/message_box.h"

using testing_support::IsBox;

namespace {

using testing_support::EndedAtOnce;

class CompanionsTest : public testing_support::ProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ProgramFixture::SetUp());
        frame::app().builtin_version = frame::kBuiltinVersion;
        set_program_folders();
        make_folders({"资源数据", "快捷短语"});
        shell::install_update_and_companions();
    }

    std::string settings() const { return frame::app().resource_folder + "mervo_setting.ini"; }
    // 检查更新, until it has told its outcome or armed the updater's timer.
    void run_check(shell::MainWindow& window) {
        frame::run_hook(frame::hook::kCheckForUpdate);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !services.boxes.empty() || window.时钟_更新->isActive(); }, 60000));
    }
    std::string in_program_folder(const char* name) const { return folder.path().toStdString() + "/" + name; }
    void make_program(const char* name) {
        QFile file(QString::fromStdString(in_program_folder(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
    }
    void publish(const std::string& version) {
        server.set("/mervo_zedozo/update.ini", common::utf8_to_gbk("[升级信息]\r\n升级版本=" + version + "\r\n"));
    }
    void open_phrase_databases() {
        for (int kind = 1; kind <= records::phrase_kind_count; ++kind) {
            const std::string path = frame::app().phrase_folder + records::phrase_file_name(kind);
            ASSERT_TRUE(engine::Database::create(path, records::phrase_layout()));
            ASSERT_TRUE(engine::databases().open(path, records::phrase_alias(kind), "pw"));
        }
    }
    int open_phrase_database_count() {
        int open = 0;
        for (int kind = 1; kind <= records::phrase_kind_count; ++kind)
            if (engine::databases().get(records::phrase_alias(kind))) ++open;
        return open;
    }

    testing_support::HttpServer server;
    updatetest::UpdateEnvironment environment{server.root()};
    testing_support::ScriptedServices services;
};

TEST_F(CompanionsTest, AMissingUpdaterEndsTheProgramAfterItsMessageAndTheHomePage) {
    // A folder of that name is no program; neither is a copy in the working folder.
    QTemporaryDir working;
    QFile(working.path() + QStringLiteral("/Vantrel")).open(QIODevice::WriteOnly);
    const QString before = QDir::currentPath();
    QDir::setCurrent(working.path());
    for (const bool as_folder : {false, true}) {
        services.boxes.clear();
        services.opened.clear();
        if (as_folder) QDir(folder.path()).mkpath(QStringLiteral("Vantrel"));
        EXPECT_THROW(frame::run_hook(frame::hook::kStartUpdater), EndedAtOnce);
        ASSERT_EQ(services.boxes.size(), 1u);
        EXPECT_THAT(services.boxes[0], IsBox(QStringLiteral("系统丢失更新模块，请下载本程序完整版后在进行运行。"), QStringLiteral("提示"), services::MsgIcon::Error));
        EXPECT_EQ(services.opened, QStringList{QString::fromStdString(server.root() + "/")});
    }
    QDir::setCurrent(before);
    EXPECT_TRUE(services.started.empty());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(settings())));
}

TEST_F(CompanionsTest, TheUpdaterStartsByAbsolutePathAfterAnEmptyVersionIsSet) {
    make_program("Vantrel");
    struct Case {
        const char* stored;  // nullptr: no settings file
        const char* after;
    };
    const Case cases[] = {{nullptr, "6"}, {"", "6"}, {"6", "6"}, {"9", "9"}, {"５", "５"}};
    for (const Case& c : cases) {
        services.started.clear();
        QFile::remove(QString::fromStdString(settings()));
        if (c.stored) {
            ASSERT_TRUE(engine::write_setting(settings(), "升级相关", "升级版本", c.stored));
        }
        frame::run_hook(frame::hook::kStartUpdater);
        EXPECT_EQ(engine::read_setting(settings(), "升级相关", "升级版本"), c.after) << (c.stored ? c.stored : "(none)");
        EXPECT_EQ(services.started, QStringList{QString::fromStdString(in_program_folder("Vantrel"))});
    }
    EXPECT_TRUE(services.boxes.empty());
}

TEST_F(CompanionsTest, CheckForUpdateComparesThePublishedWithTheBuiltInVersion) {
    shell::MainWindow window;
    // The settings' (ignored) version plays no part.
    ASSERT_TRUE(engine::write_setting(settings(), "升级相关", "升级版本", "99"));
    struct Case {
        const char* published;
        bool newer;
    };
    const Case cases[] = {{"6", false}, {"7", true},    {"５", false}, {"７", true},     {"１２", true},
                          {"5", false}, {"abc", false}, {"10abc", true}};
    for (const Case& c : cases) {
        services.boxes.clear();
        window.时钟_更新->stop();
        publish(c.published);
        run_check(window);
        if (c.newer) {
            EXPECT_TRUE(services.boxes.empty()) << c.published;
            EXPECT_TRUE(window.时钟_更新->isActive()) << c.published;
            EXPECT_EQ(window.时钟_更新->interval(), 1) << c.published;
        } else {
            EXPECT_EQ(services.box_texts(), QStringList{QStringLiteral("您使用的已经是最新版本了。")}) << c.published;
            ASSERT_EQ(services.boxes.size(), 1u);
            EXPECT_THAT(services.boxes[0], IsBox(::testing::_, QStringLiteral("恭喜"), services::MsgIcon::Information));
            EXPECT_FALSE(window.时钟_更新->isActive()) << c.published;
        }
    }
    EXPECT_TRUE(services.started.empty());
}

// A version file that cannot be fetched, or names no version, tells nothing
// about what is published: the check says it failed, also when an older copy
// of the file lies in the temporary folder.
TEST_F(CompanionsTest, ACheckWithoutTheVersionFileSaysItFailed) {
    shell::MainWindow window;
    QFile stale(QString::fromStdString(environment.local_copy()));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray::fromStdString(common::utf8_to_gbk("[升级信息]\r\n升级版本=9\r\n")));
    stale.close();
    const std::string version_file = "/mervo_zedozo/update.ini";
    const std::string newer = common::utf8_to_gbk("[升级信息]\r\n升级版本=8\r\n");
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"404", [&] { server.set(version_file, newer, 404); }},
        {"500", [&] { server.set(version_file, newer, 500); }},
        {"no server", [&] { environment.environment.set("MERVO_UPDATE_HOST", "http://127.0.0.1:1"); }},
        {"no version", [&] { server.set(version_file, "<html>Sign in to the network</html>"); }},
        {"empty version", [&] { publish(""); }},
    };
    for (const auto& [name, prepare] : cases) {
        services.boxes.clear();
        prepare();
        run_check(window);
        EXPECT_EQ(services.box_texts(), QStringList{QStringLiteral("检查更新失败，无法获取版本信息，请检查网络连接后再试。")})
            << name;
        ASSERT_EQ(services.boxes.size(), 1u);
        EXPECT_THAT(services.boxes[0], IsBox(::testing::_, QStringLiteral("错误"), services::MsgIcon::Error));
        EXPECT_FALSE(window.时钟_更新->isActive()) << name;
        environment.environment.set("MERVO_UPDATE_HOST", QByteArray::fromStdString(server.root()));
    }
}

// The version file is fetched beside the window: a server that never answers
// holds up nothing, a second request while one runs is told to wait, and
// closing the window ends the check without a word.
TEST_F(CompanionsTest, ASilentServerHoldsUpNothing) {
    server.set_stall("/mervo_zedozo/update.ini");
    auto window = std::make_unique<shell::MainWindow>();
    window->check_for_update();  // returns although no answer ever comes
    EXPECT_TRUE(services.boxes.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().empty(); }, 10000));
    window->check_for_update();
    EXPECT_EQ(services.box_texts(), QStringList{QStringLiteral("正在检查更新，请稍候。")});
    window.reset();
    // Proves that nothing more happens after the close, so there is nothing to
    // poll for: a bounded wait in which a late answer or a second request
    // would show (the server stalls, the request is already in).
    QTest::qWait(50);
    EXPECT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(CompanionsTest, ANewerVersionStartsTheUpdaterFromTheMessageLoop) {
    make_program("Vantrel");
    shell::MainWindow window;
    publish("7");
    window.check_for_update();  // the menu item's handler
    EXPECT_TRUE(services.started.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !services.started.isEmpty(); }, 5000));
    EXPECT_EQ(services.started, QStringList{QString::fromStdString(in_program_folder("Vantrel"))});
    EXPECT_FALSE(window.时钟_更新->isActive());  // it fires once per arming
    EXPECT_EQ(engine::read_setting(settings(), "升级相关", "升级版本"), "6");
    EXPECT_EQ(server.requests(), std::vector<std::string>{"/mervo_zedozo/update.ini"});
}

TEST_F(CompanionsTest, AMissingPhraseManagerOnlyShowsItsMessage) {
    open_phrase_databases();
    QDir(folder.path()).mkpath(QStringLiteral("Ombrel"));  // a folder is no program
    frame::run_hook(frame::hook::kStartPhraseManager);
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_THAT(services.boxes[0], IsBox(QStringLiteral("无法找到Ombrel，请在程序目录中检查是否丢失该组件。"), QStringLiteral("错误"), services::MsgIcon::Error));
    EXPECT_EQ(open_phrase_database_count(), records::phrase_kind_count);
    EXPECT_TRUE(services.started.empty());
}

TEST_F(CompanionsTest, ThePhraseManagerTakesOverAfterThePhraseDatabasesAreClosed) {
    make_program("Ombrel");
    open_phrase_databases();
    const std::string patients = folder.path().toStdString() + "/个人信息.edb";
    ASSERT_TRUE(engine::Database::create(patients, records::patient_layout()));
    ASSERT_TRUE(engine::databases().open(patients, "数据1", "pw"));
    EXPECT_THROW(frame::run_hook(frame::hook::kStartPhraseManager), EndedAtOnce);
    EXPECT_EQ(open_phrase_database_count(), 0);
    EXPECT_NE(engine::databases().get("数据1"), nullptr);  // the others are left to the system
    EXPECT_EQ(services.started, QStringList{QString::fromStdString(in_program_folder("Ombrel"))});
    EXPECT_TRUE(services.boxes.empty());
}

}  // namespace

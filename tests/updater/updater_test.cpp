// The updater: when it shows its window, what the window shows, and its three
// choices, against a local web server.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "common/atomic_file.h"
#include "common/download.h"
#include "common/text.h"
#include "ui/progress.h"
#include "engine/settings_file.h"
#include "ui/window_base.h"
#include "tests/support/http_server.h"
#include "tests/support/programs.h"
#include "tests/support/qt_app.h"
#include "tests/support/scripted_services.h"
#include "tests/updater/signing.h"
#include "tests/updater/test_environment.h"
#include "updater/setup_program.h"
#include "updater/update_window.h"
#include "tests/support/message_box.h"

using testing_support::IsBox;

namespace {

using testing_support::EndedAtOnce;
using Entries = std::vector<std::pair<std::string, std::string>>;

// The fixed text the change-log box holds before any log; tests compare the box against this
// prefix followed by the expected log text.
const QString kFirstLine = QStringLiteral("检查到新版本：\n");

// Each test gets a local HTTP server, an environment that points the update host and the runtime
// folder at it, scripted services that record boxes, opened addresses, started programs and
// sounds, and a temporary program folder. Members are built in declaration order, and environment
// is built from server.root(), so server must stay declared before it.
class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::app();
        ASSERT_TRUE(folder.isValid());
        // The window registry is cleared before and after each test so that windows from one test
        // never reach the next.
        ui::ProgramWindows::instance().reset();
        // The key published here is the test public key, so signatures from updatetest::sign are
        // the ones the download checks are expected to accept.
        environment.environment.set("MERVO_PUBLISHER_KEY", updatetest::test_public_key());
        updater::globals() = updater::UpdaterGlobals();
        // program_folder decides where settings() and setup_path() point, so every file the
        // updater touches lands in the temporary folder.
        updater::globals().program_folder = folder.path().toStdString();
        // Created so that the settings file path under it has an existing parent folder.
        QDir(folder.path()).mkpath(QStringLiteral("资源数据"));
    }
    void TearDown() override { ui::ProgramWindows::instance().reset(); }

    std::string settings() const { return folder.path().toStdString() + "/资源数据/mervo_setting.ini"; }
    std::string setup_path() const { return folder.path().toStdString() + "/mervo-setup.run"; }
    void install(const std::string& version) {
        ASSERT_TRUE(engine::write_setting(settings(), "升级相关", "升级版本", version));
    }
    // Publishes the version file with these keys of section 升级信息.
    void publish(const Entries& entries) {
        // Lines end in CRLF and the whole text goes through utf8_to_gbk before serving, the same
        // form the stale copy in a later test uses.
        std::string text = "[升级信息]\r\n";
        for (const auto& [key, value] : entries) text += key + "=" + value + "\r\n";
        server.set("/mervo_zedozo/update.ini", common::utf8_to_gbk(text));
    }
    void publish_setup(const std::string& automatic, const std::string& address) {
        // Version 7 is above the 6 that the tests install, so the window shows and upgrade_now
        // reaches the address and download logic.
        publish({{"升级版本", "7"}, {"升级地址", address}, {"是否自动升级", automatic}});
    }

    // A window whose check finds the main program running.
    std::unique_ptr<updater::UpdateWindow> make_window() {
        auto window = std::make_unique<updater::UpdateWindow>();
        window->main_program_running = [] { return true; };
        return window;
    }
    // Makes the window and runs its created handler; false when it ended the program.
    bool start(std::unique_ptr<updater::UpdateWindow>& window) {
        window = make_window();
        // EndedAtOnce is how the window ends the program under test; window holds the object
        // either way, so callers can still inspect it after a false return.
        try {
            window->check_published_version();
        } catch (const EndedAtOnce&) {
            return false;
        }
        return true;
    }
    std::unique_ptr<updater::UpdateWindow> started_window() {
        std::unique_ptr<updater::UpdateWindow> window;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(start(window));
        return window;
    }
    bool requested(const std::string& path) const {
        // A linear search over every path the server has recorded, used to prove that a URL was or
        // was not fetched.
        for (const std::string& p : server.requests())
            if (p == path) return true;
        return false;
    }

    testing_support::HttpServer server;
    updatetest::UpdateEnvironment environment{server.root()};
    testing_support::ScriptedServices services;
    QTemporaryDir folder;
};

TEST_F(UpdaterTest, WithoutTheMainProgramItEndsBeforeAnyNetworkAccess) {
    publish({{"升级版本", "9"}});
    auto window = make_window();
    window->main_program_running = [] { return false; };
    // A newer version is published, yet with the main program absent the check throws before any
    // fetch, so the request log stays empty.
    EXPECT_THROW(window->check_published_version(), EndedAtOnce);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(services.boxes.empty());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(UpdaterTest, FindsTheMainProgramByItsFileNameInAnyLetterCase) {
    // A copy of sleep under the main program's name, in upper-case letters.
    const QString program = folder.path() + QStringLiteral("/MERVO病例管理系统");
    // A copy of /bin/sleep gives a process that lives long enough, under the upper-case form of
    // the name the window looks for.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    QProcess process;
    process.start(program, {QStringLiteral("30")});
    ASSERT_TRUE(process.waitForStarted());
    updater::UpdateWindow window;
    EXPECT_TRUE(window.main_program_running());
    EXPECT_TRUE(updater::is_process_running("mervo病例管理系统", false));
    EXPECT_TRUE(updater::is_process_running("MERVO病例管理系统", true));
    // A name with an extra suffix is not found, so a name that only begins like the process does
    // not count.
    EXPECT_FALSE(updater::is_process_running("mervo病例管理系统-nowhere", false));
    process.kill();
    process.waitForFinished();
}

TEST_F(UpdaterTest, ShowsItsWindowOnlyForANewerPublishedVersion) {
    struct Case {
        const char* installed;  // nullptr: no settings file
        const char* published;  // nullptr: no version file on the server
        bool shown;
    };
    // The cases trace the comparison: a full-width ７ published over 6 shows the window, an
    // installed ７ is not older than 7, 6.9 does not exceed 6, 12abc does and abc does not; an
    // empty installed value or no settings file still lets 1 or 7 show, and a 404 for the version
    // file never shows.
    const Case cases[] = {
        {"6", "7", true},    {"6", "6", false},   {"6", "5", false},   {nullptr, "7", true},
        {"", "1", true},     {"6", "７", true},    {"７", "7", false},  {"6", "6.9", false},
        {"6", "12abc", true}, {"6", "abc", false}, {"6", nullptr, false}, {"-1", nullptr, false},
    };
    for (const Case& c : cases) {
        // Removed every round so that an earlier round's install cannot reach a round with no
        // settings file.
        QFile::remove(QString::fromStdString(settings()));
        if (c.installed) install(c.installed);
        if (c.published)
            publish({{"升级版本", c.published}});
        else
            server.set("/mervo_zedozo/update.ini", "<html>gone</html>", 404);
        std::unique_ptr<updater::UpdateWindow> window;
        const std::string label = std::string(c.installed ? c.installed : "(none)") + " / " +
                                  (c.published ? c.published : "(none)");
        EXPECT_EQ(start(window), c.shown) << label;
        // start leaves window set even on a false return, so visibility is checked in both
        // outcomes.
        EXPECT_EQ(window->isVisible(), c.shown) << label;
        EXPECT_TRUE(services.boxes.empty()) << label;
    }
}

TEST_F(UpdaterTest, AnOlderCopyOfTheVersionFileDoesNotCountWhenTheFetchFails) {
    // A stale local copy claiming 9 sits in the runtime folder while the server answers 500 with a
    // body claiming 8; neither may count, so the window stays hidden although the fetch was made.
    QFile stale(QString::fromStdString(environment.local_copy()));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray::fromStdString(common::utf8_to_gbk("[升级信息]\r\n升级版本=9\r\n")));
    stale.close();
    install("6");
    server.set("/mervo_zedozo/update.ini", "[升级信息]\r\n升级版本=8\r\n", 500);  // an error page
    std::unique_ptr<updater::UpdateWindow> window;
    EXPECT_FALSE(start(window));
    EXPECT_TRUE(requested("/mervo_zedozo/update.ini"));
}

TEST_F(UpdaterTest, TheWindowShowsTheChangeLogUpToItsFirstZeroByte) {
    install("6");
    publish({{"升级版本", "7"}, {"升级日志地址", server.url("/log.txt")}});
    std::string log = common::utf8_to_gbk("1. 新增病例导出\r\n2. 修正打印");
    // The explicit length keeps the zero byte and the text after it; the expected box text stops
    // before the zero byte, with each CRLF shown as one newline.
    log += std::string("\0never shown", 12);
    server.set("/log.txt", log);
    auto window = started_window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("升级提示"));
    EXPECT_EQ(window->编辑框_升级日志->toPlainText(), kFirstLine + QStringLiteral("1. 新增病例导出\n2. 修正打印"));
}

TEST_F(UpdaterTest, AChangeLogThatCannotBeFetchedLeavesOnlyTheFirstLine) {
    install("6");
    // A missing file, an empty address, a file URL, a bare path and an FTP address each leave the
    // box with kFirstLine alone.
    const std::string addresses[] = {server.url("/missing-log.txt"), "", "file:///etc/hostname",
                                     "/etc/hostname", "ftp://127.0.0.1/log.txt"};
    for (const std::string& address : addresses) {
        publish({{"升级版本", "7"}, {"升级日志地址", address}});
        auto window = started_window();
        EXPECT_EQ(window->编辑框_升级日志->toPlainText(), kFirstLine) << address;
    }
}

TEST_F(UpdaterTest, ButtonsCarryTheirCaptionsAndEnterClicksThem) {
    install("6");
    publish({{"升级版本", "7"}});
    auto window = started_window();
    EXPECT_EQ(window->按钮_升级->text(), QStringLiteral("立即升级"));
    EXPECT_EQ(window->按钮_忽略升级->text(), QStringLiteral("忽略本版"));
    EXPECT_EQ(window->按钮_取消->text(), QStringLiteral("取消"));
    EXPECT_EQ(window->按钮_忽略升级->objectName(), QStringLiteral("按钮_忽略升级"));
    EXPECT_FALSE(window->按钮_升级->autoDefault());

    // Return on the ignore button opens its confirmation question; the scripted Cancel answer
    // closes it without effect.
    services.answers = {services::MsgAnswer::Cancel};
    QTest::keyClick(window->按钮_忽略升级, Qt::Key_Return);
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].text, QStringLiteral("您确定要忽略本版升级吗？"));
    // Enter with a modifier is no click.
    QTest::keyClick(window->按钮_忽略升级, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(services.boxes.size(), 1u);
}

TEST_F(UpdaterTest, IgnoringWritesThePublishedNumberAndSilencesTheNextStart) {
    install("6");
    // A full-width seven is published; after Ok the settings must hold exactly that text, not a
    // converted digit.
    publish({{"升级版本", "７"}});
    auto window = started_window();
    services.answers = {services::MsgAnswer::Ok};
    EXPECT_THROW(window->ignore_this_version(), EndedAtOnce);
    EXPECT_EQ(engine::read_setting(settings(), "升级相关", "升级版本"), "７");
    ASSERT_EQ(services.boxes.size(), 2u);
    EXPECT_THAT(services.boxes[0], IsBox(::testing::_, QStringLiteral("升级提示"), services::MsgIcon::Question));
    EXPECT_EQ(services.boxes[0].buttons, services::MsgButtons::OkCancel);
    // The confirmation ends with the host that the update server was reached at, here 127.0.0.1.
    EXPECT_EQ(services.boxes[1].text,
              QStringLiteral("已忽略本版更新，如有需要可到Korvath下载最新版。\r\n网址：127.0.0.1"));
    EXPECT_THAT(services.boxes[1], IsBox(::testing::_, QStringLiteral("升级提示"), services::MsgIcon::Information));

    std::unique_ptr<updater::UpdateWindow> next;
    // The next start reads the number just written and ends without a box, so the count stays at
    // two; only a higher number shows the window again.
    EXPECT_FALSE(start(next));
    EXPECT_EQ(services.boxes.size(), 2u);
    // A still higher number shows the window again.
    publish({{"升级版本", "8"}});
    EXPECT_TRUE(start(next));
}

TEST_F(UpdaterTest, CancellingTheIgnoreQuestionChangesNothing) {
    install("6");
    publish({{"升级版本", "7"}});
    auto window = started_window();
    services.answers = {services::MsgAnswer::Cancel};
    window->ignore_this_version();
    // Cancel keeps the installed 6 and the open window; only the question box was shown.
    EXPECT_EQ(engine::read_setting(settings(), "升级相关", "升级版本"), "6");
    EXPECT_EQ(services.boxes.size(), 1u);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(UpdaterTest, AFailedSettingsWriteKeepsTheWindowWithoutConfirmation) {
    // A folder where the settings file belongs: it reads as empty and cannot be written.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(settings())));
    publish({{"升级版本", "7"}});
    auto window = started_window();
    services.answers = {services::MsgAnswer::Ok};
    window->ignore_this_version();
    // Only the question appears: with the write failing no confirmation follows, and the window
    // stays for another choice.
    EXPECT_EQ(services.box_texts(), QStringList{QStringLiteral("您确定要忽略本版升级吗？")});
    EXPECT_TRUE(window->isVisible());
}

TEST_F(UpdaterTest, WithoutAutomaticUpgradeTheAddressOpensInTheBrowser) {
    install("6");
    // For each of these values the upgrade is not automatic: the address goes to the browser, and
    // nothing is downloaded, played or started.
    for (const char* automatic : {"0", "", "2", "11", "yes"}) {
        services.opened.clear();
        publish_setup(automatic, "https://download.mervo.example/page.html");
        auto window = started_window();
        EXPECT_THROW(window->upgrade_now(), EndedAtOnce) << automatic;
        EXPECT_EQ(services.opened, QStringList{QStringLiteral("https://download.mervo.example/page.html")})
            << automatic;
    }
    EXPECT_TRUE(services.boxes.empty());
    EXPECT_TRUE(services.started.empty());
    EXPECT_TRUE(services.sounds.empty());
}

TEST_F(UpdaterTest, WithoutAUsableAddressItPointsToTheHomePage) {
    install("6");
    // Empty, file and bare-path addresses and a javascript URL are refused whether or not the
    // upgrade is automatic: one box, then the home page.
    for (const char* address : {"", "file:///bin/sh", "/bin/sh", "javascript:alert(1)"}) {
        for (const char* automatic : {"0", "1"}) {
            services.opened.clear();
            services.boxes.clear();
            publish_setup(automatic, address);
            auto window = started_window();
            EXPECT_THROW(window->upgrade_now(), EndedAtOnce) << address;
            EXPECT_EQ(services.box_texts(), QStringList{QStringLiteral("无法获取升级地址，请前往Korvath网站进行下载。")})
                << address;
            // The home page is server.root() plus a slash, because UpdateEnvironment points the
            // update host at the test server.
            EXPECT_EQ(services.opened, QStringList{QString::fromStdString(server.root() + "/")}) << address;
        }
    }
    EXPECT_TRUE(services.started.empty());
}

TEST_F(UpdaterTest, ASignedSetupProgramIsDownloadedAndStarted) {
    install("6");
    const std::string program = "#!/bin/sh\necho setup\n";
    server.set("/files/setup.run", program);
    // The signature is served at the setup address plus .sig and made with the test private key,
    // which matches the public key set in SetUp.
    server.set("/files/setup.run.sig", updatetest::sign(program));
    publish_setup("1", server.url("/files/setup.run"));
    auto window = started_window();
    QStringList progress;  // the download says what it does meanwhile
    // The observer is handed each progress widget as it opens; its accessibleName carries the
    // message shown.
    ui::set_progress_observer([&](QWidget* w) { progress << w->accessibleName(); });
    EXPECT_THROW(window->upgrade_now(), EndedAtOnce);
    ui::set_progress_observer({});
    EXPECT_EQ(progress, QStringList{"正在下载升级文件，请稍候……"});
    EXPECT_EQ(services.sounds, QStringList{folder.path() + QStringLiteral("/资源数据/音效/正在升级.wav")});
    EXPECT_EQ(services.started, QStringList{QString::fromStdString(setup_path())});
    EXPECT_TRUE(services.boxes.empty());
    QFile file(QString::fromStdString(setup_path()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), program);
    // The saved program is executable, and the downloaded signature is not kept beside it.
    EXPECT_EQ(::access(setup_path().c_str(), X_OK), 0);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(setup_path() + ".sig")));
}

TEST_F(UpdaterTest, ASetupAddressWithAQueryTakesItsSignatureBesideThePath) {
    install("6");
    const std::string program = "setup";
    server.set("/setup.run?v=7", program);
    // With a query the .sig goes onto the path before ?v=7, not onto the end of the whole URL.
    server.set("/setup.run.sig?v=7", updatetest::sign(program));
    publish_setup("1", server.url("/setup.run?v=7"));
    auto window = started_window();
    EXPECT_THROW(window->upgrade_now(), EndedAtOnce);
    EXPECT_EQ(services.started, QStringList{QString::fromStdString(setup_path())});
}

TEST_F(UpdaterTest, AnythingButAnAuthenticSetupProgramCountsAsAFailedDownload) {
    install("6");
    const std::string program = "#!/bin/sh\necho setup\n";
    struct Case {
        const char* what;
        int status;
        std::string body;
        int signature_status;
        std::string signature;
    };
    // Each case breaks one link: other bytes signed, another key, no signature, a signature cut to
    // 40 of its 64 bytes, a 500 for the program, an empty body with its own valid signature, and a
    // 403 for the signature. Every one must end in the same box and the home page.
    const Case cases[] = {
        {"signature of other bytes", 200, program, 200, updatetest::sign("something else")},
        {"signature by another key", 200, program, 200, updatetest::sign_with(updatetest::throw_away_key(), program)},
        {"no signature", 200, program, 404, ""},
        {"signature cut short", 200, program, 200, updatetest::sign(program).substr(0, 40)},
        {"error page", 500, program, 200, updatetest::sign(program)},
        {"empty body", 200, "", 200, updatetest::sign("")},
        {"signature behind an error status", 200, program, 403, updatetest::sign(program)},
    };
    for (const Case& c : cases) {
        services.boxes.clear();
        services.opened.clear();
        // An older setup program left from before goes too.
        QFile old(QString::fromStdString(setup_path()));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        // Both server entries are replaced every round, so only this case's responses are served.
        server.set("/setup.run", c.body, c.status);
        server.set("/setup.run.sig", c.signature, c.signature_status);
        publish_setup("1", server.url("/setup.run"));
        auto window = started_window();
        EXPECT_THROW(window->upgrade_now(), EndedAtOnce) << c.what;
        EXPECT_EQ(services.box_texts(), QStringList{QStringLiteral("下载升级文件失败，请访问Korvath手动下载。")})
            << c.what;
        ASSERT_EQ(services.boxes.size(), 1u);
        EXPECT_THAT(services.boxes[0], IsBox(::testing::_, QStringLiteral("升级提示"), services::MsgIcon::Information));
        EXPECT_EQ(services.opened, QStringList{QString::fromStdString(server.root() + "/")}) << c.what;
        EXPECT_TRUE(services.started.empty()) << c.what;
        // Neither the old file written above nor anything downloaded may remain under the setup
        // name.
        EXPECT_FALSE(QFile::exists(QString::fromStdString(setup_path()))) << c.what;
        EXPECT_FALSE(QFile::exists(QString::fromStdString(setup_path() + ".sig"))) << c.what;
    }
}

TEST_F(UpdaterTest, CancelEndsAndTheCloseBoxClosesWithoutAsking) {
    install("6");
    publish({{"升级版本", "7"}});
    auto window = started_window();
    EXPECT_THROW(window->cancel_upgrade(), EndedAtOnce);
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(services.boxes.empty());
}

// The names in the program folder.
QStringList folder_names(const QTemporaryDir& folder) {
    // Sorted file names including hidden ones, so the dot-prefixed temporaries of atomic writes
    // show up.
    return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A download of the setup program that the user stops (取消 in the progress
// window) ends at once: no message, no browser, nothing started, nothing of
// the download left in the program folder, and the window back for another
// choice.
TEST_F(UpdaterTest, AStoppedDownloadLeavesNothingAndReturnsToTheWindow) {
    install("6");
    server.set_trickle("/setup.run", 100000, 20);  // half an hour at 50 bytes a second
    // The test later checks that this signature is never requested, since the download is stopped
    // before it ends.
    server.set("/setup.run.sig", updatetest::sign(std::string(100000, 'x')));
    publish_setup("1", server.url("/setup.run"));
    auto window = started_window();
    // QPointer clears itself when the progress widget is destroyed, so the timer never touches a
    // deleted window.
    QPointer<QWidget> progress;
    ui::set_progress_observer([&](QWidget* w) { progress = w; });
    // Once some of the setup program has come, the user presses 取消.
    QTimer user;
    // Ticks every 10 ms while upgrade_now waits on the download; it acts only once a temporary of
    // at least 3 bytes proves data has arrived, then presses Return on the progress window's
    // 按钮_取消.
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!progress) return;
        const QStringList names = folder_names(folder);
        const bool partial = std::any_of(names.begin(), names.end(), [&](const QString& name) {
            return common::is_atomic_temporary_name(name.toStdString()) &&
                   QFileInfo(folder.path() + "/" + name).size() >= 3;
        });
        if (!partial) return;
        // Stopped first so that a later tick cannot press again.
        user.stop();
        QTest::keyClick(progress->findChild<QPushButton*>(QStringLiteral("按钮_取消")), Qt::Key_Return);
    });
    user.start(10);
    EXPECT_NO_THROW(window->upgrade_now());
    ui::set_progress_observer({});
    EXPECT_TRUE(services.boxes.empty());
    EXPECT_TRUE(services.opened.empty());
    EXPECT_TRUE(services.started.empty());
    EXPECT_TRUE(window->isVisible());
    // Focus is back on the upgrade button, and the folder is empty: the partial temporary was
    // removed.
    EXPECT_EQ(window->focusWidget(), window->按钮_升级);
    EXPECT_EQ(folder_names(folder), QStringList{});
    EXPECT_FALSE(requested("/setup.run.sig"));
}

// An updater killed while it downloads the setup program leaves the part it
// had; the next start of the updater removes it (here it ends at once, the
// main program not running).
TEST_F(UpdaterTest, WhatAKilledDownloadLeftGoesAtTheNextStart) {
    server.set_trickle("/setup.run", 100000, 20);
    const std::string setup = setup_path();
    // The child downloads with the same limits the updater uses and is killed mid-transfer,
    // leaving the partial temporary a crashed updater would leave.
    const pid_t downloading = ::fork();
    ASSERT_GE(downloading, 0);
    if (downloading == 0) {
        (void)common::download_url_to_file(server.url("/setup.run"), setup, common::kSetupProgramLimits);
        ::_exit(0);
    }
    QString partial;
    // Waits until a temporary of at least 3 bytes exists, so the kill lands during the transfer.
    while (partial.isEmpty()) {
        for (const QString& name : folder_names(folder))
            if (common::is_atomic_temporary_name(name.toStdString()) && QFileInfo(folder.path() + "/" + name).size() >= 3)
                partial = name;
        QThread::msleep(5);
    }
    // SIGKILL gives the child no chance to clean up; waitpid reaps it before the folder is listed.
    ASSERT_EQ(::kill(downloading, SIGKILL), 0);
    ASSERT_EQ(::waitpid(downloading, nullptr, 0), downloading);
    ASSERT_EQ(folder_names(folder), QStringList{partial});
    // What the updaters before this one left under their own names goes too.
    for (const char* old : {".mervo-setup.run.download-4242-0", ".mervo-setup.run.sig.download-4242-1"}) {
        QFile file(folder.path() + "/" + old);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("part");
    }

    const QString updater = folder.path() + QStringLiteral("/Vantrel");
    // The built updater is placed in the program folder; it ends at once without the main program,
    // and before that removes every leftover, so only its own file remains.
    ASSERT_TRUE(testing_support::place_program(QStringLiteral(MERVO_APP_DIR "/Vantrel"), updater));
    QProcess run;
    run.start(updater, {});
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_EQ(folder_names(folder), QStringList{QStringLiteral("Vantrel")});
}

// Starts the built updater in the program folder (it ends at once, the main
// program not running) and waits for its end.
void run_updater(const QTemporaryDir& folder) {
    const QString updater = folder.path() + QStringLiteral("/Vantrel");
    // An updater placed earlier in the same folder is reused, so repeated calls within one test
    // place it only once.
    ASSERT_TRUE(QFile::exists(updater) ||
                testing_support::place_program(QStringLiteral(MERVO_APP_DIR "/Vantrel"), updater));
    QProcess run;
    run.start(updater, {});
    ASSERT_TRUE(run.waitForFinished(60000));
    EXPECT_EQ(run.exitCode(), 0);
}

// An updater killed while it fetches the signature has the whole setup
// program, unchecked: it lies in a temporary only, never under the setup
// program's name, and goes at the next start. So does an unchecked setup
// program that updaters before this one left under its name (they made it
// executable only once its signature held); a checked one stays.
TEST_F(UpdaterTest, AnUnverifiedSetupProgramNeverLiesUnderItsNameAndGoesAtTheNextStart) {
    const std::string program = "#!/bin/sh\necho setup\n";
    server.set("/setup.run", program);
    // The signature request stalls, so the killed child holds the whole program without ever
    // knowing whether it is authentic.
    server.set_stall("/setup.run.sig");
    const std::string setup = setup_path();
    const pid_t downloading = ::fork();
    ASSERT_GE(downloading, 0);
    if (downloading == 0) {
        (void)updater::fetch_setup_program(server.url("/setup.run"), setup, updatetest::test_public_key(), nullptr);
        ::_exit(0);
    }
    while (!requested("/setup.run.sig")) QThread::msleep(5);
    ASSERT_EQ(::kill(downloading, SIGKILL), 0);
    ASSERT_EQ(::waitpid(downloading, nullptr, 0), downloading);
    const QStringList left = folder_names(folder);
    // Exactly one temporary of the program's full size, and nothing under the setup name.
    ASSERT_EQ(left.size(), 1) << left.join(' ').toStdString();
    EXPECT_TRUE(common::is_atomic_temporary_name(left[0].toStdString())) << left[0].toStdString();
    EXPECT_EQ(QFileInfo(folder.path() + "/" + left[0]).size(), static_cast<qint64>(program.size()));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(setup)));

    // The first round leaves a setup that is not executable, which the next start removes; the
    // second makes it owner-executable, and it stays. The .sig written beside it goes in both
    // rounds.
    const struct {
        QFileDevice::Permissions mode;
        bool stays;
    } found[] = {
        {QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther, false},
        {QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner, true},
    };
    for (const auto& f : found) {
        for (const std::string& path : {setup, setup + ".sig"}) {
            QFile file(QString::fromStdString(path));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(program.data(), static_cast<qint64>(program.size()));
        }
        // Permissions are set after writing, so the mode tested is exactly the one in the table.
        ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(setup), f.mode));
        run_updater(folder);
        QStringList expected{QStringLiteral("Vantrel")};
        if (f.stays) expected.append(QStringLiteral("mervo-setup.run"));
        EXPECT_EQ(folder_names(folder), expected) << f.mode;
    }
}

}  // namespace

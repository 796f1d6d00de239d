// Start-up and ending of the main program, in process, over a private
// program folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QAction>
#include <QtTest/QTest>
#include <QGroupBox>
#include <memory>

#include "common/files.h"
#include "records/records.h"
#include "main/frame/app_context.h"
#include "main/frame/hooks.h"
#include "main/shell/main_window.h"
#include "engine/record_db.h"
#include "engine/settings_file.h"
#include "ui/window_base.h"
#include "tests/support/item_views.h"
#include "tests/support/program_fixture.h"
#include "tests/support/scripted_services.h"
#include "tests/support/open_database.h"
#include "tests/support/message_box.h"

using testing_support::IsBox;

namespace {

using testing_support::EndedAtOnce;

// Runs the main window's start-up and ending in process, over the private folder ProgramFixture
// gives, with ScriptedServices recording message boxes, sounds, opened paths and scripted answers.
// SetUp builds a MainWindow at 100 dpi and replaces its single-instance guard with a lambda that
// logs the step and snapshots the patient list's row count and the number of sounds played so far.
// Tests can then tell what start-up did before and after the guard. Most tests call
// start_up_main_window once, usually after place_report_library; the layout tests call only
// register_main_window_layout. TearDown destroys the window before the fixture's own teardown and
// puts the dpi back to 96.
class ShellStartUp : public testing_support::ProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ProgramFixture::SetUp());
        // At 100 dpi, controls without anchors are scaled away from their design rectangles; the
        // layout tests' expected geometries depend on this.
        set_screen_dpi(100);
        window = std::make_unique<shell::MainWindow>();
        window->run_single_instance_guard = [this] {
            steps << QStringLiteral("guard");
            // Both snapshots start at -1, so a test that still sees -1 knows the guard never ran.
            rows_at_guard = testing_support::row_count(window->列表框_患者信息);
            sounds_at_guard = services.sounds.size();
        };
    }
    void TearDown() override {
        // The window goes first, so nothing of it outlives the fixture state that the base
        // teardown resets.
        window.reset();
        ProgramFixture::TearDown();
        set_screen_dpi(96);
    }
    void place_report_library() {
        // An empty file is enough: start-up only needs the file to exist, as
        // FirstStartMakesEverythingInOrder shows.
        QFile file(folder.filePath(QStringLiteral("libPalvex.so")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    std::string settings_path() const { return folder.path().toStdString() + "/资源数据/mervo_setting.ini"; }
    bool exists(const QString& relative) const { return QFileInfo::exists(folder.filePath(relative)); }

    testing_support::ScriptedServices services;
    std::unique_ptr<shell::MainWindow> window;
    QStringList steps;
    int rows_at_guard = -1;
    qsizetype sounds_at_guard = -1;
};

// These eleven aliases must all be open after a full start-up and all closed after an accepted
// exit.
const char* const kAliases[] = {"数据1", "数据2", "数据3", "数据4", "数据5", "数据6",
                                "数据7", "数据8", "数据9", "数据10", "数据11"};

// Without the library, start-up still makes the three folders. It then ends with one error box
// before writing settings, opening a database, playing a sound or reaching the guard.
TEST_F(ShellStartUp, MissingReportLibraryEndsAfterTheFoldersBeforeAnyDatabase) {
    EXPECT_THROW(window->start_up_main_window(), EndedAtOnce);
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_THAT(services.boxes[0], IsBox(QStringLiteral("程序缺少libPalvex.so。\r\n请确保文件存在。"), QStringLiteral("错误"), services::MsgIcon::Error));
    for (const char* name : {"病例数据", "资源数据", "快捷短语"}) EXPECT_TRUE(exists(QString::fromUtf8(name))) << name;
    EXPECT_TRUE(QDir(folder.filePath(QStringLiteral("病例数据"))).isEmpty());
    EXPECT_FALSE(exists(QStringLiteral("资源数据/mervo_setting.ini")));
    EXPECT_EQ(engine::databases().get("数据1"), nullptr);
    EXPECT_TRUE(services.sounds.isEmpty());
    EXPECT_TRUE(steps.isEmpty());
}

TEST_F(ShellStartUp, FirstStartMakesEverythingInOrder) {
    place_report_library();
    window->start_up_main_window();
    EXPECT_TRUE(services.boxes.empty());
    const auto& a = frame::app();
    EXPECT_EQ(a.builtin_version, 6);
    EXPECT_EQ(a.case_data_folder, folder.path().toStdString() + "/病例数据/");
    EXPECT_EQ(a.resource_folder, folder.path().toStdString() + "/资源数据/");
    EXPECT_EQ(a.phrase_folder, folder.path().toStdString() + "/快捷短语/");
    EXPECT_EQ(a.settings_ini_path, settings_path());
    EXPECT_EQ(a.entry_text_format.size, 21);
    EXPECT_EQ(a.entry_text_format.colour, 0u);
    EXPECT_EQ(a.entry_text_format.face, "宋体");

    // Every file that records::database_files lists must exist after a first start, whether it
    // lives under the case data folder or the phrase folder.
    for (const auto& file : records::database_files()) {
        const std::string path = records::database_path(file, a.case_data_folder, a.phrase_folder);
        EXPECT_TRUE(common::file_exists_unicode(path)) << path;
    }
    for (const char* alias : kAliases) EXPECT_NE(engine::databases().get(alias), nullptr) << alias;
    // A first start writes print defaults into the new settings file, while 模糊搜索 is left unset and
    // reads back as empty.
    EXPECT_EQ(engine::read_setting(settings_path(), "打印内容", "诊疗号"), "1");
    EXPECT_EQ(engine::read_setting(settings_path(), "打印内容", "处方处治标题"), "【处方】");
    EXPECT_EQ(engine::read_setting(settings_path(), "其他设置", "模糊搜索"), "");

    EXPECT_FALSE(window->菜单_姓名或手机号模糊搜索->isChecked());
    EXPECT_FALSE(window->菜单_病例号模糊搜索->isChecked());
    EXPECT_EQ(testing_support::row_count(window->列表框_患者信息), 0);
    EXPECT_TRUE(window->时钟_添加医师->isActive());
    EXPECT_EQ(window->时钟_添加医师->interval(), 1);
    EXPECT_TRUE(window->时钟_更新->isActive());
    EXPECT_EQ(window->时钟_更新->interval(), 1000);
    QWidget* const anchored[] = {window->透明标签1,         window->编辑框_搜索,       window->按钮_搜索患者,
                                 window->按钮_刷新,         window->按钮_新建病例,     window->按钮_病例高级查询,
                                 window->列表框_患者信息,   window->按钮_增加病例记录, window->按钮_修改患者基本信息,
                                 window->按钮_删除患者};
    // Registration order decides the index: array position i must have index i + 1, so 透明标签1 is 1
    // and 按钮_删除患者 is 10.
    for (int i = 0; i < int(std::size(anchored)); ++i)
        EXPECT_EQ(shell::main_window_layout().index_of_control(anchored[i]), i + 1);
    EXPECT_EQ(shell::main_window_layout().get_parent(), window->client);

    // The guard runs after the first fill and before the start-up sound, which is last.
    EXPECT_EQ(steps, QStringList{"guard"});
    // Zero sounds at the guard and one afterwards proves the start-up sound came after the guard.
    EXPECT_EQ(sounds_at_guard, 0);
    EXPECT_EQ(services.sounds, QStringList{QString::fromStdString(a.resource_folder + "音效/启动.WAV")});
}

TEST_F(ShellStartUp, FirstFillListsFiftyOfMany) {
    place_report_library();
    QDir(folder.path()).mkpath(QStringLiteral("病例数据"));
    const std::string path = folder.path().toStdString() + "/病例数据/个人信息.edb";
    // The patient database is made and filled here with 60 rows, more than the first fill shows.
    // The block ends db's lifetime before start-up opens the same file.
    ASSERT_TRUE(engine::Database::create(path, records::patient_layout()));
    {
        auto db = testing_support::open_database(path, "");
        ASSERT_TRUE(db);
        // Each row holds eleven values, in the order of records::patient_layout.
        std::vector<std::vector<engine::Value>> rows(
            60, std::vector<engine::Value>{std::string("甲"), 0, 1, std::string(), 0, std::string("1"), std::string(),
                                       std::string(), std::string(), std::string("k"), std::string()});
        ASSERT_TRUE(db->add_records(rows));
        ASSERT_TRUE(db->set_password(records::database_password()));
    }
    window->start_up_main_window();
    // Of the 60 rows, the first fill lists 50, and the counter in app() reads 51.
    EXPECT_EQ(rows_at_guard, 50);
    EXPECT_EQ(frame::app().patient_list_first_load_done, 51);
}

TEST_F(ShellStartUp, FuzzyChecksComeFromTheSettingsFile) {
    place_report_library();
    QDir(folder.path()).mkpath(QStringLiteral("资源数据"));
    struct Case {
        const char* value;
        bool first, second;
    };
    // Only exactly "1" or "2" ticks a menu item; "0", empty and "12" clear both.
    for (const Case& c : {Case{"1", true, false}, Case{"2", false, true}, Case{"0", false, false},
                          Case{"", false, false}, Case{"12", false, false}}) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(engine::write_setting(settings_path(), "其他设置", "模糊搜索", c.value));
        // Both items are ticked before each call, so a value that clears them is actually seen.
        window->菜单_姓名或手机号模糊搜索->setChecked(true);
        window->菜单_病例号模糊搜索->setChecked(true);
        window->prepare_program_environment();
        EXPECT_EQ(window->菜单_姓名或手机号模糊搜索->isChecked(), c.first);
        EXPECT_EQ(window->菜单_病例号模糊搜索->isChecked(), c.second);
    }
    // An existing settings file gets no print defaults.
    window->start_up_main_window();
    EXPECT_EQ(engine::read_setting(settings_path(), "打印内容", "诊疗号"), "");
}

TEST_F(ShellStartUp, CloseBoxAsksAndOkClosesTheDatabases) {
    place_report_library();
    window->start_up_main_window();
    window->show();
    bool closed_before_backup = false;
    // The hook records whether 数据1 was already closed when the exit backup ran.
    frame::set_hook(frame::hook::kExitBackup, [&] { closed_before_backup = engine::databases().get("数据1") == nullptr; });

    // Only the first box is answered Cancel; the second close in this test goes ahead.
    services.answers = {services::MsgAnswer::Cancel};
    window->close();
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].text,
              QStringLiteral("确定退出mervo病例管理系统吗？\r\n您也可将程序最小化至托盘，热键为：Ctrl加Shift加逗号，"
                             "隐藏后在点击该热键即可快速显示。"));
    EXPECT_THAT(services.boxes[0], IsBox(::testing::_, QStringLiteral("提示"), services::MsgIcon::Question));
    EXPECT_EQ(services.boxes[0].buttons, services::MsgButtons::OkCancel);
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(engine::databases().get("数据1"), nullptr);

    window->close();  // answered OK
    EXPECT_FALSE(window->isVisible());
    for (const char* alias : kAliases) EXPECT_EQ(engine::databases().get(alias), nullptr) << alias;
    EXPECT_TRUE(closed_before_backup);
    // The start-up checks and the updater's start, armed at the start-up, no
    // longer come: they would work on the closed databases.
    EXPECT_FALSE(window->时钟_添加医师->isActive());
    EXPECT_FALSE(window->时钟_更新->isActive());
}

// The tray item's Cancel leaves the program running. Calling exit_from_tray_menu again asks the
// same question, then ends at once without closing the databases itself.
TEST_F(ShellStartUp, TrayExitAsksAndEndsAtOnce) {
    place_report_library();
    window->start_up_main_window();
    services.answers = {services::MsgAnswer::Cancel};
    window->托盘_退出->trigger();
    EXPECT_FALSE(services.ended);
    EXPECT_THROW(window->exit_from_tray_menu(), EndedAtOnce);
    EXPECT_EQ(services.boxes.size(), 2u);
    EXPECT_EQ(services.boxes[1].text, services.boxes[0].text);
    EXPECT_NE(engine::databases().get("数据1"), nullptr);  // not closed by the program
}

TEST_F(ShellStartUp, TimersFireOnceAndHandOverToTheirRoutines) {
    place_report_library();
    window->start_up_main_window();
    QStringList ran;
    // Hooks installed after start-up replace the routines that the two timers hand over to.
    frame::set_hook(frame::hook::kStartupChecks, [&] { ran << "checks"; });
    frame::set_hook(frame::hook::kStartUpdater, [&] { ran << "updater"; });
    // Both fire once from the event loop: the start-up checks at once, the
    // updater about a second after it was armed (early in the start-up, so on
    // a slow machine it may come first).
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() == 2; }, 10000));
    // Sorting makes the check independent of which timer fired first.
    ran.sort();
    EXPECT_EQ(ran, (QStringList{"checks", "updater"}));
    EXPECT_FALSE(window->时钟_添加医师->isActive());
    EXPECT_FALSE(window->时钟_更新->isActive());
    EXPECT_FALSE(services.ended);
}

// Only the layout is registered here, with no start-up. Growing the window by 100 by 50 grows the
// client by the same amount: top controls keep their place and the list stretches to 1700 by 554.
TEST_F(ShellStartUp, AnchoringKeepsTheTopControlsAndStretchesTheList) {
    window->register_main_window_layout();
    window->show();
    QCoreApplication::processEvents();
    const QSize design = window->client->size();
    window->resize(window->width() + 100, window->height() + 50);
    QCoreApplication::processEvents();
    ASSERT_EQ(window->client->size(), design + QSize(100, 50));
    EXPECT_EQ(window->按钮_搜索患者->geometry(), QRect(600, 16, 152, 64));
    EXPECT_EQ(window->列表框_患者信息->geometry(), QRect(8, 104, 1700, 554));
    // Bottom edge moved by 50, then the minimum height of 90 reaches further down.
    EXPECT_EQ(window->按钮_删除患者->geometry(), QRect(680, 674, 248, 90));
    EXPECT_EQ(window->分组框1->geometry(), QRect(232, 32, 72, 32));

    // This is far below the design size, so the list must stop at its floor instead of following
    // the client.
    window->resize(50, 300);  // far below the design size
    QCoreApplication::processEvents();
    ASSERT_LT(window->client->width(), 122);
    // The list stays at 100 by 100 even though the client is narrower than the list's design width
    // allows.
    EXPECT_EQ(window->列表框_患者信息->width(), 100);
    EXPECT_EQ(window->列表框_患者信息->height(), 100);
}

TEST_F(ShellStartUp, ScalingAtNinetySixDpiShrinksTheUnanchoredControls) {
    // This overrides the fixture's 100 dpi, so the unanchored group box shrinks by 96/100.
    set_screen_dpi(96);
    window->register_main_window_layout();
    window->show();
    QCoreApplication::processEvents();
    // 232, 32, 72 and 32 times 0.96 give 222.72, 30.72, 69.12 and 30.72, which round to 223, 31,
    // 69 and 31.
    EXPECT_EQ(window->分组框1->geometry(), QRect(223, 31, 69, 31));
    // Anchored controls are placed from their registration rectangles.
    EXPECT_EQ(window->按钮_搜索患者->geometry(), QRect(600, 16, 152, 64));
}

}  // namespace

// Commands of the main window: the windows it opens, shell opens, about box,
// tray icon, hot key and hiding and showing all windows.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QtTest/QTest>

#include "tests/shell/shell_fixture.h"
#include "tests/support/message_box.h"

using testing_support::IsBox;

using shelltest::ShellTest;

namespace {

class ShellWindowCommands : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        frame::app().hot_key_id = 7;
        window->show();
    }
    bool main_normal() const {
        return (window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) == 0;
    }
};

// A window of a later part, as it registers itself.
class CaseWindow : public ui::WindowBase {
public:
    CaseWindow() : ui::WindowBase(QStringLiteral("窗口_新建病例")) {}
};

TEST_F(ShellWindowCommands, HotKeyHidesANormalWindowAndShowsItAgain) {
    window->handle_hot_key(7);
    EXPECT_FALSE(window->isVisible());
    // Withdrawn, not minimised: a minimised window would take its message
    // boxes into the iconic state with it.
    EXPECT_FALSE(window->isMinimized());
    window->handle_hot_key(7);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(main_normal());
}

TEST_F(ShellWindowCommands, HotKeyOfAnotherIdDoesNothing) {
    window->handle_hot_key(8);
    EXPECT_TRUE(window->isVisible());
}

// A window manager changes window states on its own and reports them late:
// the tray icon and its menu item decide by the program's own shown/hidden
// state, whatever state the main window is said to be in, and every show
// brings the main window back normal.
TEST_F(ShellWindowCommands, TrayDecidesByTheProgramsOwnStateNotTheWindowState) {
    auto* w = window.get();
    const std::pair<const char*, std::function<void()>> presses[] = {
        {"tray click", [w] { w->handle_tray_event(1); }},
        {"tray item", [w] { w->托盘_显示隐藏主窗口->trigger(); }},
    };
    const Qt::WindowState reported[] = {Qt::WindowNoState, Qt::WindowMinimized, Qt::WindowMaximized};
    for (const auto& [name, press] : presses) {
        for (const Qt::WindowState state : reported) {
            SCOPED_TRACE(std::string(name) + " with state " + std::to_string(int(state)));
            w->setWindowState(state);  // while shown
            press();
            EXPECT_FALSE(w->isVisible());
            w->setWindowState(state);  // while hidden
            press();
            EXPECT_TRUE(w->isVisible());
            EXPECT_TRUE(main_normal());
        }
    }
}

// The hot key: a program that hid itself comes back whatever state its main
// window is said to be in; a shown one hides when its main window is normal,
// and is shown (the main window normal) when the user minimised or maximised
// it.
TEST_F(ShellWindowCommands, HotKeyDecidesByTheMainWindowStateWhileShown) {
    struct Row {
        bool hidden_before;
        Qt::WindowState state;
        bool visible_after;
    };
    const Row rows[] = {
        {false, Qt::WindowNoState, false},  {false, Qt::WindowMinimized, true}, {false, Qt::WindowMaximized, true},
        {true, Qt::WindowNoState, true},    {true, Qt::WindowMinimized, true},  {true, Qt::WindowMaximized, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.hidden_before ? "hidden" : "shown") + " with state " +
                     std::to_string(int(row.state)));
        window->show_all_windows();
        if (row.hidden_before) window->hide_all_windows();
        window->setWindowState(row.state);
        window->handle_hot_key(7);
        EXPECT_EQ(window->isVisible(), row.visible_after);
        EXPECT_EQ(ui::ProgramWindows::instance().all_hidden(), !row.visible_after);
        if (row.visible_after) {
            EXPECT_TRUE(main_normal());
        }
    }
}

// Each release of the left button on the icon toggles, a moment after the
// click (once a screen reader has seen it): the platform reports the second
// click of a double click as a double click.
TEST_F(ShellWindowCommands, EveryLeftClickOnTheTrayTogglesADoubleClickTwice) {
    emit window->托盘图标->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window->isVisible());  // not yet
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 10000));
    emit window->托盘图标->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 10000));
    emit window->托盘图标->activated(QSystemTrayIcon::Context);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(ShellWindowCommands, RightClickAndDoubleClickOnTheTrayChangeNothing) {
    window->handle_tray_event(3);
    window->handle_tray_event(2);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->托盘图标->contextMenu(), window->托盘菜单);
    QStringList items;
    for (QAction* a : window->托盘菜单->actions()) items << a->text();
    EXPECT_EQ(items, (QStringList{"新建病例", "病例高级查询", "显示/隐藏主窗口", "官方网站", "检查更新", "关于", "退出"}));
}

TEST_F(ShellWindowCommands, AnOpenModalWindowHidesAndComesBackWithTheOthers) {
    CaseWindow modal;
    modal.show();
    window->handle_hot_key(7);
    EXPECT_FALSE(modal.isVisible());
    EXPECT_FALSE(window->isVisible());
    window->handle_hot_key(7);
    EXPECT_TRUE(modal.isVisible());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(ShellWindowCommands, AWindowThatIsNotOpenTakesTheVisibilityWithItWhenItOpens) {
    window->toggle_all_windows();  // hidden while no case window is open
    {
        CaseWindow late;
        late.show();
        EXPECT_FALSE(late.isVisible());
        window->toggle_all_windows();
        EXPECT_TRUE(late.isVisible());
    }
    CaseWindow next;  // shown again since: opens visible
    next.show();
    EXPECT_TRUE(next.isVisible());
}

TEST_F(ShellWindowCommands, TrayNewCaseShowsAllFirstThenOpensTheWindow) {
    window->hide_all_windows();
    bool visible_when_opened = false;
    frame::set_hook(frame::hook::kNewCase, [&] { visible_when_opened = window->isVisible() && main_normal(); });
    window->托盘_新建病例->trigger();
    EXPECT_TRUE(visible_when_opened);

    window->hide_all_windows();
    bool query_opened = false;
    frame::set_hook(frame::hook::kAdvancedQuery, [&] { query_opened = window->isVisible(); });
    window->托盘_病例高级查询->trigger();
    EXPECT_TRUE(query_opened);
}

TEST_F(ShellWindowCommands, TrayShowHideItemTogglesAllWindows) {
    window->托盘_显示隐藏主窗口->trigger();
    EXPECT_FALSE(window->isVisible());
    window->托盘_显示隐藏主窗口->trigger();
    EXPECT_TRUE(window->isVisible());
}

TEST_F(ShellWindowCommands, SecondCopyCallbackTogglesByTheProgramsOwnState) {
    // In a second copy the callback runs during the start-up, before the
    // window was ever shown: the program is not hidden, so it hides all.
    window->hide();
    window->instance_guard_callback();
    EXPECT_FALSE(window->isVisible());
    window->instance_guard_callback();
    EXPECT_TRUE(window->isVisible());
}

TEST_F(ShellWindowCommands, ActivationForASecondCopyRestoresButLeavesATrayCopyHidden) {
    window->setWindowState(Qt::WindowMinimized);
    window->activate_for_second_copy();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());

    window->hide_all_windows();
    window->activate_for_second_copy();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(ShellWindowCommands, MenuItemsAndButtonsRunTheirWindowsAndRoutines) {
    struct Case {
        std::function<void()> act;
        const char* hook;
    };
    auto* w = window.get();
    const Case cases[] = {
        {[w] { w->菜单_数据概览->trigger(); }, frame::hook::kDataOverview},
        {[w] { w->菜单_诊所信息设置->trigger(); }, frame::hook::kClinicInfo},
        {[w] { w->菜单_快捷短语管理->trigger(); }, frame::hook::kStartPhraseManager},
        {[w] { w->菜单_数据备份还原设置->trigger(); }, frame::hook::kBackupRestore},
        {[w] { w->菜单_医师管理->trigger(); }, frame::hook::kPhysicians},
        {[w] { w->菜单_打印内容设置->trigger(); }, frame::hook::kPrintContent},
        {[w] { w->菜单_检查更新->trigger(); }, frame::hook::kCheckForUpdate},
        {[w] { w->托盘_检查更新->trigger(); }, frame::hook::kCheckForUpdate},
        {[w] { w->按钮_新建病例->click(); }, frame::hook::kNewCase},
        {[w] { QTest::keyClick(w->按钮_病例高级查询, Qt::Key_Return); }, frame::hook::kAdvancedQuery},
        {[w] { w->按钮_增加病例记录->click(); }, frame::hook::kAddCaseRecord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hook);
        int runs = 0;
        frame::set_hook(c.hook, [&] { ++runs; });
        c.act();
        EXPECT_EQ(runs, 1);
        frame::set_hook(c.hook, nullptr);
        c.act();  // nothing installed yet: nothing happens
        EXPECT_TRUE(services.boxes.empty());
    }
}

TEST_F(ShellWindowCommands, ModifyingAPatientNeedsASelection) {
    add_patient({"张三", "13800001111", "2026-3-6-9-30-012345"});
    window->reload_patient_list();
    std::string key_seen;
    frame::set_hook(frame::hook::kPatientParticulars, [&] { key_seen = frame::app().current_patient_key; });
    window->modify_selected_patient();
    EXPECT_EQ(services.box_texts(), QStringList{"请选择您要修改的患者。"});
    EXPECT_EQ(services.boxes[0].title, QStringLiteral("提示"));
    EXPECT_TRUE(key_seen.empty());

    select_row(0);
    window->按钮_修改患者基本信息->click();
    EXPECT_EQ(key_seen, "2026-3-6-9-30-012345");
    EXPECT_EQ(window->focusWidget(), list());
}

TEST_F(ShellWindowCommands, ShellOpensOfFoldersHelpAndHomePage) {
    qunsetenv("MERVO_HOME_PAGE");
    window->菜单_打开病例数据目录->trigger();
    window->菜单_打开快捷短语目录->trigger();
    window->菜单_软件帮助->trigger();
    window->菜单_官方网站->trigger();
    qputenv("MERVO_HOME_PAGE", "https://clinic.example.org/home");
    window->托盘_官方网站->trigger();
    qputenv("MERVO_HOME_PAGE", "file:///etc/passwd");
    window->菜单_官方网站->trigger();  // not a web address: not opened
    qunsetenv("MERVO_HOME_PAGE");
    const auto& a = frame::app();
    EXPECT_EQ(services.opened,
              (QStringList{QString::fromStdString(a.case_data_folder), QString::fromStdString(a.phrase_folder),
                           QString::fromStdString(a.resource_folder + "帮助文档"), "https://www.mervo.example/",
                           "https://clinic.example.org/home"}));
}

TEST(ShellWebAddress, OnlyHttpAndHttpsWithAHost) {
    EXPECT_TRUE(shell::is_web_address("https://www.mervo.example/"));
    EXPECT_TRUE(shell::is_web_address("HTTP://host/path?q=1"));
    EXPECT_FALSE(shell::is_web_address("file:///etc/passwd"));
    EXPECT_FALSE(shell::is_web_address("javascript:alert(1)"));
    EXPECT_FALSE(shell::is_web_address("https://"));
    EXPECT_FALSE(shell::is_web_address(""));
}

TEST_F(ShellWindowCommands, AboutBoxShowsTheVersion) {
    window->菜单_关于程序->trigger();
    window->托盘_关于->trigger();
    ASSERT_EQ(services.boxes.size(), 2u);
    for (const auto& box : services.boxes) {
        EXPECT_TRUE(box.text.startsWith(QStringLiteral("mervo病例系统\r\n软件版本：  6.")));
        EXPECT_EQ(box.text.count(QStringLiteral("\r\n")), 2);
        EXPECT_THAT(box, IsBox(::testing::_, QStringLiteral("关于"), services::MsgIcon::Information));
    }
}

TEST_F(ShellWindowCommands, MenusAndCaptionsAsDesigned) {
    QStringList menus;
    for (QAction* a : window->menuBar()->actions()) menus << a->text();
    EXPECT_EQ(menus, (QStringList{"查看(&k)", "选项(&p)", "关于(&a)"}));
    QStringList options;
    for (QAction* a : window->菜单_选项->actions()) options << a->text();
    EXPECT_EQ(options, (QStringList{"诊所信息设置", "快捷短语管理", "数据备份还原设置", "医师管理", "打印内容设置",
                                    "患者查询模糊搜索"}));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("mervo病例管理系统"));
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        EXPECT_FALSE(b->autoDefault()) << b->objectName().toStdString();
        EXPECT_FALSE(b->isDefault());
    }
    EXPECT_EQ(window->findChild<QPushButton*>(QStringLiteral("按钮_删除患者"))->text(), QStringLiteral("删除患者(&d)"));
}

}  // namespace

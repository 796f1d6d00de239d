// One key, one action: an accelerator that a button and a menu title share
// always presses the button; the menu stays reachable from the menu bar (Alt
// or F10, then the arrow keys or the title's letter), and Left and Right in an
// open menu move to the next menu.
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include "main/frame/hooks.h"
#include "ui/access_rules.h"
#include "ui/window_base.h"
#include "tests/accessibility/program_fixture.h"
#include "tests/support/accessibility.h"

namespace {

using accesstest::ProgramWindowsTest;

QMenu* open_menu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }

QString open_menu_name() {
    QMenu* menu = open_menu();
    return menu ? menu->objectName() : QStringLiteral("(none)");
}

// A key pressed where the keyboard is: the open menu, else the focus.
void press(Qt::Key key) {
    QWidget* target = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key);
}

class MainWindowKeys : public ProgramWindowsTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ProgramWindowsTest::SetUp());
        frame::set_hook(frame::hook::kAddCaseRecord, [this] { ++case_records_added; });
        select_patient();
        ASSERT_TRUE(testing_support::activate(window.get()));
        window->编辑框_搜索->setFocus();
    }
    void TearDown() override {
        while (QMenu* menu = open_menu()) menu->close();
        ProgramWindowsTest::TearDown();
    }
    int case_records_added = 0;
};

TEST_F(MainWindowKeys, AltAPressesAddCaseRecordOnEveryPress) {
    for (int i = 1; i <= 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
        EXPECT_EQ(open_menu(), nullptr) << "press " << i << " opened " << open_menu_name().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return case_records_added == i; })) << "press " << i;
        EXPECT_EQ(QApplication::focusWidget(), window->编辑框_搜索) << "press " << i;
    }
}

TEST_F(MainWindowKeys, AltThenTheTitleLetterOpensTheMenuThatLostItsKey) {
    QTest::keyPress(QApplication::focusWidget(), Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Alt, Qt::NoModifier);
    EXPECT_EQ(QApplication::focusWidget(), window->menuBar());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A);
    EXPECT_EQ(open_menu(), window->菜单_关于);
    EXPECT_EQ(case_records_added, 0);
}

TEST_F(MainWindowKeys, F10OpensTheMenuBarAndArrowsWalkEveryMenu) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
    EXPECT_EQ(open_menu(), window->菜单_查看);
    // The bar holds the keyboard with the first item highlighted, as after Alt+k.
    EXPECT_EQ(QApplication::focusWidget(), window->menuBar());
    EXPECT_EQ(window->菜单_查看->activeAction(), window->菜单_数据概览);
    QStringList walked{open_menu_name()};
    // Right from an item, from a submenu's title (it opens the submenu) and
    // from inside the submenu, then Left back.
    press(Qt::Key_Right);
    walked << open_menu_name();
    press(Qt::Key_Up);  // onto 患者查询模糊搜索, the last item of 选项
    press(Qt::Key_Right);
    walked << open_menu_name();
    press(Qt::Key_Right);
    walked << open_menu_name();
    press(Qt::Key_Left);
    walked << open_menu_name();
    EXPECT_EQ(walked, (QStringList{"菜单_查看", "菜单_选项", "菜单_患者查询模糊搜索", "菜单_关于", "菜单_选项"}));
    // Down and Enter run an item.
    press(Qt::Key_Right);
    press(Qt::Key_Up);  // 关于程序
    press(Qt::Key_Return);
    EXPECT_EQ(open_menu(), nullptr);
    ASSERT_FALSE(services.boxes.empty());
    EXPECT_EQ(services.boxes.back().title, QStringLiteral("关于"));
}

TEST_F(MainWindowKeys, EscTwiceAfterF10GivesTheKeyboardBack) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
    press(Qt::Key_Right);
    press(Qt::Key_Escape);
    EXPECT_EQ(open_menu(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), window->menuBar());
    press(Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), window->编辑框_搜索);
}

// ---- the rule, on windows made for it ----

TEST(SharedKeys, TheControlOfTheWindowWinsOverAMenuTitleAndTwoControlsClash) {
    testing_support::app();
    ui::install_access_rules();
    QMainWindow main;
    main.menuBar()->addMenu(QStringLiteral("关于(&a)"))->addAction(QStringLiteral("关于程序"));
    auto* client = new QWidget;
    main.setCentralWidget(client);
    auto* add = new QPushButton(QStringLiteral("增加(&a)"), client);
    main.show();
    EXPECT_TRUE(ui::accelerator_clashes(&main).isEmpty()) << ui::accelerator_clashes(&main).join("; ").toStdString();
    const auto accelerators = ui::window_accelerators(&main);
    const ui::Accelerator* acting = ui::acting_accelerator(accelerators, QKeySequence(Qt::ALT | Qt::Key_A));
    ASSERT_NE(acting, nullptr);
    EXPECT_EQ(acting->owner, add);

    auto* save = new QPushButton(QStringLiteral("保存(&s)"), client);
    auto* search = new QPushButton(QStringLiteral("搜索(&s)"), client);
    save->show();
    search->show();
    EXPECT_EQ(ui::accelerator_clashes(&main), (QStringList{"Alt+S: 保存(&s), 搜索(&s)"}));
}

}  // namespace

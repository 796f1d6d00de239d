// Every control of the main window is reachable by keyboard and announces a name.
#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "tests/shell/shell_fixture.h"
#include "tests/support/accessibility.h"

using shelltest::ShellTest;

namespace {

using testing_support::accessible_name;

class ShellAccessibility : public ShellTest {};

TEST_F(ShellAccessibility, EveryFocusableControlAnnouncesAName) {
    window->show();
    const auto controls = testing_support::focusable_controls(window.get());
    EXPECT_TRUE(controls.unnamed.isEmpty()) << controls.unnamed.join(", ").toStdString();
    EXPECT_GE(controls.focusable, 9);
    EXPECT_EQ(accessible_name(window->编辑框_搜索), QStringLiteral("患者手机号："));
    EXPECT_EQ(accessible_name(window->列表框_患者信息), QStringLiteral("患者"));
    EXPECT_EQ(accessible_name(window->按钮_删除患者), QStringLiteral("删除患者(d)"));
}

TEST_F(ShellAccessibility, TabVisitsTheControlsInVisualOrder) {
    QStringList visited;
    QWidget* w = window->编辑框_搜索;
    for (int i = 0; i < 9; ++i) {
        visited << w->objectName();
        w = w->nextInFocusChain();
        while (w->focusPolicy() == Qt::NoFocus || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy() ||
               w->parentWidget() != window->client)
            w = w->nextInFocusChain();
    }
    EXPECT_EQ(visited, (QStringList{"编辑框_搜索", "按钮_搜索患者", "按钮_新建病例", "按钮_刷新", "按钮_病例高级查询",
                                    "列表框_患者信息", "按钮_增加病例记录", "按钮_修改患者基本信息", "按钮_删除患者"}));
}

TEST_F(ShellAccessibility, MenusHaveMnemonicsAndNamedItems) {
    for (QAction* menu : window->menuBar()->actions()) {
        EXPECT_TRUE(menu->text().contains(QLatin1Char('&'))) << menu->text().toStdString();
        for (QAction* item : menu->menu()->actions()) EXPECT_FALSE(item->text().isEmpty());
    }
}

}  // namespace

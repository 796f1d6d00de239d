// The main window's menus. The names of its controls, their count and the Tab
// order are a row of the accessibility table (tests/accessibility).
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

TEST_F(ShellAccessibility, MenusHaveMnemonicsAndNamedItems) {
    for (QAction* menu : window->menuBar()->actions()) {
        EXPECT_TRUE(menu->text().contains(QLatin1Char('&'))) << menu->text().toStdString();
        for (QAction* item : menu->menu()->actions()) EXPECT_FALSE(item->text().isEmpty());
    }
}

}  // namespace

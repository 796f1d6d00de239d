// Every control of the phrase manager is reachable by keyboard and announces a name.
#include <QAccessible>
#include <QComboBox>
#include <QPushButton>
#include <QTextEdit>

#include "tests/phrases/phrases_fixture.h"
#include "tests/support/accessibility.h"

using phrasetest::PhraseTest;

namespace {

using testing_support::accessible_name;

class PhraseAccessibility : public PhraseTest {};

TEST_F(PhraseAccessibility, EveryFocusableControlAnnouncesAName) {
    start();
    window->show();
    const auto controls = testing_support::focusable_controls(window.data());
    EXPECT_TRUE(controls.unnamed.isEmpty()) << controls.unnamed.join(", ").toStdString();
    EXPECT_GE(controls.focusable, 8);
    // A drop-down list announces its selected item as its name and its label
    // through the buddy relation; the caption is its accessible name too.
    EXPECT_EQ(window->组合框_短语实用->accessibleName(), QStringLiteral("短语适用："));
    EXPECT_EQ(window->组合框_部位->accessibleName(), QStringLiteral("部位："));
    EXPECT_EQ(accessible_name(window->编辑框_短语), QStringLiteral("短语："));
    EXPECT_EQ(accessible_name(window->列表框_短语), QStringLiteral("快捷短语"));
    EXPECT_EQ(accessible_name(window->按钮_清空), QStringLiteral("清空"));
}

TEST_F(PhraseAccessibility, TabVisitsTheControlsInVisualOrder) {
    start();
    QStringList visited;
    QWidget* w = window->组合框_短语实用;
    for (int i = 0; i < 8; ++i) {
        visited << w->objectName();
        w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy() || w->parentWidget() != window.data())
            w = w->nextInFocusChain();
    }
    EXPECT_EQ(visited, (QStringList{"组合框_短语实用", "组合框_部位", "编辑框_短语", "按钮_添加", "按钮_删除",
                                    "按钮_清空", "按钮_关闭", "列表框_短语"}));
    EXPECT_TRUE(window->编辑框_短语->tabChangesFocus());  // Tab leaves the phrase box
}

}  // namespace

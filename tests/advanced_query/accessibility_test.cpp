// Every control of the query window is reachable by keyboard in visual order
// and announces a name.
#include <QAccessible>
#include <QLabel>
#include <QPushButton>

#include "tests/advanced_query/query_fixture.h"
#include "tests/support/accessibility.h"

namespace {

using testing_support::accessible_name;

using querytest::QueryTest;

class QueryAccessibility : public QueryTest {};

TEST_F(QueryAccessibility, EveryFocusableControlAnnouncesAName) {
    auto& w = open_window();
    w.show();
    const auto controls = testing_support::focusable_controls(&w, true);
    EXPECT_TRUE(controls.unnamed.isEmpty()) << controls.unnamed.join(", ").toStdString();
    EXPECT_EQ(controls.focusable, 9);
    // A drop-down list announces its current item as its name on this
    // platform and takes its caption from its label.
    EXPECT_EQ(w.组合框_查询日期->accessibleName(), QStringLiteral("查询日期："));
    EXPECT_EQ(w.透明标签1->buddy(), w.组合框_查询日期);
    EXPECT_EQ(accessible_name(w.编辑框_开始日期), QStringLiteral("开始日期："));
    EXPECT_EQ(accessible_name(w.编辑框_结束日期), QStringLiteral("截止日期："));
    EXPECT_EQ(accessible_name(w.编辑框_打印日期), QStringLiteral("打印日期："));
    EXPECT_EQ(accessible_name(w.列表框_病例信息), QStringLiteral("病例"));
    EXPECT_EQ(accessible_name(w.按钮_打印选中病例), QStringLiteral("打印/导出选中病例"));
    EXPECT_EQ(w.透明标签2->buddy(), w.编辑框_开始日期);
}

TEST_F(QueryAccessibility, TabVisitsTheControlsInVisualOrder) {
    auto& w = open_window();
    QStringList visited;
    QWidget* widget = w.组合框_查询日期;
    for (int i = 0; i < 9; ++i) {
        visited << widget->objectName();
        widget = widget->nextInFocusChain();
        while (!(widget->focusPolicy() & Qt::TabFocus) || widget->focusProxy() || widget->parentWidget() != &w)
            widget = widget->nextInFocusChain();
    }
    EXPECT_EQ(visited, (QStringList{"组合框_查询日期", "编辑框_开始日期", "编辑框_结束日期", "按钮_查询",
                                    "列表框_病例信息", "按钮_打印选中病例", "编辑框_打印日期", "按钮_编辑选中病例",
                                    "按钮_删除选中病例"}));
}

TEST_F(QueryAccessibility, ControlsLieAtTheirDesignPlaces) {
    auto& w = open_window();
    EXPECT_EQ(w.组合框_查询日期->geometry(), QRect(152, 16, 200, 36));
    EXPECT_EQ(w.编辑框_开始日期->geometry(), QRect(512, 16, 240, 38));
    EXPECT_EQ(w.编辑框_结束日期->geometry(), QRect(896, 16, 240, 38));
    EXPECT_EQ(w.列表框_病例信息->geometry(), QRect(8, 80, 1600, 528));
    EXPECT_EQ(w.编辑框_打印日期->geometry(), QRect(456, 640, 296, 40));
    EXPECT_EQ(w.按钮_删除选中病例->geometry(), QRect(1040, 632, 224, 72));
}

}  // namespace

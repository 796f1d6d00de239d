// The query window's controls: their labels and their places. Their names,
// their count and the Tab order are a row of the accessibility table
// (tests/accessibility).
#include <QAccessible>
#include <QLabel>
#include <QPushButton>

#include "tests/advanced_query/query_fixture.h"
#include "tests/support/accessibility.h"

namespace {

using testing_support::accessible_name;

using querytest::QueryTest;

class QueryAccessibility : public QueryTest {};

TEST_F(QueryAccessibility, TheDateListAndTheStartBoxTakeTheirCaptionsFromTheirLabels) {
    auto& w = open_window();
    EXPECT_EQ(w.透明标签1->buddy(), w.组合框_查询日期);
    EXPECT_EQ(w.透明标签2->buddy(), w.编辑框_开始日期);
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

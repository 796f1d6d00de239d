/*
 * Tests for the arithmetic and widget code that places child controls by anchors and scales
 * windows for screen DPI. The free functions mul_div, scaled_child_rect, scaled_top_level_rect and
 * anchored_rect are checked with worked numbers. The fixture tests drive an AnchorLayout over real
 * Qt widgets. An AnchorLayout records the parent's rectangle at attach and each control's
 * rectangle and anchors at add_control. relayout then places each control from those recorded
 * rectangles plus the parent's growth since attach. The last tests combine scale_window_for_dpi
 * with a later relayout, as the main window does.
 */
#include "main/frame/anchor_layout.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <array>
#include <climits>
#include <memory>

#include "tests/support/qt_app.h"

namespace {

QRect qrect(int x, int y, int w, int h) { return QRect(x, y, w, h); }

// Rect is built from edge values, the last two being x + w and y + h, so the cases below can be
// written as position and size.
Rect rect_xywh(int x, int y, int w, int h) { return Rect{x, y, x + w, y + h}; }

// ---- arithmetic ----

struct MulDivCase {
    // The case expects mul_div(a, b, c) to equal expected, the rounded value of a * b / c.
    int a, b, c, expected;
};

// The cases pin down the rounding: a tie such as 2.5 goes away from zero whatever the signs, and
// other fractions go to the nearest integer. The product is taken in 64 bits, so INT_MAX * INT_MAX
// / INT_MAX gives INT_MAX back. A result that does not fit in an int, and a zero divisor, both
// give -1, which a caller cannot tell apart from a true result of -1.
TEST(MulDiv, RoundsHalvesAwayFromZeroWith64BitProduct) {
    const MulDivCase cases[] = {
        {160, 96, 100, 154},  // 153.6
        {24, 96, 100, 23},    // 23.04
        {408, 96, 100, 392},  // 391.68
        {48, 96, 100, 46},    // 46.08
        {5, 1, 2, 3},         // 2.5 -> 3
        {-5, 1, 2, -3},       // -2.5 -> -3
        {5, -1, 2, -3},
        {5, 1, -2, -3},
        {-5, -1, 2, 3},
        {7, 1, 3, 2},         // 2.33
        {-7, 1, 3, -2},
        {1622, 100, 100, 1622},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX},  // the product needs 64 bits
        {INT_MAX, 2, 1, -1},                   // does not fit
        {7, 1, 0, -1},                         // division by zero
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mul_div(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
    }
}

TEST(ScaleArithmetic, ChildPlaceAndSizeScaleByDpiOverBase) {
    // Place and size are scaled separately, not the right and bottom edges: 160 * 0.96 = 153.6 ->
    // 154, 24 -> 23.04 -> 23, 408 -> 391.68 -> 392, 48 -> 46.08 -> 46.
    EXPECT_EQ(scaled_child_rect(rect_xywh(160, 24, 408, 48), 96, 100), rect_xywh(154, 23, 392, 46));
    // At 144 DPI: 160 * 1.44 = 230.4 -> 230, 24 -> 34.56 -> 35, 408 -> 587.52 -> 588, 48 -> 69.12
    // -> 69.
    EXPECT_EQ(scaled_child_rect(rect_xywh(160, 24, 408, 48), 144, 100), rect_xywh(230, 35, 588, 69));
    // At 100 DPI nothing changes, whatever the rectangle.
    for (const Rect& r : {rect_xywh(0, 0, 0, 0), rect_xywh(-7, 3, 11, 13), rect_xywh(8, 104, 1600, 504)}) {
        EXPECT_EQ(scaled_child_rect(r, 100, 100), r);
    }
}

// Only the client area is scaled, and the frame (here 16 px across and 38 px down) is added back.
// The window moves by half its growth, so its centre stays. At 115 DPI the client is 115 x 92, the
// window 131 x 130, and the left edge is 50 - 7.5 = 42.5, truncated to 42.
TEST(ScaleArithmetic, TopLevelKeepsFrameAndCentreTruncatingTowardZero) {
    // Client 100 x 80 inside an 8 px frame on each side and a 30 px title bar.
    const int cw = 100, ch = 80;
    struct Case {
        Rect window;
        int dpi;
        Rect expected;
    } cases[] = {
        // Width grows by 15 (42.5 -> 42), height by 12.
        {rect_xywh(50, 20, 116, 118), 115, rect_xywh(42, 14, 131, 130)},
        // Left of the screen: -57.5 truncates to -57.
        {rect_xywh(-50, -20, 116, 118), 115, rect_xywh(-57, -26, 131, 130)},
        // Shrinking: 96 DPI gives client 96 x 77, the window moves right by 2, down by 1.5 -> 1.
        {rect_xywh(50, 20, 116, 118), 96, rect_xywh(52, 21, 112, 115)},
        // 100 DPI changes nothing.
        {rect_xywh(50, 20, 116, 118), 100, rect_xywh(50, 20, 116, 118)},
    };
    for (const auto& c : cases) {
        // The client size is passed separately from the window rectangle, so the frame is the
        // difference between the two sizes.
        const Rect r = scaled_top_level_rect(c.window, cw, ch, c.dpi, 100);
        EXPECT_EQ(r, c.expected) << "dpi " << c.dpi << " left " << c.window.left;
    }
}

// Anchors hold, in order, the left, top, right and bottom anchor flags, then the minimum width and
// height; a minimum of 0 never raises a size.
TEST(AnchoredRect, FollowsAnchorsAndMinimumSizes) {
    const Rect list = rect_xywh(8, 104, 1600, 504);
    const Rect lower_button = rect_xywh(16, 624, 248, 72);
    const Anchors top_left{1, 1, 0, 0, 0, 0};
    const Anchors all_edges{1, 1, 1, 1, 100, 100};
    const Anchors bottom_left{1, 0, 0, 1, 100, 90};
    const Anchors right_only{0, 0, 1, 0, 0, 0};
    const Anchors none{0, 0, 0, 0, 0, 0};
    struct Case {
        const char* name;
        Rect registered;
        Anchors anchors;
        int dw, dh;
        Rect expected;
    } cases[] = {
        {"top-left keeps place and size", list, top_left, -300, 250, list},
        {"both edges stretch", list, all_edges, 40, 30, rect_xywh(8, 104, 1640, 534)},
        {"both edges shrink to the minimum", list, all_edges, -5000, -5000, rect_xywh(8, 104, 100, 100)},
        // Bottom edge at 696 - 32 = 664, top 72 above it, then stretched to 90.
        {"bottom anchor, then minimum height", lower_button, bottom_left, -65, -32, rect_xywh(16, 592, 248, 90)},
        {"bottom anchor far down", lower_button, bottom_left, 0, 500, rect_xywh(16, 1124, 248, 90)},
        {"right only moves keeping width", rect_xywh(100, 10, 50, 20), right_only, 30, 99,
         rect_xywh(130, 10, 50, 20)},
        {"no anchor stays", rect_xywh(100, 10, 50, 20), none, 30, 99, rect_xywh(100, 10, 50, 20)},
    };
    // With both edges anchored, the size grows by the parent's growth: 1600 + 40 = 1640 and 504 +
    // 30 = 534. A size below the minimum is raised to the minimum, keeping the top-left corner.
    for (const auto& c : cases) {
        EXPECT_EQ(anchored_rect(c.registered, c.anchors, c.dw, c.dh), c.expected) << c.name;
    }
}

// ---- AnchorLayout over widgets ----

class AnchorLayoutTest : public ::testing::Test {
protected:
    // The parent is 400 x 300. The three children are owned by the parent widget and are deleted
    // with it, so the raw pointers need no cleanup of their own.
    void SetUp() override {
        testing_support::app();
        parent = std::make_unique<QWidget>();
        parent->setGeometry(50, 50, 400, 300);
        a = new QWidget(parent.get());
        b = new QWidget(parent.get());
        c = new QWidget(parent.get());
        a->setGeometry(10, 10, 50, 20);
        b->setGeometry(10, 40, 380, 200);
        c->setGeometry(10, 260, 80, 30);
    }
    std::unique_ptr<QWidget> parent;
    QWidget *a = nullptr, *b = nullptr, *c = nullptr;
};

// Without attach there is no recorded parent rectangle to measure growth from, so relayout reports
// failure and leaves the registered control where it was.
TEST_F(AnchorLayoutTest, RelayoutWithoutParentReturnsFalseAndMovesNothing) {
    AnchorLayout layout;
    layout.add_control(b);  // registered, but no parent yet
    parent->resize(600, 500);
    EXPECT_FALSE(layout.relayout());
    EXPECT_EQ(b->geometry(), qrect(10, 40, 380, 200));
    EXPECT_EQ(layout.get_parent(), nullptr);
}

// The parent grows from 400 x 300 to 500 x 350, a growth of (100, 50). b becomes 480 x 250. c's
// bottom goes from 290 to 340 and its top to 310, then its size is raised to the 100 x 90 minimum.
TEST_F(AnchorLayoutTest, RelayoutMeasuresGrowthFromTheRecordedParentRectangle) {
    AnchorLayout layout;
    layout.attach(parent.get(), true);
    EXPECT_EQ(layout.get_parent(), parent.get());
    layout.add_control(a, 1, 1, 0, 0);
    layout.add_control(b, 1, 1, 1, 1, 100, 100);
    layout.add_control(c, 1, 0, 0, 1, 100, 90);

    parent->resize(500, 350);
    ASSERT_TRUE(layout.relayout());
    EXPECT_EQ(a->geometry(), qrect(10, 10, 50, 20));
    EXPECT_EQ(b->geometry(), qrect(10, 40, 480, 250));
    EXPECT_EQ(c->geometry(), qrect(10, 310, 100, 90));  // bottom 340 - 30, then the minimums

    // A second relayout at the same size changes nothing: the growth is
    // measured from the rectangle recorded at attach, not from the last relayout.
    ASSERT_TRUE(layout.relayout());
    EXPECT_EQ(b->geometry(), qrect(10, 40, 480, 250));

    // A growth of (-300, -200) would leave b 80 x 0, so it takes its 100 x 100 minimum. c's bottom
    // is 290 - 200 = 90, its top 60, and its height is raised to 90.
    parent->resize(100, 100);
    ASSERT_TRUE(layout.relayout());
    EXPECT_EQ(b->geometry(), qrect(10, 40, 100, 100));
    EXPECT_EQ(c->geometry(), qrect(10, 60, 100, 90));
}

// index_of_control counts from 1 in order of first registration and gives 0 for anything not
// registered, the parent included. Registering b again keeps its position but takes its current
// geometry and the new anchors.
TEST_F(AnchorLayoutTest, ReRegisteringReplacesInPlaceWithCurrentRectangle) {
    AnchorLayout layout;
    layout.attach(parent.get(), true);
    layout.add_control(a);
    layout.add_control(b);
    layout.add_control(c);
    b->setGeometry(20, 30, 40, 50);
    layout.add_control(b, 0, 0, 1, 1, 7, 8);

    EXPECT_EQ(layout.index_of_control(a), 1);
    EXPECT_EQ(layout.index_of_control(b), 2);
    EXPECT_EQ(layout.index_of_control(c), 3);
    EXPECT_EQ(layout.index_of_control(parent.get()), 0);
    // b moves from its new rectangle by its new anchors: the right and bottom
    // edges follow the parent, its size stays.
    parent->resize(300, 250);
    ASSERT_TRUE(layout.relayout());
    // The growth is (-100, -50). With right and bottom anchored and left and top not, b moves by
    // the growth and keeps its 40 x 50 size.
    EXPECT_EQ(b->geometry(), qrect(20 - 100, 30 - 50, 40, 50));
}

// The copy starts with the same parent and controls, but changing it does not change the
// original's list.
TEST_F(AnchorLayoutTest, AttachEmptiesTheListAndACopyIsIndependent) {
    AnchorLayout layout;
    layout.attach(parent.get(), true);
    layout.add_control(a);
    layout.add_control(b);

    AnchorLayout copy = layout;
    copy.attach(nullptr, false);  // keeps the parent, empties the list
    EXPECT_EQ(copy.get_parent(), parent.get());
    EXPECT_EQ(copy.index_of_control(a), 0);
    EXPECT_EQ(layout.index_of_control(b), 2);
    parent->resize(500, 350);
    ASSERT_TRUE(copy.relayout());
    EXPECT_EQ(b->geometry(), qrect(10, 40, 380, 200));  // the copy moves nothing
    ASSERT_TRUE(layout.relayout());
    EXPECT_EQ(b->geometry(), qrect(10, 40, 480, 250));
}

// Once a control is deleted, relayout skips it and still places the rest: b gains (20, 20). Once
// the parent is deleted, get_parent gives null and relayout fails.
TEST_F(AnchorLayoutTest, DestroyedControlsAndParentAreNotTouched) {
    AnchorLayout layout;
    layout.attach(parent.get(), true);
    layout.add_control(a);
    layout.add_control(b);
    delete a;
    a = nullptr;
    parent->resize(420, 320);
    EXPECT_TRUE(layout.relayout());
    EXPECT_EQ(b->geometry(), qrect(10, 40, 400, 220));
    parent.reset();
    EXPECT_EQ(layout.get_parent(), nullptr);
    EXPECT_FALSE(layout.relayout());
}

// The main window's registration: design client 1622 x 795, then scaled at 96 DPI.
TEST(AnchorAndScale, MainWindowDesignAt96Dpi) {
    testing_support::app();
    QWidget window;
    window.setGeometry(50, 50, 1622, 795);
    struct Control {
        QRect design;
        Anchors anchors;
    };
    // The design rectangles and anchors: six controls kept at the top left, a list that stretches
    // with both edges, and three buttons anchored to the bottom left.
    const std::array<Control, 10> design{{
        {qrect(8, 24, 152, 56), {1, 1, 0, 0, 0, 0}},
        {qrect(160, 24, 408, 48), {1, 1, 0, 0, 0, 0}},
        {qrect(600, 16, 152, 64), {1, 1, 0, 0, 0, 0}},
        {qrect(984, 16, 152, 64), {1, 1, 0, 0, 0, 0}},
        {qrect(784, 16, 176, 64), {1, 1, 0, 0, 0, 0}},
        {qrect(1160, 16, 240, 64), {1, 1, 0, 0, 0, 0}},
        {qrect(8, 104, 1600, 504), {1, 1, 1, 1, 100, 100}},
        {qrect(16, 624, 248, 72), {1, 0, 0, 1, 100, 90}},
        {qrect(336, 624, 304, 72), {1, 0, 0, 1, 100, 90}},
        {qrect(680, 624, 248, 72), {1, 0, 0, 1, 100, 90}},
    }};
    std::array<QWidget*, 10> controls{};
    for (std::size_t i = 0; i < design.size(); ++i) {
        controls[i] = new QWidget(&window);
        controls[i]->setGeometry(design[i].design);
    }
    auto* hot_key_label = new QWidget(&window);  // not registered
    hot_key_label->setGeometry(320, 256, 136, 64);
    auto* group = new QWidget(&window);  // a grandchild is scaled too
    group->setGeometry(100, 700, 200, 50);
    auto* inner = new QWidget(group);
    inner->setGeometry(10, 10, 50, 25);
    auto* owned = new QWidget(&window, Qt::Dialog);  // a window of its own is not a child
    owned->setGeometry(300, 300, 200, 100);

    AnchorLayout layout;
    layout.attach(&window, true);
    for (std::size_t i = 0; i < design.size(); ++i) {
        const Anchors& x = design[i].anchors;
        layout.add_control(controls[i], x.anchor_left, x.anchor_top, x.anchor_right, x.anchor_bottom,
                           x.min_width, x.min_height);
    }
    // Scaling from 100 to 96: the client 1622 x 795 becomes 1557.12 -> 1557 by 763.2 -> 763, so
    // the window grows by (-65, -32).
    scale_window_for_dpi(&window, 100, 96);

    // Top-level: client 1557 x 763 (no frame offscreen), centre kept: 50 + 65/2 -> 82, 50 + 32/2 = 66.
    EXPECT_EQ(window.geometry(), qrect(82, 66, 1557, 763));
    EXPECT_EQ(controls[1]->geometry(), qrect(154, 23, 392, 46));
    // An unregistered child is scaled like any other: 320 * 0.96 = 307.2 -> 307, 256 -> 245.76 ->
    // 246, 136 -> 130.56 -> 131, 64 -> 61.44 -> 61.
    EXPECT_EQ(hot_key_label->geometry(), qrect(307, 246, 131, 61));
    // A grandchild is scaled within its own parent: 10 * 0.96 = 9.6 -> 10, 50 -> 48, 25 -> 24.
    EXPECT_EQ(inner->geometry(), qrect(10, 10, 48, 24));
    // A widget with the Qt::Dialog flag is a window of its own, so the scaling leaves it alone.
    EXPECT_EQ(owned->geometry(), qrect(300, 300, 200, 100));

    // The resize handler's relayout puts the registered controls back at their
    // design geometry, adjusted by the growth (-65, -32).
    ASSERT_TRUE(layout.relayout());
    EXPECT_EQ(controls[1]->geometry(), qrect(160, 24, 408, 48));
    // relayout starts again from the design rectangle recorded at add_control and the parent
    // rectangle recorded at attach, so the list is 1600 - 65 = 1535 wide and 504 - 32 = 472 high.
    EXPECT_EQ(controls[6]->geometry(), qrect(8, 104, 1535, 472));
    for (std::size_t i = 7; i < 10; ++i) {
        // Bottom edge 696 - 32 = 664, top 72 above it, 18 px further down than it.
        EXPECT_EQ(controls[i]->geometry(), qrect(design[i].design.x(), 592, design[i].design.width(), 90));
    }
    // relayout moves only registered controls, so this one keeps its scaled geometry.
    EXPECT_EQ(hot_key_label->geometry(), qrect(307, 246, 131, 61));
}

TEST(AnchorAndScale, HundredDpiChangesNothing) {
    testing_support::app();
    QWidget window;
    window.setGeometry(50, 40, 300, 200);
    auto* child = new QWidget(&window);
    child->setGeometry(13, 17, 101, 53);
    // The screen DPI is set back to 96 afterwards, since other tests read it.
    set_screen_dpi(100);
    scale_window_for_dpi(&window, 100);  // uses screen_dpi()
    set_screen_dpi(96);
    EXPECT_EQ(window.geometry(), qrect(50, 40, 300, 200));
    EXPECT_EQ(child->geometry(), qrect(13, 17, 101, 53));
}

TEST(AnchorAndScale, ScreenDpiOffscreen) {
    testing_support::app();
    // The offscreen platform used by the tests gives 96.
    EXPECT_EQ(read_screen_dpi(), 96);
}

}  // namespace

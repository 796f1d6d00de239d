// A window larger than the screen, its controls in the scroll area that
// follows the keyboard: the area scrolls only to bring the control with the
// keyboard into view, no further than needed and showing its caption and its
// start, and never on a key that a control leaves unused.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "tests/support/accessibility.h"
#include "tests/support/qt_app.h"
#include "ui/screen_fit.h"
#include "ui/window_base.h"

namespace {

// A window twice the size of the test screen, with a caption before each
// of its lower lists.
class LargeWindow : public ui::WindowBase {
public:
    LargeWindow() : ui::WindowBase(QStringLiteral("窗口_大")) {
        resize(8000, 5000);
        列表 = new QListWidget(this);
        列表->addItems({QStringLiteral("一"), QStringLiteral("二")});
        列表->setGeometry(100, 100, 300, 200);
        报表 = new QTreeWidget(this);
        报表->setColumnCount(2);
        报表->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
        报表->setGeometry(500, 100, 300, 200);
        按钮 = new QPushButton(QStringLiteral("按钮"), this);
        按钮->setGeometry(900, 100, 200, 60);
        宽框 = box(QStringLiteral("宽："), 200, 1000, 7000);     // wider than the view
        右框 = box(QStringLiteral("右："), 7600, 1000, 300);     // beyond the view's right edge
        下框 = box(QStringLiteral("下："), 200, 4800, 300);      // below the view
    }
    // A list (not a text box, whose text cursor alone Qt would bring into view).
    QListWidget* box(const QString& caption, int x, int y, int width) {
        auto* edit = new QListWidget(this);
        edit->addItem(caption);
        edit->setGeometry(x, y, width, 40);
        auto* label = new QLabel(caption, this);
        label->setGeometry(x - 150, y, 140, 40);
        label->setBuddy(edit);
        return edit;
    }
    QListWidget* 列表;
    QTreeWidget* 报表;
    QPushButton* 按钮;
    QListWidget *宽框, *右框, *下框;
};

class ScreenFitKeys : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::app();
        window = std::make_unique<LargeWindow>();
        window->show();
        ASSERT_TRUE(testing_support::activate(window.get()));
        area = qobject_cast<QScrollArea*>(ui::screen_fit_area(window.get()));
        ASSERT_NE(area, nullptr);
    }
    void TearDown() override {
        window.reset();
        ui::ProgramWindows::instance().reset();
    }
    QPoint scrolled() const { return {area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()}; }
    // Where a widget lies in the area's view.
    QRect in_view(const QWidget* widget) const {
        return QRect(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
    }

    std::unique_ptr<LargeWindow> window;
    QScrollArea* area = nullptr;
};

TEST_F(ScreenFitKeys, KeysThatAControlLeavesUnusedNeverScrollTheWindow) {
    QWidget* const controls[] = {window->列表, window->报表, window->按钮};
    const Qt::Key keys[] = {Qt::Key_Right, Qt::Key_Left, Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_PageUp};
    for (QWidget* control : controls) {
        control->setFocus(Qt::OtherFocusReason);
        area->horizontalScrollBar()->setValue(60);
        area->verticalScrollBar()->setValue(60);
        for (const Qt::Key key : keys) {
            QTest::keyClick(control, key);
            EXPECT_EQ(scrolled().x(), 60) << control->metaObject()->className() << ", key " << key;
            EXPECT_EQ(scrolled().y(), 60) << control->metaObject()->className() << ", key " << key;
        }
    }
}

// Tab into a box: the view moves only as far as it must, shows the box's
// caption with it where both fit, and shows the start of a box wider than
// the view (not its middle).
TEST_F(ScreenFitKeys, TabScrollsNoFurtherThanToShowTheControlWithItsCaption) {
    const QSize view = area->viewport()->size();
    const QWidget* caption = nullptr;
    struct Row {
        const char* name;
        QWidget* from;
        QListWidget* to;
        QPoint expected;  // the scroll bars' values after Tab
    };
    const Row rows[] = {
        // the box wider than the view starts in view at x 200: no sideways scrolling
        {"wide box", window->按钮, window->宽框, QPoint(0, 0)},
        // the right box's end comes into view with a margin of 8, its caption before it
        {"right box", window->宽框, window->右框, QPoint(7900 + 8 - view.width(), 0)},
        // the box below comes up just far enough, its caption beside it
        {"lower box", window->右框, window->下框, QPoint(50 - 8, 4840 + 8 - view.height())},
    };
    for (const Row& row : rows) {
        row.from->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(row.from, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), row.to) << row.name;
        EXPECT_EQ(scrolled().x(), row.expected.x()) << row.name;
        EXPECT_EQ(scrolled().y(), row.expected.y()) << row.name;
        caption = nullptr;
        for (const QLabel* label : window->findChildren<QLabel*>())
            if (label->buddy() == row.to) caption = label;
        ASSERT_NE(caption, nullptr);
        const QRect shown = in_view(row.to);
        EXPECT_GE(shown.left(), 0) << row.name << ": the box's start is out of view";
        EXPECT_GE(in_view(caption).left(), 0) << row.name << ": its caption is out of view";
        if (shown.width() <= view.width()) {
            EXPECT_LE(shown.right(), view.width() - 1) << row.name;
        }
        EXPECT_LE(shown.bottom(), view.height() - 1) << row.name;
    }
}

}  // namespace

// The control that holds the keyboard focus is marked by a thick band around
// it, plain to see for a user with poor sight: rich edit boxes with their
// 21-point text, buttons, lists and check boxes alike.
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>

#include "main/cases/new_case_window.h"
#include "main/shell/print_settings.h"
#include "ui/access_rules.h"
#include "tests/accessibility/program_fixture.h"
#include "tests/support/accessibility.h"

namespace {

using accesstest::ProgramWindowsTest;

// The colours of the window's pixels in the middle of each side of the
// control, `distance` pixels outside its edge.
QList<QColor> colours_around(QWidget* control, int distance) {
    QWidget* window = control->window();
    const QImage image = window->grab().toImage();
    const qreal scale = image.devicePixelRatio();
    const QRect r(control->mapTo(window, QPoint(0, 0)), control->size());
    const QPoint points[] = {{r.left() - distance, r.center().y()},
                             {r.right() + distance, r.center().y()},
                             {r.center().x(), r.top() - distance},
                             {r.center().x(), r.bottom() + distance}};
    QList<QColor> colours;
    for (const QPoint& p : points) colours << image.pixelColor(QPoint(qRound(p.x() * scale), qRound(p.y() * scale)));
    return colours;
}

void expect_marked(QWidget* control) {
    SCOPED_TRACE(control->objectName().toStdString());
    control->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), control);
    EXPECT_TRUE(testing_support::shows_focus_mark(control));
    // Three pixels of the band lie outside the control on every side.
    for (int distance = 1; distance <= ui::kFocusMarkOutside; ++distance)
        for (const QColor& colour : colours_around(control, distance))
            EXPECT_EQ(colour.rgb(), ui::kFocusMarkColour.rgb()) << "at " << distance << " pixels outside";
}

using FocusMark = ProgramWindowsTest;

TEST_F(FocusMark, MarksListsButtonsAndTheSearchBoxOfTheMainWindow) {
    ASSERT_TRUE(testing_support::activate(window.get()));
    expect_marked(window->patient_list_control());
    expect_marked(window->按钮_增加病例记录);
    expect_marked(window->编辑框_搜索);
}

TEST_F(FocusMark, MarksTheLargeCaseTextBoxes) {
    when_open(QStringLiteral("窗口_新建病例"), [](QWidget* opened) {
        auto* w = static_cast<cases::NewCaseWindow*>(opened);
        w->init_new_case_window();  // what its start-up timer runs
        ASSERT_TRUE(testing_support::activate(w));
        ASSERT_GE(w->编辑框_主诉->font().pointSize(), 21);
        expect_marked(w->编辑框_主诉);
        expect_marked(w->编辑框_姓名);
        expect_marked(w->按钮_确定添加);
    });
    window->open_new_case_window();
}

TEST_F(FocusMark, MarksCheckBoxesAndFollowsTheFocusAway) {
    when_open(QStringLiteral("窗口_打印内容设置"), [](QWidget* opened) {
        auto* w = static_cast<shell::PrintSettingsWindow*>(opened);
        ASSERT_TRUE(testing_support::activate(w));
        expect_marked(w->选择框_主诉);
        expect_marked(w->按钮_确定);
        // The band left the check box with the focus.
        for (const QColor& colour : colours_around(w->选择框_主诉, 2))
            EXPECT_NE(colour.rgb(), ui::kFocusMarkColour.rgb());
    });
    window->open_print_content_settings();
}

}  // namespace

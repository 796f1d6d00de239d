// Every control of the case view, case information and data overview windows
// is reachable by keyboard and announces a name.
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>

#include "main/cases/case_info_window.h"
#include "main/cases/case_view_window.h"
#include "main/cases/data_overview_window.h"
#include "tests/case_view/case_view_fixture.h"
#include "tests/support/accessibility.h"

namespace {

using testing_support::accessible_name;

using casetest::Case;
using casetest::CaseTest;
using casetest::Patient;

// The focusable controls in tab order from `first`, and whether each announces a name.
QStringList tab_order(QWidget* window, QWidget* first, int count) {
    QStringList visited;
    QWidget* w = first;
    for (int i = 0; i < count; ++i) {
        visited << w->objectName();
        EXPECT_FALSE(accessible_name(w).isEmpty()) << w->objectName().toStdString();
        w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(window) || w->focusProxy() ||
               w->parentWidget() != window)
            w = w->nextInFocusChain();
    }
    return visited;
}

class CaseWindowsAccessibility : public CaseTest {
protected:
    void SetUp() override {
        CaseTest::SetUp();
        add_patient(Patient());
        add_case(Case());
        add_case(Case());
        frame::app().current_patient_key = Patient().key;
        frame::app().selected_visit_time = Case().visit;
    }
};

TEST_F(CaseWindowsAccessibility, CaseView) {
    cases::CaseViewWindow w;
    w.show();
    w.组合框_日期->setCurrentIndex(1);
    EXPECT_EQ(tab_order(&w, w.组合框_日期, 7),
              (QStringList{"组合框_日期", "按钮_复制病例", "按钮_编辑病例", "按钮_删除病例", "编辑框_内容",
                           "按钮_打印导出", "编辑框_打印日期"}));
    // On this platform a combo box announces its current text as its name and
    // its label through the label relation.
    EXPECT_EQ(w.组合框_日期->accessibleName(), QStringLiteral("日期："));
    EXPECT_EQ(w.透明标签1->buddy(), w.组合框_日期);
    EXPECT_EQ(accessible_name(w.编辑框_打印日期), QStringLiteral("打印日期："));
    EXPECT_EQ(accessible_name(w.按钮_删除病例), QStringLiteral("删除本条病例"));
    for (QPushButton* b : w.findChildren<QPushButton*>()) {
        EXPECT_FALSE(b->autoDefault()) << b->objectName().toStdString();
        EXPECT_FALSE(b->isDefault());
    }
}

TEST_F(CaseWindowsAccessibility, CaseInformationAndDataOverview) {
    cases::CaseInfoWindow info;
    info.show();
    EXPECT_EQ(tab_order(&info, info.编辑框_内容, 3),
              (QStringList{"编辑框_内容", "按钮_复制病例信息", "按钮_关闭"}));
    EXPECT_EQ(accessible_name(info.按钮_复制病例信息), QStringLiteral("复制病例"));

    cases::DataOverviewWindow overview;
    overview.show();
    EXPECT_EQ(tab_order(&overview, overview.编辑框_内容, 2), (QStringList{"编辑框_内容", "按钮_关闭"}));
}

}  // namespace

namespace {

// The read-only case texts keep a caret that the keys move, so the text is read
// line by line; typing changes nothing.
template <typename Box>
void expect_read_by_the_caret(Box* box) {
    QWidget* window = box->window();
    window->show();
    box->setFocus();
    const QString text = box->toPlainText();
    ASSERT_FALSE(text.isEmpty()) << window->metaObject()->className();
    box->moveCursor(QTextCursor::Start);
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_GT(box->textCursor().position(), 0) << window->metaObject()->className();
    QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(box->textCursor().position(), text.size()) << window->metaObject()->className();
    QTest::keyClicks(box, QStringLiteral("x"));
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(box->toPlainText(), text);
    window->close();
}

}  // namespace

TEST_F(CaseWindowsAccessibility, CaseTextsAreReadByTheCaretFromTheKeyboard) {
    cases::CaseViewWindow view;
    cases::CaseInfoWindow info;
    cases::DataOverviewWindow overview;
    expect_read_by_the_caret(view.编辑框_内容);
    for (QTextEdit* box : {info.编辑框_内容, overview.编辑框_内容}) expect_read_by_the_caret(box);
}

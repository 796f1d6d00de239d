// Every control of the new-case window and of the phrase picker that takes
// the focus announces a name, and Tab follows the visual order.
#include <QAccessible>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

#include "main/cases/new_case_window.h"
#include "main/cases/phrase_picker.h"
#include "tests/new_case/new_case_fixture.h"
#include "tests/support/accessibility.h"

namespace {

using testing_support::accessible_name;

using newcasetest::CaseDataTest;

// The names of the focusable controls of the window, in tab order from `first`.
QStringList tab_order(QWidget* window, QWidget* first) {
    QStringList visited;
    QWidget* w = first;
    do {
        if (w->focusPolicy() & Qt::TabFocus && !w->focusProxy() && w->isVisibleTo(window) && w->window() == window)
            visited << w->objectName();
        w = w->nextInFocusChain();
    } while (w != first);
    return visited;
}

void expect_all_named(QWidget* window, int at_least) {
    int focusable = 0;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (widget->focusPolicy() == Qt::NoFocus || !widget->isVisibleTo(window)) continue;
        if (widget->focusProxy()) continue;
        ++focusable;
        EXPECT_FALSE(accessible_name(widget).isEmpty())
            << widget->objectName().toStdString() << " (" << widget->metaObject()->className() << ")";
    }
    EXPECT_GE(focusable, at_least);
}

using Accessibility = CaseDataTest;

TEST_F(Accessibility, NewCaseWindowControlsAnnounceTheirLabels) {
    cases::NewCaseWindow w;
    w.show();
    w.init_new_case_window();
    expect_all_named(&w, 25);
    EXPECT_EQ(accessible_name(w.编辑框_姓名), QStringLiteral("姓名："));
    EXPECT_EQ(accessible_name(w.编辑框_就诊日期), QStringLiteral("就诊时间："));
    EXPECT_EQ(accessible_name(w.编辑框_处方), QStringLiteral("处方/处置："));
    // A combo box announces its value as its name here; its label is its accessible name.
    EXPECT_EQ(w.组合框_分钟->accessibleName(), QStringLiteral("分"));
    EXPECT_EQ(accessible_name(w.按钮_确定添加), QStringLiteral("确定添加"));
}

TEST_F(Accessibility, NewCaseWindowTabOrderFollowsTheLayout) {
    cases::NewCaseWindow w;
    w.show();
    const QStringList order = tab_order(&w, w.编辑框_姓名);
    const QStringList expected = {
        "编辑框_姓名",   "组合框_性别",     "组合框_年龄",     "组合框_民族",   "组合框_婚姻状况", "编辑框_手机号",
        "编辑框_身份证号", "编辑框_家庭住址", "编辑框_职业",     "编辑框_诊疗号", "组合框_诊疗医师", "编辑框_就诊日期",
        "组合框_小时",   "组合框_分钟",     "编辑框_主诉",     "编辑框_现病史", "编辑框_体格检查", "编辑框_既往史",
        "编辑框_诊断",   "编辑框_治疗原则", "编辑框_处方",     "编辑框_医生批注", "编辑框_备注",   "按钮_确定添加",
        "按钮_取消"};
    EXPECT_EQ(order, expected);
}

TEST_F(Accessibility, PhrasePickerControlsAnnounceTheirNames) {
    frame::app().phrase_category = 1;
    cases::PhrasePickerWindow p;
    p.show();
    expect_all_named(&p, 4);
    EXPECT_EQ(accessible_name(p.按钮_确定), QStringLiteral("确定添加"));
    EXPECT_EQ(tab_order(&p, p.编辑框_内容),
              (QStringList{"编辑框_内容", "树型框_部位", "列表框_短语", "按钮_确定"}));
}

}  // namespace

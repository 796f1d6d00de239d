// The three windows announce every control by name and tab in visual order.
#include <QAccessible>
#include <QComboBox>
#include <QPushButton>

#include "main/cases/edit_case_window.h"
#include "main/cases/further_case_window.h"
#include "main/cases/patient_particulars_window.h"
#include "tests/case_edit/case_edit_fixture.h"
#include "tests/support/accessibility.h"

namespace {

using testing_support::accessible_label;
using testing_support::accessible_name;

using caseedit::CaseEditTest;
using caseedit::kKeyA;

// Fixture that stores one default patient and one default case, then selects them as the current
// patient (kKeyA) and the selected case (record 1) before any window is built.
class CaseEditAccessibility : public CaseEditTest {
protected:
    void SetUp() override {
        CaseEditTest::SetUp();
        add_patient({});
        add_case({});
        frame::app().current_patient_key = kKeyA;
        frame::app().selected_case_record_no = 1;
        services.answers = {services::MsgAnswer::No};  // the import question
    }
};

// Every focusable control announces a name; returns the tab chain from `first`.
QStringList check_names_and_tab_chain(QWidget* window, QWidget* first, int count) {
    window->show();
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // Widgets that cannot take focus, or that would stay hidden when the window is shown, are
        // never announced, so they are skipped.
        if (widget->focusPolicy() == Qt::NoFocus || !widget->isVisibleTo(window)) continue;
        if (widget->focusProxy()) continue;  // announced by the widget that takes its focus
        EXPECT_FALSE(accessible_name(widget).isEmpty())
            << widget->objectName().toStdString() << " (" << widget->metaObject()->className() << ")";
        // Combo boxes must also carry an accessible label as well as a name.
        if (qobject_cast<QComboBox*>(widget)) {
            EXPECT_FALSE(accessible_label(widget).isEmpty()) << widget->objectName().toStdString();
        }
    }
    // The walk keeps `count` names. Each step moves along the focus chain to the next widget that
    // takes Tab focus, has no focus proxy and is a direct child of `window`. Nested parts, such as
    // the inner editor of a combo box, therefore never appear.
    QStringList chain;
    QWidget* w = first;
    for (int i = 0; i < count; ++i) {
        chain << w->objectName();
        w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy() || w->parentWidget() != window)
            w = w->nextInFocusChain();
    }
    return chain;
}

TEST_F(CaseEditAccessibility, FurtherCaseWindow) {
    cases::FurtherCaseWindow window;
    EXPECT_EQ(accessible_name(window.编辑框_主诉), QStringLiteral("主诉："));
    EXPECT_EQ(accessible_name(window.编辑框_处方), QStringLiteral("处方/处置："));
    EXPECT_EQ(accessible_name(window.按钮_确定添加), QStringLiteral("确定添加"));
    // Seventeen names are sixteen controls plus the first one again, which shows that Tab from
    // 按钮_取消 wraps back to the start.
    EXPECT_EQ(check_names_and_tab_chain(&window, window.编辑框_诊疗号, 17),
              (QStringList{"编辑框_诊疗号", "组合框_诊疗医师", "编辑框_就诊日期", "组合框_小时", "组合框_分钟",
                           "编辑框_主诉", "编辑框_现病史", "编辑框_体格检查", "编辑框_既往史", "编辑框_诊断",
                           "编辑框_治疗原则", "编辑框_处方", "编辑框_医生批注", "编辑框_备注", "按钮_确定添加",
                           "按钮_取消", "编辑框_诊疗号"}));
}

TEST_F(CaseEditAccessibility, EditCaseWindow) {
    cases::EditCaseWindow window;
    EXPECT_EQ(accessible_label(window.组合框_年龄), QStringLiteral("年龄："));
    // Eighteen names cover the same controls as the further-case window with 组合框_年龄 after 组合框_分钟,
    // plus the wrap back to the first.
    EXPECT_EQ(check_names_and_tab_chain(&window, window.编辑框_诊疗号, 18),
              (QStringList{"编辑框_诊疗号", "组合框_诊疗医师", "编辑框_就诊日期", "组合框_小时", "组合框_分钟",
                           "组合框_年龄", "编辑框_主诉", "编辑框_现病史", "编辑框_体格检查", "编辑框_既往史",
                           "编辑框_诊断", "编辑框_治疗原则", "编辑框_处方", "编辑框_医生批注", "编辑框_备注",
                           "按钮_确定添加", "按钮_取消", "编辑框_诊疗号"}));
}

TEST_F(CaseEditAccessibility, PatientParticularsWindow) {
    cases::PatientParticularsWindow window;
    EXPECT_EQ(accessible_name(&window), QStringLiteral("修改患者基本信息"));
    EXPECT_EQ(accessible_name(window.编辑框_手机号), QStringLiteral("手机号："));
    // Eleven names stop at 按钮_取消, so the wrap back to 编辑框_姓名 is not checked here.
    EXPECT_EQ(check_names_and_tab_chain(&window, window.编辑框_姓名, 11),
              (QStringList{"编辑框_姓名", "组合框_性别", "组合框_年龄", "组合框_民族", "组合框_婚姻状况",
                           "编辑框_手机号", "编辑框_身份证号", "编辑框_家庭住址", "编辑框_职业", "按钮_确定修改",
                           "按钮_取消"}));
}

}  // namespace

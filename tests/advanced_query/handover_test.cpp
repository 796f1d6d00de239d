// The window with its real hand-overs: the print or export of the selected
// case, the case information window and the edit window.
#include <QPushButton>
#include <QTextEdit>

#include "main/cases/case_report.h"
#include "engine/settings_file.h"
#include "tests/advanced_query/query_fixture.h"

namespace {

using querytest::at;
using querytest::QueryTest;
using services::MsgAnswer;

// The window is built directly instead of through open_window, so edit, information and print run
// their real code. Only the report sender is replaced, so that the texts can be captured.
class QueryHandOver : public QueryTest {
protected:
    void SetUp() override {
        QueryTest::SetUp();
        add_patient("张三", "13800000001", "K1");
        add_patient("李四", "13900000002", "K2");
        add_case("K1", at(2026, 3, 6, 9, 5), "感冒");
        add_case("K2", at(2026, 3, 6, 9, 5), "胃炎");
        cases::set_report_sender([this](const palvex::ReportTextPointers& texts) {
            std::vector<std::string> copy;
            // Each text is copied during the call, with a null pointer stored as an empty string.
            // The test can then read the texts after the sender returns.
            for (const char* t : texts) copy.emplace_back(t ? t : "");
            sent.push_back(copy);
            return palvex::ReportCall{true, 0, {}};
        });
        window = std::make_unique<cases::AdvancedQueryWindow>();
        window->query_cases_by_period();
    }
    void TearDown() override {
        // Clearing the sender keeps later tests from calling a lambda that captured this fixture.
        cases::set_report_sender({});
        QueryTest::TearDown();
    }

    std::vector<std::vector<std::string>> sent;
};

TEST_F(QueryHandOver, PrintWithoutSelectionAsksForOne) {
    // Even when the query button has focus, a print with no selection shows its message, sends
    // nothing and moves focus to the list.
    list()->clearSelection();
    window->按钮_查询->setFocus();
    window->按钮_打印选中病例->click();
    EXPECT_EQ(services.box_texts(), QStringList{QStringLiteral("请在列表中选择您要打印的病例。")});
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(window->focusWidget(), list());
}

TEST_F(QueryHandOver, PrintSendsTheSelectedCaseWithThePrintDate) {
    // With 诊断 set to 1 under 打印内容, text 10 holds the diagnosis. Text 1 is the patient's name and
    // text 11 the print date box's text as typed.
    ASSERT_TRUE(engine::write_setting(frame::app().resource_folder + "mervo_setting.ini", "打印内容", "诊断", "1"));
    cases::set_box_text(window->编辑框_打印日期, QStringLiteral("2026年3月8日10时0分"));
    select_row(1);
    window->按钮_打印选中病例->setFocus();
    // The print asks first, and Ok lets the texts be sent. Afterwards focus goes back to the list
    // and the row's key is current.
    services.answers = {MsgAnswer::Ok};
    window->按钮_打印选中病例->click();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][1], "李四");
    EXPECT_EQ(sent[0][11], "2026年3月8日10时0分");
    EXPECT_NE(sent[0][10].find("胃炎"), std::string::npos);
    EXPECT_EQ(frame::app().current_patient_key, "K2");
    EXPECT_EQ(window->focusWidget(), list());
}

TEST_F(QueryHandOver, CancelledPrintKeepsTheKeyAndTheFocus) {
    select_row(0);
    window->按钮_打印选中病例->setFocus();
    // On Cancel nothing is sent. current_patient_key is already the row's key, and focus stays on
    // the print button.
    services.answers = {MsgAnswer::Cancel};
    window->按钮_打印选中病例->click();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(frame::app().current_patient_key, "K1");
    EXPECT_EQ(window->focusWidget(), window->按钮_打印选中病例);
}

TEST_F(QueryHandOver, InformationOpensTheCaseInformationWindowOfTheRow) {
    QString shown, text;
    // on_modal sees each window that is shown modally. The content box is read while the window is
    // open.
    services.on_modal = [&](QWidget* w) {
        shown = w->objectName();
        if (auto* box = w->findChild<QTextEdit*>(QStringLiteral("编辑框_内容"))) text = box->toPlainText();
    };
    // Row 1 is 李四's case, so the text names 李四 and 胃炎 and does not contain row 0's diagnosis.
    select_row(1);
    press(list(), Qt::Key_Return);
    EXPECT_EQ(shown, QStringLiteral("窗口_病例信息"));
    EXPECT_TRUE(text.contains(QStringLiteral("李四")));
    EXPECT_TRUE(text.contains(QStringLiteral("胃炎")));
    EXPECT_FALSE(text.contains(QStringLiteral("感冒")));
}

TEST_F(QueryHandOver, EditOpensTheEditWindowOnTheRowsRecord) {
    // The edit window lists the physicians.
    const std::string physicians_path = frame::app().case_data_folder + "医师信息.edb";
    // The edit window reads a physicians database opened as 数据3, so one physician is added first.
    ASSERT_TRUE(engine::Database::create(physicians_path, records::physician_layout()));
    ASSERT_TRUE(engine::databases().open(physicians_path, "数据3", "pw"));
    ASSERT_TRUE(engine::databases().get("数据3")->add_record(
        {std::string("李医生"), 0, std::string(), std::string("01"), std::string(), std::string()}));
    QString shown;
    int record_no = 0;
    services.on_modal = [&](QWidget* w) {
        shown = w->objectName();
        // The record number is read while the edit window is open. It is record 2, the case of row
        // 1.
        record_no = frame::app().selected_case_record_no;
    };
    select_row(1);
    window->按钮_编辑选中病例->click();
    EXPECT_EQ(shown, QStringLiteral("窗口_编辑病例"));
    EXPECT_EQ(record_no, 2);
    EXPECT_EQ(frame::app().current_patient_key, "K2");
    // Closed without saving: the list is filled again, unchanged.
    EXPECT_EQ(column(2), (QStringList{"感冒", "胃炎"}));
    EXPECT_EQ(engine::databases().current(), cases());
}

}  // namespace

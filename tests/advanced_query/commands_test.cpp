// The commands on the selected case: edit, delete, case information and the
// print or export, with what they hand over to the windows they open.
#include <QPushButton>

#include "tests/advanced_query/query_fixture.h"
#include "tests/support/message_box.h"

using testing_support::IsBox;

namespace {

using cases::QueryPeriod;
using querytest::at;
using querytest::DateTime;
using querytest::QueryTest;
using services::MsgAnswer;
using services::MsgIcon;

// Message shown both for deleting a patient's only case and for pressing delete with no row
// selected. The tests compare the whole text, so the CRLF between its two sentences must match
// exactly.
const QString kOnlyOne = QStringLiteral("该患者只有一条病例数据，无法删除。\r\n如想删除，请到患者列表中删除该患者。");

// Four cases over two patients. Records 1 to 3 fall on the fixture clock's day, 6 March 2026, and
// record 4 does not. The Today query therefore lists three rows in record order, and row n is
// record n+1.
class QueryCommands : public QueryTest {
protected:
    void SetUp() override {
        QueryTest::SetUp();
        add_patient("张三", "13800000001", "K1");
        add_patient("李四", "13900000002", "K2");
        add_case("K1", at(2026, 3, 6, 9, 5), "感冒");    // record 1
        add_case("K2", at(2026, 3, 6, 9, 5), "胃炎");    // record 2: same visit, other patient
        add_case("K2", at(2026, 3, 6, 11, 0), "复诊");   // record 3
        add_case("K2", at(2026, 3, 2, 11, 0), "上周");   // record 4: not listed today
        open_window();
        window->query_cases_by_period();
        // A fatal failure here skips the test body, so no test runs on a starting list other than
        // the one its row indices assume.
        ASSERT_EQ(column(2), (QStringList{"感冒", "胃炎", "复诊"}));
    }
};

// ---- edit ----

TEST_F(QueryCommands, EditWithoutSelectionAsksForOne) {
    // With no selection, the edit button shows an information box and hands nothing over. Focus is
    // put back on the list.
    list()->clearSelection();
    window->按钮_编辑选中病例->click();
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_THAT(services.boxes[0], IsBox(QStringLiteral("请选中您要编辑的病例。"), QStringLiteral("提示"), MsgIcon::Information));
    EXPECT_TRUE(edits.empty());
    EXPECT_EQ(window->focusWidget(), list());
}

TEST_F(QueryCommands, EditHandsTheSelectedPatientsCaseOver) {
    // Rows 0 and 1 have the same visit time of 9:05. The hand-over must name K2 and record 2, so
    // the case is looked up by the row's key as well as its visit time.
    select_row(1);  // 李四's case at the same visit as 张三's
    window->按钮_编辑选中病例->click();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].key, "K2");
    EXPECT_EQ(edits[0].record_no, 2);
    EXPECT_TRUE(services.boxes.empty());
}

TEST_F(QueryCommands, EditTakesTheFirstOfTwoCasesAtTheSameVisit) {
    // Record 5 repeats record 1's key and visit, so row 3 matches two records. The hand-over gets
    // record 1, the first match in record order, and not the row's own record 5.
    add_case("K1", at(2026, 3, 6, 9, 5), "重复");  // record 5
    window->query_cases_by_period();
    select_row(3);
    window->edit_selected_case();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].record_no, 1);
}

TEST_F(QueryCommands, EnterOnTheEditButtonEdits) {
    select_row(2);
    // Shift+Return on the edit button hands nothing over. A plain Return edits row 2, which is
    // record 3.
    press(window->按钮_编辑选中病例, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(edits.empty());
    press(window->按钮_编辑选中病例, Qt::Key_Return);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].record_no, 3);
}

TEST_F(QueryCommands, AfterAnEditTheQueryRunsAgainWithTheSamePeriod) {
    // The edit moves the visit out of today: the row leaves the list.
    on_edit = [this] {
        // selected_case_record_no is the record the window chose before the hand-over. Moving to
        // it makes the following write change that case's visit to 1 February.
        cases()->go_to(frame::app().selected_case_record_no);
        ASSERT_TRUE(cases()->write(records::case_record::就诊日期, at(2026, 2, 1, 9, 0)));
    };
    // After the hand-over returns, the window runs Today again. Record 1 drops out, focus returns
    // to the list and the cases database is current again.
    select_row(0);
    window->edit_selected_case();
    EXPECT_EQ(column(2), (QStringList{"胃炎", "复诊"}));
    EXPECT_EQ(window->focusWidget(), list());
    EXPECT_EQ(engine::databases().current(), cases());
}

TEST_F(QueryCommands, AStaleRowOpensNothingAndQueriesAgain) {
    select_row(2);
    // Record 3 now shows 12:00, so the listed row's 11:00 matches no record. Edit opens nothing
    // and shows no box, but it re-queries, which makes the last row show the new time.
    cases()->go_to(3);
    ASSERT_TRUE(cases()->write(records::case_record::就诊日期, at(2026, 3, 6, 12, 0)));
    window->edit_selected_case();
    EXPECT_TRUE(edits.empty());
    EXPECT_TRUE(services.boxes.empty());
    EXPECT_EQ(column(1).last(), QStringLiteral("2026年3月6日12时"));
}

TEST_F(QueryCommands, ACaseWithoutPatientRecordCanBeEdited) {
    // K9 has no patient record. Its row has an empty name and phone, yet the edit still hands over
    // key K9 and record 5.
    add_case("K9", at(2026, 3, 6, 20, 0), "无主");  // record 5
    window->query_cases_by_period();
    ASSERT_EQ(rows().back(), (QStringList{"", "2026年3月6日20时", "无主", "", "K9"}));
    select_row(3);
    window->edit_selected_case();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].key, "K9");
    EXPECT_EQ(edits[0].record_no, 5);
}

// ---- delete ----

TEST_F(QueryCommands, DeleteWithoutSelectionShowsTheOnlyOneMessage) {
    // Without a selection, delete shows the only-one message instead of asking for a row, and all
    // four records remain.
    list()->clearSelection();
    window->按钮_删除选中病例->click();
    EXPECT_EQ(services.box_texts(), QStringList{kOnlyOne});
    EXPECT_EQ(case_records().size(), 4u);
}

TEST_F(QueryCommands, TheOnlyCaseOfAPatientIsNotDeleted) {
    // Row 0 is record 1, the only case of K1, so no confirmation is asked and nothing is deleted.
    select_row(0);
    window->delete_selected_case();
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_THAT(services.boxes[0], IsBox(kOnlyOne, QStringLiteral("提示"), MsgIcon::Information));
    EXPECT_EQ(case_records().size(), 4u);
}

TEST_F(QueryCommands, AnsweringNoDeletesNothing) {
    select_row(2);
    // services.answers scripts the replies to boxes in order. No to the question leaves all four
    // records and the three listed rows.
    services.answers = {MsgAnswer::No};
    window->delete_selected_case();
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_THAT(services.boxes[0], IsBox(QStringLiteral("是否删除本条患者病例？"), QStringLiteral("提示"), MsgIcon::Question));
    EXPECT_EQ(services.boxes[0].buttons, services::MsgButtons::YesNo);
    EXPECT_EQ(case_records().size(), 4u);
    EXPECT_EQ(row_count(), 3);
}

TEST_F(QueryCommands, DeletingOneOfTwoCasesLeavesTheOtherUndeletable) {
    // Record 5 gives K1 a second case today, listed as row 3. Deleting it passes the only-one
    // check.
    add_case("K1", at(2026, 3, 6, 16, 0), "第二次");  // record 5
    window->query_cases_by_period();
    select_row(3);
    services.answers = {MsgAnswer::Yes};
    const QStringList sounds_before = services.sounds;
    window->delete_selected_case();
    // Two boxes appear: the Yes/No question and then the success box titled 恭喜.
    ASSERT_EQ(services.boxes.size(), 2u);
    EXPECT_THAT(services.boxes[1], IsBox(QStringLiteral("患者病例删除成功。"), QStringLiteral("恭喜"), MsgIcon::Information));
    EXPECT_EQ(services.sounds, sounds_before);  // no sound
    // Only record 5 is gone. The remaining records keep their order.
    EXPECT_EQ(case_records(), (std::vector<std::pair<std::string, std::string>>{
                                  {"K1", "感冒"}, {"K2", "胃炎"}, {"K2", "复诊"}, {"K2", "上周"}}));
    // The query ran again and the patient record is untouched.
    EXPECT_EQ(column(2), (QStringList{"感冒", "胃炎", "复诊"}));
    EXPECT_EQ(window->focusWidget(), list());
    EXPECT_EQ(patients()->record_count().value(), 2);

    // Clearing the boxes leaves box_texts with only the messages of the next deletion. K1 is back
    // to one case, so row 0 is refused.
    services.boxes.clear();
    select_row(0);
    window->delete_selected_case();
    EXPECT_EQ(services.box_texts(), QStringList{kOnlyOne});
}

TEST_F(QueryCommands, DeleteActsOnTheSelectedPatientsCase) {
    // 张三 and 李四 both have a case at 9:05; 李四's is deleted.
    select_row(1);
    // Rows 0 and 1 share a visit time. Deleting row 1 removes K2's 9:05 case and keeps K1's, so
    // the match uses the key too.
    window->delete_selected_case();  // unscripted boxes answer Yes
    EXPECT_EQ(case_records(), (std::vector<std::pair<std::string, std::string>>{
                                  {"K1", "感冒"}, {"K2", "复诊"}, {"K2", "上周"}}));
    EXPECT_EQ(column(2), (QStringList{"感冒", "复诊"}));
}

TEST_F(QueryCommands, DeleteTakesTheFirstOfTwoCasesAtTheSameVisit) {
    // Record 5 has the same key and visit as record 3. Deleting row 3, which is record 5, removes
    // record 3, the first match, so 同时 stays and 复诊 goes.
    add_case("K2", at(2026, 3, 6, 11, 0), "同时");  // record 5, same visit as record 3
    window->query_cases_by_period();
    select_row(3);
    window->delete_selected_case();
    EXPECT_EQ(case_records(), (std::vector<std::pair<std::string, std::string>>{
                                  {"K1", "感冒"}, {"K2", "胃炎"}, {"K2", "上周"}, {"K2", "同时"}}));
}

TEST_F(QueryCommands, DeleteOfAStaleRowFindsNothing) {
    select_row(2);
    cases()->go_to(3);
    // After this write the row's 11:00 matches no record. The default Yes answers the question,
    // and the second box is the error box.
    ASSERT_TRUE(cases()->write(records::case_record::就诊日期, at(2026, 3, 6, 12, 0)));
    window->delete_selected_case();
    ASSERT_EQ(services.boxes.size(), 2u);
    EXPECT_THAT(services.boxes[1], IsBox(QStringLiteral("为查询到病例，无法删除。"), QStringLiteral("错误"), MsgIcon::Error));
    EXPECT_EQ(case_records().size(), 4u);
}

TEST_F(QueryCommands, AFailedDeletionEndsTheProgram) {
    select_row(2);
    // The case file's folder vanishes: no write can be made there any more.
    ASSERT_TRUE(QDir(folder.path() + QStringLiteral("/cases")).removeRecursively());
    EXPECT_THROW(window->delete_selected_case(), testing_support::EndedAtOnce);
    EXPECT_EQ(services.box_texts().last(), QStringLiteral("患者病例删除失败。\r\n文件不存在。"));
    EXPECT_THAT(services.boxes.back(), IsBox(::testing::_, QStringLiteral("错误"), MsgIcon::Error));
}

TEST_F(QueryCommands, EnterOnTheDeleteButtonDoesNothing) {
    select_row(2);
    // Unlike the edit and print buttons, Return on the delete button shows no box and deletes
    // nothing.
    press(window->按钮_删除选中病例, Qt::Key_Return);
    EXPECT_TRUE(services.boxes.empty());
    EXPECT_EQ(case_records().size(), 4u);
}

// ---- case information ----

TEST_F(QueryCommands, InformationHandsTheRowsKeyAndVisitOver) {
    select_row(2);
    // Return on the list hands over the row's key and visit time. It does not re-query, so the
    // selection stays on row 2.
    press(list(), Qt::Key_Return);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].key, "K2");
    EXPECT_EQ(infos[0].visit, at(2026, 3, 6, 11, 0));
    EXPECT_TRUE(services.boxes.empty());
    // The query does not run again: rows and selection stay.
    EXPECT_EQ(window->selected_case_row(), 2);
}

TEST_F(QueryCommands, DoubleClickOpensTheInformation) {
    select_row(0);
    // The signal is emitted on column 1 of row 0, and the hand-over carries that row's key and
    // visit.
    emit list()->doubleClicked(list()->model()->index(0, 1));
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].key, "K1");
    EXPECT_EQ(infos[0].visit, at(2026, 3, 6, 9, 5));
}

TEST_F(QueryCommands, InformationWithoutSelectionDoesNothing) {
    // Setting a key beforehand shows that, with no selection, neither Return nor Ctrl+Return
    // changes current_patient_key.
    frame::app().current_patient_key = "before";
    list()->clearSelection();
    press(list(), Qt::Key_Return);
    press(list(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(infos.empty());
    EXPECT_TRUE(services.boxes.empty());
    EXPECT_EQ(frame::app().current_patient_key, "before");
}

TEST_F(QueryCommands, EnterWithAModifierOnTheListDoesNothing) {
    select_row(0);
    // Only a plain Return on the list opens the information. Alt+Return does not.
    press(list(), Qt::Key_Return, Qt::AltModifier);
    EXPECT_TRUE(infos.empty());
}

// ---- print ----

TEST_F(QueryCommands, ThePrintButtonAndEnterOnItRunThePrint) {
    select_row(1);
    // The click and the plain Return each print once. Shift+Return does not, so the test expects
    // two prints.
    window->按钮_打印选中病例->click();
    press(window->按钮_打印选中病例, Qt::Key_Return);
    press(window->按钮_打印选中病例, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(prints.size(), 2u);
}

}  // namespace

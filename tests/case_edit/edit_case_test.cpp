// 窗口_编辑病例: opening a stored case, saving it in place, and its failures.
#include <QPlainTextEdit>
#include <QPushButton>
#include <tuple>
#include <utility>

#include "main/cases/edit_case_window.h"
#include "main/cases/phrase_picker.h"
#include "tests/case_edit/case_edit_fixture.h"
#include "tests/support/message_box.h"

using testing_support::IsBox;

namespace {

using caseedit::CaseEditTest;
using caseedit::CaseRow;
using caseedit::I;
using caseedit::kKeyA;
using caseedit::kKeyB;
using caseedit::Patient;
using caseedit::T;

namespace cf = records::case_record;

// Patients: 1 is 张三 (kKeyA) and 2 is 李四 (kKeyB). Cases: 1 is "一诊" (A), 2 is "别人" (B) and 3 is "二诊"
// (A, age 45, Li Ming).
class EditCase : public CaseEditTest {
protected:
    void SetUp() override {
        CaseEditTest::SetUp();
        add_patient({});
        Patient b;
        b.name = "李四";
        b.key = kKeyB;
        add_patient(b);
        CaseRow first;
        first.complaint = "一诊";
        add_case(first);
        CaseRow other;
        other.key = kKeyB;
        other.complaint = "别人";
        add_case(other);
        CaseRow second;
        second.complaint = "二诊";
        second.age = 45;
        second.physician = "Li Ming";
        add_case(second);
    }
    // The selection is set before the window is constructed, so the window opens on that record
    // and that patient.
    std::unique_ptr<cases::EditCaseWindow> open(int record_no, const std::string& key = kKeyA) {
        frame::app().selected_case_record_no = record_no;
        frame::app().current_patient_key = key;
        return std::make_unique<cases::EditCaseWindow>();
    }
};

TEST_F(EditCase, OpensWithTheRecordAsStoredItsVisitAndPhysicianIncluded) {
    auto window = open(3);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("编辑张三病例"));
    EXPECT_EQ(text(window->编辑框_诊疗号), QStringLiteral("Z1"));
    QStringList shown;
    for (QTextEdit* box : window->case_boxes()) shown << text(box);
    EXPECT_EQ(shown, (QStringList{"二诊", "二诊/现病史", "二诊/体格检查", "二诊/既往史", "二诊/诊断", "二诊/治疗原则",
                                  "二诊/处方处置", "二诊/医生批注", "二诊/备注"}));
    // The age list has 121 items. A later test shows that an age of 135 is still shown at index
    // 135.
    EXPECT_EQ(window->组合框_年龄->count(), 121);
    EXPECT_EQ(window->组合框_年龄->currentText(), QStringLiteral("45"));
    // The stored visit (2026-2-1 10:15), not today (2026-3-6 9:30), and the
    // stored physician, not the first of the list.
    EXPECT_EQ(text(window->编辑框_就诊日期), QStringLiteral("2026年2月1日"));
    EXPECT_EQ(window->组合框_小时->currentText(), QStringLiteral("10"));
    EXPECT_EQ(window->组合框_分钟->currentText(), QStringLiteral("15"));
    EXPECT_EQ(window->组合框_诊疗医师->currentText(), QStringLiteral("Li Ming"));
    EXPECT_EQ(window->组合框_诊疗医师->count(), 2);
    EXPECT_EQ(window->编辑框_诊疗号->font().pointSize(), 21);
    // Opening a valid record shows no message box.
    EXPECT_TRUE(services.boxes.empty());
}

TEST_F(EditCase, SavingUntouchedChangesNothingAndASavedEditKeepsVisitAndPhysician) {
    // A visit with seconds (as an imported record may have) and physicians
    // who are no longer on file, or none.
    struct Case {
        const char* physician;
        int listed;  // items in the physician list
    };
    // The physician is listed (the list stays at 2), not on file (the list grows to 3 to show it)
    // or empty (the list stays at 2, with empty current text).
    const Case table[] = {{"王医生", 2}, {"赵医生", 3}, {"", 2}};
    // Backup is on, so each of the two saves per row counts one backup: 3 rows × 2 = 6.
    set_backup("真", "2");
    for (const Case& c : table) {
        SCOPED_TRACE(c.physician);
        CaseRow old;
        old.physician = c.physician;
        old.visit = common::DateTime::from_parts(2024, 11, 30, 23, 59, 42);
        add_case(old);
        // The new case is the last record, so its number is the count: 4, 5 and 6 in turn.
        const int record_no = cases()->record_count().value();
        const auto before = case_record(record_no);
        // Records 1 and 2 guard against the save touching any other case.
        const auto others = std::make_pair(case_record(1), case_record(2));

        auto window = open(record_no);
        window->show();
        EXPECT_EQ(window->组合框_诊疗医师->count(), c.listed);
        EXPECT_EQ(window->组合框_诊疗医师->currentText(), QString::fromUtf8(c.physician));
        // Moving the clock shows that the save does not restamp the visit with the current time.
        services.clock = common::DateTime::from_parts(2026, 3, 6, 11, 0, 0);  // the save comes later
        services.boxes.clear();
        window->按钮_确定添加->click();
        EXPECT_EQ(engine::databases().current(), cases());
        EXPECT_EQ(cases()->current_record_number().value(), record_no);
        EXPECT_EQ(case_record(record_no), before);
        EXPECT_EQ(std::make_pair(case_record(1), case_record(2)), others);
        EXPECT_EQ(services.box_texts(), QStringList{QStringLiteral("编辑成功！")});
        EXPECT_THAT(services.boxes[0], IsBox(::testing::_, QStringLiteral("恭喜"), services::MsgIcon::Information));
        EXPECT_TRUE(services.sounds.isEmpty());
        // The fixture never loads the patient list, so 0 rows proves that the save did not refill
        // it.
        EXPECT_EQ(rows(), 0);  // the patient list is not refilled
        EXPECT_FALSE(window->isVisible());

        // A correction of a text keeps the visit to the second and the physician.
        window = open(record_no);
        window->编辑框_主诉->setPlainText(QStringLiteral("改正"));
        window->save_edited_case();
        std::vector<engine::Value> expected = before;
        expected[cf::主诉 - 1] = T("改正");
        EXPECT_EQ(case_record(record_no), expected);
    }
    // Three cases from the fixture plus one per table row.
    EXPECT_EQ(cases()->record_count().value(), 6);
    EXPECT_EQ(backups, 6);
}

TEST_F(EditCase, AChangedVisitTimeIsStoredWithoutSeconds) {
    CaseRow old;
    old.visit = common::DateTime::from_parts(2024, 11, 30, 23, 59, 42);
    add_case(old);
    auto window = open(4);
    // Index 59 is minute 59, the value shown. Moving away and back counts as no change, so the
    // stored :42 seconds survive.
    window->组合框_分钟->setCurrentIndex(58);
    window->组合框_分钟->setCurrentIndex(59);  // back as shown: still a change of nothing
    window->save_edited_case();
    EXPECT_EQ(case_record(4)[cf::就诊日期 - 1], engine::Value(common::DateTime::from_parts(2024, 11, 30, 23, 59, 42)));
    window = open(4);
    window->组合框_小时->setCurrentIndex(8);
    window->save_edited_case();
    // Changing the hour to index 8 stores 08:59 and drops the seconds: 23:59:42 becomes 8:59:00.
    EXPECT_EQ(case_record(4)[cf::就诊日期 - 1], engine::Value(common::DateTime::from_parts(2024, 11, 30, 8, 59, 0)));
}

TEST_F(EditCase, ChangedFieldsAreStoredAndEmptiedTextsWithoutAQuestion) {
    auto window = open(1);
    window->编辑框_诊疗号->clear();
    for (QTextEdit* box : window->case_boxes()) box->clear();
    window->编辑框_诊断->setPlainText(QStringLiteral("偏头痛\n复查"));
    window->组合框_年龄->setCurrentIndex(31);
    window->组合框_诊疗医师->setCurrentIndex(1);
    cases::set_box_text(window->编辑框_就诊日期, QStringLiteral("2026年1月9日"));
    window->组合框_小时->setCurrentIndex(8);
    window->组合框_分钟->setCurrentIndex(0);
    window->save_edited_case();
    // Emptied texts store "". The line break is stored as "\r\n". Age index 31 stores 31, and
    // physician index 1 is Li Ming. The key stays kKeyA.
    const std::vector<engine::Value> expected = {T(""), T(""), T(""), T(""), T(""), T("偏头痛\r\n复查"), T(""), T(""), T(""),
                                             T(""), T("Li Ming"), common::DateTime::from_parts(2026, 1, 9, 8, 0, 0),
                                             T(kKeyA), I(31)};
    EXPECT_EQ(case_record(1), expected);
    EXPECT_EQ(services.box_texts(), QStringList{QStringLiteral("编辑成功！")});
}

TEST_F(EditCase, AgesAboveTheListAreShownAndKept) {
    CaseRow old;
    old.age = 135;
    add_case(old);
    auto window = open(4);
    EXPECT_EQ(window->组合框_年龄->currentText(), QStringLiteral("135"));
    // The index equals the age even above 120.
    EXPECT_EQ(window->组合框_年龄->currentIndex(), 135);
    window->save_edited_case();
    EXPECT_EQ(case_record(4)[cf::年龄 - 1], I(135));
}

TEST_F(EditCase, TheCaptionNamesThePatientOfTheKeyOrNone) {
    EXPECT_EQ(open(2, kKeyB)->windowTitle(), QStringLiteral("编辑李四病例"));
    // An unknown key leaves only the bare caption.
    EXPECT_EQ(open(2, "no such key")->windowTitle(), QStringLiteral("编辑病例"));
}

TEST_F(EditCase, TheCaseKeepsItsPatientWhateverKeyTheOpenerLeft) {
    // 取消 of the further-record window empties the key; another patient's key
    // would move the case to him.
    for (const std::string& key : {std::string(), kKeyB}) {
        auto window = open(1, key);
        window->save_edited_case();
        EXPECT_EQ(case_record(1)[cf::病例号 - 1], T(kKeyA));
    }
}

TEST_F(EditCase, ARecordThatIsNotThereIsNotOverwritten) {
    const auto before = std::make_tuple(case_record(1), case_record(2), case_record(3));
    // Record 0 and record 4 (one past the last) open with empty boxes. Saving there shows 编辑失败。
    // and ends the program.
    for (int record_no : {0, 4}) {
        SCOPED_TRACE(record_no);
        auto window = open(record_no);
        EXPECT_TRUE(window->编辑框_主诉->document()->isEmpty());
        window->编辑框_主诉->setPlainText(QStringLiteral("x"));
        EXPECT_THROW(window->save_edited_case(), testing_support::EndedAtOnce);
        EXPECT_EQ(services.box_texts().last(), QStringLiteral("编辑失败。"));
    }
    {
        SCOPED_TRACE("the record now holds another patient's case");
        auto window = open(1);
        cases()->go_to(1);
        ASSERT_TRUE(cases()->delete_current());
        // Deleting and purging record 1 shifts 李四's case to record 1. Saving the window opened on
        // 张三's record 1 must then fail instead of overwriting it.
        ASSERT_TRUE(cases()->purge());  // 李四's case is record 1 now
        EXPECT_THROW(window->save_edited_case(), testing_support::EndedAtOnce);
        EXPECT_EQ(services.box_texts().last(), QStringLiteral("编辑失败。"));
    }
    // The two remaining records are the old 2 and 3, unchanged.
    ASSERT_EQ(cases()->record_count().value(), 2);
    EXPECT_EQ(case_record(1), std::get<1>(before));
    EXPECT_EQ(case_record(2), std::get<2>(before));
}

// A file removed while the window is open: the save says so and keeps the
// window as typed; the program goes on.
TEST_F(EditCase, AnOverwriteThatFailsKeepsTheWindowAsTyped) {
    auto window = open(1);
    window->编辑框_主诉->setPlainText(QStringLiteral("改了"));
    take_folder_away("cases");
    window->save_edited_case();
    EXPECT_FALSE(services.ended);
    // The failure text begins with 编辑失败。 and a CRLF, followed by more detail.
    EXPECT_TRUE(services.box_texts().last().startsWith(QStringLiteral("编辑失败。\r\n"))) << services.box_texts().last().toStdString();
    EXPECT_THAT(services.boxes.back(), IsBox(::testing::_, QStringLiteral("错误"), services::MsgIcon::Error));
    EXPECT_EQ(window->编辑框_主诉->toPlainText(), QStringLiteral("改了"));
    // A failed save runs no backup.
    EXPECT_EQ(backups, 0);
}

TEST_F(EditCase, FailuresThatEndTheProgram) {
    {
        SCOPED_TRACE("数据3 cannot be made current");
        // With 数据3 closed, building the window fails at once.
        engine::databases().close("数据3");
        EXPECT_THROW(open(1), testing_support::EndedAtOnce);
        EXPECT_EQ(services.box_texts().last(), QStringLiteral("置当前库：数据3错误。"));
    }
}

TEST_F(EditCase, AFailedBackupAfterTheSaveEndsTheProgram) {
    set_backup("真", "2");
    // The save itself succeeds and reports so. The failed backup then shows its own message and
    // ends the program.
    backup_result = false;
    auto window = open(1);
    EXPECT_THROW(window->save_edited_case(), testing_support::EndedAtOnce);
    EXPECT_EQ(services.box_texts(),
              (QStringList{QStringLiteral("编辑成功！"),
                           QStringLiteral("自动备份数据失败，请检查设置的自动备份目录是否存在，或重新设置备份目录。")}));
}

TEST_F(EditCase, CancelSavesNothing) {
    const auto before = case_record(1);
    auto window = open(1);
    window->show();
    window->编辑框_主诉->setPlainText(QStringLiteral("改了"));
    // Return on the focused cancel button closes the window like a click.
    press(window->按钮_取消, Qt::Key_Return);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(case_record(1), before);
    EXPECT_TRUE(services.boxes.empty());
}

TEST_F(EditCase, AnInvalidVisitDateIsResetWhenTheBoxLosesTheFocus) {
    auto window = open(1);
    window->show();
    // Full-width digits make the date invalid. Leaving the box resets it to the scripted clock's
    // date, 2026年3月6日.
    cases::set_box_text(window->编辑框_就诊日期, QStringLiteral("２０２６年3月1日"));
    lose_focus(window->编辑框_就诊日期);
    EXPECT_EQ(text(window->编辑框_就诊日期), QStringLiteral("2026年3月6日"));
    EXPECT_EQ(services.box_texts(), QStringList{QStringLiteral("您的日期输入有误，日期编辑框已回到当日。")});
    EXPECT_EQ(services.boxes[0].title, QStringLiteral("提示"));
}

TEST_F(EditCase, PhraseHooksAppsInTheComplaintEnterInTheSixAfterIt) {
    auto window = open(1);
    std::vector<std::pair<int, int>> opened;  // (kind, key)
    int key = 0;
    // Each modal window that opens is logged with its phrase kind and the key that opened it.
    services.on_modal = [&](QWidget* w) {
        if (auto* picker = dynamic_cast<cases::PhrasePickerWindow*>(w)) opened.emplace_back(picker->phrase_kind(), key);
    };
    for (QTextEdit* box : window->case_boxes()) {
        for (int k : {Qt::Key_Menu, Qt::Key_Return}) {
            key = k;
            press(box, k);
        }
    }
    // In the complaint box only Menu opens a picker (kind 1). In the next six boxes only Return
    // opens one (kinds 2 to 7). The last two boxes open none.
    const std::vector<std::pair<int, int>> expected = {
        {1, Qt::Key_Menu},   {2, Qt::Key_Return}, {3, Qt::Key_Return}, {4, Qt::Key_Return},
        {5, Qt::Key_Return}, {6, Qt::Key_Return}, {7, Qt::Key_Return}};
    EXPECT_EQ(opened, expected);
}

TEST_F(EditCase, APickedPhraseThenASaveChangesOnlyTheEditedCase) {
    // One stored 主诉 phrase, so the later count shows that picking adds no phrase.
    ASSERT_TRUE(engine::databases().get("数据4")->add_record({1, 0, std::string("恶心")}));
    const auto others = std::make_pair(case_record(2), case_record(3));
    auto window = open(1);
    services.on_modal = [](QWidget* w) {
        if (auto* picker = dynamic_cast<cases::PhrasePickerWindow*>(w)) {
            picker->编辑框_内容->setPlainText(QStringLiteral("，伴恶心"));
            picker->confirm_picked_phrase();
        }
    };
    press(window->编辑框_主诉, Qt::Key_Menu);
    EXPECT_EQ(text(window->编辑框_主诉), QStringLiteral("一诊，伴恶心"));
    // After picking, 数据4 is the current database. The save must still write to 数据2 on its own.
    EXPECT_EQ(engine::databases().current(), engine::databases().get("数据4"));
    window->save_edited_case();
    EXPECT_EQ(case_record(1)[cf::主诉 - 1], T("一诊，伴恶心"));
    EXPECT_EQ(std::make_pair(case_record(2), case_record(3)), others);
    EXPECT_EQ(engine::databases().get("数据4")->record_count().value(), 1);
}

}  // namespace

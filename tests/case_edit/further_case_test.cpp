// 增加病例记录: the age check of the main window's command and the further
// case record window.
#include <QPushButton>

#include "main/cases/further_case_window.h"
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
using services::MsgAnswer;

const QString kImportQuestion = QStringLiteral("是否导入该患者最后一条病例？");

class FurtherCase : public CaseEditTest {
protected:
    // Opens the window for the patient of the key, answering the import
    // question with `import`.
    std::unique_ptr<cases::FurtherCaseWindow> open_for(const std::string& key, MsgAnswer import = MsgAnswer::No) {
        // The window reads the patient key from the application state while it is being built, so
        // the key has to be set before it is constructed.
        frame::app().current_patient_key = key;
        // Queued before construction because the constructor asks the import question at once. The
        // default No leaves every case box empty.
        services.answers.push_back(import);
        return std::make_unique<cases::FurtherCaseWindow>();
    }
    // While the window opened by the command is up: types a complaint and saves.
    void save_from_window_with(const QString& complaint) {
        // The command shows the window modally, and this hook runs while it is up. The complaint
        // is captured by value because the hook runs after this method has returned.
        services.on_modal = [complaint](QWidget* w) {
            auto* window = dynamic_cast<cases::FurtherCaseWindow*>(w);
            // If the cast check fails, the hook returns without touching the window, so no case is
            // stored and the later record checks fail too.
            ASSERT_NE(window, nullptr);
            window->编辑框_主诉->setPlainText(complaint);
            // Clicking 确定添加 stores the case, so a case whose window opens ends with exactly one
            // case record.
            window->按钮_确定添加->click();
        };
    }
};

TEST_F(FurtherCase, WithoutASelectedPatientOnlyTheNoticeComes) {
    add_patient({});
    main_window->reload_patient_list();
    // A patient exists, but no row is selected, so the command has to stop at the notice before
    // any check of the ID-card number.
    list()->clearSelection();
    cases::add_case_record_for_selected_patient(*main_window);
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_THAT(services.boxes[0], IsBox(QStringLiteral("请在列表中选择患者。"), QStringLiteral("提示"), services::MsgIcon::Information));
    EXPECT_TRUE(services.modal_windows.empty());
}

// The ID-card check before the window opens (the clock stands in 2026).
TEST_F(FurtherCase, AgeCheckAgainstTheIdCardNumber) {
    // Each row runs the whole command on a fresh pair of tables: the stored patient, the scripted
    // answers, the message boxes expected before the window, and the stored ages expected after
    // it.
    struct Case {
        const char* id_number;
        int stored_age;
        std::vector<MsgAnswer> age_answers;  // for the age question, when it comes
        QStringList boxes_before_window;     // the boxes before the import question
        bool window_opens;
        int patient_age_after;
    };
    const QString question31 =
        QStringLiteral("您的身份证年龄为：31岁,个人信息登记年龄为：30岁。\r\n是否更新个人信息年龄？");
    const QString bad_id = QStringLiteral("您的身份证号填写有误，建议修改患者个人信息。");
    // The clock of the fixture stands in 2026, so a birth year of 1995 gives 2026 - 1995 = 31
    // against the stored 30, and the question comes up.
    const Case table[] = {
        // shorter than 18 bytes, or empty: no question
        {"11010119950101123", 30, {}, {}, true, 30},
        {"", 30, {}, {}, true, 30},
        // birth year 1995 gives 31 against 30: No keeps 30, Yes stores 31
        {"110101199501011234", 30, {MsgAnswer::No}, {question31}, true, 30},
        {"110101199501011234",
         30,
         {MsgAnswer::Yes},
         {question31, QStringLiteral("恭喜，年龄信息已更新。\r\n当前患者张三的年龄为：31岁。")},
         true,
         31},
        // the same age: no question
        {"110101199001011234", 36, {}, {}, true, 36},
        // letters where the birth year stands: 2026 years, the notice
        {"110101ABCD01011234", 30, {}, {bad_id}, false, 30},
        // next year's birth: -1
        {"110101202701011234", 30, {}, {bad_id}, false, 30},
        // 151 passes and is stored although the other age lists end at 150
        {"110101187501011234",
         30,
         {MsgAnswer::Yes},
         {QStringLiteral("您的身份证年龄为：151岁,个人信息登记年龄为：30岁。\r\n是否更新个人信息年龄？"),
          QStringLiteral("恭喜，年龄信息已更新。\r\n当前患者张三的年龄为：151岁。")},
         true,
         151},
        // lengths and places count GBK bytes: 17 characters, 18 bytes, 身 takes
        // bytes 1 and 2, and the birth year 1995 stands at bytes 7 to 10
        {"身0101199501011234", 30, {MsgAnswer::No}, {question31}, true, 30},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.id_number);
        // Both tables are emptied so that each row starts with one patient and no cases, and
        // record counts can be checked as absolute numbers.
        ASSERT_TRUE(patients()->remove_all());
        ASSERT_TRUE(cases()->remove_all());
        Patient p;
        p.id_number = c.id_number;
        p.age = c.stored_age;
        add_patient(p);
        // Row 0 of the main list is the only patient, and the command acts on the selected row.
        reload_and_select(0);
        services.boxes.clear();
        services.modal_windows.clear();
        // Answers are taken in the order the boxes come: first the age question (when it comes),
        // then the import question asked by the window's constructor.
        services.answers.assign(c.age_answers.begin(), c.age_answers.end());
        services.answers.push_back(MsgAnswer::No);  // the import question
        save_from_window_with(QStringLiteral("复诊"));

        cases::add_case_record_for_selected_patient(*main_window);

        // Boxes are collected up to the import question. When the window never opens there is no
        // import question, so every box is collected.
        QStringList before;
        for (const auto& box : services.boxes) {
            if (box.text == kImportQuestion) break;
            before << box.text;
        }
        EXPECT_EQ(before, c.boxes_before_window);
        EXPECT_EQ(services.modal_windows.size(), c.window_opens ? 1u : 0u);
        // The command sets the key from the selected row, and a save through 确定添加 leaves it set.
        // The test CancelEmptiesTheKeyAndSavesNothing shows that cancelling is what empties it.
        EXPECT_EQ(frame::app().current_patient_key, kKeyA);
        // The only patient is record 1. Its age shows whether a Yes answer was written.
        patients()->go_to(1);
        EXPECT_EQ(patients()->read_integer(records::patient::年龄).value(), c.patient_age_after);
        if (c.window_opens) {
            ASSERT_EQ(cases()->record_count().value(), 1);
            cases()->go_to(1);
            // The new case carries the age of the patient record when the window opened.
            EXPECT_EQ(cases()->read_integer(records::case_record::年龄).value(), c.patient_age_after);
        } else {
            EXPECT_EQ(cases()->record_count().value(), 0);
        }
    }
}

// The age question is answered Yes, so the command tries to write the age into the patient store,
// which has been removed.
TEST_F(FurtherCase, AFailedAgeWriteReportsAndOpensNoWindowButTheProgramGoesOn) {
    Patient p;
    p.id_number = "110101199501011234";
    add_patient(p);
    reload_and_select(0);
    take_folder_away("patients");
    // Only the age answer is queued, because the window must not open and so no import question
    // should come.
    services.answers = {MsgAnswer::Yes};
    cases::add_case_record_for_selected_patient(*main_window);
    // Unlike the cases in FailuresThatEndTheProgram, this failure does not end the program:
    // services.ended stays false and nothing is thrown.
    EXPECT_FALSE(services.ended);
    EXPECT_TRUE(services.box_texts().last().startsWith(QStringLiteral("写年龄错误。"))) << services.box_texts().last().toStdString();
    EXPECT_THAT(services.boxes.back(), IsBox(::testing::_, QStringLiteral("错误"), services::MsgIcon::Error));
    EXPECT_TRUE(services.modal_windows.empty());
}

TEST_F(FurtherCase, TheHookRunsOnTheMainWindowsSelectedRow) {
    add_patient({});
    Patient b;
    b.name = "李四";
    b.key = kKeyB;
    add_patient(b);
    // Installing the case edit windows connects the main window's buttons to the commands, so
    // clicking the button below reaches the command.
    cases::install_case_edit_windows();
    // Row 1 is 李四, so the caption shows that the selected row is used rather than the first
    // patient.
    reload_and_select(1);
    services.answers = {MsgAnswer::No};
    QString caption;
    services.on_modal = [&caption](QWidget* w) { caption = w->windowTitle(); };
    main_window->按钮_增加病例记录->click();
    EXPECT_EQ(caption, QStringLiteral("患者：李四；病例记录增加"));
    EXPECT_EQ(frame::app().current_patient_key, kKeyB);  // the close box leaves it
}

// The date, hour and minute come from the fixture's clock. The two physicians come from the
// fixture's settings.
TEST_F(FurtherCase, OpensWithTodayTheCurrentTimeThePhysiciansAndThePatientInTheCaption) {
    Patient p;
    p.age = 47;
    add_patient(p);
    auto window = open_for(kKeyA);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("患者：张三；病例记录增加"));
    // The patient's stored age is copied to the application state when the window opens. Later
    // saves store that age in the case.
    EXPECT_EQ(frame::app().current_patient_age, 47);
    EXPECT_EQ(text(window->编辑框_就诊日期), QStringLiteral("2026年3月6日"));
    EXPECT_EQ(window->组合框_小时->count(), 24);
    EXPECT_EQ(window->组合框_小时->currentText(), QStringLiteral("9"));
    EXPECT_EQ(window->组合框_分钟->count(), 60);
    EXPECT_EQ(window->组合框_分钟->currentText(), QStringLiteral("30"));
    EXPECT_EQ(window->组合框_诊疗医师->count(), 2);
    EXPECT_EQ(window->组合框_诊疗医师->currentText(), QStringLiteral("王医生"));
    for (QTextEdit* box : window->case_boxes()) EXPECT_TRUE(box->document()->isEmpty());
    EXPECT_EQ(window->编辑框_主诉->font().pointSize(), 21);
    EXPECT_EQ(services.box_texts(), QStringList{kImportQuestion});
    EXPECT_EQ(services.boxes[0].buttons, services::MsgButtons::YesNo);
    EXPECT_EQ(services.boxes[0].icon, services::MsgIcon::Question);
}

// The records are numbered 1 (一诊, A), 2 (B), 3 (二诊, A) and 4 (B). Import must pick record 3: the
// highest number of this patient, even though its visit is the earliest and record 4 is higher.
TEST_F(FurtherCase, ImportCopiesTheTextsOfTheHighestRecordNumberWhateverTheVisitDates) {
    add_patient({});
    CaseRow first;
    first.complaint = "一诊";
    first.visit = common::DateTime::from_parts(2026, 3, 1);
    add_case(first);
    CaseRow other;
    other.key = kKeyB;
    other.complaint = "别人";
    add_case(other);
    CaseRow second;
    second.complaint = "二诊";
    second.physician = "li";  // selects "Li Ming": begins with, letter case aside
    second.number = "Z9";
    second.visit = common::DateTime::from_parts(2025, 1, 1);  // the earliest visit, the highest number
    add_case(second);
    add_case(other);

    auto window = open_for(kKeyA, MsgAnswer::Yes);
    // The fixture fills each text field after the complaint as complaint/field name, so each box
    // shows which record and which field it came from.
    const QStringList expected = {"二诊", "二诊/现病史", "二诊/体格检查", "二诊/既往史", "二诊/诊断",
                                  "二诊/治疗原则", "二诊/处方处置", "二诊/医生批注", "二诊/备注"};
    QStringList shown;
    for (QTextEdit* box : window->case_boxes()) shown << text(box);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(window->组合框_诊疗医师->currentText(), QStringLiteral("Li Ming"));
    // Neither the case number nor the visit is copied.
    EXPECT_TRUE(window->编辑框_诊疗号->text().isEmpty());
    EXPECT_EQ(text(window->编辑框_就诊日期), QStringLiteral("2026年3月6日"));
    EXPECT_EQ(services.box_texts(), QStringList{kImportQuestion});
}

// The physician of the imported case is not one of the listed physicians, so no item is selected
// and the saved name is empty.
TEST_F(FurtherCase, ImportOfAPhysicianNoLongerListedSelectsNoneAndSavesAnEmptyName) {
    add_patient({});
    CaseRow c;
    c.physician = "赵医生";
    add_case(c);
    auto window = open_for(kKeyA, MsgAnswer::Yes);
    EXPECT_EQ(window->组合框_诊疗医师->currentIndex(), -1);
    window->save_case_record();
    // Record 1 is the imported case, so the new case is record 2. Record fields are numbered from
    // 1, hence the - 1.
    EXPECT_EQ(case_record(2)[records::case_record::诊疗医师 - 1], T(""));
}

TEST_F(FurtherCase, ImportWithoutEarlierCasesSaysSoAndTheCaseCanStillBeSaved) {
    add_patient({});
    auto window = open_for(kKeyA, MsgAnswer::Yes);
    // boxes[0] is the import question. The second box says that there was no earlier case to
    // import.
    ASSERT_EQ(services.boxes.size(), 2u);
    EXPECT_THAT(services.boxes[1], IsBox(QStringLiteral("为查找到病例。"), QStringLiteral("信息："), services::MsgIcon::Information));
    for (QTextEdit* box : window->case_boxes()) EXPECT_TRUE(box->document()->isEmpty());
    // One case box holds text, which is enough for the save. Compare
    // ASaveWithOnlyTheCaseNumberIsRefused.
    window->编辑框_诊断->setPlainText(QStringLiteral("咽炎"));
    window->save_case_record();
    EXPECT_EQ(cases()->record_count().value(), 1);
}

TEST_F(FurtherCase, SaveWritesEveryFieldRefreshesTheListAndCloses) {
    Patient p;
    p.age = 52;
    add_patient(p);
    // Backup is turned on, so a successful save makes the fixture count exactly one backup.
    set_backup("真", "2");
    auto window = open_for(kKeyA);
    window->show();
    window->编辑框_诊疗号->setText(QStringLiteral("M-7"));
    int n = 0;
    // Every case box is numbered 文1 onward. The remark box, the last one, is then overwritten with
    // two lines.
    for (QTextEdit* box : window->case_boxes()) box->setPlainText(QStringLiteral("文%1").arg(++n));
    window->编辑框_备注->setPlainText(QStringLiteral("第一行\n第二行"));
    window->组合框_诊疗医师->setCurrentIndex(1);
    // Date 2026-2-28, hour index 14 and minute index 5 combine into the stored visit 2026-2-28
    // 14:05:00.
    cases::set_box_text(window->编辑框_就诊日期, QStringLiteral("2026年2月28日"));
    window->组合框_小时->setCurrentIndex(14);
    window->组合框_分钟->setCurrentIndex(5);
    services.boxes.clear();

    window->按钮_确定添加->click();

    ASSERT_EQ(cases()->record_count().value(), 1);
    // The order of the stored fields is: case number, eight case texts, the remark with its line
    // break stored as \r\n, the physician, the visit, the patient key, and the patient's age of 52
    // copied at opening.
    const std::vector<engine::Value> expected = {
        T("M-7"), T("文1"), T("文2"), T("文3"), T("文4"), T("文5"), T("文6"), T("文7"), T("文8"), T("第一行\r\n第二行"),
        T("Li Ming"), common::DateTime::from_parts(2026, 2, 28, 14, 5, 0), T(kKeyA), I(52)};
    EXPECT_EQ(case_record(1), expected);
    EXPECT_EQ(services.box_texts(), QStringList{QStringLiteral("患者病例添加成功！")});
    EXPECT_EQ(services.boxes[0].title, QStringLiteral("恭喜"));
    EXPECT_TRUE(services.sounds.isEmpty());
    EXPECT_EQ(rows(), 1);  // the main list was refilled
    EXPECT_EQ(backups, 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(engine::databases().current(), patients());  // the refill leaves 数据1 current
    EXPECT_EQ(frame::app().current_patient_key, kKeyA);
}

TEST_F(FurtherCase, AVisitThatDoesNotReadIsStoredAsTheNullDate) {
    add_patient({});
    auto window = open_for(kKeyA);
    window->编辑框_主诉->setPlainText(QStringLiteral("x"));
    // This text cannot be read as a date, and the stored visit is the default DateTime.
    cases::set_box_text(window->编辑框_就诊日期, QStringLiteral("昨天"));
    window->save_case_record();
    EXPECT_EQ(case_record(1)[records::case_record::就诊日期 - 1], engine::Value(common::DateTime()));
}

TEST_F(FurtherCase, ASaveWithOnlyTheCaseNumberIsRefused) {
    add_patient({});
    auto window = open_for(kKeyA);
    window->show();
    // The case number alone does not count as a case text, so the save must be refused and the
    // window must stay open.
    window->编辑框_诊疗号->setText(QStringLiteral("M-7"));
    services.boxes.clear();
    window->save_case_record();
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].text, QStringLiteral("请至少输入一项患者病情后在进行添加。"));
    EXPECT_EQ(services.boxes[0].title, QStringLiteral("提示"));
    EXPECT_EQ(cases()->record_count().value(), 0);
    EXPECT_TRUE(window->isVisible());
}

// A file removed while the window is open: the save says so and keeps the
// window as typed; the program goes on.
TEST_F(FurtherCase, AnAddThatFailsKeepsTheWindowAsTyped) {
    add_patient({});
    auto window = open_for(kKeyA);
    window->编辑框_主诉->setPlainText(QStringLiteral("x"));
    // The case store is removed after the window has opened, so only the add fails.
    take_folder_away("cases");
    window->save_case_record();
    EXPECT_FALSE(services.ended);
    EXPECT_TRUE(services.box_texts().last().startsWith(QStringLiteral("病例数据添加失败！\r\n")));
    EXPECT_EQ(window->编辑框_主诉->toPlainText(), QStringLiteral("x"));
    // No backup follows a failed add.
    EXPECT_EQ(backups, 0);
}

TEST_F(FurtherCase, FailuresThatEndTheProgram) {
    add_patient({});
    {
        SCOPED_TRACE("no patient of the key");
        // Only the patient of kKeyA exists, so the constructor cannot find kKeyB. The fixture's
        // services throw EndedAtOnce where the program ends.
        frame::app().current_patient_key = kKeyB;
        EXPECT_THROW(cases::FurtherCaseWindow(), testing_support::EndedAtOnce);
        EXPECT_EQ(services.box_texts().last(), QStringLiteral("无法读取病历号，无法设置窗口标题。"));
        EXPECT_EQ(services.boxes.back().icon, services::MsgIcon::Error);
    }
    {
        SCOPED_TRACE("数据3 cannot be made current");
        // With 数据3 closed, the constructor cannot make it current and ends the program.
        engine::databases().close("数据3");
        frame::app().current_patient_key = kKeyA;
        EXPECT_THROW(cases::FurtherCaseWindow(), testing_support::EndedAtOnce);
        EXPECT_EQ(services.box_texts().last(), QStringLiteral("置当前库：数据3错误。"));
    }
}

TEST_F(FurtherCase, AFailedBackupAfterTheSaveEndsTheProgramWithTheCaseStored) {
    add_patient({});
    set_backup("真", "2");
    // Makes the fixture's backup report a failure once the case has been stored.
    backup_result = false;
    auto window = open_for(kKeyA);
    window->编辑框_主诉->setPlainText(QStringLiteral("x"));
    EXPECT_THROW(window->save_case_record(), testing_support::EndedAtOnce);
    EXPECT_EQ(services.box_texts().last(),
              QStringLiteral("自动备份数据失败，请检查设置的自动备份目录是否存在，或重新设置备份目录。"));
    EXPECT_EQ(services.boxes.back().title, QStringLiteral("错误"));
    // The case was written before the backup ran, so it stays stored even though the program ends.
    EXPECT_EQ(cases()->record_count().value(), 1);
}

TEST_F(FurtherCase, CancelEmptiesTheKeyAndSavesNothing) {
    add_patient({});
    auto window = open_for(kKeyA);
    window->show();
    window->编辑框_主诉->setPlainText(QStringLiteral("x"));
    window->按钮_取消->click();
    EXPECT_FALSE(window->isVisible());
    // Cancel empties the patient key, whereas a save leaves it (see
    // SaveWritesEveryFieldRefreshesTheListAndCloses).
    EXPECT_TRUE(frame::app().current_patient_key.empty());
    EXPECT_EQ(cases()->record_count().value(), 0);
}

TEST_F(FurtherCase, EnterOnTheButtonsClicksThemAndEscDoesNotClose) {
    add_patient({});
    auto window = open_for(kKeyA);
    window->show();
    press(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    // With Shift held, Return does not click the button, so the window stays open.
    press(window->按钮_取消, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(window->isVisible());
    press(window->按钮_取消, Qt::Key_Return);
    EXPECT_FALSE(window->isVisible());
}

// Which boxes open the picker, for which kind, by which key.
TEST_F(FurtherCase, PhraseHooksOnTheAppsKeyInSevenBoxes) {
    add_patient({});
    // Each case box gets Menu, Ctrl+Menu and Return. Ctrl+Menu and Return open no picker, or kinds
    // would hold more than seven entries. The kinds come in box order, one through seven.
    auto window = open_for(kKeyA);
    std::vector<int> kinds;
    services.on_modal = [&kinds](QWidget* w) {
        if (auto* picker = dynamic_cast<cases::PhrasePickerWindow*>(w)) kinds.push_back(picker->phrase_kind());
    };
    for (QTextEdit* box : window->case_boxes()) {
        press(box, Qt::Key_Menu);
        press(box, Qt::Key_Menu, Qt::ControlModifier);
        press(box, Qt::Key_Return);
    }
    EXPECT_EQ(kinds, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    // The one-line case number box opens no picker.
    press(window->编辑框_诊疗号, Qt::Key_Menu);
    EXPECT_EQ(kinds.size(), 7u);
}

}  // namespace

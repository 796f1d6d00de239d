// 窗口_病例查看: its date list, texts, copy, deletion of one visit, edit and
// print, and the hooks that open it and the data overview.
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QPushButton>
#include <QTest>

#include "main/cases/case_common.h"
#include "main/frame/anchor_layout.h"
#include "main/cases/case_text.h"
#include "main/cases/case_view_window.h"
#include "tests/case_view/case_view_fixture.h"
#include "tests/support/message_box.h"

using testing_support::IsBox;

namespace {

using casetest::Case;
using casetest::CaseTest;
using casetest::Patient;
using testing_support::EndedAtOnce;

// Collects the item texts in index order, so a whole list can be compared in one expectation.
QStringList items(const QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    return texts;
}

class CaseView : public CaseTest {
protected:
    // The patient with three visits and another patient's case between them.
    void add_three_visits() {
        add_patient(Patient());
        Patient other;
        other.name = "李四";
        other.key = "K2";
        add_patient(other);
        add_case(first);
        // The other patient's case becomes record 2, so the three visits are records 1, 3 and 4.
        // The record numbers that later tests expect rest on this order.
        Case others;
        others.key = "K2";
        others.number = "X9";
        add_case(others);
        add_case(second);
        add_case(third);
    }
    // Patient record 1 is the default patient, because every caller adds it first. The heading
    // prefix passed is the clinic short name set in SetUp.
    std::string patient_part(cases::AgeCaption caption) {
        cases::PatientData p;
        patients()->go_to(1);
        return cases::case_patient_part(cases::read_patient(*patients()).value(), "康宁", caption);
    }
    // Uses the default block ending, the same one the window uses when it joins blocks.
    std::string block_of_record(int number) {
        cases_db()->go_to(number);
        return cases::case_block(cases::read_case(*cases_db()).value());
    }
    std::string text_of(const cases::CaseViewWindow& w) { return cases::box_text_utf8(w.编辑框_内容); }
    QString load_sound() const {
        return QString::fromStdString(frame::app().resource_folder + "音效/加载.wav");
    }

    // The three visit times are chosen so that the date list shows one time trimmed at the hour,
    // one trimmed at the day and one written in full. The second visit also differs in its
    // diagnosis.
    Case first = [] {
        Case c;
        c.visit = common::DateTime::from_parts(2026, 3, 6, 9, 0, 0);
        return c;
    }();
    Case second = [] {
        Case c;
        c.number = "Z2";
        c.visit = common::DateTime::from_parts(2026, 3, 7, 0, 0, 0);
        c.diagnosis = "咳嗽";
        return c;
    }();
    Case third = [] {
        Case c;
        c.number = "Z3";
        c.visit = common::DateTime::from_parts(2026, 3, 8, 9, 5, 30);
        return c;
    }();
};

TEST_F(CaseView, DateListHoldsTheAllRecordsItemThenThePatientsVisitsInRecordOrder) {
    add_three_visits();
    frame::app().current_patient_key = Patient().key;
    cases::CaseViewWindow w;
    // The other patient's case at record 2 gets no item. Index 0, the all-records item, is
    // selected on opening.
    EXPECT_EQ(items(w.组合框_日期), (QStringList{"全部病例记录", "2026年3月6日9时", "2026年3月7日", "2026年3月8日9时5分30秒"}));
    EXPECT_EQ(w.组合框_日期->currentIndex(), 0);
}

TEST_F(CaseView, OpensWithAllRecordsThePrintDateAndTheLoadSound) {
    add_three_visits();
    frame::app().current_patient_key = Patient().key;
    cases::CaseViewWindow w;
    // In all-records mode the age caption is CurrentAge, and every block keeps its trailing blank
    // lines. The delete button stays hidden, and opening plays the load sound once.
    EXPECT_EQ(text_of(w), patient_part(cases::AgeCaption::CurrentAge) + block_of_record(1) + block_of_record(3) +
                              block_of_record(4));
    EXPECT_FALSE(w.按钮_删除病例->isVisibleTo(&w));
    EXPECT_EQ(services.sounds, QStringList{load_sound()});
    EXPECT_EQ(cases::box_text(w.编辑框_打印日期), QStringLiteral("2026年3月6日9时30分"));
    EXPECT_TRUE(w.编辑框_内容->isReadOnly());
    // Building the window stores the content box's character format in the app context, so the
    // format is checked there rather than on the widget.
    const frame::CharFormat& f = frame::app().case_view_text_format;
    EXPECT_EQ(f.face, "微软雅黑");
    EXPECT_EQ(f.size, 36);
    EXPECT_EQ(f.effects & 1, 1);
    EXPECT_EQ(f.colour, 0u);
}

// The print date shows whole in its box, at any time of the year and with
// the windows grown for a large font: moving the cursor to its end scrolls
// nothing (a clipped text would scroll by what is hidden).
TEST_F(CaseView, PrintDateShowsWholeInItsBox) {
    add_three_visits();
    frame::app().current_patient_key = Patient().key;
    frame::app().entry_text_format.size = 21;  // as the program sets it at its start
    const common::DateTime times[] = {common::DateTime::from_parts(2026, 12, 14, 22, 48, 0),
                                      common::DateTime::from_parts(2026, 11, 28, 23, 59, 0),
                                      common::DateTime::from_parts(2026, 1, 1, 0, 0, 0)};
    // Each time is tried at 96 and at 144 dpi: two times with long month, day, hour and minute
    // parts, and one midnight. A clipped text would show at any of them.
    for (const int dpi : {96, 144}) {
        set_screen_dpi(dpi);
        for (const common::DateTime& time : times) {
            services.clock = time;
            cases::CaseViewWindow w;
            QLineEdit* box = w.编辑框_打印日期;
            const QString text = cases::box_text(box);
            // The box scrolls its text as it paints.
            box->setCursorPosition(0);
            box->grab();
            const int start = box->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
            box->setCursorPosition(static_cast<int>(text.size()));
            box->grab();
            // With no scrolling, the caret moves exactly the text's advance between position 0 and
            // the end. Any hidden part would shorten that distance.
            EXPECT_EQ(box->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x() - start, box->fontMetrics().horizontalAdvance(text))
                << text.toStdString() << " at " << dpi << " dpi in a box " << box->width() << " wide";
            EXPECT_LE(box->geometry().right(), w.width()) << dpi << " dpi";
        }
    }
    // Restores the default dpi, so later tests in the same process start from 96.
    set_screen_dpi(96);
}

TEST_F(CaseView, PrintDateBoxIsReadOnlyOnlyWhenTheSettingIsZero) {
    add_patient(Patient());
    frame::app().current_patient_key = Patient().key;
    // Only "0" makes the box read-only. An empty value counts as not zero, like "1".
    for (const auto& [value, read_only] : {std::pair{"0", true}, std::pair{"1", false}, std::pair{"", false}}) {
        set_print("自定义打印日期", value);
        cases::CaseViewWindow w;
        EXPECT_EQ(w.编辑框_打印日期->isReadOnly(), read_only) << "'" << value << "'";
    }
}

TEST_F(CaseView, ChoosingAVisitShowsItAloneAndOffersItsDeletion) {
    add_three_visits();
    frame::app().current_patient_key = Patient().key;
    cases::CaseViewWindow w;
    // Index 2 is the second visit, record 3, because the other patient's case sits at record 2.
    // The caption becomes Age, the block stands alone, and each change of selection plays the load
    // sound again: two sounds now, three after the next change.
    w.组合框_日期->setCurrentIndex(2);
    EXPECT_EQ(text_of(w), patient_part(cases::AgeCaption::Age) + block_of_record(3));
    EXPECT_TRUE(w.按钮_删除病例->isVisibleTo(&w));
    EXPECT_EQ(frame::app().selected_case_record_no, 3);
    EXPECT_EQ(services.sounds.size(), 2);

    w.组合框_日期->setCurrentIndex(0);
    EXPECT_FALSE(w.按钮_删除病例->isVisibleTo(&w));
    EXPECT_EQ(services.sounds.size(), 3);
    // No single visit is shown any more: there is nothing to edit.
    int opened = 0;
    services.on_modal = [&](QWidget*) { ++opened; };
    w.edit_case_from_view();
    EXPECT_EQ(services.box_texts(), QStringList{"请选择需要编辑的病例日期。"});
    EXPECT_EQ(opened, 0);
}

TEST_F(CaseView, APatientWithoutCaseRecordsShowsHisParticularsAlone) {
    add_patient(Patient());
    frame::app().current_patient_key = Patient().key;
    cases::CaseViewWindow w;
    EXPECT_EQ(items(w.组合框_日期), QStringList{"全部病例记录"});
    EXPECT_EQ(text_of(w), patient_part(cases::AgeCaption::CurrentAge));
    // With no case blocks, the text ends at the closing heading of the patient part.
    EXPECT_TRUE(text_of(w).ends_with("患者病例信息\r\n"));
}

// The lookup goes by visit time and takes the first match. Both items therefore resolve to record
// 1, and the twin at record 2 cannot be reached through the list.
TEST_F(CaseView, TwoVisitsAtTheSameTimeBothShowTheFirstOfThem) {
    add_patient(Patient());
    add_case(first);
    Case twin = first;
    twin.number = "Z-twin";
    add_case(twin);
    frame::app().current_patient_key = Patient().key;
    cases::CaseViewWindow w;
    EXPECT_EQ(items(w.组合框_日期), (QStringList{"全部病例记录", "2026年3月6日9时", "2026年3月6日9时"}));
    w.组合框_日期->setCurrentIndex(2);
    EXPECT_EQ(frame::app().selected_case_record_no, 1);
    EXPECT_NE(text_of(w).find("诊疗号：Z1\r\n"), std::string::npos);
}

// Record 4 now has a time that no list item carries. Choosing its item finds nothing: the old text
// stays, delete stays hidden, editing asks for a date, and deleting removes nothing.
TEST_F(CaseView, AVisitThatIsNoLongerFoundKeepsTheTextAndRefusesEditAndDeletion) {
    add_three_visits();
    frame::app().current_patient_key = Patient().key;
    cases::CaseViewWindow w;
    w.组合框_日期->setCurrentIndex(1);
    const std::string shown = text_of(w);
    // The third visit's record changes its time behind the window's back.
    cases_db()->go_to(4);
    ASSERT_TRUE(cases_db()->write(records::case_record::就诊日期, common::DateTime::from_parts(2027, 1, 1)));
    w.组合框_日期->setCurrentIndex(3);
    EXPECT_EQ(text_of(w), shown);
    EXPECT_FALSE(w.按钮_删除病例->isVisibleTo(&w));
    int opened = 0;
    services.on_modal = [&](QWidget*) { ++opened; };
    w.edit_case_from_view();
    EXPECT_EQ(services.box_texts(), QStringList{"请选择需要编辑的病例日期。"});
    EXPECT_EQ(opened, 0);
    w.delete_case_from_view();
    EXPECT_EQ(case_count(), 4);
}

// The window reads the records its date list was made from; once anything
// was written, it looks them up again where they now lie.
TEST_F(CaseView, RecordsMovedOrAddedBehindTheWindowAreReadWhereTheyNowLie) {
    add_three_visits();
    frame::app().current_patient_key = Patient().key;
    cases::CaseViewWindow w;
    // The other patient's case (record 2) goes: the three visits move up.
    cases_db()->go_to(2);
    ASSERT_TRUE(cases_db()->delete_current());
    ASSERT_TRUE(cases_db()->purge());
    // After the purge the third visit is record 3. Because something was written, the window
    // searches again by time instead of using the old number 4.
    w.组合框_日期->setCurrentIndex(3);
    EXPECT_EQ(text_of(w), patient_part(cases::AgeCaption::Age) + block_of_record(3));
    EXPECT_EQ(frame::app().selected_case_record_no, 3);
    // A fourth visit is added: the whole text shows it, as the records now stand.
    Case fourth = third;
    fourth.number = "Z4";
    fourth.visit = common::DateTime::from_parts(2026, 3, 9);
    add_case(fourth);
    // The all-records text is read from the records as they now stand, so it includes the added
    // record 4, although the list was built before it existed.
    w.组合框_日期->setCurrentIndex(0);
    EXPECT_EQ(text_of(w), patient_part(cases::AgeCaption::CurrentAge) + block_of_record(1) + block_of_record(2) +
                              block_of_record(3) + block_of_record(4));
    // With nothing written since, a visit shows from where it was found.
    w.组合框_日期->setCurrentIndex(1);
    EXPECT_EQ(frame::app().selected_case_record_no, 1);
    EXPECT_NE(text_of(w).find("诊疗号：Z1\r\n"), std::string::npos);
}

// A case exists, but no patient row has its key. The window shows an error box, opens no modal
// window and does not end the program.
TEST_F(CaseView, AMissingPatientClosesTheWindowInAllRecordsMode) {
    add_case(Case());
    frame::app().current_patient_key = Case().key;
    cases::open_case_view_window();
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_THAT(services.boxes[0], IsBox(QStringLiteral("未找到个人数据！"), QStringLiteral("错误"), services::MsgIcon::Error));
    EXPECT_TRUE(services.modal_windows.empty());
    EXPECT_FALSE(services.ended);
}

TEST_F(CaseView, AMissingPatientEndsTheProgramInOneVisitMode) {
    add_three_visits();
    frame::app().current_patient_key = Patient().key;
    cases::CaseViewWindow w;
    patients()->go_to(1);
    ASSERT_TRUE(patients()->delete_current());
    ASSERT_TRUE(patients()->purge());
    {
        const QSignalBlocker quiet(w.组合框_日期);  // the change is told below (see EndedAtOnce)
        w.组合框_日期->setCurrentIndex(1);
    }
    // The scripted services report the end of the program by throwing EndedAtOnce. Emitting the
    // signal by hand lets the throw reach the test instead of starting inside setCurrentIndex.
    EXPECT_THROW(emit w.组合框_日期->currentIndexChanged(1), EndedAtOnce);
    EXPECT_EQ(services.box_texts(), QStringList{"未找到个人数据！"});
}

TEST_F(CaseView, DeletingWithTheAllRecordsItemAsksForADate) {
    add_three_visits();
    frame::app().current_patient_key = Patient().key;
    cases::CaseViewWindow w;
    w.delete_case_from_view();
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_THAT(services.boxes[0], IsBox(QStringLiteral("请在组合框选择要删除的病例日期。"), QStringLiteral("提示"), services::MsgIcon::Information));
    // Focus goes back to the date list, where a date must be picked before deleting.
    EXPECT_EQ(w.focusWidget(), w.组合框_日期);
    EXPECT_EQ(case_count(), 4);
}

// First part: answering Yes deletes the visit at record 1, shows the success box and closes the
// window by itself. After the purge X9 and Z2 remain, and the patient row is kept. Second part:
// with one visit left, deletion is refused with a box, the window again closes itself, and both
// records remain.
TEST_F(CaseView, DeletingOneOfTwoVisitsThenTheLastOneIsRefused) {
    add_patient(Patient());
    add_case(first);
    Case others;
    others.key = "K2";
    others.number = "X9";
    add_case(others);
    add_case(second);
    frame::app().current_patient_key = Patient().key;
    {
        cases::CaseViewWindow w;
        w.show();
        w.组合框_日期->setCurrentIndex(1);
        services.answers.push_back(services::MsgAnswer::Yes);
        QTest::mouseClick(w.按钮_删除病例, Qt::LeftButton);
        ASSERT_EQ(services.boxes.size(), 2u);
        EXPECT_EQ(services.boxes[0].text, QStringLiteral("是否删除本条患者病例？"));
        EXPECT_EQ(services.boxes[0].buttons, services::MsgButtons::YesNo);
        EXPECT_EQ(services.boxes[0].icon, services::MsgIcon::Question);
        EXPECT_EQ(services.boxes[1].text, QStringLiteral("患者病例删除成功。"));
        EXPECT_EQ(services.boxes[1].title, QStringLiteral("恭喜"));
        EXPECT_TRUE(w.closed_by_itself());
        EXPECT_FALSE(w.isVisible());
    }
    EXPECT_EQ(case_numbers(), (std::vector<std::string>{"X9", "Z2"}));
    EXPECT_EQ(patients()->record_count().value(), 1);
    // The two sounds are the load sounds of the selection changes; deleting plays none.
    EXPECT_EQ(services.sounds.size(), 2);  // the two loads, no sound of the deletion

    services.boxes.clear();
    cases::CaseViewWindow again;
    EXPECT_EQ(items(again.组合框_日期), (QStringList{"全部病例记录", "2026年3月7日"}));
    again.组合框_日期->setCurrentIndex(1);
    again.delete_case_from_view();
    EXPECT_EQ(services.box_texts(),
              QStringList{"该患者只有一条病例数据，无法删除，如想删除该患者请直接在患者列表中删除患者。"});
    EXPECT_TRUE(again.closed_by_itself());
    EXPECT_EQ(case_count(), 2);
}

TEST_F(CaseView, AnsweringNoDeletesNothing) {
    add_three_visits();
    frame::app().current_patient_key = Patient().key;
    cases::CaseViewWindow w;
    w.组合框_日期->setCurrentIndex(2);
    // A No answer leaves all four records and keeps the window open.
    services.answers.push_back(services::MsgAnswer::No);
    w.delete_case_from_view();
    EXPECT_EQ(case_count(), 4);
    EXPECT_FALSE(w.closed_by_itself());
}

TEST_F(CaseView, ARecordThatCannotBeReachedEndsTheProgramWithoutDeleting) {
    add_three_visits();
    frame::app().current_patient_key = Patient().key;
    cases::CaseViewWindow w;
    w.组合框_日期->setCurrentIndex(3);  // record 4
    ASSERT_EQ(frame::app().selected_case_record_no, 4);
    cases_db()->go_to(2);  // another patient's record goes away: only three remain
    ASSERT_TRUE(cases_db()->delete_current());
    ASSERT_TRUE(cases_db()->purge());
    // The record number was fixed when the visit was chosen, before the purge. Deletion goes to
    // number 4 without searching again, cannot reach it past the end of three records, and ends
    // the program after the confirmation.
    EXPECT_THROW(w.delete_case_from_view(), EndedAtOnce);
    EXPECT_EQ(services.box_texts(), (QStringList{"是否删除本条患者病例？", "无法定位至记录指针。"}));
    EXPECT_EQ(case_count(), 3);
}

TEST_F(CaseView, EnterDoesNothingOnTheDeleteButtonAndMovesFromTheDateListToTheText) {
    add_three_visits();
    frame::app().current_patient_key = Patient().key;
    cases::CaseViewWindow w;
    w.show();
    w.组合框_日期->setCurrentIndex(1);
    // Return on the delete button neither deletes nor shows a box. Return on the date list keeps
    // the selection and moves focus to the text box.
    QTest::keyClick(w.按钮_删除病例, Qt::Key_Return);
    EXPECT_TRUE(services.boxes.empty());
    EXPECT_EQ(case_count(), 4);
    QTest::keyClick(w.组合框_日期, Qt::Key_Return);
    EXPECT_EQ(w.组合框_日期->currentIndex(), 1);
    EXPECT_EQ(w.focusWidget(), w.编辑框_内容);
}

TEST_F(CaseView, CopyPutsTheShownTextOnTheClipboard) {
    add_three_visits();
    frame::app().current_patient_key = Patient().key;
    cases::CaseViewWindow w;
    w.show();
    QTest::mouseClick(w.按钮_复制病例, Qt::LeftButton);
    // A click and a Return each copy the shown text once. Clearing the box afterwards makes copy
    // show a hint box and leave the clipboard untouched.
    QTest::keyClick(w.按钮_复制病例, Qt::Key_Return);
    const QString expected = QString::fromStdString(patient_part(cases::AgeCaption::CurrentAge) + block_of_record(1) +
                                                    block_of_record(3) + block_of_record(4));
    EXPECT_EQ(services.clipboard, (QStringList{expected, expected}));
    EXPECT_TRUE(services.boxes.empty());

    w.编辑框_内容->clear();
    w.copy_case_view_text();
    EXPECT_EQ(services.box_texts(), QStringList{"患者病例为空！"});
    EXPECT_EQ(services.boxes[0].title, QStringLiteral("提示"));
    EXPECT_EQ(services.clipboard.size(), 2);
}

TEST_F(CaseView, EditWithTheAllRecordsItemAsksForADate) {
    add_three_visits();
    frame::app().current_patient_key = Patient().key;
    cases::CaseViewWindow w;
    w.show();
    QTest::keyClick(w.按钮_编辑病例, Qt::Key_Return);
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].text, QStringLiteral("请选择需要编辑的病例日期。"));
    EXPECT_EQ(services.boxes[0].icon, services::MsgIcon::Information);
    EXPECT_EQ(w.focusWidget(), w.组合框_日期);
    EXPECT_TRUE(services.modal_windows.empty());
}

TEST_F(CaseView, EditOpensTheEditWindowForTheShownVisitThenRebuildsTheList) {
    add_three_visits();
    // The edit window fills its physician list from 数据3.
    const std::string physicians_path = frame::app().case_data_folder + "医师信息.edb";
    ASSERT_TRUE(engine::Database::create(physicians_path, records::physician_layout()));
    ASSERT_TRUE(engine::databases().open(physicians_path, "数据3", "pw"));
    frame::app().current_patient_key = Patient().key;
    cases::CaseViewWindow w;
    w.组合框_日期->setCurrentIndex(3);
    QString opened;
    int record_no = 0;
    // The modal callback runs while the edit window is open. It records which record was selected
    // and then moves that visit's time, as an edit could.
    services.on_modal = [&](QWidget* window) {
        opened = window->objectName();
        record_no = frame::app().selected_case_record_no;
        // Meanwhile the edit moves the visit.
        cases_db()->go_to(4);
        ASSERT_TRUE(cases_db()->write(records::case_record::就诊日期, common::DateTime::from_parts(2026, 3, 9, 10, 0, 0)));
    };
    services.sounds.clear();
    QTest::mouseClick(w.按钮_编辑病例, Qt::LeftButton);
    EXPECT_EQ(opened, QStringLiteral("窗口_编辑病例"));
    EXPECT_EQ(record_no, 4);
    // After the edit window returns, the list is rebuilt from the records, selection goes back to
    // all records, delete is hidden, and one load sound plays.
    EXPECT_EQ(items(w.组合框_日期), (QStringList{"全部病例记录", "2026年3月6日9时", "2026年3月7日", "2026年3月9日10时"}));
    EXPECT_EQ(w.组合框_日期->currentIndex(), 0);
    EXPECT_FALSE(w.按钮_删除病例->isVisibleTo(&w));
    EXPECT_EQ(services.sounds, QStringList{load_sound()});
    EXPECT_NE(text_of(w).find("就诊日期：2026年3月9日10时\r\n"), std::string::npos);
}

TEST_F(CaseView, PrintSendsTheChosenReportWithThePrintDateBox) {
    add_three_visits();
    frame::app().current_patient_key = Patient().key;
    cases::CaseViewWindow w;
    w.show();
    cases::set_box_text(w.编辑框_打印日期, QStringLiteral("2026年3月1日8时0分"));
    QTest::mouseClick(w.按钮_打印导出, Qt::LeftButton);
    ASSERT_EQ(report_calls(), 1);
    // Position 5 carries the age: a fixed note in all-records mode, and the patient's age 40 for
    // one visit. Position 12 is taken from the print date box as typed, and position 11 is the
    // body, written with a space after each colon.
    EXPECT_EQ(sent(5), "详见病例年龄。");
    EXPECT_EQ(sent(12), "2026年3月1日8时0分");
    const std::string all = sent(11).value_or("");
    EXPECT_NE(all.find("诊疗号： Z3"), std::string::npos);

    w.组合框_日期->setCurrentIndex(2);
    QTest::keyClick(w.按钮_打印导出, Qt::Key_Return);
    ASSERT_EQ(report_calls(), 2);
    EXPECT_EQ(sent(5), "40");
    // For a single visit the body sent begins with the visit-time line.
    EXPECT_EQ(sent(11).value_or("").rfind("就诊日期： 2026年3月7日\r\n", 0), 0u);
    // Each print first asks a confirmation that names the patient.
    EXPECT_EQ(services.box_texts(), (QStringList{"确定要打印患者“张三”吗？", "确定要打印患者“张三”吗？"}));
}

TEST_F(CaseView, TheHooksOpenTheCaseViewAndTheDataOverview) {
    add_patient(Patient());
    // The hooks must be installed before run_hook can find them. Each hook returns true and opens
    // its window modally, identified by object name.
    cases::install_case_view_windows();
    frame::app().current_patient_key = Patient().key;
    QStringList opened;
    services.on_modal = [&](QWidget* window) { opened << window->objectName(); };
    EXPECT_TRUE(frame::run_hook(frame::hook::kCaseView));
    EXPECT_TRUE(frame::run_hook(frame::hook::kDataOverview));
    EXPECT_EQ(opened, (QStringList{"窗口_病例查看", "窗口_数据概览"}));
}

}  // namespace

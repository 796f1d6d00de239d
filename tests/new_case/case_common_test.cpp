// The helpers the case-entry windows share: PatientKey, the date-box check,
// the age from an ID-card number, the visit text, the rich edit boxes.
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>
#include <QWidget>
#include <set>

#include "main/cases/case_common.h"
#include "tests/new_case/new_case_fixture.h"
#include "tests/support/message_box.h"

using testing_support::IsBox;

namespace {

using common::DateTime;
using newcasetest::CaseDataTest;
using testing_support::ScriptedServices;

// Before each test the fixture starts the shared application and builds a fresh ScriptedServices.
// Tests set services.clock to fix the time that is read, and they read services.boxes or
// box_texts() to see which notices were shown.
struct Fresh : ::testing::Test {
    void SetUp() override { testing_support::app(); }
    ScriptedServices services;
};

using PatientKeyTest = Fresh;

TEST_F(PatientKeyTest, WritesTheTimeWithoutLeadingZerosThenTheRandomTail) {
    // Each part of the time is written in decimal with no padding and joined by hyphens, and the
    // tail follows with no separator. So seconds 7 and tail 48213 give "…-5-748213", and seconds 0
    // with tail 99999 give "…-0-099999".
    EXPECT_EQ(cases::patient_key_from(DateTime::from_parts(2026, 3, 6, 9, 5, 7), 48213), "2026-3-6-9-5-748213");
    EXPECT_EQ(cases::patient_key_from(DateTime::from_parts(2026, 12, 31, 23, 59, 59), 1000), "2026-12-31-23-59-591000");
    EXPECT_EQ(cases::patient_key_from(DateTime::from_parts(2026, 1, 1, 0, 0, 0), 99999), "2026-1-1-0-0-099999");
}

// The key's tail is drawn at random, so this test fixes the clock and checks only the key's form
// and range. Because the tail lies between 1000 and 99999, it always has four or five digits. The
// anchored pattern rejects any extra separator or leading zero in the time part.
TEST_F(PatientKeyTest, NewKeysTakeTheServicesClockAndATailFrom1000To99999) {
    services.clock = DateTime::from_parts(2026, 3, 6, 9, 5, 7);
    const QRegularExpression form(QStringLiteral("^2026-3-6-9-5-7([0-9]{4,5})$"));
    std::set<std::string> keys;
    // Two hundred keys are made under one frozen clock, so any duplicates can only come from
    // repeated tails. The test needs at least 191 distinct keys, which allows a few chance repeats
    // without failing.
    for (int i = 0; i < 200; ++i) {
        const std::string key = cases::make_patient_key();
        const auto match = form.match(QString::fromStdString(key));
        ASSERT_TRUE(match.hasMatch()) << key;
        const int tail = match.captured(1).toInt();
        EXPECT_GE(tail, 1000);
        EXPECT_LE(tail, 99999);
        keys.insert(key);
    }
    // Keys made within one second differ only in the tail.
    EXPECT_GT(keys.size(), 190u);
}

using DateBoxTest = Fresh;

TEST_F(DateBoxTest, PassesDatesWithAFourDigitYearOfHalfWidthDigits) {
    struct Case {
        const char* text;
        bool passes;
        bool passes_as_visit_date;  // a date only
    };
    const Case table[] = {
        {"2026年3月6日", true, true},
        {"2026年03月06日", true, true},
        {"2026年3月6日9时5分", true, false},
        {"2026年3月6日9时", true, false},  // "2026年3月6日9时5分" cut at eleven characters
        {"2026年3月6日 ", true, false},
        {"2026年12月31日", true, true},
        {"２０２６年３月６日", false, false},  // reads as a date, but "年" stands at byte 9
        {"26年3月6日", false, false},
        {"2026年2月30日", false, false},
        {"2026年3月6", false, false},
        {"2026-3-6", false, false},  // a date, but without "年"
        {"", false, false},
        {"明天", false, false},
        {"100年1月1日", false, false},  // the null date itself
    };
    // The default form and DateAndTime must agree on every text, while VisitDate accepts a plain
    // date only. For example, "2026年3月6日9时" passes the first two forms but fails VisitDate.
    for (const auto& c : table) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(cases::date_box_text_passes(text), c.passes) << c.text;
        EXPECT_EQ(cases::date_box_text_passes(text, cases::DateBoxForm::DateAndTime), c.passes) << c.text;
        EXPECT_EQ(cases::date_box_text_passes(text, cases::DateBoxForm::VisitDate), c.passes_as_visit_date) << c.text;
    }
}

// date_box_text writes the month, day, hour and minute without leading zeros. today_date_box_text
// reads services.clock and drops its seconds, so 14:05:30 becomes "14时5分".
TEST_F(DateBoxTest, ResetTextsOfBothForms) {
    const DateTime t = DateTime::from_parts(2026, 3, 6, 9, 0, 0);
    EXPECT_EQ(cases::date_box_text(t, cases::DateBoxForm::Date), QStringLiteral("2026年3月6日"));
    EXPECT_EQ(cases::date_box_text(t, cases::DateBoxForm::DateAndTime), QStringLiteral("2026年3月6日9时0分"));
    services.clock = DateTime::from_parts(2026, 11, 20, 14, 5, 30);
    EXPECT_EQ(cases::today_date_box_text(cases::DateBoxForm::DateAndTime), QStringLiteral("2026年11月20日14时5分"));
}

// Each case puts the typed text into the box, moves the focus away, then runs the check directly.
// A failing text is replaced by the clock's date in the given form, one information notice
// appears, and the focus comes back to the box. Valid texts stay exactly as typed, including one
// that gives only an hour.
TEST_F(DateBoxTest, AWrongDateIsResetWithANoticeAndTheFocusGoesBack) {
    QWidget window;
    QLineEdit* box = cases::make_line_box(&window, "编辑框_日期", 0);
    QLineEdit other(&window);
    window.show();
    services.clock = DateTime::from_parts(2026, 3, 6, 9, 5, 0);

    struct Case {
        const char* typed;
        cases::DateBoxForm form;
        const char* after;
        bool notice;
    };
    const Case table[] = {
        {"２０２６年３月６日", cases::DateBoxForm::Date, "2026年3月6日", true},
        {"昨天", cases::DateBoxForm::DateAndTime, "2026年3月6日9时5分", true},
        {"2025年1月2日", cases::DateBoxForm::Date, "2025年1月2日", false},
        {"2025年1月2日8时", cases::DateBoxForm::DateAndTime, "2025年1月2日8时", false},
    };
    for (const auto& c : table) {
        // Clearing the notices first means each case counts only its own.
        services.boxes.clear();
        cases::set_box_text(box, QString::fromUtf8(c.typed));
        // The focus is moved off the box so that a failed check can be seen pulling it back.
        other.setFocus();
        EXPECT_EQ(cases::check_date_box(box, c.form), !c.notice) << c.typed;
        EXPECT_EQ(box->text(), QString::fromUtf8(c.after)) << c.typed;
        if (c.notice) {
            ASSERT_EQ(services.boxes.size(), 1u);
            EXPECT_THAT(services.boxes[0], IsBox(QStringLiteral("您的日期输入有误，日期编辑框已回到当日。"), QStringLiteral("提示"), services::MsgIcon::Information));
            EXPECT_EQ(window.focusWidget(), box);
        } else {
            EXPECT_TRUE(services.boxes.empty());
        }
    }
}

// The same focus-out event is sent twice, first while the window is hidden and then after it is
// shown. Only the second send shows a notice and resets the text. No clock is set in this test, so
// the expected reset text is the date the default services clock reports.
TEST_F(DateBoxTest, TheCheckRunsWhenAShownBoxLosesTheFocusOnly) {
    QWidget window;
    QLineEdit* box = cases::make_line_box(&window, "编辑框_日期", 0);
    cases::check_date_box_on_focus_loss(box, cases::DateBoxForm::Date);
    cases::set_box_text(box, QStringLiteral("不是日期"));
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);

    QApplication::sendEvent(box, &out);  // window not shown: a closing window is not checked
    EXPECT_TRUE(services.boxes.empty());

    window.show();
    QApplication::sendEvent(box, &out);
    EXPECT_EQ(services.box_texts(), QStringList{QStringLiteral("您的日期输入有误，日期编辑框已回到当日。")});
    EXPECT_EQ(box->text(), QStringLiteral("2026年3月6日"));
}

using IdCardTest = Fresh;

// Bytes 7 to 10 are counted from 1, and their leading integer is read. In "110101199001011234"
// those bytes are "1990", which gives 1990. Any part past the end of the text is simply absent,
// and a non-digit start gives 0.
TEST_F(IdCardTest, BirthYearIsTheIntegerOfBytesSevenToTen) {
    struct Case {
        const char* id;
        int year;
    };
    const Case table[] = {
        {"110101199001011234", 1990},
        {"11010119", 19},              // only bytes 7 and 8 exist
        {"123456", 0},                 // nothing at byte 7
        {"", 0},
        {"110101AB9001011234", 0},     // letters give 0
        {"11010119X0010112", 19},      // leading digits are read
        {"１１０１０１１９９０", 10},  // full-width: bytes 7 to 10 are the 4th and 5th digits
        {"110101 1990", 199},          // a leading blank is skipped
    };
    for (const auto& c : table) EXPECT_EQ(cases::id_card_birth_year(c.id), c.year) << c.id;
}

// The age is the clock's year minus the birth year, and it is selected as an index into the list
// of 0 to 150. For example, 2026−1990 selects 36 and 2026−1876 selects 150. A birth year of 1875
// gives 151, which lies outside the list, so nothing changes. A birth year of 2027 gives −1, which
// clears the selection. No notice is shown in any case.
TEST_F(IdCardTest, SelectsTheAgeFromTheBirthYearOrLeavesTheListAlone) {
    services.clock = DateTime::from_parts(2026, 3, 6, 9, 30, 0);
    QComboBox ages;
    ages.addItems(cases::number_items(0, 150));
    struct Case {
        const char* id;
        int selected;  // -2: unchanged
    };
    const Case table[] = {
        {"110101199001011234", 36},
        {"1101011990010112345", 36},   // 19 characters still count
        {"11010119900101123456", -2},  // 20 characters: nothing happens
        {"110101202701011234", -1},    // born next year: no age selected
        {"110101202601011234", 0},
        {"110101187601011234", 150},
        {"110101187501011234", -2},    // 151: outside the list
        {"110101ABCD01011234", -2},    // letters: year 0, age 2026
        {"", -2},
    };
    for (const auto& c : table) {
        // Starting each case at index 7 lets "unchanged" be told apart from selecting 0 or
        // clearing to −1.
        ages.setCurrentIndex(7);
        cases::set_age_from_id_number(QString::fromUtf8(c.id), &ages);
        EXPECT_EQ(ages.currentIndex(), c.selected == -2 ? 7 : c.selected) << c.id;
    }
    EXPECT_TRUE(services.boxes.empty());
}

using VisitTest = Fresh;

// visit_text joins the date, the hour and the minute with "时" and "分", then adds a fixed "0秒".
// visit_date_time also reads full-width digits. A bad date, or an empty hour and minute, gives a
// null DateTime.
TEST_F(VisitTest, VisitTextAndItsDateTime) {
    const QString visit = cases::visit_text(QStringLiteral("2026年3月6日"), QStringLiteral("9"), QStringLiteral("5"));
    EXPECT_EQ(visit, QStringLiteral("2026年3月6日9时5分0秒"));
    EXPECT_EQ(cases::visit_date_time(visit), DateTime::from_parts(2026, 3, 6, 9, 5, 0));
    EXPECT_EQ(cases::visit_date_time(QStringLiteral("２０２６年３月６日９时５分0秒")),
              DateTime::from_parts(2026, 3, 6, 9, 5, 0));
    EXPECT_TRUE(cases::visit_date_time(cases::visit_text(QStringLiteral("坏"), QStringLiteral("9"), QStringLiteral("5")))
                    .is_null());
    EXPECT_TRUE(cases::visit_date_time(
                    cases::visit_text(QStringLiteral("2026年3月6日"), QStringLiteral(""), QStringLiteral("")))
                    .is_null());
}

// The items are unpadded numbers, 0 to 23 and 0 to 59. The seconds play no part in the selection:
// 23:00:59 selects "23" and "0".
TEST_F(VisitTest, HourAndMinuteListsHoldTheirValuesAndSelectTheTime) {
    QComboBox hour, minute;
    cases::fill_hour_and_minute(&hour, &minute, DateTime::from_parts(2026, 3, 6, 23, 0, 59));
    ASSERT_EQ(hour.count(), 24);
    ASSERT_EQ(minute.count(), 60);
    for (int i = 0; i < 60; ++i) EXPECT_EQ(minute.itemText(i), QString::number(i));
    EXPECT_EQ(hour.currentText(), QStringLiteral("23"));
    EXPECT_EQ(minute.currentText(), QStringLiteral("0"));
}

TEST_F(VisitTest, IntegerOfReadsFullWidthAndEmptyGivesZero) {
    EXPECT_EQ(cases::integer_of(QStringLiteral("30")), 30);
    EXPECT_EQ(cases::integer_of(QStringLiteral("１２")), 12);
    EXPECT_EQ(cases::integer_of(QString()), 0);
}

using BoxTest = Fresh;

// set_box_text accepts both "\r\n" and a bare "\n", and box_text gives back every line end as
// "\r\n".
TEST_F(BoxTest, BoxTextsEndLinesWithCrLfBothWays) {
    QWidget window;
    QTextEdit* box = cases::make_rich_edit_box(&window, "编辑框_主诉");
    cases::set_box_text(box, QStringLiteral("第一行\r\n第二行\n第三行"));
    EXPECT_EQ(cases::box_text(box), QStringLiteral("第一行\r\n第二行\r\n第三行"));
    EXPECT_FALSE(box->acceptRichText());
    EXPECT_EQ(box->contextMenuPolicy(), Qt::PreventContextMenu);
}

// The limit of 11 counts characters. "2026-10-10 12:30" keeps its first eleven, "2026-10-10 ", and
// the pasted "2026年10月10日" is exactly eleven, so "多余" is dropped. In a full box, any further key
// is refused wherever the cursor stands.
TEST_F(BoxTest, LengthLimitCutsTypedAndPastedText) {
    QWidget window;
    QLineEdit* box = cases::make_line_box(&window, "编辑框_就诊日期", 0, 11);
    EXPECT_EQ(box->contextMenuPolicy(), Qt::PreventContextMenu);
    box->setFocus();
    QTest::keyClicks(box, "2026-10-10 12:30");
    EXPECT_EQ(box->text(), QStringLiteral("2026-10-10 "));
    box->clear();
    box->insert(QStringLiteral("2026年10月10日多余"));
    EXPECT_EQ(box->text(), QStringLiteral("2026年10月10日"));
    // Typing in the middle of a full box changes nothing.
    box->setCursorPosition(2);
    QTest::keyClicks(box, "9");
    EXPECT_EQ(box->text(), QStringLiteral("2026年10月10日"));
}

// The expectations pair the flags 1 | 4 with bold and underline, and they require italic to stay
// off. The document's default family is checked apart from the format that was applied.
TEST_F(BoxTest, DefaultCharacterFormatOfTheEntryBoxes) {
    QWidget window;
    QTextEdit* box = cases::make_rich_edit_box(&window, "编辑框_主诉");
    frame::CharFormat format;
    format.size = 21;
    format.effects = 1 | 4;
    format.colour = 0x0000FF;  // red in the low byte
    cases::apply_default_char_format(box, format);
    box->insertPlainText(QStringLiteral("头痛"));
    const QTextCharFormat chars = box->textCursor().charFormat();
    EXPECT_EQ(chars.font().pointSize(), 21);
    EXPECT_TRUE(chars.font().bold());
    EXPECT_TRUE(chars.font().underline());
    EXPECT_FALSE(chars.font().italic());
    EXPECT_EQ(chars.foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(box->document()->defaultFont().family(), QStringLiteral("宋体"));
}

TEST_F(BoxTest, IntegerTextEditTakesDigitsOnlyUpToItsBytesAndSaysWhatItRefused) {
    QWidget window;
    QLineEdit* edit = cases::make_integer_text_edit(&window, "编辑框_手机号", 15, QStringLiteral("手机号"));
    edit->setFocus();
    QTest::keyClicks(edit, "138a0013-8000x12345678");
    // This runs pending events, so the notices raised while typing are in place before the text
    // and the notices are read.
    QCoreApplication::processEvents();
    // The typed text holds 19 digits, and only the first 15 are kept. The '-' is dropped without a
    // notice, while 'a' and 'x' each raise one notice that names the character and uses the given
    // label.
    EXPECT_EQ(edit->text(), QStringLiteral("138001380001234"));
    EXPECT_EQ(services.box_texts(), (QStringList{"手机号只能填写数字，“a”不是数字。", "手机号只能填写数字，“x”不是数字。"}));
    ASSERT_EQ(services.boxes.size(), 2u);
    EXPECT_THAT(services.boxes[0], IsBox(::testing::_, QStringLiteral("提示"), services::MsgIcon::Information));
}

using PhysicianListTest = CaseDataTest;

// Physicians appear in the order they were added, and the first one is selected. Afterwards the
// current database is "数据3".
TEST_F(PhysicianListTest, ListsEveryPhysicianInRecordOrderAndSelectsTheFirst) {
    add_physician("李医生");
    add_physician("王医生");
    QComboBox list;
    cases::fill_physician_list(&list);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.itemText(0), QStringLiteral("李医生"));
    EXPECT_EQ(list.itemText(1), QStringLiteral("王医生"));
    EXPECT_EQ(list.currentIndex(), 0);
    EXPECT_EQ(engine::databases().current(), db("数据3"));
}

// With "数据3" closed, filling the list shows one error notice naming that database and then throws
// EndedAtOnce, as the test's end of the program.
TEST_F(PhysicianListTest, WithoutThePhysicianDatabaseTheProgramEnds) {
    engine::databases().close("数据3");
    QComboBox list;
    EXPECT_THROW(cases::fill_physician_list(&list), testing_support::EndedAtOnce);
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_THAT(services.boxes[0], IsBox(QStringLiteral("置当前库：数据3错误。"), QStringLiteral("错误"), services::MsgIcon::Error));
}

}  // namespace

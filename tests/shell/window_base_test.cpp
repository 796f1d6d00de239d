// The Qt defaults that every window switches off or wraps.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <utility>
#include <vector>

#include "common/text.h"
#include "common/translation.h"
#include "ui/line_box.h"
#include "ui/window_base.h"
#include "tests/shell/typing.h"
#include "tests/support/qt_app.h"

namespace {

class Window : public ui::WindowBase {
public:
    Window() : ui::WindowBase(QStringLiteral("窗口_测试")) {}
    bool allow = false;
    int asked = 0;

protected:
    bool may_close() override {
        ++asked;
        return allow;
    }
};

class ShellWindowBase : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::app();
        ui::ProgramWindows::instance().reset();
    }
    void TearDown() override { ui::ProgramWindows::instance().reset(); }
};

TEST_F(ShellWindowBase, EnterClicksOnlyWithoutShiftCtrlAlt) {
    QPushButton button(QStringLiteral("确定(&o)"));
    ui::enter_as_click(&button);
    QSignalSpy clicks(&button, &QPushButton::clicked);
    QTest::keyClick(&button, Qt::Key_Return);
    QTest::keyClick(&button, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(clicks.count(), 2);
    for (Qt::KeyboardModifier m : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier})
        QTest::keyClick(&button, Qt::Key_Return, m);
    QTest::keyClick(&button, Qt::Key_A);
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_FALSE(button.autoDefault());
}

TEST_F(ShellWindowBase, EscNeverClosesAndOwnButtonsCloseWithoutAsking) {
    Window w;
    w.show();
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.asked, 0);

    w.close();  // the title-bar close box asks
    EXPECT_EQ(w.asked, 1);
    EXPECT_TRUE(w.isVisible());
    w.close_now();  // the window's own close button does not
    EXPECT_EQ(w.asked, 1);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(ShellWindowBase, FilledComboHasTheSelectionTheCodeGives) {
    QComboBox combo;
    QSignalSpy changes(&combo, &QComboBox::currentIndexChanged);
    ui::fill_combo(&combo, {QStringLiteral("甲"), QStringLiteral("乙")});
    EXPECT_EQ(combo.currentIndex(), -1);
    ui::fill_combo(&combo, {QStringLiteral("甲"), QStringLiteral("乙")}, 1);
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(ShellWindowBase, LineBoxCutsTypedAndPastedTextAtTheInsertion) {
    ui::LineBox edit(10);
    shelltest::type_text(&edit, QStringLiteral("ab李四王五"));  // 2 + 8 bytes fit
    EXPECT_EQ(edit.text(), QStringLiteral("ab李四王五"));
    shelltest::type_text(&edit, QStringLiteral("x"));
    EXPECT_EQ(edit.text(), QStringLiteral("ab李四王五"));

    edit.setText(QStringLiteral("abcdef"));
    edit.setCursorPosition(3);
    QApplication::clipboard()->setText(QStringLiteral("一二三"));
    edit.paste();  // 6 bytes of the 4 that remain: one character and a half
    EXPECT_EQ(edit.text(), QStringLiteral("abc一二def"));
    EXPECT_EQ(edit.cursorPosition(), 5);

    // Text set by code is held to the same: one line within the limits.
    edit.setText(QStringLiteral("a\r\nb一二三四五六"));
    EXPECT_EQ(edit.text(), QStringLiteral("ab一二三四"));
    // A character limit never leaves half a surrogate pair in the box.
    ui::LineBox chars(0, nullptr, 3);
    chars.insert(QString::fromUtf8("ab\U00020000"));
    EXPECT_EQ(chars.text(), QStringLiteral("ab"));
}

TEST(LineBoxFitInsertion, KeepsTheRestAndCutsTheInsertionWithoutItsLineBreaks) {
    struct Case {
        QString before, after;
        int max;
        QString expected;
        int cursor;
    };
    const Case cases[] = {
        {"", "一二三", 4, "一二", 2},
        {"ab", "a一二b", 4, "a一b", 2},
        {"一二", "一二三", 4, "一二", 2},
        {"abcd", "X", 2, "X", 1},                       // replacing the whole text
        {"", QString::fromUtf8("a\U00020000b"), 3, "a", 1},  // a four-byte character does not fit in 2
        {"", QString::fromUtf8("a\U00020000b"), 5, QString::fromUtf8("a\U00020000"), 3},
        // Line breaks are taken out of what comes in; with no byte limit (0)
        // nothing else changes.
        {"ab", "a1\r\n2\nb", 0, "a12b", 3},
        {"", QString::fromUtf8("\u2028x\u2029y\v\f\u0085"), 0, "xy", 2},
        {"", "\r\n", 4, "", 0},
        {"ab", "a一\n二三b", 5, "a一b", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after.toStdString());
        int cursor = -1;
        EXPECT_EQ(ui::LineBox::fit_insertion(c.before, c.after, c.max, cursor), c.expected);
        EXPECT_EQ(cursor, c.cursor);
    }
}

// What a box of digits (手机号) takes of what the user puts in: a number as
// people write and copy it keeps its digits; a text that is not a number is
// not taken at all, so that no number is silently made of the digits of
// words around it.
TEST(DigitBox, ANumberAsWrittenKeepsItsDigitsAndAnythingElseIsRefused) {
    using Outcome = ui::DigitInsertion::Outcome;
    struct Case {
        QString inserted;
        bool at_start;
        Outcome outcome;
        QString digits;
    };
    const Case cases[] = {
        {"13800138000", true, Outcome::digits, "13800138000"},
        {"138 0013 8000", true, Outcome::digits, "13800138000"},
        {"138-0013-8000", true, Outcome::digits, "13800138000"},
        {"138.0013.8000", true, Outcome::digits, "13800138000"},
        {"（138）0013—8000\u3000", true, Outcome::digits, "13800138000"},
        {"１３８００１３８０００", true, Outcome::digits, "13800138000"},
        {"１３８ ００１３ ８０００", false, Outcome::digits, "13800138000"},
        // The country code of a mainland mobile number goes: at home it is
        // dialled, stored and looked up as its eleven digits.
        {"+86 138 0013 8000", true, Outcome::digits, "13800138000"},
        {"+8613800138000", true, Outcome::digits, "13800138000"},
        {"0086 138 0013 8000", true, Outcome::digits, "13800138000"},
        {"(+86) 138-0013-8000", true, Outcome::digits, "13800138000"},
        {"＋８６ １３８ ００１３ ８０００", true, Outcome::digits, "13800138000"},
        // Other numbers keep it, as dialled from China ("+" is "00").
        {"+86 10 8888 6666", true, Outcome::digits, "00861088886666"},
        {"+1 415 555 0100", true, Outcome::digits, "0014155550100"},
        {"8613800138000", true, Outcome::digits, "8613800138000"},
        // Nothing to take.
        {"", true, Outcome::empty, ""},
        {" - ", true, Outcome::empty, ""},
        {"\r\n", true, Outcome::empty, ""},
        // Not a number: nothing is taken.
        {"a", true, Outcome::refused, ""},
        {"+", true, Outcome::refused, ""},
        {"Tel: 13800138000", true, Outcome::refused, ""},
        {"138 0013 8000 转 8021", true, Outcome::refused, ""},
        {"张三 13800138000", true, Outcome::refused, ""},
        {"+86 138 0013 8000", false, Outcome::refused, ""},  // a "+" behind other digits
        {"138+0013", true, Outcome::refused, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inserted.toStdString() + (c.at_start ? " (at the start)" : " (behind digits)"));
        const ui::DigitInsertion taken = ui::digit_insertion(c.inserted, c.at_start);
        EXPECT_EQ(taken.outcome, c.outcome);
        EXPECT_EQ(taken.digits, c.digits);
    }
}

// The box applies it to what the user types, pastes or drops, and tells what
// it could not take; a text the program sets (a stored value) stays as it is.
TEST(DigitBox, TellsWhatItCannotTakeAndShowsAStoredValueAsItIs) {
    testing_support::app();
    ui::LineBox box(15);
    std::vector<std::pair<ui::LineBox::Refusal, QString>> told;
    box.set_digits_only([&](ui::LineBox::Refusal reason, const QString& inserted) { told.emplace_back(reason, inserted); });
    const auto paste = [&](const QString& text) {
        QApplication::clipboard()->setText(text);
        QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
        QCoreApplication::processEvents();
    };
    using R = ui::LineBox::Refusal;

    paste(QStringLiteral("+86 138-0013-8000"));
    EXPECT_EQ(box.text(), QStringLiteral("13800138000"));
    EXPECT_TRUE(told.empty());

    box.selectAll();
    paste(QStringLiteral("电话号码"));
    EXPECT_EQ(box.text(), QStringLiteral("13800138000"));  // what the paste would have replaced stays
    paste(QStringLiteral(" - "));
    box.end(false);
    paste(QStringLiteral("12345 67890"));  // five of its ten digits fit
    EXPECT_EQ(box.text(), QStringLiteral("138001380001234"));
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[0], std::make_pair(R::not_digits, QStringLiteral("电话号码")));
    EXPECT_EQ(told[1], std::make_pair(R::no_digits, QStringLiteral(" - ")));
    EXPECT_EQ(told[2], std::make_pair(R::cut, QStringLiteral("12345 67890")));

    // Typing: a letter is told; grouping marks and keys beyond the limit are not.
    told.clear();
    box.clear();
    shelltest::type_text(&box, QStringLiteral("138 0013-8000x１２３４５６"));
    QCoreApplication::processEvents();
    EXPECT_EQ(box.text(), QStringLiteral("138001380001234"));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], std::make_pair(R::not_digits, QStringLiteral("x")));

    // Deleting is never refused.
    QTest::keyClick(&box, Qt::Key_Backspace);
    EXPECT_EQ(box.text(), QStringLiteral("13800138000123"));

    // A value stored before this rule shows as stored.
    told.clear();
    box.setText(QStringLiteral("138-0013-8000"));
    QCoreApplication::processEvents();
    EXPECT_EQ(box.text(), QStringLiteral("138-0013-8000"));
    EXPECT_TRUE(told.empty());
}

TEST_F(ShellWindowBase, ControlsAreNamedFromTheirCaptions) {
    QWidget w;
    auto* button = new QPushButton(QStringLiteral("删除患者(&d)"), &w);
    auto* label = new QLabel(QStringLiteral("姓名："), &w);
    auto* named_by_label = new QLineEdit(&w);
    label->setBuddy(named_by_label);
    auto* box = new QGroupBox(QStringLiteral("手机号"), &w);
    box->setGeometry(20, 100, 30, 20);
    auto* named_by_box = new QLineEdit(&w);
    named_by_box->setGeometry(10, 90, 200, 40);
    ui::name_controls_from_captions(&w);
    EXPECT_EQ(button->accessibleName(), QStringLiteral("删除患者(d)"));
    EXPECT_EQ(named_by_label->accessibleName(), QStringLiteral("姓名："));
    EXPECT_EQ(named_by_box->accessibleName(), QStringLiteral("手机号"));
    EXPECT_EQ(ui::caption_without_mnemonic(QStringLiteral("A&&B(&x)")), QStringLiteral("A&B(x)"));
}

TEST_F(ShellWindowBase, RegistryRemembersTheVisibilityOfWindowsThatAreNotOpen) {
    auto& windows = ui::ProgramWindows::instance();
    windows.set_visible(QStringLiteral("窗口_测试"), false);
    {
        Window w;
        EXPECT_EQ(windows.window(QStringLiteral("窗口_测试")), &w);
        w.show();
        EXPECT_FALSE(w.isVisible());
        windows.set_visible(QStringLiteral("窗口_测试"), true);
        EXPECT_TRUE(w.isVisible());
    }
    EXPECT_EQ(windows.window(QStringLiteral("窗口_测试")), nullptr);
    Window again;
    again.show();
    EXPECT_TRUE(again.isVisible());
}

TEST(ShellFonts, DesignFontsMapToNotoCjk) {
    ui::install_font_substitutions();
    // Qt keeps family names folded to lower case.
    EXPECT_EQ(QFont::substitute(QStringLiteral("宋体")).compare(QStringLiteral("Noto Serif CJK SC"), Qt::CaseInsensitive), 0);
    EXPECT_EQ(QFont::substitute(QStringLiteral("微软雅黑")).compare(QStringLiteral("Noto Sans CJK SC"), Qt::CaseInsensitive), 0);
}

// Qt's standard buttons speak Chinese once the translation is in; a second
// install (the report library's) changes nothing.
TEST(ShellTranslation, StandardButtonsSpeakChinese) {
    testing_support::app();
    ASSERT_TRUE(common::install_chinese_translation());
    ASSERT_TRUE(common::install_chinese_translation());
    QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("是否退出？"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QStringLiteral("是(&Y)"));
    EXPECT_EQ(box.button(QMessageBox::No)->text(), QStringLiteral("否(&N)"));
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
}

}  // namespace

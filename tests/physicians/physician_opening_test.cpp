// Opening 窗口_医师管理 modally (the menu hook and the start-up checks), its
// input limits and what a screen reader announces.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QMimeData>
#include <QPushButton>
#include <QtTest/QTest>

#include "main/shell/rich_edit_box.h"
#include "tests/physicians/physician_fixture.h"
#include "tests/shell/typing.h"
#include "tests/support/accessibility.h"

using physicians_test::PhysicianTest;
using services::MsgAnswer;

namespace {

using testing_support::accessible_name;

class PhysicianOpening : public PhysicianTest {};

shell::PhysicianWindow* as_physician_window(QWidget* w) {
    auto* window = dynamic_cast<shell::PhysicianWindow*>(w);
    EXPECT_NE(window, nullptr);
    return window;
}

TEST_F(PhysicianOpening, TheHookOpensTheWindowModally) {
    shell::install_physician_and_settings_windows();
    QString opened;
    services.on_modal = [&](QWidget* w) {
        opened = w->objectName();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->windowModality(), Qt::ApplicationModal);
    };
    physicians_test::Physician p{"甲", 0, "1", "01"};
    add(p);
    EXPECT_TRUE(frame::run_hook(frame::hook::kPhysicians));
    EXPECT_EQ(opened, QStringLiteral("窗口_医师管理"));
    EXPECT_EQ(services.modal_windows.size(), 1u);
}

TEST_F(PhysicianOpening, ReportsAPhysicianAddedWhileItWasOpen) {
    services.on_modal = [](QWidget* w) {
        shell::PhysicianWindow* window = as_physician_window(w);
        window->编辑框_姓名->setText(QStringLiteral("张医生"));
        window->编辑框_手机号->setText(QStringLiteral("138"));
        window->按钮_添加医师->click();
        window->close();  // by the close box: a physician is on file, no question
    };
    EXPECT_TRUE(shell::open_physician_management_window());
    EXPECT_EQ(services.box_texts(), QStringList{"医师添加成功！"});
    EXPECT_EQ(staff_numbers(), std::vector<std::string>{"01"});
}

TEST_F(PhysicianOpening, TheCloseButtonWithNoPhysicianReturnsSoTheStartUpGoesOn) {
    services.on_modal = [](QWidget* w) { as_physician_window(w)->按钮_关闭->click(); };
    EXPECT_FALSE(shell::open_physician_management_window());
    EXPECT_TRUE(services.boxes.empty());
    EXPECT_FALSE(services.ended);
}

TEST_F(PhysicianOpening, TheCloseBoxWithNoPhysicianEndsTheProgramOnNo) {
    services.answers = {MsgAnswer::No};
    services.on_modal = [](QWidget* w) {
        QCloseEvent close_box;  // the close box, sent as the event itself (see EndedAtOnce)
        QCoreApplication::sendEvent(w, &close_box);
    };
    EXPECT_THROW(shell::open_physician_management_window(), testing_support::EndedAtOnce);
    EXPECT_EQ(services.box_texts(),
              QStringList{"系统检查到您上未添加医师，您必须添加1位医师以上才可正常使用本系统。是否继续添加？"});
}

TEST_F(PhysicianOpening, YesAtTheCloseBoxLetsTheUserAddOneAndClose) {
    services.answers = {MsgAnswer::Yes};
    services.on_modal = [](QWidget* w) {
        shell::PhysicianWindow* window = as_physician_window(w);
        EXPECT_FALSE(window->close());
        EXPECT_TRUE(window->isVisible());
        window->编辑框_姓名->setText(QStringLiteral("张医生"));
        window->编辑框_手机号->setText(QStringLiteral("138"));
        window->add_physician();
        EXPECT_TRUE(window->close());
    };
    EXPECT_TRUE(shell::open_physician_management_window());
    EXPECT_EQ(services.boxes.size(), 2u);
}

// ---- input limits ----

TEST_F(PhysicianOpening, LineEditsTakeAtMostTheirBytes) {
    open_window();
    struct Case {
        ui::LineBox* edit;
        int bytes;
    };
    const Case cases[] = {{window->编辑框_姓名, 20}, {window->编辑框_工号, 20}, {window->编辑框_身份证号, 20},
                          {window->编辑框_手机号, 15}};
    for (const Case& c : cases) EXPECT_EQ(c.edit->max_bytes(), c.bytes) << c.edit->objectName().toStdString();

    shelltest::type_text(window->编辑框_姓名, QStringLiteral("一二三四五六七八九十甲"));
    EXPECT_EQ(window->编辑框_姓名->text(), QStringLiteral("一二三四五六七八九十"));
    shelltest::type_text(window->编辑框_身份证号, QStringLiteral("110101199001011234567"));
    EXPECT_EQ(window->编辑框_身份证号->text(), QStringLiteral("11010119900101123456"));
}

TEST_F(PhysicianOpening, TheMobileNumberTakesDigitsOnlyAndAtMostFifteen) {
    open_window();
    shelltest::type_text(window->编辑框_手机号, QStringLiteral("13a8-0 0０"));
    QCoreApplication::processEvents();
    EXPECT_EQ(window->编辑框_手机号->text(), QStringLiteral("138000"));  // a full-width digit reads as a digit
    EXPECT_EQ(services.box_texts(), QStringList{"手机号只能填写数字，“a”不是数字。"});
    window->编辑框_手机号->clear();
    shelltest::type_text(window->编辑框_手机号, QStringLiteral("1234567890123456"));
    EXPECT_EQ(window->编辑框_手机号->text(), QStringLiteral("123456789012345"));

    // A pasted number keeps its digits, as far as they fit, where it was put,
    // and the user is told of the digits left out.
    window->编辑框_手机号->setText(QStringLiteral("1399"));
    window->编辑框_手机号->setCursorPosition(2);
    QApplication::clipboard()->setText(QStringLiteral("555-1234-5678-9"));
    QTest::keyClick(window->编辑框_手机号, Qt::Key_V, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->编辑框_手机号->text(), QStringLiteral("135551234567899"));
    EXPECT_EQ(services.box_texts().last(), QStringLiteral("手机号最多填写15位数字，多出的数字未能填入。"));
    // Words around a number are not taken apart into digits.
    QApplication::clipboard()->setText(QStringLiteral("tel: 555-1234"));
    window->编辑框_手机号->selectAll();
    QTest::keyClick(window->编辑框_手机号, Qt::Key_V, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->编辑框_手机号->text(), QStringLiteral("135551234567899"));
    EXPECT_EQ(services.box_texts().last(), QStringLiteral("手机号只能填写数字，“tel: 555-1234”中有数字以外的文字，未能填入。"));
}

TEST_F(PhysicianOpening, TheSpecialityTakesFiveHundredCharactersThatTheRecordCanHold) {
    open_window();
    shell::RichEditBox* box = window->编辑框_特长;
    EXPECT_EQ(box->max_chars(), 500);
    EXPECT_NE(box->lineWrapMode(), QTextEdit::NoWrap);  // several lines

    box->insertPlainText(QString(499, QLatin1Char('a')));
    shelltest::type_text(box, QStringLiteral("bcd"));
    EXPECT_EQ(box->text(), QString(499, QLatin1Char('a')) + QStringLiteral("b"));

    // Chinese text: the record field's 510 bytes are reached before 500 characters.
    box->clear();
    box->insertPlainText(QString(300, QChar(0x9488)));  // 针
    EXPECT_EQ(box->text(), QString(255, QChar(0x9488)));
    window->编辑框_姓名->setText(QStringLiteral("张"));
    window->编辑框_手机号->setText(QStringLiteral("1"));
    window->add_physician();
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(QString::fromStdString(stored()[0].speciality), QString(255, QChar(0x9488)));
}

TEST_F(PhysicianOpening, TheSpecialityLimitCutsAnInsertionInTheMiddleAndKeepsTheRest) {
    open_window();
    shell::RichEditBox* box = window->编辑框_特长;
    box->set_text(QString(250, QChar(0x9488)) + QStringLiteral("ab"));  // 502 bytes
    QTextCursor cursor = box->textCursor();
    cursor.setPosition(250);
    box->setTextCursor(cursor);
    box->insertPlainText(QStringLiteral("一二三四五"));  // room for 8 bytes
    EXPECT_EQ(box->text(), QString(250, QChar(0x9488)) + QStringLiteral("一二三四ab"));
    EXPECT_EQ(box->textCursor().position(), 254);
    // Full: even a line break does not fit any more.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->text(), QString(250, QChar(0x9488)) + QStringLiteral("一二三四ab"));
    // Enter makes a new line in the multi-line speciality.
    box->set_text(QStringLiteral("针灸"));
    box->moveCursor(QTextCursor::End);
    QTest::keyClick(box, Qt::Key_Return);
    shelltest::type_text(box, QStringLiteral("推拿"));
    EXPECT_EQ(box->text(), QStringLiteral("针灸\n推拿"));
}

// ---- tab order and accessibility ----

// The names, the count of controls and the Tab order are rows of the
// accessibility table (tests/accessibility); these are the physician window's own.
TEST_F(PhysicianOpening, TheSexListTellsItsLabelAndTheMobileBoxItsDescription) {
    open_window();
    window->show();
    QAccessibleInterface* sex = QAccessible::queryAccessibleInterface(window->组合框_性别);
    ASSERT_NE(sex, nullptr);
    const auto labels = sex->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0].first->text(QAccessible::Name), QStringLiteral("性别："));
    QAccessibleInterface* mobile = QAccessible::queryAccessibleInterface(window->编辑框_手机号);
    ASSERT_NE(mobile, nullptr);
    EXPECT_EQ(mobile->text(QAccessible::Description), QStringLiteral("医师手机号"));
}

TEST_F(PhysicianOpening, TabLeavesTheSpecialityBox) {
    open_window();
    // Tab leaves the multi-line speciality instead of typing a tab.
    QTest::keyClick(window->编辑框_特长, Qt::Key_Tab);
    EXPECT_FALSE(window->编辑框_特长->text().contains(QLatin1Char('\t')));
}

}  // namespace

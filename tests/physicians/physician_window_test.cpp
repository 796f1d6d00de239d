// 窗口_医师管理: opening, the list, adding, deleting, copying and closing.
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QtTest/QTest>

#include "main/frame/anchor_layout.h"
#include "main/shell/rich_edit_box.h"
#include "tests/physicians/physician_fixture.h"
#include "tests/support/message_box.h"

using testing_support::IsBox;

using physicians_test::Physician;
using physicians_test::PhysicianTest;
using services::MsgAnswer;
using services::MsgIcon;

namespace {

// Expected message texts shared by several tests; each box is compared against the same constant,
// so a change to the window's wording needs a change here only.
const QString kEmptyFields = QStringLiteral("医师姓名、手机号、工号不可为空。");
const QString kTaken = QStringLiteral("您输入的工号已经存在，请重新输入。");
const QString kNoneQuestion =
    QStringLiteral("系统检查到您上未添加医师，您必须添加1位医师以上才可正常使用本系统。是否继续添加？");

class PhysicianWindow : public PhysicianTest {
protected:
    // Sets only the three required edit boxes (name, mobile, staff number); sex, ID number and
    // speciality keep whatever the form holds.
    void fill(const QString& name, const QString& mobile, const QString& staff_number) {
        window->编辑框_姓名->setText(name);
        window->编辑框_手机号->setText(mobile);
        window->编辑框_工号->setText(staff_number);
    }
};

// ---- proposal, opening and the list ----

TEST(ProposedStaffNumber, IsZeroThenTheCountPlusOne) {
    // The proposal is "0" followed by count + 1 in decimal, with no padding to a fixed width: 0
    // gives "01", 8 gives "09", 9 gives "010", 99 gives "0100".
    const std::pair<int, const char*> cases[] = {{0, "01"}, {2, "03"}, {8, "09"}, {9, "010"}, {99, "0100"}};
    for (const auto& [count, expected] : cases) EXPECT_EQ(shell::proposed_staff_number(count), expected) << count;
}

// Two records on file, so the proposal is 2 + 1, shown as "03"; sex 0 is listed as 男 and sex 1 as
// 女.
TEST_F(PhysicianWindow, OpensOnThePhysicianDatabaseWithTheProposalAndTheList) {
    add({"张医生", 0, "13800001111", "01", "110101199001011234", "针灸"});
    add({"李医生", 1, "13900002222", "07", "", ""});
    // Another database is current when the window opens.
    const std::string other = folder.path().toStdString() + "/other.edb";
    // A second database is created and opened under another alias and is left current, so the test
    // can show that opening the window switches back to the physician database.
    ASSERT_TRUE(engine::Database::create(other, records::patient_layout()));
    ASSERT_TRUE(engine::databases().open(other, "数据1", "pw"));
    ASSERT_NE(engine::databases().current(), physicians());

    open_window();
    EXPECT_EQ(engine::databases().current(), physicians());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("医师管理"));
    EXPECT_EQ(window->objectName(), QStringLiteral("窗口_医师管理"));
    // The sex box holds exactly two entries, 男 at index 0 and 女 at index 1, and starts on the
    // first.
    EXPECT_EQ(window->编辑框_工号->text(), QStringLiteral("03"));
    EXPECT_EQ(window->组合框_性别->currentText(), QStringLiteral("男"));
    EXPECT_EQ(window->组合框_性别->count(), 2);
    EXPECT_EQ(window->组合框_性别->itemText(1), QStringLiteral("女"));
    ASSERT_EQ(list()->topLevelItemCount(), 2);
    // Empty ID number and speciality fields show as empty cells, not as missing columns.
    EXPECT_EQ(row(0), (QStringList{"张医生", "男", "13800001111", "01", "110101199001011234", "针灸"}));
    EXPECT_EQ(row(1), (QStringList{"李医生", "女", "13900002222", "07", "", ""}));
    // Opening selects no row and shows no message box.
    EXPECT_TRUE(list()->selectedItems().isEmpty());
    EXPECT_TRUE(services.boxes.empty());
}

TEST_F(PhysicianWindow, ListHasTheSixColumnsWithTheirWidths) {
    open_window();
    const QStringList headers = {"姓名", "性别", "手机号", "工号", "身份证号", "特长"};
    // The last column, speciality, is given a width of 2048 while the others range from 100 to
    // 400.
    const int widths[] = {200, 100, 300, 200, 400, 2048};
    ASSERT_EQ(list()->columnCount(), 6);
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(list()->headerItem()->text(c), headers[c]);
        EXPECT_EQ(list()->columnWidth(c), widths[c]);
    }
    EXPECT_EQ(list()->topLevelItemCount(), 0);
    // With no records the proposal is 0 + 1, shown as "01".
    EXPECT_EQ(window->编辑框_工号->text(), QStringLiteral("01"));
}

TEST_F(PhysicianWindow, OnlySexOneIsListedAsFemale) {
    // Staff numbers 10 to 17 keep the five records distinct. Sex values 2, -1 and 7 are outside
    // the two box entries, and each of them is listed as 男 just like 0.
    for (int sex : {0, 1, 2, -1, 7}) add({"医生" + std::to_string(sex), sex, "1", std::to_string(sex + 10)});
    open_window();
    EXPECT_EQ(column(1), (QStringList{"男", "女", "男", "男", "男"}));
}

TEST_F(PhysicianWindow, NineOnFileProposeZeroTen) {
    // Staff numbers A1 to A9 do not follow the proposal's form; the proposal depends only on the
    // record count, so 9 on file gives 9 + 1, shown as "010".
    for (int i = 1; i <= 9; ++i) add({"医生", 0, "1", "A" + std::to_string(i)});
    open_window();
    EXPECT_EQ(window->编辑框_工号->text(), QStringLiteral("010"));
    // The list keeps the order in which the records were added.
    EXPECT_EQ(column(3), (QStringList{"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9"}));
}

TEST_F(PhysicianWindow, SpecialityTakesTheEntryTextFormat) {
    open_window();
    // The speciality box is a rich edit box, so its font is read from the document's default font
    // rather than from the widget.
    const QFont font = window->编辑框_特长->document()->defaultFont();
    EXPECT_EQ(font.family(), QStringLiteral("宋体"));
    EXPECT_EQ(font.pointSize(), 21);
    EXPECT_EQ(window->编辑框_特长->palette().color(QPalette::Text), QColor(Qt::black));
}

TEST_F(PhysicianWindow, WithoutThePhysicianDatabaseTheProgramEnds) {
    // Closing the physician database's alias before opening makes the window's switch to it fail.
    // The test services turn the end of the program into the EndedAtOnce exception.
    engine::databases().close("数据3");
    EXPECT_THROW(open_window(), testing_support::EndedAtOnce);
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_THAT(services.boxes[0], IsBox(QStringLiteral("置当前库：数据3错误。"), QStringLiteral("错误"), MsgIcon::Error));
}

TEST_F(PhysicianWindow, IsScaledToTheScreenDpiOnBase100) {
    // The DPI is process-wide and is saved here so it can be set back before any assertion runs.
    const int saved = ::screen_dpi();
    ::set_screen_dpi(100);
    open_window();
    const QRect at_100 = window->编辑框_姓名->geometry();
    // The first window is destroyed so the second is laid out from scratch under the new DPI.
    window.reset();
    ::set_screen_dpi(200);
    open_window();
    ::set_screen_dpi(saved);
    // Scaling is linear on a base of 100: at 200 every coordinate and size of the name box is
    // exactly twice its value at 100.
    EXPECT_EQ(window->编辑框_姓名->geometry(),
              QRect(at_100.x() * 2, at_100.y() * 2, at_100.width() * 2, at_100.height() * 2));
}

// ---- adding ----

TEST_F(PhysicianWindow, AnEmptyNameMobileOrStaffNumberIsRefused) {
    open_window();
    // The first three cases each leave one of the required fields empty; the last leaves all three
    // empty. Each case must give the same single message.
    const char* fields[][3] = {{"", "138", "01"}, {"张医生", "", "01"}, {"张医生", "138", ""}, {"", "", ""}};
    for (const auto& f : fields) {
        SCOPED_TRACE(std::string(f[0]) + "|" + f[1] + "|" + f[2]);
        // Boxes are cleared on every pass so each case is counted on its own.
        services.boxes.clear();
        fill(QString::fromUtf8(f[0]), QString::fromUtf8(f[1]), QString::fromUtf8(f[2]));
        // Focus is put somewhere other than the name box so that the move back to the name box can
        // be observed.
        window->编辑框_手机号->setFocus();
        window->add_physician();
        ASSERT_EQ(services.boxes.size(), 1u);
        EXPECT_THAT(services.boxes[0], IsBox(kEmptyFields, QStringLiteral("错误"), MsgIcon::Error));
        EXPECT_EQ(window->focusWidget(), window->编辑框_姓名);
        EXPECT_EQ(physicians()->record_count().value(), 0);
    }
}

TEST_F(PhysicianWindow, AStaffNumberOnFileIsRefusedWhicheverRecordHoldsIt) {
    add({"甲", 0, "1", "01"});
    add({"乙", 0, "2", "A7"});
    add({"丙", 0, "3", "05"});
    open_window();
    // The taken numbers sit in the first, second and third records. Before each attempt the
    // current record is moved elsewhere, so the check must look at every record and not just the
    // one the database stands on.
    for (const char* taken : {"01", "A7", "05"}) {
        SCOPED_TRACE(taken);
        services.boxes.clear();
        fill(QStringLiteral("丁"), QStringLiteral("4"), QString::fromUtf8(taken));
        physicians()->go_to(3);  // wherever the current record stands
        window->add_physician();
        ASSERT_EQ(services.box_texts(), QStringList{kTaken});
        EXPECT_THAT(services.boxes[0], IsBox(::testing::_, QStringLiteral("错误"), MsgIcon::Error));
        // On a duplicate, focus goes to the staff number box rather than to the name box.
        EXPECT_EQ(window->focusWidget(), window->编辑框_工号);
        EXPECT_EQ(physicians()->record_count().value(), 3);
    }
    // Equal as text: a number that differs only in case or blanks is another.
    fill(QStringLiteral("丁"), QStringLiteral("4"), QStringLiteral("a7"));
    // "a7" differs from "A7" only in case, so it counts as a new number and the record is stored,
    // bringing the total to four.
    window->add_physician();
    EXPECT_EQ(physicians()->record_count().value(), 4);
}

TEST_F(PhysicianWindow, TheProposalCanCollideWithANumberTypedEarlierAndIsRefusedToo) {
    add({"甲", 0, "1", "03"});  // typed by hand when it was the first
    add({"乙", 0, "2", "02"});
    open_window();
    // Two records on file give the proposal "03", which equals the number typed by hand for 甲.
    // Adding with the untouched proposal therefore hits the duplicate check.
    ASSERT_EQ(window->编辑框_工号->text(), QStringLiteral("03"));
    window->编辑框_姓名->setText(QStringLiteral("丙"));
    window->编辑框_手机号->setText(QStringLiteral("3"));
    window->add_physician();
    EXPECT_EQ(services.box_texts(), QStringList{kTaken});
    EXPECT_EQ(physicians()->record_count().value(), 2);
}

TEST_F(PhysicianWindow, AddsThePhysicianInFieldOrderAndResetsTheForm) {
    add({"甲", 0, "1", "01"});
    open_window();
    services.at_box = [this](const QString&) {
        // The form is reset only after the message.
        EXPECT_EQ(window->编辑框_姓名->text(), QStringLiteral("王医生"));
    };
    fill(QStringLiteral("王医生"), QStringLiteral("13712345678"), QStringLiteral("W-9"));
    window->组合框_性别->setCurrentIndex(1);
    window->编辑框_身份证号->setText(QStringLiteral("11010119900101123X"));
    window->编辑框_特长->set_text(QStringLiteral("推拿\n正骨"));
    // Focus is put on the delete button so the test can see add_physician move it to the name box.
    window->按钮_删除选中医师->setFocus();
    window->add_physician();

    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_THAT(services.boxes[0], IsBox(QStringLiteral("医师添加成功！"), QStringLiteral("恭喜"), MsgIcon::Information));
    // stored() reads the records in file order, so the new physician is the second one, after 甲.
    const std::vector<Physician> all = stored();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].name, "王医生");
    EXPECT_EQ(all[1].sex, 1);
    EXPECT_EQ(all[1].mobile, "13712345678");
    EXPECT_EQ(all[1].staff_number, "W-9");
    EXPECT_EQ(all[1].id_number, "11010119900101123X");
    // The line break typed in the speciality is stored as it stands.
    EXPECT_EQ(all[1].speciality, "推拿\n正骨");

    EXPECT_TRUE(window->编辑框_姓名->text().isEmpty());
    EXPECT_TRUE(window->编辑框_手机号->text().isEmpty());
    // After the add there are two records, so the form is reset with the new proposal 2 + 1, shown
    // as "03".
    EXPECT_EQ(window->编辑框_工号->text(), QStringLiteral("03"));
    EXPECT_TRUE(window->编辑框_身份证号->text().isEmpty());
    EXPECT_TRUE(window->编辑框_特长->text().isEmpty());
    EXPECT_EQ(window->组合框_性别->currentIndex(), 0);
    EXPECT_EQ(window->focusWidget(), window->编辑框_姓名);
    // The list is refilled after the add, and the new row shows sex 1 as 女.
    EXPECT_EQ(column(0), (QStringList{"甲", "王医生"}));
    EXPECT_EQ(row(1), (QStringList{"王医生", "女", "13712345678", "W-9", "11010119900101123X", "推拿\n正骨"}));
}

TEST_F(PhysicianWindow, IdNumberAndSpecialityMayBeEmptyAndNoFormIsTested) {
    open_window();
    // A name of two blanks is not empty, so it passes; the fields are only tested for emptiness,
    // with no trimming and no check of the mobile number's form.
    fill(QStringLiteral("  "), QStringLiteral("0"), QStringLiteral("01"));
    window->add_physician();
    EXPECT_EQ(services.box_texts(), QStringList{"医师添加成功！"});
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].name, "  ");
    EXPECT_EQ(stored()[0].sex, 0);
    EXPECT_EQ(stored()[0].id_number, "");
    EXPECT_EQ(stored()[0].speciality, "");
    // One record now on file gives the proposal "02".
    EXPECT_EQ(window->编辑框_工号->text(), QStringLiteral("02"));
}

TEST_F(PhysicianWindow, AFailedAddShowsItsMessageAndKeepsTheForm) {
    open_window();
    fill(QStringLiteral("王医生"), QStringLiteral("137"), QStringLiteral("09"));
    window->组合框_性别->setCurrentIndex(1);
    window->编辑框_特长->set_text(QStringLiteral("针灸"));
    // The database's folder vanishes: no write can be made there any more.
    ASSERT_TRUE(QDir(QString::fromStdString(frame::app().case_data_folder)).removeRecursively());
    EXPECT_NO_THROW(window->add_physician());
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_THAT(services.boxes[0], IsBox(QStringLiteral("添加医师数据失败。\r\n文件不存在。"), QStringLiteral("错误"), MsgIcon::Error));
    // A failed add does not end the program, and the form keeps every entry so the user can retry.
    EXPECT_FALSE(services.ended);
    EXPECT_EQ(window->编辑框_姓名->text(), QStringLiteral("王医生"));
    EXPECT_EQ(window->编辑框_手机号->text(), QStringLiteral("137"));
    EXPECT_EQ(window->编辑框_工号->text(), QStringLiteral("09"));
    EXPECT_EQ(window->组合框_性别->currentIndex(), 1);
    EXPECT_EQ(window->编辑框_特长->text(), QStringLiteral("针灸"));
    EXPECT_EQ(list()->topLevelItemCount(), 0);
}

// ---- deleting ----

TEST_F(PhysicianWindow, DeleteWithoutASelectedRowTellsToChoose) {
    add({"甲", 0, "1", "01"});
    open_window();  // the focus never entered the list: no row is selected
    window->delete_selected_physician();
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_THAT(services.boxes[0], IsBox(QStringLiteral("请选择您要删除的医师。"), QStringLiteral("错误"), MsgIcon::Error));
    // After the refusal, focus is moved to the list so that a row can be chosen.
    EXPECT_EQ(window->focusWidget(), list());
    EXPECT_EQ(physicians()->record_count().value(), 1);
}

TEST_F(PhysicianWindow, DeletesEveryRecordOfTheStaffNumberWithoutAskingAndRefillsFirst) {
    add({"甲", 0, "1", "01"});
    add({"乙", 0, "2", "02"});
    add({"甲二", 1, "3", "01"});  // older data sharing a number
    add({"丙", 0, "4", "04"});
    // Opening with four records gives the proposal 4 + 1, shown as "05"; deleting later does not
    // recompute it.
    open_window();
    int rows_when_told = -1;
    services.at_box = [&](const QString&) { rows_when_told = list()->topLevelItemCount(); };
    // Row 2 is 甲二 with staff number 01. The deletion removes every record holding 01, so 甲 goes as
    // well and only 02 and 04 remain.
    select_row(2);
    window->delete_selected_physician();
    ASSERT_EQ(services.boxes.size(), 1u);  // no question before
    EXPECT_THAT(services.boxes[0], IsBox(QStringLiteral("删除成功！"), QStringLiteral("恭喜"), MsgIcon::Information));
    // The callback runs while the success message is shown, and by then the list has already been
    // refilled to two rows.
    EXPECT_EQ(rows_when_told, 2);
    EXPECT_EQ(staff_numbers(), (std::vector<std::string>{"02", "04"}));
    EXPECT_EQ(column(0), (QStringList{"乙", "丙"}));
    // The proposal stays as it was.
    EXPECT_EQ(window->编辑框_工号->text(), QStringLiteral("05"));
}

TEST_F(PhysicianWindow, AFailedDeletionShowsItsMessageAndTheProgramGoesOn) {
    add({"甲", 0, "1", "01"});
    open_window();
    select_row(0);
    // Removing the folder makes the deletion's write fail; its cause is appended after \r\n to the
    // failure message.
    ASSERT_TRUE(QDir(QString::fromStdString(frame::app().case_data_folder)).removeRecursively());
    EXPECT_NO_THROW(window->delete_selected_physician());
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_THAT(services.boxes[0], IsBox(QStringLiteral("删除失败！\r\n文件不存在。"), QStringLiteral("错误"), MsgIcon::Error));
    EXPECT_FALSE(services.ended);
    // The program keeps running and the list still shows the one row.
    EXPECT_EQ(list()->topLevelItemCount(), 1);
}

TEST_F(PhysicianWindow, WithoutThePhysicianDatabaseDeletionFailsRatherThanTouchAnother) {
    add({"甲", 0, "1", "01"});
    open_window();
    select_row(0);
    // The physician alias is closed after the row is selected. The deletion reports the bare
    // failure message, with no cause line, instead of working on whatever database would otherwise
    // be current.
    engine::databases().close("数据3");
    window->delete_selected_physician();
    EXPECT_EQ(services.box_texts(), QStringList{"删除失败！"});
}

// ---- copying ----

TEST_F(PhysicianWindow, CopyWithoutASelectedRowTellsToChoose) {
    add({"甲", 0, "1", "01"});
    open_window();
    window->copy_physician_info();
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_THAT(services.boxes[0], IsBox(QStringLiteral("请在列表中选择您要复制的医师。"), QStringLiteral("错误"), MsgIcon::Error));
    EXPECT_EQ(window->focusWidget(), list());
    // Nothing is placed on the clipboard when no row is selected.
    EXPECT_TRUE(services.clipboard.isEmpty());
}

TEST_F(PhysicianWindow, CopiesTheSelectedRowsParticularsWithoutAMessage) {
    add({"甲", 0, "1", "01"});
    add({"李医生", 1, "13900002222", "07", "110101199001011234", "针灸\n推拿"});
    add({"王医生", 0, "13700003333", "08", "", ""});
    open_window();
    select_row(1);
    window->copy_physician_info();
    select_row(2);
    window->copy_physician_info();
    EXPECT_TRUE(services.boxes.empty());
    // services.clipboard records each copy in turn. A copy is six labelled lines joined by \r\n,
    // with the label ending in a full-width colon; the speciality keeps its own \n, and an empty
    // ID number leaves the label with nothing after it.
    EXPECT_EQ(services.clipboard,
              (QStringList{"医师姓名：李医生\r\n性别：女\r\n手机号：13900002222\r\n工号：07\r\n身份证号："
                           "110101199001011234\r\n特长：针灸\n推拿",
                           "医师姓名：王医生\r\n性别：男\r\n手机号：13700003333\r\n工号：08\r\n身份证号：\r\n特长："}));
}

// ---- closing ----

TEST_F(PhysicianWindow, TheCloseButtonClosesWithoutAskingAlsoWithNoPhysician) {
    add({"甲", 0, "1", "01"});
    open_window();
    window->show();
    select_row(0);
    // Deleting the only physician leaves none on file before the close.
    window->delete_selected_physician();
    // The deletion's success message is dropped so that only boxes raised by the close are
    // counted.
    services.boxes.clear();
    // The close button closes even with no physician on file; only the close box asks.
    window->按钮_关闭->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(services.boxes.empty());
}

TEST_F(PhysicianWindow, TheCloseBoxClosesWithoutAskingWhileAPhysicianIsOnFile) {
    add({"甲", 0, "1", "01"});
    open_window();
    window->show();
    // close() returns true because the close event is accepted.
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(services.boxes.empty());
}

TEST_F(PhysicianWindow, TheCloseBoxWithNoPhysicianAsksAndYesKeepsTheWindow) {
    open_window();
    window->show();
    // Focus is put on the close button so the move to the name box after the answer can be
    // observed.
    window->按钮_关闭->setFocus();
    services.answers = {MsgAnswer::Yes};
    // Answering Yes rejects the close event: close() returns false, the window stays visible, and
    // focus goes to the name box to start adding.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_THAT(services.boxes[0], IsBox(kNoneQuestion, QStringLiteral("提示"), MsgIcon::Information));
    EXPECT_EQ(services.boxes[0].buttons, services::MsgButtons::YesNo);
    EXPECT_EQ(window->focusWidget(), window->编辑框_姓名);
}

TEST_F(PhysicianWindow, TheCloseBoxWithNoPhysicianEndsTheProgramOnNo) {
    open_window();
    services.answers = {MsgAnswer::No};
    // confirm_physician_window_close is called directly; answering No ends the program, which
    // shows up as EndedAtOnce.
    EXPECT_THROW(window->confirm_physician_window_close(), testing_support::EndedAtOnce);
    EXPECT_EQ(services.box_texts(), QStringList{kNoneQuestion});
}

TEST_F(PhysicianWindow, EnterRunsTheButtonsThatHaveAKeyHandler) {
    add({"甲", 0, "1", "01"});
    open_window();
    window->show();
    select_row(0);

    // The copy button runs its action on Return, which puts one entry on the clipboard.
    QTest::keyClick(window->按钮_复制医师信息, Qt::Key_Return);
    EXPECT_EQ(services.clipboard.size(), 1);
    QTest::keyClick(window->按钮_删除选中医师, Qt::Key_Return);  // no key handler
    EXPECT_EQ(physicians()->record_count().value(), 1);
    fill(QStringLiteral("乙"), QStringLiteral("2"), QStringLiteral("02"));
    // Return with Shift, Ctrl or Alt held does nothing on the add button; only a plain Return
    // adds.
    for (Qt::KeyboardModifier m : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier})
        QTest::keyClick(window->按钮_添加医师, Qt::Key_Return, m);
    EXPECT_EQ(physicians()->record_count().value(), 1);
    QTest::keyClick(window->按钮_添加医师, Qt::Key_Return);
    EXPECT_EQ(physicians()->record_count().value(), 2);
    EXPECT_TRUE(window->isVisible());
    QTest::keyClick(window->按钮_关闭, Qt::Key_Return);
    EXPECT_FALSE(window->isVisible());
    // The only box is the add's success message, since copying shows none and closing with a
    // physician on file asks nothing.
    EXPECT_EQ(services.box_texts(), QStringList{"医师添加成功！"});
}

TEST_F(PhysicianWindow, EscDoesNotClose) {
    open_window();
    window->show();
    // Escape neither hides the window nor raises the close question.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(services.boxes.empty());
}

}  // namespace

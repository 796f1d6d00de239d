// The patient list and the patient search of the main window.
#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QtTest/QTest>

#include "engine/settings_file.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/item_views.h"
#include "tests/shell/typing.h"
#include "tests/support/message_box.h"

using testing_support::IsBox;

using shelltest::Patient;
using shelltest::ShellTest;

namespace {

// The Apps key (QTest cannot type keys without a character).
void press_menu_key(QWidget* widget, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // A press and then a release go straight to the widget with the given modifiers, the same pair
    // a real key would send.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Menu, modifiers);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Menu, modifiers);
    QCoreApplication::sendEvent(widget, &release);
}

// Adds no patients by itself; each test fills the database and reloads the list on its own.
class ShellPatientList : public ShellTest {
protected:
    // 张三 and 王五 share one phone number, which the exact search relies on, and their sexes are 0, 1
    // and 2.
    void add_three() {
        add_patient({"张三", "13800001111", "2026-3-6-9-30-012345", 0});
        add_patient({"李四", "13900002222", "2026-3-6-9-31-054321", 1});
        add_patient({"王五", "13800001111", "2026-3-6-9-32-011111", 2});
    }
    // Runs the search directly instead of through a key. The tests expect the search box to be
    // empty afterward.
    void search(const QString& text) {
        window->编辑框_搜索->setText(text);
        window->patient_search();
    }
    // Reads the 模糊搜索 value of section 其他设置 in mervo_setting.ini; the menu test expects 0, 1 or 2.
    std::string setting() {
        return engine::read_setting(frame::app().resource_folder + "mervo_setting.ini", "其他设置", "模糊搜索");
    }
};

TEST_F(ShellPatientList, FirstFillShortensOnlyOnceAndOnlyAboveFifty) {
    struct Case {
        int patients;
        int first_rows;
        int done_flag;
    };
    // Each case traces the first fill: 0 patients give 0 rows with the flag left at 0, and 50 give
    // 50 rows with the flag still 0. Both 51 and 120 are cut to 50 rows with the flag set to 51,
    // and the refresh then shows all of them.
    for (const Case& c : {Case{0, 0, 0}, Case{50, 50, 0}, Case{51, 50, 51}, Case{120, 50, 51}}) {
        SCOPED_TRACE(c.patients);
        ASSERT_TRUE(patients()->remove_all());
        // Resetting the flag makes each case count as the first fill again.
        frame::app().patient_list_first_load_done = 0;
        add_patients(c.patients);
        window->reload_patient_list();
        EXPECT_EQ(rows(), c.first_rows);
        EXPECT_EQ(frame::app().patient_list_first_load_done, c.done_flag);
        window->refresh_patient_list();
        EXPECT_EQ(rows(), c.patients);
    }
}

TEST_F(ShellPatientList, RunThatReachesFiftyOneLaterShortensThatFill) {
    add_patients(30);
    window->reload_patient_list();
    EXPECT_EQ(rows(), 30);
    // The flag stayed 0 while 30 patients fit, so the fill that first sees 51 patients is cut to
    // 50 even though it is not the first reload. Only the next reload shows 51.
    add_patients(21);
    window->reload_patient_list();
    EXPECT_EQ(rows(), 50);
    window->reload_patient_list();
    EXPECT_EQ(rows(), 51);
}

TEST_F(ShellPatientList, RowsShowTheFiveCellsInRecordOrder) {
    add_patient({"张三", "13800001111", "2026-3-6-9-30-012345", 0, 30, 1, "感冒"});
    add_patient({"李四", "13900002222", "2026-3-6-9-31-054321", 1});
    // Sex 7 shows as 男 in the list, like sex 0.
    add_patient({"王五", "13700003333", "2026-3-6-9-32-011111", 7});
    window->reload_patient_list();
    EXPECT_EQ(column(0), (QStringList{"张三", "李四", "王五"}));
    EXPECT_EQ(column(1), (QStringList{"男", "女", "男"}));
    EXPECT_EQ(column(2), (QStringList{"13800001111", "13900002222", "13700003333"}));
    EXPECT_EQ(column(3), (QStringList{"2026-3-6-9-30-012345", "2026-3-6-9-31-054321", "2026-3-6-9-32-011111"}));
    // Only 张三 was given a diagnosis, so column 4 is empty for the other two.
    EXPECT_EQ(column(4), (QStringList{"感冒", "", ""}));
    EXPECT_EQ(testing_support::header_text(list(), 3), QStringLiteral("病历号"));
    EXPECT_EQ(list()->columnWidth(4), 1024);
}

TEST_F(ShellPatientList, ReloadEndsTheProgramWhenThePatientsCannotBeMadeCurrent) {
    // With 数据1 closed, it cannot be made the current database, and reload shows this error and
    // ends the program.
    engine::databases().close("数据1");
    EXPECT_THROW(window->reload_patient_list(), testing_support::EndedAtOnce);
    EXPECT_EQ(services.box_texts(), QStringList{"置当前库：数据1错误。"});
    EXPECT_THAT(services.boxes[0], IsBox(::testing::_, QStringLiteral("错误"), services::MsgIcon::Error));
}

// Exact search picks its field by the byte length of the text: 20 bytes is compared with the key
// only, and other texts with the phone. 赵六's phone holds B's key, so a phone match there would
// wrongly find 赵六.
TEST_F(ShellPatientList, ExactSearchTakesShortTextsForPhoneAndLongOnesForKeys) {
    add_three();
    add_patient({"赵六", "2026-3-6-9-31-054321", "2026-3-6-9-40-099999"});  // a phone field holding a key
    window->reload_patient_list();
    struct Case {
        QString text;
        QStringList names;  // empty: not found
    };
    const Case cases[] = {
        {"13800001111", {"张三"}},          // two share the number: the first only
        {"13900002222", {"李四"}},
        {"1390000222", {}},                 // no fuzzy match in exact mode
        {"2026-3-6-9-31-054321", {"李四"}}, // 20 bytes: compared with 病例号 only
        {"李四", {}},                       // a name is compared with the numbers
        {"12345678901234", {}},             // 14 bytes: phone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // A successful search leaves only its hits in the list, so each case starts from a fresh
        // fill and without earlier boxes.
        window->reload_patient_list();
        services.boxes.clear();
        search(c.text);
        if (c.names.isEmpty()) {
            EXPECT_EQ(services.box_texts(), QStringList{"未找到患者！"});
            EXPECT_EQ(services.boxes[0].title, QStringLiteral("信息"));
            EXPECT_EQ(rows(), 4);  // the list keeps its rows
            EXPECT_EQ(window->focusWidget(), window->编辑框_搜索);
        } else {
            EXPECT_TRUE(services.boxes.empty());
            EXPECT_EQ(column(0), c.names);
            EXPECT_EQ(testing_support::selected_row(list()), 0);
            EXPECT_EQ(testing_support::current_row(list()), 0);
            EXPECT_EQ(window->focusWidget(), list());
        }
        // Every search, found or not, clears the search box.
        EXPECT_TRUE(window->编辑框_搜索->text().isEmpty());
    }
}

// With 数据1 closed and 数据2 current, neither mode may search the current database instead. Fuzzy
// mode leaves an empty list, and exact mode reports that no patient was found.
TEST_F(ShellPatientList, SearchesWithoutThePatientDatabaseFindNothingElsewhere) {
    add_three();
    window->reload_patient_list();
    add_case("2026-3-6-9-30-012345", "咳嗽");  // field 1 of a case record holds "Z1"
    engine::databases().close("数据1");
    ASSERT_TRUE(engine::databases().set_current("数据2"));
    window->菜单_姓名或手机号模糊搜索->setChecked(true);
    search(QStringLiteral("Z1"));  // would match field 1 of the case record
    EXPECT_EQ(rows(), 0);
    window->菜单_姓名或手机号模糊搜索->setChecked(false);
    search(QStringLiteral("Z1"));
    EXPECT_EQ(services.box_texts(), QStringList{"未找到患者！"});
}

TEST_F(ShellPatientList, FuzzySearchModesFollowTheCheckMarks) {
    add_three();
    add_patient({"Ann", "13600004444", "2026-3-6-9-33-044444"});
    struct Case {
        bool name_or_phone, case_number;
        QString text;
        QStringList names;
    };
    // 000 is in every phone, and 9-3 is in every key. A hit list is in record order, and an empty
    // list means no hit.
    const Case cases[] = {
        {true, false, "000", {"张三", "李四", "王五", "Ann"}},
        {true, false, "1111", {"张三", "王五"}},
        {true, false, "李", {"李四"}},
        {true, false, "ann", {}},  // case-sensitive
        {true, false, "054321", {}},  // the key is not searched in this mode
        {false, true, "054321", {"李四"}},
        {false, true, "9-3", {"张三", "李四", "王五", "Ann"}},
        {false, true, "1380000", {}},  // phones are not searched in this mode
        {true, true, "李", {"李四"}},  // both marked: name or phone wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        window->菜单_姓名或手机号模糊搜索->setChecked(c.name_or_phone);
        window->菜单_病例号模糊搜索->setChecked(c.case_number);
        // Each case starts from a full list, since a fuzzy search leaves only its hits.
        window->reload_patient_list();
        search(c.text);
        EXPECT_TRUE(services.boxes.empty());
        EXPECT_EQ(column(0), c.names);
        EXPECT_TRUE(window->编辑框_搜索->text().isEmpty());
        // The first hit is selected; with no hits, no row is selected.
        EXPECT_EQ(testing_support::selected_row(list()), c.names.isEmpty() ? -1 : 0);
    }
}

TEST_F(ShellPatientList, EmptySearchRefillsTheWholeListInEveryMode) {
    // 60 patients make the first reload stop at 50. An empty search must then show all 60 in both
    // exact and fuzzy mode, without a box.
    add_patients(60);
    window->reload_patient_list();  // the first fill: 50
    for (bool fuzzy : {false, true}) {
        window->菜单_姓名或手机号模糊搜索->setChecked(fuzzy);
        search(QString());
        EXPECT_EQ(rows(), 60);
        EXPECT_TRUE(services.boxes.empty());
        EXPECT_EQ(window->focusWidget(), list());
    }
}

TEST_F(ShellPatientList, EnterInTheSearchBoxAndOnTheButtonSearches) {
    add_three();
    window->reload_patient_list();
    window->编辑框_搜索->setText(QStringLiteral("13900002222"));
    QTest::keyClick(window->编辑框_搜索, Qt::Key_Return);
    EXPECT_EQ(column(0), QStringList{"李四"});

    window->reload_patient_list();
    window->编辑框_搜索->setText(QStringLiteral("13900002222"));
    // Shift+Return does not search, so the list keeps its three rows and the box keeps its text.
    QTest::keyClick(window->编辑框_搜索, Qt::Key_Return, Qt::ShiftModifier);  // not a plain Enter
    EXPECT_EQ(rows(), 3);

    // The box still holds the number from the Shift+Return attempt, so keypad Enter on the button
    // finds 李四.
    QTest::keyClick(window->按钮_搜索患者, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(column(0), QStringList{"李四"});
}

TEST_F(ShellPatientList, TheSearchBoxTakesFiftyGbkBytes) {
    window->编辑框_搜索->setFocus();
    shelltest::type_text(window->编辑框_搜索, QString(30, QChar(0x674E)));  // 30 x 李 = 60 bytes typed
    // Each 李 counts two bytes, so the box stops at 25 characters, which is 50 bytes.
    EXPECT_EQ(window->编辑框_搜索->text(), QString(25, QChar(0x674E)));
}

TEST_F(ShellPatientList, MenuSwitchesWriteTheModeAndTellIt) {
    struct Step {
        bool name_or_phone;  // which item is clicked
        const char* written;
        bool first_checked, second_checked;
        const char* message;
    };
    // Clicking an unchecked item checks it, unchecks the other and writes 1 or 2. Clicking the
    // checked item turns fuzzy search off and writes 0, so the two items are never checked
    // together.
    const Step steps[] = {
        {true, "1", true, false, "姓名或者手机号模糊搜索功能设置成功！"},
        {false, "2", false, true, "病例号模糊搜索功能设置成功！"},
        {false, "0", false, false, "模糊搜索已关闭。"},
        {true, "1", true, false, "姓名或者手机号模糊搜索功能设置成功！"},
        {true, "0", false, false, "模糊搜索已关闭。"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.message);
        services.boxes.clear();
        QAction* item = s.name_or_phone ? window->菜单_姓名或手机号模糊搜索 : window->菜单_病例号模糊搜索;
        item->trigger();  // through the menu, as the user clicks it
        EXPECT_EQ(setting(), s.written);
        EXPECT_EQ(window->菜单_姓名或手机号模糊搜索->isChecked(), s.first_checked);
        EXPECT_EQ(window->菜单_病例号模糊搜索->isChecked(), s.second_checked);
        ASSERT_EQ(services.boxes.size(), 1u);
        EXPECT_EQ(services.boxes[0].text, QString::fromUtf8(s.message));
        EXPECT_EQ(services.boxes[0].title, QStringLiteral("恭喜"));
    }
}

TEST_F(ShellPatientList, OpeningTheCaseViewNeedsASelectedRow) {
    add_three();
    window->reload_patient_list();
    int opened = 0;
    std::string key_seen;
    // The hook counts each opening of the case view and records the current patient key at that
    // moment.
    frame::set_hook(frame::hook::kCaseView, [&] {
        ++opened;
        key_seen = frame::app().current_patient_key;
    });
    QTest::keyClick(list(), Qt::Key_Return);  // no row current or selected yet
    EXPECT_EQ(opened, 0);

    select_row(1);
    // Return with Ctrl held does not open the case view; only a plain Return does.
    QTest::keyClick(list(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(opened, 0);
    QTest::keyClick(list(), Qt::Key_Return);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(key_seen, "2026-3-6-9-31-054321");
    // A double click on row 1 opens the case view a second time.
    emit list()->doubleClicked(list()->model()->index(1, 0));
    EXPECT_EQ(opened, 2);
}

TEST_F(ShellPatientList, PopupMenuOpensOnlyWithASelectedRow) {
    add_three();
    window->reload_patient_list();
    window->show();
    // With no row selected yet, the menu key shows no menu.
    press_menu_key(list());
    EXPECT_FALSE(window->患者列表框菜单->isVisible());

    select_row(0);
    press_menu_key(list(), Qt::AltModifier);
    EXPECT_FALSE(window->患者列表框菜单->isVisible());
    press_menu_key(list());
    EXPECT_TRUE(window->患者列表框菜单->isVisible());
    window->患者列表框菜单->hide();

    // The right mouse button reaches the list as a context-menu request.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), list()->viewport()->mapToGlobal(QPoint(10, 10)));
    QCoreApplication::sendEvent(list()->viewport(), &event);
    EXPECT_TRUE(window->患者列表框菜单->isVisible());
    window->患者列表框菜单->hide();
    QStringList items;
    for (QAction* a : window->患者列表框菜单->actions()) items << a->text();
    // The popup offers the four copy actions, in this order.
    EXPECT_EQ(items, (QStringList{"复制患者姓名", "复制患者手机号", "复制患者病历号", "复制全部个人信息"}));
}

}  // namespace

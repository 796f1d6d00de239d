// Opening the window, choosing a period, the result rows and the keys.
#include <QApplication>
#include <QFile>
#include <QFocusEvent>
#include <QHeaderView>
#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>

#include "engine/settings_file.h"
#include "tests/advanced_query/query_fixture.h"

namespace {

using cases::QueryPeriod;
using querytest::at;
using querytest::QueryTest;

// No data of its own: each test adds the patients and cases it needs.
class QueryWindow : public QueryTest {};

// Path of the sound expected on opening and on each change of period.
QString load_sound() { return QString::fromStdString(frame::app().resource_folder + "音效/加载.wav"); }

TEST_F(QueryWindow, OpensWithTodayAndAnEmptyListAndPlaysTheLoadSoundOnce) {
    services.clock = at(2026, 3, 6, 9, 5, 7);
    add_patient("张三", "13800000001", "K1");
    add_case("K1", at(2026, 3, 6, 8, 0));
    // Opening does not query. The 8:00 visit today stays unlisted until a query runs.
    auto& w = open_window();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("病例高级查询"));
    EXPECT_EQ(w.objectName(), QStringLiteral("窗口_病例高级查询"));
    EXPECT_EQ(w.size(), QSize(1620, 753));
    EXPECT_EQ(w.组合框_查询日期->currentIndex(), 0);
    EXPECT_EQ(w.组合框_查询日期->count(), 6);
    EXPECT_EQ(w.组合框_查询日期->itemText(5), QStringLiteral("自定义时间段"));
    EXPECT_FALSE(w.组合框_查询日期->isEditable());
    // The date boxes take the clock's date and stay disabled outside Custom. The print date box
    // also gets hour and minute.
    EXPECT_EQ(w.编辑框_开始日期->text(), QStringLiteral("2026年3月6日"));
    EXPECT_EQ(w.编辑框_结束日期->text(), QStringLiteral("2026年3月6日"));
    EXPECT_FALSE(w.编辑框_开始日期->isEnabled());
    EXPECT_FALSE(w.编辑框_结束日期->isEnabled());
    EXPECT_EQ(w.编辑框_打印日期->text(), QStringLiteral("2026年3月6日9时5分"));
    EXPECT_FALSE(w.编辑框_打印日期->isReadOnly());
    EXPECT_EQ(row_count(), 0);
    EXPECT_EQ(services.sounds, QStringList{load_sound()});
    EXPECT_TRUE(services.boxes.empty());
}

TEST_F(QueryWindow, PrintDateBoxShowsHourAndMinuteAlsoAtMidnight) {
    services.clock = at(2026, 1, 2, 0, 0, 0);
    auto& w = open_window();
    // Midnight still shows 0时0分 in the print date box, while the date boxes keep only the date.
    EXPECT_EQ(w.编辑框_打印日期->text(), QStringLiteral("2026年1月2日0时0分"));
    EXPECT_EQ(w.编辑框_开始日期->text(), QStringLiteral("2026年1月2日"));
}

TEST_F(QueryWindow, PrintDateIsReadOnlyOnlyWhenTheSettingIsZero) {
    const std::string ini = frame::app().resource_folder + "mervo_setting.ini";
    const struct {
        const char* value;  // nullptr: no such key
        bool read_only;
    } table[] = {{nullptr, false}, {"0", true}, {"1", false}, {"", false}, {"00", false}};
    for (const auto& c : table) {
        // The file is removed before each row, so a key from an earlier row cannot remain.
        QFile::remove(QString::fromStdString(ini));
        if (c.value) {
            ASSERT_TRUE(engine::write_setting(ini, "打印内容", "自定义打印日期", c.value));
        }
        // A new window is built for each row, because the setting is read when the window is made.
        const bool read_only = open_window().编辑框_打印日期->isReadOnly();
        EXPECT_EQ(read_only, c.read_only) << (c.value ? c.value : "(missing)");
    }
}

TEST_F(QueryWindow, ChoosingAPeriodPlaysTheSoundAndSwitchesTheDateBoxesWithoutQuerying) {
    add_patient("张三", "13800000001", "K1");
    add_case("K1", at(2026, 3, 6, 8, 0));
    add_case("K1", at(2026, 3, 1, 8, 0));
    auto& w = open_window();
    // Sounds from opening are cleared, so only those from choosing a period are counted.
    services.sounds.clear();

    choose(QueryPeriod::Custom);
    EXPECT_TRUE(w.编辑框_开始日期->isEnabled());
    EXPECT_TRUE(w.编辑框_结束日期->isEnabled());
    EXPECT_EQ(row_count(), 0);

    w.query_cases_by_period();
    // Custom with today as start and end matches only midnight today, and neither visit is at that
    // time. A later nonzero count would therefore mean some other step had queried.
    ASSERT_EQ(row_count(), 0);  // only midnight today
    choose(QueryPeriod::ThisMonth);
    EXPECT_FALSE(w.编辑框_开始日期->isEnabled());
    EXPECT_FALSE(w.编辑框_结束日期->isEnabled());
    // A This-month query would list both March visits, so zero shows that choosing a period does
    // not query.
    EXPECT_EQ(row_count(), 0);
    // Two choices of period, two load sounds.
    EXPECT_EQ(services.sounds, (QStringList{load_sound(), load_sound()}));
}

TEST_F(QueryWindow, RowsAreInRecordOrderWithTheirPatientsParticulars) {
    add_patient("张三", "13800000001", "K1");
    add_patient("李四", "13900000002", "K2");
    // A second patient record with key K1. The rows show that the first patient with a key
    // supplies the name and phone.
    add_patient("张三的同号记录", "13700000009", "K1");  // only the first patient of a key counts
    add_case("K2", at(2026, 3, 6, 15, 0), "胃炎");
    add_case("K1", at(2026, 3, 6, 9, 5), "感冒");
    add_case("K9", at(2026, 3, 6), "无主病例");  // no patient record
    add_case("K1", at(2026, 3, 6, 9, 5, 30), "复诊");
    add_case("K2", at(2026, 3, 5, 9, 0), "昨日");  // not listed
    open_window();
    window->query_cases_by_period();
    // 9:05:30 shows as 9时5分30秒. The K9 row without a patient has empty name and phone cells.
    EXPECT_EQ(rows(), (std::vector<QStringList>{
                          {"李四", "2026年3月6日15时", "胃炎", "13900000002", "K2"},
                          {"张三", "2026年3月6日9时5分", "感冒", "13800000001", "K1"},
                          {"", "2026年3月6日", "无主病例", "", "K9"},
                          {"张三", "2026年3月6日9时5分30秒", "复诊", "13800000001", "K1"},
                      }));
    // The list is not sorted, and the cases database is current after a query.
    EXPECT_FALSE(list()->isSortingEnabled());
    EXPECT_EQ(engine::databases().current(), cases());
    EXPECT_EQ(window->focusWidget(), list());
}

TEST_F(QueryWindow, ListHasTheColumnsOfTheDesign) {
    open_window();
    QStringList headers;
    for (int c = 0; c < list()->model()->columnCount(); ++c)
        headers << list()->model()->headerData(c, Qt::Horizontal).toString();
    // The header texts and widths are checked in column order, 0 to 4.
    EXPECT_EQ(headers, (QStringList{"姓名", "就诊日期", "诊断", "手机号", "病历号"}));
    const int widths[] = {300, 350, 450, 350, 350};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(list()->columnWidth(c), widths[c]) << c;
}

TEST_F(QueryWindow, AQueryReplacesTheRowsOfTheLastOne) {
    add_patient("张三", "13800000001", "K1");
    add_case("K1", at(2026, 3, 6, 9, 0));
    add_case("K1", at(2026, 3, 5, 9, 0));
    open_window();
    // Each query replaces the rows of the previous one instead of adding to them: 1, then 2, then
    // 0.
    EXPECT_EQ(query(QueryPeriod::Today).size(), 1);
    EXPECT_EQ(query(QueryPeriod::ThisMonth).size(), 2);
    EXPECT_EQ(query(QueryPeriod::LastMonth).size(), 0);
}

TEST_F(QueryWindow, EnterInThePeriodListAndOnTheQueryButtonRunTheQuery) {
    add_patient("张三", "13800000001", "K1");
    add_case("K1", at(2026, 3, 6, 9, 0));
    auto& w = open_window();

    // In the period list, Return with Shift, Ctrl or Alt does not query.
    press(w.组合框_查询日期, Qt::Key_Return, Qt::ShiftModifier);
    press(w.组合框_查询日期, Qt::Key_Return, Qt::ControlModifier);
    press(w.组合框_查询日期, Qt::Key_Return, Qt::AltModifier);
    EXPECT_EQ(row_count(), 0);
    press(w.组合框_查询日期, Qt::Key_Return);
    EXPECT_EQ(row_count(), 1);

    // Each further query sees the case added before it.
    add_case("K1", at(2026, 3, 6, 10, 0));
    press(w.按钮_查询, Qt::Key_Enter);  // the keypad's Enter is key code 13 too
    EXPECT_EQ(row_count(), 2);
    add_case("K1", at(2026, 3, 6, 11, 0));
    // Shift+Return on the button is ignored, so the third case appears only after the click.
    press(w.按钮_查询, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(row_count(), 2);
    w.按钮_查询->click();
    EXPECT_EQ(row_count(), 3);
}

TEST_F(QueryWindow, EnterInADateBoxAddsNoLineBreak) {
    auto& w = open_window();
    choose(QueryPeriod::Custom);
    // The cursor is put at the end of the text, where a line break would be inserted if Return
    // reached the box.
    w.编辑框_开始日期->end(false);
    press(w.编辑框_开始日期, Qt::Key_Return);
    EXPECT_EQ(w.编辑框_开始日期->text(), QStringLiteral("2026年3月6日"));
}

TEST_F(QueryWindow, LeavingADateBoxChecksItsDate) {
    services.clock = at(2026, 3, 6, 9, 5, 0);
    auto& w = open_window();
    w.show();
    choose(QueryPeriod::Custom);
    const struct {
        ui::LineBox* box;
        const char* typed;
        const char* after;  // nullptr: the typed text stays
    } table[] = {
        {w.编辑框_开始日期, "2026年3月", "2026年3月6日"},
        {w.编辑框_结束日期, "26年3月1日", "2026年3月6日"},
        {w.编辑框_打印日期, "明天", "2026年3月6日9时5分"},
        {w.编辑框_开始日期, "2025年12月31日", nullptr},
        {w.编辑框_打印日期, "2026年3月8日", nullptr},
    };
    for (const auto& c : table) {
        // Boxes are cleared for each row, so only the current row's message is checked.
        services.boxes.clear();
        cases::set_box_text(c.box, QString::fromUtf8(c.typed));
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(c.box, &out);
        // Unreadable text is put back to the clock's date in a date box, or to date and minute in
        // the print date box, and one message is shown. A two-digit year such as 26 is also
        // unreadable.
        EXPECT_EQ(c.box->text(), QString::fromUtf8(c.after ? c.after : c.typed)) << c.typed;
        if (c.after) {
            // The same message is shown for every box, the print date box included.
            EXPECT_EQ(services.box_texts(), QStringList{QStringLiteral("您的日期输入有误，日期编辑框已回到当日。")});
        } else {
            EXPECT_TRUE(services.boxes.empty()) << c.typed;
        }
    }
}

TEST_F(QueryWindow, DateBoxesTakeOneLineOfElevenCharacters) {
    auto& w = open_window();
    choose(QueryPeriod::Custom);
    cases::set_box_text(w.编辑框_开始日期, QString());
    // Pasting multi-line text keeps only the first line, cut to eleven characters. 2026年12月31日 has
    // exactly eleven, so 9时 is dropped.
    QGuiApplication::clipboard()->setText(QStringLiteral("2026年12月31日9时\n第二行"));
    w.编辑框_开始日期->paste();
    EXPECT_EQ(w.编辑框_开始日期->text(), QStringLiteral("2026年12月31日"));
}

TEST_F(QueryWindow, NoButtonIsADefaultButton) {
    auto& w = open_window();
    // Every push button in the window is checked, so Qt's default-button handling never turns
    // Return into a click.
    for (QPushButton* button : w.findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->autoDefault()) << button->objectName().toStdString();
        EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
    }
}

TEST_F(QueryWindow, TheHookOpensTheWindowModally) {
    // install_advanced_query_window registers the window under frame::hook::kAdvancedQuery.
    // run_hook then opens it, and on_modal sees the window already visible.
    cases::install_advanced_query_window();
    QString opened;
    services.on_modal = [&](QWidget* w) {
        opened = w->objectName();
        EXPECT_TRUE(w->isVisible());
    };
    EXPECT_TRUE(frame::run_hook(frame::hook::kAdvancedQuery));
    EXPECT_EQ(opened, QStringLiteral("窗口_病例高级查询"));
    // Opening through the hook plays the load sound exactly once.
    EXPECT_EQ(services.sounds, QStringList{load_sound()});
}

}  // namespace

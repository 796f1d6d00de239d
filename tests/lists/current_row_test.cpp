// Every list and tree of the programs: the row a screen reader announces when
// the focus enters is the selected row, the arrow keys move both together,
// and Enter or the window's command acts on that row. Driven by real focus
// changes and key events on shown windows.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>
#include <QTreeWidget>
#include <QScrollBar>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "main/cases/advanced_query_window.h"
#include "main/cases/case_view_window.h"
#include "main/cases/phrase_picker.h"
#include "main/frame/app_context.h"
#include "main/frame/hooks.h"
#include "records/records.h"
#include "main/shell/main_window.h"
#include "main/shell/physicians.h"
#include "phrases/phrase_manager.h"
#include "engine/record_db.h"
#include "ui/item_views.h"
#include "ui/window_base.h"
#include "tests/support/empty_databases.h"
#include "tests/support/item_views.h"
#include "tests/support/program_fixture.h"
#include "tests/support/scripted_services.h"
#include "tests/support/qt_app.h"

namespace {

using testing_support::cell;
using testing_support::current_row;
using testing_support::row_count;
using testing_support::selected_row;

const char* const kNames[] = {"张三", "李四", "王五"};
const char* const kPhones[] = {"13800000001", "13800000002", "13800000003"};
const char* const kKeys[] = {"2026-3-6-9-0-01001", "2026-3-6-9-0-02002", "2026-3-6-9-0-03003"};
const char* const kPhysicians[] = {"甲医生", "乙医生", "丙医生"};
const char* const kPhrases[] = {"头痛", "头晕", "头胀"};

// What a screen reader is told is the focused row: the accessible focus
// child of the view.
QString announced(QAbstractItemView* view) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(view);
    QAccessibleInterface* child = face ? face->focusChild() : nullptr;
    return child ? child->text(QAccessible::Name) : QString();
}

void press(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(widget, key, modifiers);
}

// Moves the focus into `list` the way a user does: from the control before it
// in the tab order, by Tab.
void tab_into(QWidget* before, QAbstractItemView* list) {
    before->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(before->hasFocus());
    press(before, Qt::Key_Tab);
    ASSERT_TRUE(list->hasFocus());
}

void show_active(QWidget* window) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

// One list as a test meets it.
struct OpenList {
    std::shared_ptr<QWidget> window;
    QAbstractItemView* list = nullptr;
    // Takes the focus into the list (real keys, or the program's own focus
    // change after a command).
    std::function<void()> enter;
    // Runs what Enter or the window's command does on the selected row and
    // says which row it acted on, as `expected` names it.
    std::function<QString()> act;
    std::function<QString(int row)> expected;
    // Replaces the list's rows the way the window does (none: its rows are
    // never replaced while it is open).
    std::function<void()> reload = {};
};

class ListsTest : public testing_support::ProgramFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ProgramFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(new_program_folder());
    }
    void TearDown() override {
        opened.reset();
        ProgramFixture::TearDown();
    }

    // A program folder of its own for each list of a table, with copies of
    // the empty databases and those of the main windows' lists open
    // (数据1 .. 数据4).
    void new_program_folder() {
        opened.reset();
        engine::databases().close_all();
        frame::clear_hooks();
        ui::ProgramWindows::instance().reset();
        frame::reset_app_context();
        const QString run = folder.filePath(QStringLiteral("run%1").arg(++runs_));
        set_program_folders(run.toStdString());
        set_entry_text_format();
        for (const char* name : {"病例数据", "资源数据", "快捷短语"})
            ASSERT_TRUE(QDir(run).mkpath(QString::fromUtf8(name)));
        ASSERT_NO_FATAL_FAILURE(
            testing_support::copy_empty_databases(frame::app().case_data_folder, frame::app().phrase_folder));
        for (const records::DatabaseFile& file : records::database_files()) {
            const std::string to =
                records::database_path(file, frame::app().case_data_folder, frame::app().phrase_folder);
            const std::string alias = file.alias;
            if (alias == "数据1" || alias == "数据2" || alias == "数据3" || alias == "数据4") {
                ASSERT_TRUE(engine::databases().open(to, alias, records::database_password()));
            }
        }
        services.answers.clear();
        services.boxes.clear();
        services.sounds.clear();
        services.clipboard.clear();
    }

public:
    // ---- the lists (public for the table below) ----
    engine::Database* db(const char* alias) { return engine::databases().get(alias); }

    // `rows` patients, each with one case record today, physicians and
    // 主诉 phrases of 头面部.
    void add_records(int rows) {
        std::vector<std::vector<engine::Value>> patients, cases, physicians, phrases;
        for (int i = 0; i < rows; ++i) {
            patients.push_back({std::string(kNames[i]), 0, 30, std::string("汉族"), 1, std::string(kPhones[i]),
                                std::string(), std::string(), std::string(), std::string(kKeys[i]),
                                std::string("感冒")});
            std::vector<engine::Value> c = {"Z" + std::to_string(i)};
            for (int f = 0; f < 9; ++f) c.emplace_back(std::string("内容"));
            c.emplace_back(std::string("甲医生"));
            c.emplace_back(common::DateTime::from_parts(2026, 3, 6, 8, i, 0));
            c.emplace_back(std::string(kKeys[i]));
            c.emplace_back(30);
            cases.push_back(c);
            physicians.push_back({std::string(kPhysicians[i]), 0, "1390000000" + std::to_string(i),
                                  "0" + std::to_string(i + 1), std::string(), std::string()});
            phrases.push_back({i + 1, 0, std::string(kPhrases[i])});
        }
        ASSERT_TRUE(db("数据1")->add_records(patients));
        ASSERT_TRUE(db("数据2")->add_records(cases));
        ASSERT_TRUE(db("数据3")->add_records(physicians));
        ASSERT_TRUE(db("数据4")->add_records(phrases));
    }

    OpenList patient_list() {
        auto window = std::make_shared<shell::MainWindow>();
        window->reload_patient_list();
        OpenList o{window, window->列表框_患者信息};
        o.enter = [w = window.get()] { tab_into(w->按钮_病例高级查询, w->列表框_患者信息); };
        o.act = [w = window.get()] {
            QString key;
            frame::set_hook(frame::hook::kCaseView,
                            [&key] { key = QString::fromStdString(frame::app().current_patient_key); });
            press(w->列表框_患者信息, Qt::Key_Return);
            return key;
        };
        o.expected = [w = window.get()](int row) { return cell(w->列表框_患者信息, row, 3); };
        o.reload = [w = window.get()] {
            press(w->列表框_患者信息, Qt::Key_F, Qt::AltModifier);  // 刷新(&f), pressed down a moment
            ASSERT_TRUE(w->按钮_刷新->isDown());
            ASSERT_TRUE(QTest::qWaitFor([w] { return !w->按钮_刷新->isDown(); }));
        };
        return o;
    }

    OpenList patient_list_after_refresh() {
        OpenList o = patient_list();
        auto* w = static_cast<shell::MainWindow*>(o.window.get());
        o.enter = [w] {
            w->按钮_刷新->setFocus(Qt::TabFocusReason);
            press(w->按钮_刷新, Qt::Key_Return);
        };
        return o;
    }

    OpenList patient_list_after_search() {
        OpenList o = patient_list();
        auto* w = static_cast<shell::MainWindow*>(o.window.get());
        o.enter = [w] {
            w->菜单_姓名或手机号模糊搜索->setChecked(true);
            w->编辑框_搜索->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(w->编辑框_搜索, QStringLiteral("138"));
            press(w->编辑框_搜索, Qt::Key_Return);
        };
        // Deleting asks about the selected patient by name.
        o.act = [this, w] {
            services.answers = {services::MsgAnswer::Cancel};
            w->按钮_删除患者->click();
            return services.boxes.empty() ? QString() : services.boxes.back().text;
        };
        o.expected = [w](int row) {
            return QStringLiteral("您确定要删除患者 ") + cell(w->列表框_患者信息, row, 0) +
                   QStringLiteral(" 吗？\r\n此操作将会删除该患者的全部个人信息及其全部的病例信息，且不可恢复。");
        };
        return o;
    }

    OpenList query_results() {
        auto window = std::make_shared<cases::AdvancedQueryWindow>();
        OpenList o{window, window->列表框_病例信息};
        o.enter = [w = window.get()] {
            w->按钮_查询->setFocus(Qt::TabFocusReason);
            press(w->按钮_查询, Qt::Key_Return);  // the query gives its list the focus
        };
        o.act = [w = window.get()] {
            QString key;
            w->run_case_info_window = [&key] { key = QString::fromStdString(frame::app().current_patient_key); };
            press(w->列表框_病例信息, Qt::Key_Return);
            return key;
        };
        o.expected = [w = window.get()](int row) { return cell(w->列表框_病例信息, row, 4); };
        o.reload = [w = window.get()] { w->按钮_查询->click(); };
        return o;
    }

    OpenList physician_list() {
        auto window = std::make_shared<shell::PhysicianWindow>();
        OpenList o{window, window->列表框_医师信息};
        o.enter = [w = window.get()] { tab_into(w->按钮_添加医师, w->列表框_医师信息); };
        o.act = [this, w = window.get()] {
            w->按钮_复制医师信息->click();
            if (services.clipboard.isEmpty()) return QString();
            return services.clipboard.back().section(QStringLiteral("\r\n"), 0, 0);
        };
        o.expected = [w = window.get()](int row) {
            return QStringLiteral("医师姓名：") + cell(w->列表框_医师信息, row, 0);
        };
        o.reload = [w = window.get()] { w->reload_physician_list(); };
        return o;
    }

    // The picker's body-part tree: Enter gives the focus to the phrase list,
    // which lists that body part's phrases.
    OpenList body_part_tree() {
        frame::app().phrase_category = 1;
        auto window = std::make_shared<cases::PhrasePickerWindow>();
        OpenList o{window, window->树型框_部位};
        o.enter = [w = window.get()] { tab_into(w->编辑框_内容, w->树型框_部位); };
        o.act = [w = window.get()] {
            press(w->树型框_部位, Qt::Key_Return);
            if (!w->列表框_短语->hasFocus()) return QStringLiteral("focus not moved");
            return cell(w->树型框_部位, selected_row(w->树型框_部位)) + QLatin1Char(':') +
                   testing_support::column_texts(w->列表框_短语).join(QLatin1Char('|'));
        };
        o.expected = [this, w = window.get()](int row) {
            QStringList phrases;
            for (int i = 0; row == 0 && i < phrase_count; ++i) phrases << QString::fromUtf8(kPhrases[i]);
            return cell(w->树型框_部位, row) + QLatin1Char(':') + phrases.join(QLatin1Char('|'));
        };
        return o;
    }

    // The picker's phrase list: Enter adds the phrase with its sound.
    OpenList phrase_list() {
        OpenList o = body_part_tree();
        auto* w = static_cast<cases::PhrasePickerWindow*>(o.window.get());
        o.list = w->列表框_短语;
        o.enter = [w] {
            tab_into(w->编辑框_内容, w->树型框_部位);  // 头面部 is chosen
            press(w->树型框_部位, Qt::Key_Return);
        };
        o.act = [this, w] {
            press(w->列表框_短语, Qt::Key_Return);
            return w->编辑框_内容->toPlainText() + QStringLiteral(" sounds:") + QString::number(services.sounds.size());
        };
        o.expected = [w](int row) { return cell(w->列表框_短语, row) + QStringLiteral(" sounds:1"); };
        o.reload = [w] { w->list_phrases_of_body_part(); };
        return o;
    }

    // Ombrel's list: 删除 deletes the selected phrase.
    OpenList phrase_manager_list() {
        engine::databases().close_all();  // Ombrel opens the phrase files itself
        phrases::context() = phrases::ProgramContext{};
        phrases::context().code_page = 936;
        phrases::context().program_folder = frame::app().program_folder;
        auto* raw = new phrases::PhraseManagerWindow;
        raw->setAttribute(Qt::WA_DeleteOnClose, false);
        std::shared_ptr<QWidget> window(raw);
        raw->run_single_instance_guard = [] {};
        raw->start_up_phrase_window();
        OpenList o{window, raw->列表框_短语};
        o.enter = [raw] { tab_into(raw->按钮_关闭, raw->列表框_短语); };
        o.act = [this, raw] {
            const QStringList before = testing_support::column_texts(raw->列表框_短语, 2);
            services.answers = {services::MsgAnswer::Ok};
            raw->按钮_删除->click();
            const QStringList after = testing_support::column_texts(raw->列表框_短语, 2);
            for (const QString& text : before)
                if (!after.contains(text)) return text;
            return QString();
        };
        o.expected = [raw](int row) { return cell(raw->列表框_短语, row, 2); };
        o.reload = [raw] { raw->refresh_phrase_list(); };
        return o;
    }

    testing_support::ScriptedServices services;
    std::shared_ptr<QWidget> opened;
    int phrase_count = 0;
    int runs_ = 0;
};

struct ListCase {
    const char* name;
    OpenList (ListsTest::*open)();
    bool selects_itself = false;  // the command that takes the focus there selects row 0 itself
    bool fixed_rows = false;      // the rows do not come from the records (the seven body parts)
};

const ListCase kLists[] = {
    {"patient list at start", &ListsTest::patient_list},
    {"patient list after 刷新", &ListsTest::patient_list_after_refresh},
    {"patient list after a search", &ListsTest::patient_list_after_search, true},
    {"advanced query results", &ListsTest::query_results},
    {"physician list", &ListsTest::physician_list},
    {"phrase picker body-part tree", &ListsTest::body_part_tree, false, true},
    {"phrase picker phrase list", &ListsTest::phrase_list},
    {"Ombrel phrase list", &ListsTest::phrase_manager_list},
};

TEST_F(ListsTest, TheAnnouncedRowIsTheSelectedRowAndEnterActsOnIt) {
    for (const ListCase& c : kLists) {
        for (int rows : {1, 3}) {
            SCOPED_TRACE(std::string(c.name) + ", rows: " + std::to_string(rows));
            ASSERT_NO_FATAL_FAILURE(new_program_folder());
            add_records(rows);
            phrase_count = rows;
            OpenList o = (this->*c.open)();
            opened = o.window;
            ASSERT_NO_FATAL_FAILURE(show_active(o.window.get()));
            const int expected_rows = c.fixed_rows ? 7 : rows;

            if (!c.selects_itself) {
                EXPECT_EQ(selected_row(o.list), -1);
            }
            ASSERT_NO_FATAL_FAILURE(o.enter());
            ASSERT_TRUE(o.list->hasFocus());
            ASSERT_EQ(row_count(o.list), expected_rows);
            // The focus entered: the first row is announced, and it is the selected one.
            EXPECT_EQ(current_row(o.list), 0);
            EXPECT_EQ(selected_row(o.list), 0);
            EXPECT_EQ(announced(o.list), cell(o.list, 0, o.list->currentIndex().column()));

            // Ctrl+Space cannot leave the announced row unselected.
            press(o.list, Qt::Key_Space, Qt::ControlModifier);
            EXPECT_EQ(selected_row(o.list), 0);

            // The first Down goes to the second row; in a list of one row the
            // arrows keep its only row selected.
            press(o.list, Qt::Key_Down);
            EXPECT_EQ(current_row(o.list), expected_rows > 1 ? 1 : 0);
            EXPECT_EQ(selected_row(o.list), current_row(o.list));
            press(o.list, Qt::Key_Up);
            EXPECT_EQ(current_row(o.list), 0);
            EXPECT_EQ(selected_row(o.list), 0);

            // Enter (or the window's command) acts on the announced row.
            services.boxes.clear();
            const QString expected = o.expected(0);
            EXPECT_EQ(o.act(), expected);
        }
    }
}

// Replacing the rows of a list that has the focus (刷新, a new query, the list
// listed again after a change) keeps its row current and selected, and the
// screen reader is told it again; Enter acts on it.
TEST_F(ListsTest, AReloadWithTheFocusInTheListKeepsItsRow) {
    for (const ListCase& c : kLists) {
        ASSERT_NO_FATAL_FAILURE(new_program_folder());
        add_records(3);
        phrase_count = 3;
        OpenList o = (this->*c.open)();
        if (!o.reload) continue;
        SCOPED_TRACE(c.name);
        opened = o.window;
        ASSERT_NO_FATAL_FAILURE(show_active(o.window.get()));
        ASSERT_NO_FATAL_FAILURE(o.enter());
        press(o.list, Qt::Key_Down);
        ASSERT_EQ(selected_row(o.list), 1);
        ASSERT_NO_FATAL_FAILURE(o.reload());
        ASSERT_TRUE(o.list->hasFocus());
        ASSERT_EQ(row_count(o.list), 3);
        EXPECT_EQ(current_row(o.list), 1);
        EXPECT_EQ(selected_row(o.list), 1);
        EXPECT_EQ(announced(o.list), cell(o.list, 1, o.list->currentIndex().column()));
        services.boxes.clear();
        const QString expected = o.expected(1);
        EXPECT_EQ(o.act(), expected);
    }
}

// The row kept is the same patient, wherever the new rows put it; when that
// patient is gone, the first row.
TEST_F(ListsTest, AReloadKeepsThePatientOrElseTheFirstRow) {
    add_records(3);
    OpenList o = patient_list();
    opened = o.window;
    ASSERT_NO_FATAL_FAILURE(show_active(o.window.get()));
    ASSERT_NO_FATAL_FAILURE(o.enter());
    press(o.list, Qt::Key_Down);
    ASSERT_EQ(cell(o.list, selected_row(o.list)), QString::fromUtf8(kNames[1]));
    const auto delete_patient = [this](const char* name) {
        engine::Database* patients = db("数据1");
        patients->go_to_first();
        const common::Result<bool> found =
            patients->find([name](const engine::RecordView& r) { return r.text(records::patient::姓名) == name; });
        ASSERT_TRUE(found.ok() && *found);
        ASSERT_TRUE(patients->delete_current());
        ASSERT_TRUE(patients->purge());
    };
    ASSERT_NO_FATAL_FAILURE(delete_patient(kNames[0]));
    ASSERT_NO_FATAL_FAILURE(o.reload());
    ASSERT_EQ(row_count(o.list), 2);
    EXPECT_EQ(current_row(o.list), 0);
    EXPECT_EQ(cell(o.list, selected_row(o.list)), QString::fromUtf8(kNames[1]));
    press(o.list, Qt::Key_Down);
    ASSERT_NO_FATAL_FAILURE(delete_patient(kNames[2]));
    ASSERT_NO_FATAL_FAILURE(o.reload());
    ASSERT_EQ(row_count(o.list), 1);
    EXPECT_EQ(current_row(o.list), 0);
    EXPECT_EQ(selected_row(o.list), 0);
    EXPECT_EQ(o.act(), QString::fromUtf8(kKeys[1]));
}

// The only other list of the programs, the case view's date list, is a
// drop-down list: what it announces is its chosen item, and its pop-up list
// shows that item selected.
TEST_F(ListsTest, TheCaseViewDateListAnnouncesTheChosenItem) {
    add_records(1);
    ASSERT_TRUE(db("数据2")->add_record({std::string("Z9"), std::string("第二次"), std::string(), std::string(),
                                         std::string(), std::string(), std::string(), std::string(), std::string(),
                                         std::string(), std::string("甲医生"),
                                         common::DateTime::from_parts(2026, 3, 7, 9, 0, 0), std::string(kKeys[0]),
                                         30}));
    frame::app().current_patient_key = kKeys[0];
    auto window = std::make_shared<cases::CaseViewWindow>();
    opened = window;
    ASSERT_NO_FATAL_FAILURE(show_active(window.get()));
    QComboBox* dates = window->组合框_日期;
    dates->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(dates->hasFocus());
    press(dates, Qt::Key_Down);
    EXPECT_EQ(dates->currentIndex(), 1);
    EXPECT_EQ(dates->currentText(), QStringLiteral("2026年3月6日8时"));
    EXPECT_TRUE(window->编辑框_内容->toPlainText().contains(QStringLiteral("就诊日期：2026年3月6日8时")));

    dates->showPopup();
    QAbstractItemView* popup = dates->view();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(current_row(popup), 1);
    EXPECT_EQ(selected_row(popup), 1);
    dates->hidePopup();

    press(dates, Qt::Key_Return);  // Enter only moves on to the text
    EXPECT_TRUE(window->编辑框_内容->hasFocus());
    EXPECT_EQ(dates->currentIndex(), 1);
}

// The patient list, narrower than its columns: Left and Right do not scroll
// it sideways, and the arrows bring a list scrolled sideways by hand back to
// its first column: name, sex and mobile number stay in view.
TEST(ReportList, ArrowsAndClicksKeepTheFirstColumnsInView) {
    testing_support::app();
    ui::TextTableModel model({"姓名", "性别", "手机号", "病历号", "诊断"});
    ui::TextRows rows(5);
    for (int i = 0; i < 3; ++i) rows.add({kNames[i], "男", kPhones[i], kKeys[i], "感冒"});
    model.replace(std::move(rows));
    QWidget window;
    QTreeView* list = ui::make_report_list(&window, "列表框_患者信息", &model, {200, 150, 350, 400, 1024});
    list->setGeometry(0, 0, 600, 300);
    ui::keep_current_rows_selected(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    list->setFocus();
    ui::select_row(list, 0);
    for (const int key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_Right, Qt::Key_Left}) {
        QTest::keyClick(list, static_cast<Qt::Key>(key));
        EXPECT_EQ(list->horizontalScrollBar()->value(), 0) << "after key " << std::hex << key;
        EXPECT_EQ(list->currentIndex().column(), 0);
    }
    EXPECT_EQ(selected_row(list), 1);
    // A click on the diagnosis of the last row, scrolled into view by hand.
    list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
    const QRect diagnosis = list->visualRect(model.index(2, 4));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, diagnosis.center());
    EXPECT_EQ(selected_row(list), 2);
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(selected_row(list), 1);
    EXPECT_EQ(list->horizontalScrollBar()->value(), 0);
}

}  // namespace

// A list tied only while it has the focus (a file dialog's): what another
// control does to its selection meanwhile stays as it did it (here a box that
// selects the row whose name is typed, then drops it again as the typing goes
// on); entering the list selects the row it announces.
TEST(WhileFocused, TheListIsLeftAloneUntilTheFocusEntersIt) {
    testing_support::app();
    QWidget window;
    auto* box = new QLineEdit(&window);
    auto* list = new QListWidget(&window);
    for (const char* name : kNames) list->addItem(QString::fromUtf8(name));
    ui::keep_current_rows_selected(&window, ui::Tied::while_focused);
    ASSERT_NO_FATAL_FAILURE(show_active(&window));
    box->setFocus();
    ASSERT_TRUE(box->hasFocus());
    list->selectionModel()->select(list->model()->index(1, 0), QItemSelectionModel::Select);
    EXPECT_EQ(current_row(list), -1);
    list->selectionModel()->select(list->model()->index(1, 0), QItemSelectionModel::Toggle);
    EXPECT_EQ(selected_row(list), -1);
    list->selectionModel()->setCurrentIndex(list->model()->index(2, 0), QItemSelectionModel::NoUpdate);
    EXPECT_EQ(selected_row(list), -1);
    ASSERT_NO_FATAL_FAILURE(tab_into(box, list));
    EXPECT_EQ(selected_row(list), 2);
    EXPECT_EQ(current_row(list), 2);
    EXPECT_EQ(announced(list), QString::fromUtf8(kNames[2]));
}

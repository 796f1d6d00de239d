// A report list that takes the focus tells the screen reader once, by its
// current row; a row told already is told again once the focus left the
// list, or once the rows were replaced under it. The list's events are handed
// to the handlers as Qt 6.4 sends them while a screen reader listens, beside
// real focus changes, and what reaches the bridge is recorded
// (tests/support/bridge_events.h).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "ui/access_rules.h"
#include "ui/item_views.h"
#include "tests/support/bridge_events.h"
#include "tests/support/qt_app.h"

namespace {

// Before the application and its access rules, whose handlers chain to it.
const bool recorder_installed = testing_support::install_bridge_recorder();

ui::TextRows rows_of(std::initializer_list<const char*> names) {
    ui::TextRows rows(3);
    for (const char* name : names) rows.add({name, "男", "感冒"});
    return rows;
}

class RowFocus : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(recorder_installed);
        testing_support::app();
        ui::install_access_rules();
        model.replace(rows_of({"张三", "李四", "王五"}));
        window = std::make_unique<QWidget>();
        button = new QPushButton(QStringLiteral("查询"), window.get());
        button->setGeometry(0, 0, 100, 30);
        list = ui::make_report_list(window.get(), "列表框_病例信息", &model, {200, 100, 300});
        list->setGeometry(0, 40, 700, 300);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        button->setFocus();
        ui::select_row(list, 1);
        face = QAccessible::queryAccessibleInterface(list);
        ASSERT_NE(face, nullptr);
        testing_support::bridge_events().clear();
    }

    // The list takes the focus: Qt tells of its current cell as the list
    // takes it, before the control the focus comes from has lost it, then of
    // the list itself.
    void enter_list() {
        send_focus(cell_number(list->currentIndex().row()));
        list->setFocus();
        send_focus(-1);
    }
    // The keyboard moves to another row: Qt tells of its cell.
    void move_to(int row) {
        ui::select_row(list, row);
        send_focus(cell_number(row));
    }
    void send_focus(int child) {
        QAccessibleEvent focus(list, QAccessible::Focus);
        focus.setChild(child);
        send(&focus);
    }
    static void send(QAccessibleEvent* event) { testing_support::send_to_handlers(event); }

    // The focus events of the list told since the last call.
    std::vector<int> list_focus_told() {
        std::vector<int> children;
        for (const testing_support::BridgeEvent& e : testing_support::bridge_events())
            if (e.type == QAccessible::Focus && e.object == list) children.push_back(e.child);
        testing_support::bridge_events().clear();
        return children;
    }
    int cell_number(int row) { return face->indexOfChild(face->tableInterface()->cellAt(row, 0)); }

    ui::TextTableModel model{{"姓名", "性别", "诊断"}};
    std::unique_ptr<QWidget> window;
    QPushButton* button = nullptr;
    QTreeView* list = nullptr;
    QAccessibleInterface* face = nullptr;
};

TEST_F(RowFocus, EnteringTheListTellsItsCurrentRowOnce) {
    enter_list();
    EXPECT_EQ(list_focus_told(), std::vector<int>{cell_number(1)});

    move_to(2);
    EXPECT_EQ(list_focus_told(), std::vector<int>{cell_number(2)});
    move_to(1);
    EXPECT_EQ(list_focus_told(), std::vector<int>{cell_number(1)});
}

TEST_F(RowFocus, TheSameRowIsToldAgainAfterTheFocusLeftOrTheRowsWereReplaced) {
    enter_list();
    list_focus_told();

    button->setFocus();
    enter_list();
    EXPECT_EQ(list_focus_told(), std::vector<int>{cell_number(1)});

    // New rows while the list keeps the focus: the current row, at the same
    // place as the one told before, is another patient.
    model.replace(rows_of({"赵六", "钱七"}));
    QAccessibleTableModelChangeEvent reset(list, QAccessibleTableModelChangeEvent::ModelReset);
    send(&reset);
    move_to(1);
    ASSERT_TRUE(list->hasFocus());
    EXPECT_EQ(list_focus_told(), std::vector<int>{cell_number(1)});
}

// Qt 6.4's tree view tells of its current row as focused whenever the row
// changes, also while the keyboard is elsewhere (rows listed again after a
// message box, while the user is back in a box): nothing of it reaches the
// screen reader, which took that row for the focus and read it, and no cell
// is marked focused. The row is told when the list takes the keyboard.
TEST_F(RowFocus, ARowOfAListWithoutTheKeyboardIsNotTold) {
    ASSERT_TRUE(button->hasFocus());
    move_to(2);
    EXPECT_EQ(list_focus_told(), std::vector<int>{});
    EXPECT_FALSE(face->tableInterface()->cellAt(2, 0)->state().focused);
    EXPECT_TRUE(face->tableInterface()->cellAt(2, 0)->state().selected);

    enter_list();
    EXPECT_EQ(list_focus_told(), std::vector<int>{cell_number(2)});
    EXPECT_TRUE(face->tableInterface()->cellAt(2, 0)->state().focused);
}

// The same for a plain tree widget (the physician list), read through Qt's
// own interface; its row is told as it was while it has the keyboard.
TEST_F(RowFocus, ARowOfATreeWidgetWithoutTheKeyboardIsNotTold) {
    auto* tree = new QTreeWidget(window.get());
    tree->setGeometry(0, 350, 700, 200);
    tree->setColumnCount(2);
    for (const char* name : {"李医生", "王五"}) tree->addTopLevelItem(new QTreeWidgetItem({QString::fromUtf8(name), "男"}));
    tree->show();
    QAccessibleInterface* tree_face = QAccessible::queryAccessibleInterface(tree);
    ASSERT_NE(tree_face, nullptr);
    ASSERT_NE(tree_face->tableInterface(), nullptr);
    const auto told = [tree] {
        std::vector<int> children;
        for (const testing_support::BridgeEvent& e : testing_support::bridge_events())
            if (e.type == QAccessible::Focus && e.object == tree) children.push_back(e.child);
        testing_support::bridge_events().clear();
        return children;
    };
    const auto row_focus = [tree, tree_face](int row) {
        tree->setCurrentItem(tree->topLevelItem(row));
        QAccessibleEvent focus(tree, QAccessible::Focus);
        focus.setChild(tree_face->indexOfChild(tree_face->tableInterface()->cellAt(row, 0)));
        send(&focus);
        return focus.child();
    };
    ASSERT_TRUE(button->hasFocus());
    told();
    row_focus(1);
    EXPECT_EQ(told(), std::vector<int>{});

    tree->setFocus();
    told();
    const int child = row_focus(0);
    EXPECT_EQ(told(), std::vector<int>{child});
}

}  // namespace

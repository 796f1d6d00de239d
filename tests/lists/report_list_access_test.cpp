// What a screen reader reads of a report list (the patient list, the query's
// results): rows of table cells under their column headers, numbered as the
// list's own events number them; cells the screen reader may keep, made anew
// whenever the rows are replaced.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>
#include <QTreeView>
#include <QWidget>
#include <memory>
#include <string>

#include "ui/access_rules.h"
#include "ui/item_views.h"
#include "tests/support/qt_app.h"

namespace {

const QStringList kHeaders = {"姓名", "性别", "手机号", "病历号", "诊断"};

ui::TextRows rows_of(std::initializer_list<const char*> names) {
    ui::TextRows rows(5);
    int i = 0;
    for (const char* name : names) {
        const std::string phone = "1380000000" + std::to_string(++i);
        rows.add({name, "男", phone, "2026-3-6-9-0-0100" + std::to_string(i), "感冒"});
    }
    return rows;
}

class ReportListAccess : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::app();
        ui::install_access_rules();
        model.replace(rows_of({"张三", "李四", "王五"}));
        window = std::make_unique<QWidget>();
        list = ui::make_report_list(window.get(), "列表框_患者信息", &model, {200, 150, 350, 400, 1024});
        list->setGeometry(0, 0, 800, 300);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        face = QAccessible::queryAccessibleInterface(list);
        ASSERT_NE(face, nullptr);
        table = face->tableInterface();
        ASSERT_NE(table, nullptr);
    }

    ui::TextTableModel model{kHeaders};
    std::unique_ptr<QWidget> window;
    QTreeView* list = nullptr;
    QAccessibleInterface* face = nullptr;
    QAccessibleTableInterface* table = nullptr;
};

TEST_F(ReportListAccess, RowsOfTableCellsUnderTheirColumnHeaders) {
    EXPECT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->columnCount(), 5);
    EXPECT_EQ(face->childCount(), (3 + 1) * 5);  // the header row first
    for (int column = 0; column < 5; ++column) {
        QAccessibleInterface* header = face->child(column);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->role(), QAccessible::ColumnHeader);
        EXPECT_EQ(header->text(QAccessible::Name), kHeaders[column]);
    }
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 5; ++column) {
            SCOPED_TRACE(testing::Message() << "row " << row << ", column " << column);
            QAccessibleInterface* cell = table->cellAt(row, column);
            ASSERT_NE(cell, nullptr);
            // A plain table cell: the bus tells the screen reader it may keep it.
            EXPECT_EQ(cell->role(), QAccessible::Cell);
            EXPECT_EQ(cell->text(QAccessible::Name), model.cell(row, column));
            EXPECT_EQ(cell->parent(), face);
            // The number the list's focus and selection events give it.
            const int number = (row + 1) * 5 + column;
            EXPECT_EQ(face->child(number), cell);
            EXPECT_EQ(face->indexOfChild(cell), number);
            QAccessibleTableCellInterface* in_table = cell->tableCellInterface();
            ASSERT_NE(in_table, nullptr);
            EXPECT_EQ(in_table->rowIndex(), row);
            EXPECT_EQ(in_table->columnIndex(), column);
            const QList<QAccessibleInterface*> headers = in_table->columnHeaderCells();
            ASSERT_EQ(headers.size(), 1);
            EXPECT_EQ(headers.first()->text(QAccessible::Name), kHeaders[column]);
        }
    }
}

// The current row is the selected one; it is the focused one while the list
// has the keyboard, and only then (a screen reader takes a cell marked
// focused for the focus, wherever the keys go).
TEST_F(ReportListAccess, TheCurrentRowIsTheFocusedAndSelectedCell) {
    ui::select_row(list, 1);
    QAccessibleInterface* focused = face->focusChild();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused, table->cellAt(1, 0));
    EXPECT_EQ(focused->text(QAccessible::Name), QStringLiteral("李四"));
    list->clearFocus();
    ASSERT_FALSE(list->hasFocus());
    EXPECT_FALSE(focused->state().focused);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    list->setFocus();
    ASSERT_TRUE(list->hasFocus());
    EXPECT_TRUE(focused->state().focused);
    EXPECT_TRUE(focused->state().selected);
    EXPECT_TRUE(table->cellAt(1, 4)->state().selected);
    EXPECT_FALSE(table->cellAt(0, 0)->state().selected);
    EXPECT_EQ(table->selectedRows(), QList<int>{1});
}

// Nothing a screen reader kept of a replaced row stays reachable: the old
// cells are gone, and the same place holds a new cell with the new text.
TEST_F(ReportListAccess, ReplacedRowsAreNewCells) {
    QAccessibleInterface* old_cell = table->cellAt(0, 0);
    ASSERT_NE(old_cell, nullptr);
    const QAccessible::Id old_id = QAccessible::uniqueId(old_cell);
    model.replace(rows_of({"赵六"}));
    EXPECT_EQ(QAccessible::accessibleInterface(old_id), nullptr);
    EXPECT_EQ(table->rowCount(), 1);
    QAccessibleInterface* new_cell = table->cellAt(0, 0);
    ASSERT_NE(new_cell, nullptr);
    EXPECT_NE(QAccessible::uniqueId(new_cell), old_id);
    EXPECT_EQ(new_cell->text(QAccessible::Name), QStringLiteral("赵六"));
    EXPECT_EQ(table->cellAt(1, 0), nullptr);
}

}  // namespace

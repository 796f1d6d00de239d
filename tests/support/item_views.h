#pragma once
// What a test reads and does on a list or tree, whatever view shows it.
#include <QString>
#include <QStringList>

class QAbstractItemView;

namespace testing_support {

int row_count(const QAbstractItemView* view);
// The display text of a cell; empty outside the rows.
QString cell(const QAbstractItemView* view, int row, int column = 0);
// The texts of one column, row by row.
QStringList column_texts(const QAbstractItemView* view, int column = 0);
QString header_text(const QAbstractItemView* view, int column);
// The selected row (-1: none), and making a row current and selected.
int selected_row(const QAbstractItemView* view);
void select_row(QAbstractItemView* view, int row);
// The row the view's current index lies in; -1 when there is none.
int current_row(const QAbstractItemView* view);

}  // namespace testing_support

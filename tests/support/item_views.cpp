/*
 * Reads a view's rows, cells and headers through its model, so the same calls work on any list or
 * tree view; selection goes through the program's own ui helpers.
 */
#include "tests/support/item_views.h"

#include <QAbstractItemView>

#include "ui/item_views.h"

namespace testing_support {

// The model is asked with no parent index, so on a tree this counts only the top-level rows.
int row_count(const QAbstractItemView* view) { return view->model()->rowCount(); }

QString cell(const QAbstractItemView* view, int row, int column) {
    // A row or column outside the model gives an invalid index, whose data converts to an empty
    // string.
    return view->model()->index(row, column).data(Qt::DisplayRole).toString();
}

QStringList column_texts(const QAbstractItemView* view, int column) {
    QStringList texts;
    for (int row = 0; row < row_count(view); ++row) texts << cell(view, row, column);
    return texts;
}

QString header_text(const QAbstractItemView* view, int column) {
    return view->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

int selected_row(const QAbstractItemView* view) { return ui::selected_row(view); }

void select_row(QAbstractItemView* view, int row) { ui::select_row(view, row); }

int current_row(const QAbstractItemView* view) {
    const QModelIndex current = view->currentIndex();
    // An invalid current index gives -1, the same "none" value selected_row uses.
    return current.isValid() ? current.row() : -1;
}

}  // namespace testing_support

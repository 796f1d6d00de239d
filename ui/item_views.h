#pragma once
// Lists and trees (item views) as every window of the programs has them.
//
// - The current row is the selected row. Qt's views make a row current
//   without selecting it when the focus enters them: a screen reader then
//   announces a row that Enter, copy and delete do not act on, the first Down
//   skips it, and in a list of one row the arrow keys never select it. Every
//   single-selection view of a window is tied once (keep_current_rows_selected,
//   which WindowBase runs when a window is shown): whatever makes a row current
//   selects it, whatever selects a row makes it current, and a row cannot be
//   left current but unselected.
// - Replacing the rows keeps that row: a view whose rows are replaced (a
//   model reset, or a list or tree widget cleared and filled again) while it
//   has the focus or a current row has a current and selected row afterwards,
//   the same one (the row with the same texts) if it is still there, else the
//   first; a view with the focus tells the screen reader of it. Without this
//   刷新 in the patient list left no row at all: Enter did nothing and the
//   screen reader said nothing.
// - Large report-style lists show a model of texts (TextRows in a
//   TextTableModel) instead of one widget item per row: filling 100,000 rows
//   costs little more than reading them, and only the rows on screen are ever
//   turned into display texts.
#include <QAbstractTableModel>
#include <QStringList>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class QAbstractItemView;
class QTreeView;
class QWidget;

namespace ui {

// When the tie holds.
enum class Tied {
    always,
    // Only while the view has the keyboard focus: what others do meanwhile
    // to its selection stays as they did it (a file dialog selects the files
    // whose names are typed into its box, row by row as the letters come).
    // Entering the view ties the two anew.
    while_focused,
};

// Ties the current row and the selection of a single-selection view into one
// (see above). Views of other selection modes are left alone. Safe to call
// more than once (the first call's `tied` holds); it follows a model set
// later.
void keep_current_row_selected(QAbstractItemView* view, Tied tied = Tied::always);

// keep_current_row_selected for every item view inside the window, except the
// pop-up lists of drop-down lists (which keep the two one themselves).
void keep_current_rows_selected(QWidget* window, Tied tied = Tied::always);

// Rows of texts (UTF-8), all with the same number of cells, kept in one
// buffer: appending a row copies its bytes and nothing else.
class TextRows {
public:
    explicit TextRows(int columns = 1);

    int columns() const { return columns_; }
    int size() const { return static_cast<int>(ends_.size() / static_cast<std::size_t>(columns_)); }
    bool empty() const { return ends_.empty(); }
    void reserve(int rows, std::size_t bytes);
    // Drops every row and keeps the memory for the next ones.
    void clear();

    // Appends a row; missing cells are empty, extra ones are dropped.
    void add(std::initializer_list<std::string_view> cells);
    // The cell's text; empty outside the rows and columns.
    std::string_view cell(int row, int column) const;

private:
    int columns_;
    std::string bytes_;
    std::vector<std::size_t> ends_;  // the end of every cell in bytes_, row by row
};

// A read-only table over TextRows with fixed column headers. Rows cannot be
// edited; they are replaced all at once.
class TextTableModel : public QAbstractTableModel {
public:
    TextTableModel(const QStringList& headers, QObject* parent = nullptr);

    // Replaces all rows (one model reset).
    void replace(TextRows rows);
    void clear() { replace(TextRows(static_cast<int>(headers_.size()))); }
    const TextRows& rows() const { return rows_; }
    // The cell as a display text; empty outside the rows and columns.
    QString cell(int row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QStringList headers_;
    TextRows rows_;
};

// A report-style list over a model: rows of cells under column headers with
// the given widths, no tree decoration, a whole row selected at a time, one
// row at most, nothing editable or sortable, rows of one height; the keyboard
// never scrolls it sideways away from its first column. Named by its control
// name.
QTreeView* make_report_list(QWidget* parent, const char* name, QAbstractItemModel* model,
                            std::initializer_list<int> column_widths);

// True for a list made by make_report_list.
bool is_report_list(const QObject* object);

// The row selected in a single-selection view; -1 when none.
int selected_row(const QAbstractItemView* view);
// Makes the row current and selected (-1: none).
void select_row(QAbstractItemView* view, int row);

}  // namespace ui

#include "ui/report_list_access.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTreeView>
#include <memory>
#include <unordered_map>
#include <vector>

#include "ui/item_views.h"

namespace ui {

namespace {

// The accessible interface of the view, once made (the cache keeps it).
QAccessibleInterface* view_interface(QTreeView* view) { return QAccessible::queryAccessibleInterface(view); }

// A column header of the list.
class HeaderCell : public QAccessibleInterface {
public:
    HeaderCell(QTreeView* view, int column) : view_(view), column_(column) {}

    bool isValid() const override { return view_ != nullptr && view_->model() != nullptr; }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* parent() const override { return view_ ? view_interface(view_) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override {
        if (!isValid() || (kind != QAccessible::Name && kind != QAccessible::Description)) return {};
        const Qt::ItemDataRole role = kind == QAccessible::Name ? Qt::DisplayRole : Qt::ToolTipRole;
        return view_->model()->headerData(column_, Qt::Horizontal, role).toString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const QHeaderView* header = view_->header();
        const QPoint origin = header->mapToGlobal(QPoint(0, 0));
        return QRect(origin.x() + header->sectionViewportPosition(column_), origin.y(), header->sectionSize(column_),
                     header->height());
    }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid() || view_->header()->isHidden()) state.invisible = true;
        return state;
    }

private:
    QPointer<QTreeView> view_;
    int column_;
};

// A cell of a row.
class RowCell : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    RowCell(QTreeView* view, const QModelIndex& index) : view_(view), index_(index) {}

    // A cell of rows that were replaced stays valid while it is kept for the
    // screen reader (see drop_cells): an empty cell of the list.
    bool isValid() const override { return view_ != nullptr; }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* parent() const override { return view_ ? view_interface(view_) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
    }
    QString text(QAccessible::Text kind) const override {
        if (!in_rows()) return {};
        if (kind == QAccessible::Name) {
            const QString text = index_.data(Qt::AccessibleTextRole).toString();
            return text.isEmpty() ? index_.data(Qt::DisplayRole).toString() : text;
        }
        if (kind == QAccessible::Description) return index_.data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!in_rows()) return {};
        const QRect area = view_->visualRect(index_);
        return area.isValid() ? QRect(view_->viewport()->mapToGlobal(area.topLeft()), area.size()) : QRect();
    }
    // A plain table cell (see the header): not the tree item of Qt's own
    // interface, which the bus calls transient.
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!in_rows()) return state;
        const QRect shown = QRect(view_->viewport()->mapToGlobal(QPoint(0, 0)), view_->viewport()->size());
        if (!shown.intersects(rect())) state.invisible = true;
        if (const QItemSelectionModel* selection = view_->selectionModel()) {
            state.selected = selection->isSelected(index_);
            // The current row is the focused one only while the list has the
            // keyboard: a screen reader that finds a cell marked focused takes
            // it for the focus, wherever the keys go.
            state.focused = selection->currentIndex() == index_ && view_->hasFocus() && view_->isActiveWindow();
        }
        if (index_.flags() & Qt::ItemIsSelectable) {
            state.selectable = true;
            state.focusable = true;
        }
        return state;
    }

    // ---- the cell in its table ----
    bool isSelected() const override { return state().selected; }
    QList<QAccessibleInterface*> columnHeaderCells() const override {
        QAccessibleInterface* list = parent();
        QAccessibleInterface* header = list && in_rows() ? list->child(index_.column()) : nullptr;
        return header ? QList<QAccessibleInterface*>{header} : QList<QAccessibleInterface*>{};
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return in_rows() ? index_.column() : -1; }
    int rowIndex() const override { return in_rows() ? index_.row() : -1; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    bool in_rows() const { return view_ != nullptr && index_.isValid(); }

    QPointer<QTreeView> view_;
    QPersistentModelIndex index_;
};

// The list: its children are the column headers, then the cells row after
// row (the order in which QTreeView counts them in its events: a child's
// number is (row + 1) * columns + column).
class ReportListAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ReportListAccessible(QTreeView* view) : QAccessibleWidget(view, QAccessible::Tree) {}
    ~ReportListAccessible() override { drop_cells(true); }

    QTreeView* view() const { return static_cast<QTreeView*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // ---- children ----
    int childCount() const override {
        const int columns = columnCount();
        return columns == 0 ? 0 : (rowCount() + 1) * columns;
    }
    QAccessibleInterface* child(int number) const override {
        follow_model();
        const int columns = columnCount();
        if (number < 0 || columns == 0 || number >= childCount()) return nullptr;
        if (const auto made = cells_.find(number); made != cells_.end())
            return QAccessible::accessibleInterface(made->second);
        QAccessibleInterface* cell = nullptr;
        if (number < columns) {
            cell = new HeaderCell(view(), number);
        } else {
            const QModelIndex index = model_index(number / columns - 1, number % columns);
            if (!index.isValid()) return nullptr;
            cell = new RowCell(view(), index);
        }
        cells_[number] = QAccessible::registerAccessibleInterface(cell);
        return cell;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr || child->parent() == nullptr || child->parent()->object() != view()) return -1;
        if (child->role() == QAccessible::ColumnHeader) {
            for (const auto& [number, id] : cells_)
                if (QAccessible::accessibleInterface(id) == child) return number;
            return -1;
        }
        const auto* cell = const_cast<QAccessibleInterface*>(child)->tableCellInterface();
        if (cell == nullptr || cell->rowIndex() < 0) return -1;
        return (cell->rowIndex() + 1) * columnCount() + cell->columnIndex();
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint point = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = view()->indexAt(point);
        return index.isValid() ? cellAt(index.row(), index.column()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const QModelIndex current = view()->currentIndex();
        return current.isValid() ? cellAt(current.row(), current.column()) : nullptr;
    }

    // ---- the table ----
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return nullptr;
        return child((row + 1) * columnCount() + column);
    }
    int columnCount() const override {
        const QAbstractItemModel* model = view()->model();
        return model ? model->columnCount(view()->rootIndex()) : 0;
    }
    int rowCount() const override {
        const QAbstractItemModel* model = view()->model();
        return model ? model->rowCount(view()->rootIndex()) : 0;
    }
    QString columnDescription(int column) const override {
        const QAbstractItemModel* model = view()->model();
        return model ? model->headerData(column, Qt::Horizontal).toString() : QString();
    }
    QString rowDescription(int row) const override {
        const QAbstractItemModel* model = view()->model();
        return model ? model->headerData(row, Qt::Vertical).toString() : QString();
    }
    int selectedCellCount() const override { return static_cast<int>(selected_indexes().size()); }
    int selectedColumnCount() const override { return static_cast<int>(selectedColumns().size()); }
    int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        for (const QModelIndex& index : selected_indexes())
            if (QAccessibleInterface* cell = cellAt(index.row(), index.column())) cells << cell;
        return cells;
    }
    QList<int> selectedColumns() const override {
        QList<int> columns;
        if (const QItemSelectionModel* selection = view()->selectionModel())
            for (const QModelIndex& index : selection->selectedColumns()) columns << index.column();
        return columns;
    }
    QList<int> selectedRows() const override {
        QList<int> rows;
        if (const QItemSelectionModel* selection = view()->selectionModel())
            for (const QModelIndex& index : selection->selectedRows()) rows << index.row();
        return rows;
    }
    bool isColumnSelected(int column) const override {
        const QItemSelectionModel* selection = view()->selectionModel();
        return selection != nullptr && selection->isColumnSelected(column, view()->rootIndex());
    }
    bool isRowSelected(int row) const override {
        const QItemSelectionModel* selection = view()->selectionModel();
        return selection != nullptr && selection->isRowSelected(row, view()->rootIndex());
    }
    // One row at a time, as the list is used from the keyboard.
    bool selectRow(int row) override {
        QItemSelectionModel* selection = view()->selectionModel();
        const QModelIndex index = model_index(row, 0);
        if (selection == nullptr || !index.isValid() || view()->selectionMode() == QAbstractItemView::NoSelection)
            return false;
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override { drop_cells(); }

private:
    QModelIndex model_index(int row, int column) const {
        const QAbstractItemModel* model = view()->model();
        return model ? model->index(row, column, view()->rootIndex()) : QModelIndex();
    }
    QModelIndexList selected_indexes() const {
        const QItemSelectionModel* selection = view()->selectionModel();
        return selection ? selection->selectedIndexes() : QModelIndexList();
    }
    // Forgets the cells made so far; their paths on the bus lapse with them.
    // While the list has the focus and a screen reader listens, the cells of
    // rows replaced stay on the bus, empty, until rows are replaced again in a
    // later turn of the event loop: the screen reader still holds the focused
    // one as the control it comes from when it reads the new current row, and
    // asks for its parent; with that cell gone, Orca said nothing at all.
    void drop_cells(bool for_good = false) const {
        const auto cells = std::move(cells_);
        cells_.clear();
        const bool keep = !for_good && view()->hasFocus() && QAccessible::isActive();
        if (!keep || !retiring_) {
            for (QAccessible::Id id : retired_) QAccessible::deleteAccessibleInterface(id);
            retired_.clear();
        }
        for (const auto& [number, id] : cells) {
            if (keep)
                retired_.push_back(id);
            else
                QAccessible::deleteAccessibleInterface(id);
        }
        if (keep && !retiring_) {
            retiring_ = true;
            QMetaObject::invokeMethod(view(), [this] { retiring_ = false; }, Qt::QueuedConnection);
        }
    }
    // Whatever changes the rows or columns of the view's model drops the cells
    // made so far, also while no screen reader listens (Qt sends its model
    // events only while one does).
    void follow_model() const {
        QAbstractItemModel* model = view()->model();
        if (watcher_ && model == watched_) return;
        drop_cells();
        watcher_ = std::make_unique<QObject>();  // the connections go with it
        watched_ = model;
        if (model == nullptr) return;
        const auto drop = [this] { drop_cells(); };
        // Before new rows come: the cell of the row made current as they come
        // (item_views.h) is a cell of the new rows, told to the screen reader.
        QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, watcher_.get(), drop);
        QObject::connect(model, &QAbstractItemModel::layoutChanged, watcher_.get(), drop);
        for (auto change : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved,
                            &QAbstractItemModel::columnsInserted, &QAbstractItemModel::columnsRemoved})
            QObject::connect(model, change, watcher_.get(), drop);
    }

    mutable QPointer<QAbstractItemModel> watched_;
    mutable std::unique_ptr<QObject> watcher_;
    mutable std::unordered_map<int, QAccessible::Id> cells_;  // by child number
    mutable std::vector<QAccessible::Id> retired_;            // kept for the screen reader
    mutable bool retiring_ = false;                           // in this turn of the event loop
};

}  // namespace

QAccessibleInterface* accessible_report_list(const QString& class_name, QObject* object) {
    // A report list has no meta-object of its own: it reaches the QTreeView
    // level of the factories' walk.
    if (class_name != QLatin1String("QTreeView")) return nullptr;
    return is_report_list(object) ? new ReportListAccessible(static_cast<QTreeView*>(object)) : nullptr;
}

}  // namespace ui

#include "ui/item_views.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTreeView>

namespace ui {

namespace {

constexpr char kTieName[] = "rt_current_row_selected";

// Keeps the current row and the selection of one view one and the same. It
// re-attaches to the view's selection model whenever the view is used, so a
// model set after the tie is followed.
class CurrentRowSelection : public QObject {
public:
    CurrentRowSelection(QAbstractItemView* view, Tied tied) : QObject(view), view_(view), tied_(tied) {
        setObjectName(QString::fromLatin1(kTieName));
        view->installEventFilter(this);
        if (view->viewport()) view->viewport()->installEventFilter(this);
        attach();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::FocusIn:
                attach();
                if (tied_ == Tied::while_focused) enforce({});
                break;
            case QEvent::KeyPress:
            case QEvent::MouseButtonPress:
                attach();
                break;
            default:
                break;
        }
        return false;
    }

private:
    void attach() {
        QItemSelectionModel* model = view_->selectionModel();
        if (model == attached_) return;
        if (attached_) disconnect(attached_, nullptr, this, nullptr);
        attached_ = model;
        if (!model) return;
        connect(model, &QItemSelectionModel::currentChanged, this, [this] { enforce({}); });
        connect(model, &QItemSelectionModel::selectionChanged, this,
                [this](const QItemSelection& selected, const QItemSelection&) { enforce(selected); });
        enforce({});
    }

    bool whole_rows() const { return view_->selectionBehavior() == QAbstractItemView::SelectRows; }

    bool same_row(const QModelIndex& a, const QModelIndex& b) const {
        return a.row() == b.row() && a.parent() == b.parent() && (whole_rows() || a.column() == b.column());
    }

    // True when exactly the target's row (or item) is selected.
    bool only_selected(const QItemSelectionModel& model, const QModelIndex& target) const {
        const QModelIndexList selected = model.selectedIndexes();
        if (selected.isEmpty()) return false;
        for (const QModelIndex& index : selected)
            if (!same_row(index, target)) return false;
        return whole_rows() ? model.isRowSelected(target.row(), target.parent()) : model.isSelected(target);
    }

    // After any change: the row that was newly selected, or else the current
    // row, becomes both current and the only selected row; with neither, no
    // row stays selected.
    void enforce(const QItemSelection& newly_selected) {
        QItemSelectionModel* model = view_->selectionModel();
        if (busy_ || !model || model != attached_ || view_->selectionMode() != QAbstractItemView::SingleSelection)
            return;
        if (tied_ == Tied::while_focused && !view_->hasFocus()) return;
        const QModelIndex current = model->currentIndex();
        QModelIndex target = current;
        if (!newly_selected.isEmpty()) {
            const QModelIndex picked = newly_selected.indexes().first();
            if (!current.isValid() || !same_row(picked, current))
                target = current.isValid() && whole_rows() ? picked.siblingAtColumn(current.column()) : picked;
        }
        busy_ = true;
        if (!target.isValid()) {
            if (model->hasSelection()) model->clearSelection();
        } else {
            if (model->currentIndex() != target) model->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
            if (!only_selected(*model, target)) {
                QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
                if (whole_rows()) flags |= QItemSelectionModel::Rows;
                model->select(target, flags);
            }
        }
        busy_ = false;
    }

    QAbstractItemView* view_;
    Tied tied_;
    QPointer<QItemSelectionModel> attached_;
    bool busy_ = false;
};

bool inside_combo_box(const QWidget* widget, const QWidget* window) {
    for (const QWidget* w = widget; w && w != window; w = w->parentWidget())
        if (qobject_cast<const QComboBox*>(w)) return true;
    return false;
}

}  // namespace

void keep_current_row_selected(QAbstractItemView* view, Tied tied) {
    if (!view || view->findChild<QObject*>(QString::fromLatin1(kTieName), Qt::FindDirectChildrenOnly)) return;
    new CurrentRowSelection(view, tied);
}

void keep_current_rows_selected(QWidget* window, Tied tied) {
    if (!window) return;
    for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>())
        if (!inside_combo_box(view, window)) keep_current_row_selected(view, tied);
}

// ---- TextRows ----

TextRows::TextRows(int columns) : columns_(columns > 0 ? columns : 1) {}

void TextRows::reserve(int rows, std::size_t bytes) {
    ends_.reserve(static_cast<std::size_t>(std::max(rows, 0)) * static_cast<std::size_t>(columns_));
    bytes_.reserve(bytes);
}

void TextRows::clear() {
    bytes_.clear();
    ends_.clear();
}

void TextRows::add(std::initializer_list<std::string_view> cells) {
    int column = 0;
    for (std::string_view text : cells) {
        if (column++ == columns_) break;
        bytes_.append(text);
        ends_.push_back(bytes_.size());
    }
    for (; column < columns_; ++column) ends_.push_back(bytes_.size());
}

std::string_view TextRows::cell(int row, int column) const {
    if (row < 0 || row >= size() || column < 0 || column >= columns_) return {};
    const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                           static_cast<std::size_t>(column);
    const std::size_t begin = at == 0 ? 0 : ends_[at - 1];
    return std::string_view(bytes_).substr(begin, ends_[at] - begin);
}

// ---- TextTableModel ----

TextTableModel::TextTableModel(const QStringList& headers, QObject* parent)
    : QAbstractTableModel(parent), headers_(headers), rows_(static_cast<int>(headers.size())) {}

void TextTableModel::replace(TextRows rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

QString TextTableModel::cell(int row, int column) const {
    const std::string_view text = rows_.cell(row, column);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

int TextTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }

int TextTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant TextTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    return cell(index.row(), index.column());
}

QVariant TextTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= headers_.size())
        return {};
    return headers_[section];
}

Qt::ItemFlags TextTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

// ---- report lists ----

namespace {

// A report-style list reads a row from its first column on: the name, sex and
// mobile number stay in view while the keyboard moves through it. Left and
// Right do not scroll it sideways (rows are selected whole, so they have no
// cell to move to), and a row the keyboard makes current is scrolled to from
// its first cell, not from the column last clicked.
class ReportList final : public QTreeView {
public:
    using QTreeView::QTreeView;

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override {
        QTreeView::scrollTo(index.isValid() ? index.siblingAtColumn(0) : index, hint);
    }

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
        if (action == MoveLeft || action == MoveRight) return currentIndex();
        return QTreeView::moveCursor(action, modifiers);
    }
};

}  // namespace

bool is_report_list(const QObject* object) { return dynamic_cast<const ReportList*>(object) != nullptr; }

QTreeView* make_report_list(QWidget* parent, const char* name, QAbstractItemModel* model,
                            std::initializer_list<int> column_widths) {
    auto* list = new ReportList(parent);
    list->setObjectName(QString::fromUtf8(name));
    list->setModel(model);
    int column = 0;
    for (int width : column_widths) list->setColumnWidth(column++, width);
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsMovable(false);
    list->setSortingEnabled(false);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return list;
}

int selected_row(const QAbstractItemView* view) {
    const QItemSelectionModel* model = view ? view->selectionModel() : nullptr;
    if (!model) return -1;
    const QModelIndexList selected = model->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void select_row(QAbstractItemView* view, int row) {
    QItemSelectionModel* model = view ? view->selectionModel() : nullptr;
    if (!model) return;
    const QModelIndex index = view->model()->index(row, 0);
    if (!index.isValid()) {
        model->clear();
        return;
    }
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
    if (view->selectionBehavior() == QAbstractItemView::SelectRows) flags |= QItemSelectionModel::Rows;
    model->setCurrentIndex(index, flags);
}

}  // namespace ui

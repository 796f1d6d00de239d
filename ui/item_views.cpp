#include "ui/item_views.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QStringList>
#include <QTreeView>
#include <algorithm>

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
        if (rows_) disconnect(rows_, nullptr, this, nullptr);
        attached_ = model;
        rows_ = model ? model->model() : nullptr;
        refill_ = {};
        if (!model) return;
        connect(model, &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex& current, const QModelIndex& previous) {
                    note_cleared_row(current, previous);
                    enforce({});
                });
        connect(model, &QItemSelectionModel::selectionChanged, this,
                [this](const QItemSelection& selected, const QItemSelection&) { enforce(selected); });
        // A header shares the selection of its view, which keeps the row.
        if (rows_ && tied_ == Tied::always && !qobject_cast<QHeaderView*>(view_)) {
            // Connected after the view and its selection model: they have
            // forgotten the old rows when the new ones are chosen from.
            connect(rows_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { note_current_row(); });
            connect(rows_, &QAbstractItemModel::modelReset, this, [this] { restore_current_row(); });
            connect(rows_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent) {
                if (!parent.isValid()) restore_current_row();
            });
        }
        enforce({});
    }

    // False once the view's own destruction has begun: a list or tree widget
    // deletes its rows after its view part is gone (the rows' model, a child
    // of the widget, is cleared while the widget is only a QWidget any more),
    // and nothing of the view may be asked then.
    bool view_alive() const { return qobject_cast<const QAbstractItemView*>(parent()) != nullptr; }

    // The texts of a row, cell by cell: what tells a row of the refilled
    // list as the same patient, physician or phrase.
    QStringList row_texts(const QModelIndex& index) const {
        QStringList texts;
        const QAbstractItemModel* model = index.model();
        for (int column = 0; model && column < model->columnCount(index.parent()); ++column)
            texts << model->index(index.row(), column, index.parent()).data(Qt::DisplayRole).toString();
        return texts;
    }

    // A list or tree widget that is cleared drops its current row just before
    // its rows: that row counts as the current one of the refill that
    // follows, until the program is back in its event loop.
    void note_cleared_row(const QModelIndex& current, const QModelIndex& previous) {
        if (!view_alive()) return;
        if (current.isValid() || !previous.isValid()) {
            cleared_ = {};
            return;
        }
        cleared_ = {true, true, row_texts(previous), previous.row(), previous.column()};
        QMetaObject::invokeMethod(this, [this] { cleared_ = {}; }, Qt::QueuedConnection);
    }

    // Before the rows are replaced: the row that was current.
    void note_current_row() {
        if (!view_alive()) return;
        const QModelIndex current = view_->currentIndex();
        if (!current.isValid()) {
            refill_ = cleared_.pending ? cleared_ : Refill{true};
        } else {
            refill_ = {true, true, row_texts(current), current.row(), current.column()};
        }
        cleared_ = {};
    }

    // After the rows are replaced (at once, or emptied and then filled): a
    // list that had a current row, or has the focus, keeps a current and
    // selected row, the one it had if it is still there, else the first. A
    // list that nobody has entered yet is left without one; entering it
    // chooses its first row. A view with the focus tells the screen reader
    // of its new current row itself (report lists keep that row's cell for
    // it, see report_list_access.h).
    void restore_current_row() {
        if (!view_alive()) return;
        if (!refill_.pending || view_->currentIndex().isValid() ||
            view_->selectionMode() != QAbstractItemView::SingleSelection)
            return;
        if (!refill_.had_current && !view_->hasFocus()) {
            refill_ = {};
            return;
        }
        const QAbstractItemModel* model = view_->model();
        const QModelIndex root = view_->rootIndex();
        const int rows = model ? model->rowCount(root) : 0;
        if (rows == 0) return;  // emptied: the rows are still to come
        const int column = std::min(refill_.column, std::max(model->columnCount(root) - 1, 0));
        int row = 0;
        if (!refill_.texts.isEmpty()) {
            // The same row number first: of rows alike, the one that was there.
            const int from = std::min(refill_.row, rows - 1);
            for (int at = from, n = 0; n < rows; ++n, at = (at + 1) % rows) {
                if (row_texts(model->index(at, 0, root)) == refill_.texts) {
                    row = at;
                    break;
                }
            }
        }
        refill_ = {};
        QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
        if (whole_rows()) flags |= QItemSelectionModel::Rows;
        view_->selectionModel()->setCurrentIndex(model->index(row, column, root), flags);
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

    // A refill under way: what was current before it.
    struct Refill {
        bool pending = false;
        bool had_current = false;
        QStringList texts;
        int row = 0;
        int column = 0;
    };

    QAbstractItemView* view_;
    Tied tied_;
    QPointer<QItemSelectionModel> attached_;
    QPointer<QAbstractItemModel> rows_;
    Refill refill_;
    Refill cleared_;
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

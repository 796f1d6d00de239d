#include "ui/row_focus.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTreeView>

#include "ui/event_chain.h"
#include "ui/item_views.h"

namespace ui {

namespace {

struct RowFocus {
    QAccessible::UpdateHandler previous = nullptr;
    // The focus told last: the object and its child (-1: the object itself).
    QPointer<QObject> object;
    int child = -1;
};

RowFocus& state() {
    static RowFocus focus;
    return focus;
}

void pass_on(QAccessibleEvent* event) { pass_on_accessibility_event(event, state().previous); }

// The number of the current row's cell among the list's accessible children;
// -1 when the list has no current row.
int current_cell(QTreeView* list) {
    const QModelIndex current = list->currentIndex();
    QAccessibleInterface* face = current.isValid() ? QAccessible::queryAccessibleInterface(list) : nullptr;
    QAccessibleTableInterface* table = face != nullptr ? face->tableInterface() : nullptr;
    QAccessibleInterface* cell = table != nullptr ? table->cellAt(current.row(), current.column()) : nullptr;
    return cell != nullptr ? face->indexOfChild(cell) : -1;
}

void tell(QAccessibleEvent* event) {
    state().object = event->object();
    state().child = event->child();
    pass_on(event);
}

void on_update(QAccessibleEvent* event) {
    if (event->type() != QAccessible::Focus) {
        // Rows replaced under the focus: the row at the same place is another
        // one, to be told again.
        if (event->type() == QAccessible::TableModelChanged && event->object() == state().object) {
            state().object = nullptr;
            state().child = -1;
        }
        pass_on(event);
        return;
    }
    auto* list = is_report_list(event->object()) ? static_cast<QTreeView*>(event->object()) : nullptr;
    if (list == nullptr) {
        tell(event);
        return;
    }
    const int child = event->child() >= 0 ? event->child() : current_cell(list);
    if (child >= 0 && state().object == list && state().child == child) return;  // told already
    if (child == event->child() || child < 0) {
        tell(event);
        return;
    }
    QAccessibleEvent row(list, QAccessible::Focus);
    row.setChild(child);
    tell(&row);
}

// The list told of loses the focus: that ends what was told, and the next
// focus is told again, also of the same row (the window left and came back).
// Only the list's own loss counts: Qt may tell of the list's current row as
// the list takes the focus, before the control the focus comes from has lost
// it.
class FocusLoss : public QObject {
public:
    explicit FocusLoss(QObject* parent) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut && watched == state().object) {
            state().object = nullptr;
            state().child = -1;
        }
        return false;
    }
};

}  // namespace

void install_row_focus() {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (application == nullptr) return;
    static bool installed = false;  // the handler outlives an application
    if (!installed) state().previous = QAccessible::installUpdateHandler(&on_update);
    installed = true;
    application->installEventFilter(new FocusLoss(application));
}

}  // namespace ui

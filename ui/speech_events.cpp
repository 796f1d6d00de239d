#include "ui/speech_events.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QTreeView>
#include <vector>

#include "ui/event_chain.h"

namespace ui {

namespace {

// A caret or selection event held back until the focus event of its control.
struct HeldTextEvent {
    QPointer<QObject> object;
    QAccessible::Event type;
    int cursor = 0;
    int start = 0;
    int end = 0;
};

struct SpeechEvents {
    QAccessible::UpdateHandler previous = nullptr;
    QPointer<QObject> announced;  // the control of the last focus event passed on
    QPointer<QObject> last_focus;  // the object and child of the last focus event passed on
    int last_focus_child = -1;
    std::vector<HeldTextEvent> held;
    QPointer<QWidget> returning;  // a window come back, to announce before its first focus
    QPointer<QObject> delayed_focus;  // a control's focus waiting for its window's to be read
    int delayed_child = -1;
    quint64 delayed_serial = 0;
    bool installed = false;
};

SpeechEvents& events() {
    static SpeechEvents state;
    return state;
}

void on_update(QAccessibleEvent* event);

void pass_on(QAccessibleEvent* event) { pass_on_accessibility_event(event, events().previous); }

QWidget* focus_target(QWidget* widget) {
    while (widget != nullptr && widget->focusProxy() != nullptr) widget = widget->focusProxy();
    return widget;
}

// Passes on the held caret and selection events, in the order they came.
void pass_on_held() {
    std::vector<HeldTextEvent> held;
    held.swap(events().held);
    for (const HeldTextEvent& h : held) {
        if (!h.object) continue;
        if (h.type == QAccessible::TextSelectionChanged) {
            QAccessibleTextSelectionEvent selection(h.object, h.start, h.end);
            selection.setCursorPosition(h.cursor);
            pass_on(&selection);
        } else {
            QAccessibleTextCursorEvent caret(h.object, h.cursor);
            pass_on(&caret);
        }
    }
}

// True when the event is held: the control has the focus and its focus event
// is still to come (Qt sends it after the control's focus-in handling, which
// moves the caret).
bool hold_until_focus(QAccessibleEvent* event) {
    auto* widget = qobject_cast<QWidget*>(event->object());
    if (widget == nullptr) return false;
    QWidget* target = focus_target(widget);
    if (target != QApplication::focusWidget()) return false;
    auto* announced = qobject_cast<QWidget*>(events().announced.data());
    if (announced != nullptr && focus_target(announced) == target) return false;
    HeldTextEvent h{widget, event->type()};
    auto* caret = static_cast<QAccessibleTextCursorEvent*>(event);
    h.cursor = caret->cursorPosition();
    if (event->type() == QAccessible::TextSelectionChanged) {
        auto* selection = static_cast<QAccessibleTextSelectionEvent*>(event);
        h.start = selection->selectionStart();
        h.end = selection->selectionEnd();
    }
    if (events().held.empty())  // no focus event came after all (or none is waiting)
        QTimer::singleShot(0, qApp, [] {
            if (!events().delayed_focus) pass_on_held();
        });
    events().held.push_back(h);
    return true;
}

// True for the selection a box drops as it loses the focus (Qt's one-line
// box does when the focus leaves it by Tab or a click): the event comes after
// the focus has moved on but before its focus event, so the screen reader
// still takes the box for the focused control and says "text unselected"
// before the next control. A box without the focus has no selection to tell.
bool dropped_on_focus_out(QAccessibleEvent* event) {
    auto* widget = qobject_cast<QWidget*>(event->object());
    if (widget == nullptr || focus_target(widget) == QApplication::focusWidget()) return false;
    auto* selection = static_cast<QAccessibleTextSelectionEvent*>(event);
    return selection->selectionStart() < 0 || selection->selectionStart() == selection->selectionEnd();
}

// The row of an index as the accessible table counts rows: in a tree, the
// visible rows above it; in a flat list, its row.
int accessible_row(const QAbstractItemView* view, const QModelIndex& index) {
    auto* tree = qobject_cast<const QTreeView*>(view);
    if (tree == nullptr || (!index.parent().isValid() && !tree->rootIsDecorated())) return index.row();
    int row = 0;
    for (QModelIndex at = tree->model()->index(0, 0, tree->rootIndex()); at.isValid(); at = tree->indexBelow(at)) {
        if (at.row() == index.row() && at.parent() == index.parent()) return row;
        ++row;
    }
    return -1;
}

// Gives the focus to the item at index of the view, as the bridge does for
// the current row of a list that has the focus.
void focus_item(QAbstractItemView* view, const QModelIndex& index) {
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view);
    QAccessibleTableInterface* table = list != nullptr ? list->tableInterface() : nullptr;
    if (table == nullptr) return;
    const int row = accessible_row(view, index);
    QAccessibleInterface* cell = row < 0 ? nullptr : table->cellAt(row, qMax(index.column(), 0));
    const int child = cell != nullptr ? list->indexOfChild(cell) : -1;
    if (child < 0) return;
    QAccessibleEvent focus(view, QAccessible::Focus);
    focus.setChild(child);
    QAccessible::updateAccessibility(&focus);
}

bool inside_drop_down_list(const QWidget* widget) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget())
        if (qobject_cast<const QComboBox*>(w) != nullptr) return true;
    return false;
}

// After the focus of a list: its current row.
void announce_current_row(QObject* object) {
    auto* view = qobject_cast<QAbstractItemView*>(object);
    if (view == nullptr || view->model() == nullptr || inside_drop_down_list(view->parentWidget())) return;
    const QModelIndex current = view->currentIndex();
    if (current.isValid()) focus_item(view, current);
}

// After a change of a drop-down list's value: its new item.
void announce_value(QObject* object) {
    auto* combo = qobject_cast<QComboBox*>(object);
    if (combo == nullptr || combo->view() == nullptr || combo->view()->isVisible()) return;
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || (focus != combo && !combo->isAncestorOf(focus))) return;
    const QModelIndex item = combo->model()->index(combo->currentIndex(), combo->modelColumn(), combo->rootModelIndex());
    if (!item.isValid()) return;
    // The pop-up list shows this item as its current and selected one when it opens.
    if (QItemSelectionModel* selection = combo->view()->selectionModel())
        selection->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
    focus_item(combo->view(), item);
}

// The focus of a control, passed on: the control is the one announced, its
// held caret events follow, and a list's current row after it.
void pass_on_focus(QAccessibleEvent* event) {
    pass_on(event);
    if (event->child() < 0) {
        events().announced = event->object();
        pass_on_held();
        announce_current_row(event->object());
    }
}

// True for the focus of a row of a list or tree that does not have the
// keyboard: Qt 6.4's tree view tells of its current row as the focused one
// whenever that row changes, wherever the keyboard is (rows listed again
// under a message box, a list filled while the user types in a box). Orca
// takes such a row for the focus and reads it, while the keys still go to the
// box. A drop-down list's items are told while the drop-down list itself
// has the keyboard (see announce_value).
bool row_of_list_without_keyboard(const QAccessibleEvent* event) {
    auto* view = qobject_cast<QAbstractItemView*>(event->object());
    if (view == nullptr || event->child() < 0 || inside_drop_down_list(view)) return false;
    return focus_target(view) != QApplication::focusWidget() || !view->window()->isActiveWindow();
}

// Orca drops a focus event that a later focus event of another object
// follows before it has read the first: the later focus waits this long (a
// control's after its window's, a menu's first item after the menu's title).
constexpr int kReadBeforeNextFocusMs = 300;

// The first focus in a window that came back, once it is active: the
// window's own focus now, the control's a moment later. True when it took
// the event.
bool announce_returning_window(QAccessibleEvent* event) {
    QWidget* window = events().returning.data();
    auto* widget = qobject_cast<QWidget*>(event->object());
    if (window == nullptr || widget == nullptr || widget->window() != window || !window->isActiveWindow()) return false;
    events().returning.clear();
    if (widget == window) return false;
    QAccessibleEvent focus(window, QAccessible::Focus);
    pass_on(&focus);
    events().announced.clear();  // its caret events wait for it
    events().delayed_focus = widget;
    events().delayed_child = event->child();
    const quint64 serial = ++events().delayed_serial;
    QTimer::singleShot(kReadBeforeNextFocusMs, qApp, [serial] {
        SpeechEvents& state = events();
        if (serial != state.delayed_serial || !state.delayed_focus) return;
        QAccessibleEvent control(state.delayed_focus.data(), QAccessible::Focus);
        control.setChild(state.delayed_child);
        state.delayed_focus.clear();
        pass_on_focus(&control);
    });
    return true;
}

// True when the event is the focus of the first item of a menu whose title
// in the menu bar took the focus just before (Alt+letter, F10, Left and Right
// in the bar): it is passed on a moment later, if the item still has the
// focus then, so that the menu's name is spoken before its item.
bool hold_first_item_of_menu(QAccessibleEvent* event) {
    auto* menu = qobject_cast<QMenu*>(event->object());
    auto* bar = qobject_cast<QMenuBar*>(events().last_focus.data());
    if (menu == nullptr || bar == nullptr || event->child() < 0 || events().last_focus_child < 0) return false;
    if (bar->actions().value(events().last_focus_child) != menu->menuAction()) return false;
    QPointer<QMenu> held(menu);
    QAction* item = menu->activeAction();
    const int child = event->child();
    events().last_focus = menu;
    events().last_focus_child = child;
    QTimer::singleShot(kReadBeforeNextFocusMs, qApp, [held, item, child] {
        if (!held || !held->isVisible() || held->activeAction() != item || item == nullptr) return;
        QAccessibleEvent focus(held.data(), QAccessible::Focus);
        focus.setChild(child);
        pass_on(&focus);
    });
    return true;
}

void on_update(QAccessibleEvent* event) {
    switch (event->type()) {
    case QAccessible::Focus:
        if (row_of_list_without_keyboard(event)) return;
        // A later focus replaces one still waiting for its window's.
        events().delayed_focus.clear();
        ++events().delayed_serial;
        if (announce_returning_window(event)) return;
        if (hold_first_item_of_menu(event)) return;
        pass_on_focus(event);
        events().last_focus = event->object();
        events().last_focus_child = event->child();
        return;
    case QAccessible::TextSelectionChanged:
        if (dropped_on_focus_out(event)) return;
        if (hold_until_focus(event)) return;
        break;
    case QAccessible::TextCaretMoved:
        if (hold_until_focus(event)) return;
        break;
    case QAccessible::ValueChanged:
        pass_on(event);
        announce_value(event->object());
        return;
    default: break;
    }
    pass_on(event);
}

// Watches a window that came back until it is active: when no focus event
// of its own followed the activation, the focused control's focus is sent.
class ReturnWatch final : public QObject {
public:
    explicit ReturnWatch(QWidget* window) : QObject(window) { window->installEventFilter(this); }

    // For a window that is active already (made normal from maximised, or
    // never deactivated in Qt's eyes): no activation follows to wait for.
    void announce_soon() {
        QPointer<ReturnWatch> self = this;
        QTimer::singleShot(0, qApp, [self] {
            if (self) self->announce_if_unsaid();
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate && watched == parent()) {
            QPointer<ReturnWatch> self = this;
            QTimer::singleShot(0, qApp, [self] {
                if (self) self->announce_if_unsaid();
            });
        } else if (event->type() == QEvent::Hide && watched == parent()) {
            if (events().returning.data() == watched) events().returning.clear();
            deleteLater();
        }
        return false;
    }

private:
    void announce_if_unsaid() {
        auto* window = static_cast<QWidget*>(parent());
        if (events().returning.data() == window && window->isActiveWindow()) {
            QWidget* focus = QApplication::focusWidget();
            QAccessibleEvent event(focus != nullptr && focus->window() == window ? focus : window, QAccessible::Focus);
            QAccessible::updateAccessibility(&event);
        }
        if (events().returning.data() == window) events().returning.clear();
        deleteLater();
    }
};

}  // namespace

void announce_window_on_return(QWidget* window) {
    if (window == nullptr || !events().installed) return;
    events().returning = window;
    auto* watch = new ReturnWatch(window);
    if (window->isActiveWindow()) watch->announce_soon();
}

void install_speech_events() {
    if (events().installed) return;
    events().installed = true;
    events().previous = QAccessible::installUpdateHandler(&on_update);
}

}  // namespace ui

#include "ui/window_events.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include "ui/event_chain.h"

namespace ui {

namespace {

// Set on a window once Qt told of its own showing: it has been on the screen.
constexpr char kShownOnce[] = "mervo_shown_once";

QAccessible::UpdateHandler previous_handler = nullptr;

void pass_on(QAccessibleEvent* event) { pass_on_accessibility_event(event, previous_handler); }

// True for the showing of a control whose window is on its way to the screen
// for the first time (Qt tells of the controls before the window).
bool control_of_first_showing(QAccessibleEvent* event) {
    auto* widget = qobject_cast<QWidget*>(event->object());
    if (widget == nullptr) return false;
    if (widget->isWindow()) {
        widget->setProperty(kShownOnce, true);
        return false;
    }
    return !widget->window()->property(kShownOnce).toBool();
}

// True for a change of nothing but the activation of a window that does not
// have the focus. Qt tells of the change once the focus went to another window
// and before the application takes that window as its active one.
bool activation_of_inactive_window(QAccessibleEvent* event) {
    const QAccessible::State changed = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
    QAccessible::State active_only;
    active_only.active = true;
    if (changed != active_only) return false;
    auto* widget = qobject_cast<QWidget*>(event->object());
    if (widget == nullptr || !widget->isWindow()) return false;
    const QWindow* focus = QGuiApplication::focusWindow();
    return focus != nullptr && widget->windowHandle() != focus;
}

void on_update(QAccessibleEvent* event) {
    if (event->type() == QAccessible::ObjectShow && control_of_first_showing(event)) return;
    if (event->type() == QAccessible::StateChanged && activation_of_inactive_window(event)) return;
    pass_on(event);
}

}  // namespace

void install_window_events() {
    static bool installed = false;  // the handler outlives an application
    if (installed) return;
    installed = true;
    previous_handler = QAccessible::installUpdateHandler(&on_update);
}

}  // namespace ui

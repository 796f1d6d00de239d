#include "ui/unshown_windows.h"

#include <QAccessible>
#include <QWidget>

#include "ui/event_chain.h"

namespace ui {

namespace {

QAccessible::UpdateHandler previous_handler = nullptr;

// Events that tell of a change of a control's content (name, text, value,
// state, selection), as opposed to its appearing, disappearing or taking the
// focus.
bool tells_of_content(QAccessible::Event type) {
    switch (type) {
    case QAccessible::NameChanged:
    case QAccessible::DescriptionChanged:
    case QAccessible::ValueChanged:
    case QAccessible::StateChanged:
    case QAccessible::TextInserted:
    case QAccessible::TextRemoved:
    case QAccessible::TextUpdated:
    case QAccessible::TextCaretMoved:
    case QAccessible::TextSelectionChanged:
    case QAccessible::TextAttributeChanged:
    case QAccessible::TextColumnChanged:
    case QAccessible::Selection:
    case QAccessible::SelectionAdd:
    case QAccessible::SelectionRemove:
    case QAccessible::SelectionWithin:
    case QAccessible::ActiveDescendantChanged:
    case QAccessible::AttributeChanged:
    case QAccessible::VisibleDataChanged:
    case QAccessible::LocationChanged:
    case QAccessible::HelpChanged:
    case QAccessible::DefaultActionChanged:
    case QAccessible::AcceleratorChanged:
    case QAccessible::ActionChanged:
    case QAccessible::TableModelChanged: return true;
    default: return false;
    }
}

// True for a control of a program window that has never been on the screen.
bool in_unshown_window(QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) return false;
    const QWidget* window = widget->window();
    if (window->windowType() != Qt::Window && window->windowType() != Qt::Dialog) return false;
    return window->windowHandle() == nullptr;
}

void pass_on(QAccessibleEvent* event) { pass_on_accessibility_event(event, previous_handler); }

void on_update(QAccessibleEvent* event) {
    if (tells_of_content(event->type()) && in_unshown_window(event->object())) return;
    pass_on(event);
}

}  // namespace

void install_unshown_window_filter() {
    static bool installed = false;  // the handler outlives an application
    if (installed) return;
    installed = true;
    previous_handler = QAccessible::installUpdateHandler(&on_update);
}

}  // namespace ui

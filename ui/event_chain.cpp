/*
 * Forwards one event down the handler chain, or out of it.
 */
#include "ui/event_chain.h"

namespace ui {

void pass_on_accessibility_event(QAccessibleEvent* event, QAccessible::UpdateHandler previous) {
    if (previous != nullptr) {
        previous(event);
        return;
    }
    if (event->type() == QAccessible::TableModelChanged) return;
    // With no handler installed, updateAccessibility goes to the bridge instead of calling back
    // into this chain.
    const QAccessible::UpdateHandler installed = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(installed);
}

}  // namespace ui

#pragma once
// The chain of accessibility update handlers: each rule of ours that looks at
// the events on their way to the screen reader installs a handler and hands
// on what it lets through with pass_on_accessibility_event.
#include <QAccessible>

namespace ui {

// Hands the event on: to the handler that was installed before the caller's
// (previous), or, where there was none, on Qt's own way to the platform's
// bridge, putting back whatever handler is installed now (others may have
// chained to the caller's). A table-model event is not handed to the bridge a
// second time: updateAccessibility has applied it to the cached interfaces
// before any handler saw it, and Qt 6.4's bridge sends nothing for it.
void pass_on_accessibility_event(QAccessibleEvent* event, QAccessible::UpdateHandler previous);

}  // namespace ui

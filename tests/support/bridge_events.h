#pragma once
// The accessibility events that reach the platform's bridge, recorded, for
// tests of the rules that put the application's events in order.
//
// The offscreen platform has no bridge, and Qt sends no accessibility events
// there (updateAccessibility passes nothing on while no bridge is active). A
// test program that includes this header records, at the end of the chain of
// update handlers, what the rules hand on; the events a test sends are handed
// to the handler installed last, as Qt would hand them while a screen reader
// listens. Nothing recorded goes further.
#include <QAccessible>
#include <QObject>
#include <vector>

namespace testing_support {

struct BridgeEvent {
    QAccessible::Event type;
    QObject* object;
    int child;
};

inline std::vector<BridgeEvent>& bridge_events() {
    static std::vector<BridgeEvent> events;
    return events;
}

inline void record_bridge_event(QAccessibleEvent* event) {
    bridge_events().push_back({event->type(), event->object(), event->child()});
}

// Installs the recorder first of all handlers: at the end of the chain that
// the application's rules, installed later, hand their events on to. Called
// at namespace scope of a test file, before the application and its rules.
inline bool install_bridge_recorder() {
    QAccessible::installUpdateHandler(&record_bridge_event);
    return true;
}

// Hands the event to the update handlers, as Qt does.
inline void send_to_handlers(QAccessibleEvent* event) {
    const QAccessible::UpdateHandler handler = QAccessible::installUpdateHandler(nullptr);
    QAccessible::installUpdateHandler(handler);
    if (handler != nullptr) handler(event);
}

}  // namespace testing_support

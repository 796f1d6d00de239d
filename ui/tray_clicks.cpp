#include "ui/tray_clicks.h"

#include <QAbstractNativeEventFilter>
#include <QAccessible>
#include <QApplication>
#include <QByteArray>
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <cstdint>

#if defined(MERVO_HAVE_X11)
#include <QtGui/qguiapplication_platform.h>
// The X11 headers come last: their macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/XI2.h>
#include <xcb/xcb.h>
#endif

namespace ui {

namespace {

// How long a left click waits for the screen reader to have seen it.
constexpr int kLeftClickPauseMs = 300;

// The object name Qt gives the window of an icon docked into an X11 tray.
constexpr char kDockedIconName[] = "QSystemTrayIconSys";

#if defined(MERVO_HAVE_X11)

// How long after the menu closes the control with the keyboard is told
// again: after the screen reader has read the window that becomes active again.
constexpr int kBackToControlMs = 300;

// Pops the menu up at the mouse cursor with its first item active: a menu
// that pops up with no active item is silent for the screen reader until an
// arrow key makes one active. Closed without choosing (Escape, a click
// elsewhere), the menu gives speech back to the control that has the
// keyboard: the window that becomes active again is read, its control is not,
// since Qt's focus never left it.
void pop_up_at_first_item(QMenu* menu) {
    QPointer<QWidget> focus = QApplication::focusWidget();
    QObject::connect(
        menu, &QMenu::aboutToHide, menu,
        [focus] {
            QTimer::singleShot(kBackToControlMs, qApp, [focus] {
                // A chosen item that opened or hid a window moved the keyboard.
                if (!focus || QApplication::focusWidget() != focus || !focus->window()->isActiveWindow()) return;
                QAccessibleEvent event(focus.data(), QAccessible::Focus);
                QAccessible::updateAccessibility(&event);
            });
        },
        Qt::SingleShotConnection);
    menu->popup(QCursor::pos());
    const QList<QAction*> actions = menu->actions();
    for (QAction* action : actions) {
        if (action->isSeparator() || !action->isVisible() || !action->isEnabled()) continue;
        menu->setActiveAction(action);
        break;
    }
}

// The head of an X Input 2 device event as xcb hands it over (xcb puts the
// full sequence number after the first 32 bytes of the wire event).
struct XiEventHead {
    std::uint8_t response_type;
    std::uint8_t extension;
    std::uint16_t sequence;
    std::uint32_t length;
    std::uint16_t evtype;
    std::uint16_t deviceid;
    std::uint32_t time;
    std::uint32_t detail;  // the button
    std::uint32_t root;
    std::uint32_t event;   // the window the event is for
    std::uint32_t child;
    std::uint32_t full_sequence;
    std::int32_t root_x, root_y, event_x, event_y;
    std::uint16_t buttons_len;
    std::uint16_t valuators_len;
    std::uint16_t sourceid;  // the physical device
};

// The major opcode of the X Input extension; 0 when there is none.
int input_extension_opcode() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app != nullptr ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 != nullptr ? x11->display() : nullptr;
    int opcode = 0, first_event = 0, first_error = 0;
    if (display == nullptr || !XQueryExtension(display, "XInputExtension", &opcode, &first_event, &first_error))
        return 0;
    return opcode;
}

// Takes the button events of the docked icon's window before Qt delivers
// them (or drops them, while a modal window blocks it).
class DockedIconButtons final : public QAbstractNativeEventFilter {
public:
    DockedIconButtons(QSystemTrayIcon* icon, std::function<void(TrayClick)> handler)
        : input_opcode_(input_extension_opcode()), icon_(icon), handler_(std::move(handler)) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || message == nullptr) return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const int kind = event->response_type & 0x7f;
        std::uint32_t window = 0, button = 0;
        bool released = false;
        if (kind == XCB_BUTTON_PRESS || kind == XCB_BUTTON_RELEASE) {
            const auto* core = reinterpret_cast<const xcb_button_press_event_t*>(event);
            window = core->event;
            button = core->detail;
            released = kind == XCB_BUTTON_RELEASE;
        } else if (kind == XCB_GE_GENERIC && input_opcode_ != 0) {
            // Qt takes the pointer through the X Input extension (XI2).
            const auto* generic = reinterpret_cast<const XiEventHead*>(event);
            if (generic->extension != input_opcode_ ||
                (generic->evtype != XI_ButtonPress && generic->evtype != XI_ButtonRelease))
                return false;
            // Each click comes once from the physical device and once from
            // the pointer it drives (whose events name the physical device
            // as their source): the pointer's counts.
            if (generic->deviceid == generic->sourceid) return true;
            window = generic->event;
            button = generic->detail;
            released = generic->evtype == XI_ButtonRelease;
        } else {
            return false;
        }
        const QWidget* target = QWidget::find(static_cast<WId>(window));
        if (target == nullptr || target->objectName() != QLatin1String(kDockedIconName)) return false;
        if (released && (button == 1 || button == 3)) {
            const TrayClick click = button == 1 ? TrayClick::left_released : TrayClick::right_released;
            // From the event loop, not from inside the native event dispatch.
            auto handler = handler_;
            QPointer<QSystemTrayIcon> icon = icon_;
            QMetaObject::invokeMethod(
                qApp,
                [icon, handler, click] {
                    handler(click);
                    if (click == TrayClick::right_released && icon && icon->contextMenu() != nullptr)
                        pop_up_at_first_item(icon->contextMenu());
                },
                Qt::QueuedConnection);
        }
        return true;  // Qt's own handling would click a second time, on the press
    }

private:
    int input_opcode_;
    QPointer<QSystemTrayIcon> icon_;
    std::function<void(TrayClick)> handler_;
};

#endif

}  // namespace

void watch_tray_clicks(QSystemTrayIcon* icon, std::function<void(TrayClick)> report) {
    if (icon == nullptr || QCoreApplication::instance() == nullptr) return;
    // A left click hides or shows the windows a moment after the click: the
    // screen reader learns of mouse clicks later than of the windows'
    // activation, and takes a window change that comes before it has seen
    // the click for one the user did not make (it keeps the hidden window as
    // the active one and says nothing when it comes back).
    auto handler = [report](TrayClick click) {
        if (click != TrayClick::left_released) {
            report(click);
            return;
        }
        QTimer::singleShot(kLeftClickPauseMs, qApp, [report] { report(TrayClick::left_released); });
    };
    QObject::connect(icon, &QSystemTrayIcon::activated, icon, [handler](QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
        case QSystemTrayIcon::Trigger:
        case QSystemTrayIcon::DoubleClick:  // the second click of the two
            handler(TrayClick::left_released);
            break;
        case QSystemTrayIcon::Context: handler(TrayClick::right_released); break;
        default: break;
        }
    });
#if defined(MERVO_HAVE_X11)
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* filter = new DockedIconButtons(icon, std::move(handler));
    QCoreApplication::instance()->installNativeEventFilter(filter);
    // Removed with the icon.
    QObject::connect(icon, &QObject::destroyed, QCoreApplication::instance(), [filter] {
        if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeNativeEventFilter(filter);
        delete filter;
    });
#endif
}

}  // namespace ui

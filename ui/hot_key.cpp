#include "ui/hot_key.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <map>
#include <set>
#include <vector>

#if defined(MERVO_HAVE_X11)
#include <QtGui/qguiapplication_platform.h>
// The X11 headers come last: they define macros (None, Bool, Status...) that
// clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#endif

namespace ui {

#if defined(MERVO_HAVE_X11)
namespace {

struct Registration {
    unsigned keycode = 0;
    std::vector<unsigned> modifier_sets;  // every grabbed variant
    std::function<void(int)> handler;
};

std::map<int, Registration>& registrations() {
    static std::map<int, Registration> map;
    return map;
}

int g_next_id = 1;
unsigned g_numlock_mask = 0;
bool g_grab_failed = false;

constexpr unsigned kHotKeyModifiers = ControlMask | ShiftMask;

// The modifier bits that the key's state may carry without changing the key.
unsigned ignored_modifiers() { return LockMask | g_numlock_mask; }

Display* x11_display();

// The hot key acts once its keys are up. Acting on the press, the windows
// came back while Ctrl and Shift were still down; a screen reader that took
// their release after the window's activation (Orca looks up the active
// window on every key) took the window for active already and said nothing
// of it, or only its focused button. Held down longer than kMaxHeldMs, the
// key acts anyway.
constexpr int kKeyUpPollMs = 10;
constexpr int kMaxHeldMs = 1500;
// The registrations whose press waits: the key's repeats do nothing meanwhile.
std::set<int>& waiting_for_key_up() {
    static std::set<int> ids;
    return ids;
}

bool key_down(const char* keymap, unsigned keycode) {
    return keycode != 0 && keycode < 256 && (keymap[keycode / 8] & (1 << (keycode % 8))) != 0;
}

bool hot_key_held(unsigned keycode) {
    Display* display = x11_display();
    if (display == nullptr) return false;
    char keymap[32] = {};
    XQueryKeymap(display, keymap);
    if (key_down(keymap, keycode)) return true;
    for (const KeySym modifier : {XK_Control_L, XK_Control_R, XK_Shift_L, XK_Shift_R})
        if (key_down(keymap, XKeysymToKeycode(display, modifier))) return true;
    return false;
}

void act_when_key_up(unsigned keycode, int hot_key_id, const std::function<void(int)>& handler, int waited_ms) {
    if (waited_ms < kMaxHeldMs && hot_key_held(keycode)) {
        QTimer::singleShot(kKeyUpPollMs, qApp, [keycode, hot_key_id, handler, waited_ms] {
            act_when_key_up(keycode, hot_key_id, handler, waited_ms + kKeyUpPollMs);
        });
        return;
    }
    waiting_for_key_up().erase(hot_key_id);
    if (handler) handler(hot_key_id);
}

class HotKeyFilter final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || message == nullptr) return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        // Only the modifier bits (not the mouse buttons), less NumLock and CapsLock.
        const unsigned modifiers = key->state & 0xff & ~ignored_modifiers();
        if (modifiers != kHotKeyModifiers) return false;
        bool taken = false;
        for (const auto& [id, registration] : registrations()) {
            if (registration.keycode != key->detail) continue;
            taken = true;
            if (!waiting_for_key_up().insert(id).second) continue;
            // Run from the event loop, not from inside the native event dispatch.
            const int hot_key_id = id;
            const unsigned keycode = registration.keycode;
            auto handler = registration.handler;
            QMetaObject::invokeMethod(
                qApp, [keycode, hot_key_id, handler] { act_when_key_up(keycode, hot_key_id, handler, 0); },
                Qt::QueuedConnection);
        }
        return taken;
    }
};

HotKeyFilter& filter() {
    static HotKeyFilter instance;
    return instance;
}

QPointer<QCoreApplication>& filter_installed_on() {
    static QPointer<QCoreApplication> app;
    return app;
}

int record_grab_error(Display*, XErrorEvent*) {
    g_grab_failed = true;  // BadAccess: another client holds the key
    return 0;
}

Display* x11_display() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->display() : nullptr;
}

unsigned find_numlock_mask(Display* display) {
    const KeyCode numlock = XKeysymToKeycode(display, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(display);
    if (map == nullptr) return Mod2Mask;
    unsigned mask = 0;
    if (numlock != 0) {
        for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
            for (int k = 0; k < map->max_keypermod; ++k) {
                if (map->modifiermap[modifier * map->max_keypermod + k] == numlock) {
                    mask = 1u << modifier;
                    break;
                }
            }
        }
    }
    XFreeModifiermap(map);
    return mask;
}

// Grabs (or releases) every variant, catching the errors that the server
// reports for them. True when no request failed.
bool change_grabs(Display* display, unsigned keycode, const std::vector<unsigned>& modifier_sets, bool grab) {
    const Window root = DefaultRootWindow(display);
    XSync(display, False);  // earlier errors are not ours
    g_grab_failed = false;
    const auto previous = XSetErrorHandler(record_grab_error);
    for (const unsigned modifiers : modifier_sets) {
        if (grab) {
            XGrabKey(display, static_cast<int>(keycode), modifiers, root, True, GrabModeAsync, GrabModeAsync);
        } else {
            XUngrabKey(display, static_cast<int>(keycode), modifiers, root);
        }
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    return !g_grab_failed;
}

}  // namespace

int register_global_hot_key(std::function<void(int id)> handler, unsigned long keysym) {
    Display* display = x11_display();
    if (display == nullptr) return 0;
    const unsigned keycode = XKeysymToKeycode(display, static_cast<KeySym>(keysym));
    if (keycode == 0) return 0;
    g_numlock_mask = find_numlock_mask(display);

    std::vector<unsigned> modifier_sets{kHotKeyModifiers, kHotKeyModifiers | LockMask};
    if (g_numlock_mask != 0 && g_numlock_mask != LockMask) {
        modifier_sets.push_back(kHotKeyModifiers | g_numlock_mask);
        modifier_sets.push_back(kHotKeyModifiers | g_numlock_mask | LockMask);
    }
    if (!change_grabs(display, keycode, modifier_sets, true)) {
        // Release the variants we did get, unless another registration of ours uses the key.
        bool ours_elsewhere = false;
        for (const auto& entry : registrations()) ours_elsewhere |= entry.second.keycode == keycode;
        if (!ours_elsewhere) change_grabs(display, keycode, modifier_sets, false);
        return 0;
    }
    if (filter_installed_on().data() != QCoreApplication::instance()) {
        QCoreApplication::instance()->installNativeEventFilter(&filter());
        filter_installed_on() = QCoreApplication::instance();
    }
    const int id = g_next_id++;
    registrations()[id] = Registration{keycode, std::move(modifier_sets), std::move(handler)};
    return id;
}

void unregister_global_hot_key(int id) {
    auto it = registrations().find(id);
    if (it == registrations().end()) return;
    const Registration registration = std::move(it->second);
    registrations().erase(it);
    for (const auto& entry : registrations()) {
        if (entry.second.keycode == registration.keycode) return;  // still wanted
    }
    if (Display* display = x11_display()) {
        change_grabs(display, registration.keycode, registration.modifier_sets, false);
    }
}

#else  // no X11 at build time

int register_global_hot_key(std::function<void(int id)>, unsigned long) { return 0; }
void unregister_global_hot_key(int) {}

#endif

}  // namespace ui

#pragma once
// An X server (Xvfb, on a display it picks itself) and a window manager
// (openbox) of a test's own, a system tray on demand, real key and mouse
// events through XTest, and the windows' properties as the window manager
// keeps them, for the tests that need a real display. No X11 header leaks out
// of here (their macros clash with Qt's names): windows, atoms and key
// symbols are Xlib's XIDs, unsigned long.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <vector>

struct _XDisplay;

namespace testing_support {

// How long a step on the desktop may take; only a failing test waits this long.
inline constexpr int kDeadlineMs = 30000;

// Waits until cond() holds, polling; false when it never does before the deadline.
bool wait_for(const std::function<bool()>& cond, int limit_ms = kDeadlineMs);

// Ends a child: terminate, then kill.
void end_process(QProcess& process);

class Desktop {
public:
    using XId = unsigned long;  // an X window, atom or key symbol

    ~Desktop() { stop(); }

    // Empty on success, else what went wrong. Needs XTest (MERVO_HAVE_XTEST).
    // The screen is `size` (WxHxD); font_dpi, when given, is the desktop's
    // font setting (Xft.dpi: 144 is fonts at 150 per cent, which Qt turns
    // into a scale of 1.5).
    QString start(const QString& size = QStringLiteral("1920x1080x24"), int font_dpi = 0);
    void stop();
    // A system tray (trayer, at the top right) on the desktop, for a program
    // started after it (a program looks for the tray once); empty on
    // success, else why not. stop_tray() takes it away again.
    QString start_tray();
    void stop_tray();

    // Presses keys as a user does, one after the other. Each word of `keys`,
    // separated by spaces, is a key with its modifiers ("Tab", "Down",
    // "Alt+q", "Ctrl+Shift+comma", names as X keysyms) or "type:TEXT", which
    // types the ASCII text character by character, or "tray:left" /
    // "tray:right", a click of that mouse button on the icon docked in the
    // tray, or "wm:minimise" / "wm:maximise", which asks the window manager
    // to minimise or maximise the active window as its title bar's buttons
    // do. False for a key it does not know, a tray without an icon or no
    // active window.
    bool press(const QString& keys);
    // A key symbol with modifiers (XK_ names), pressed and released as a
    // user would; false when the keyboard has no such key.
    bool key(XId symbol, const std::vector<XId>& modifiers = {});
    // Clicks a mouse button in the middle of a window, `clicks` times in a row.
    void click(XId window, unsigned button, int clicks = 1);
    // Minimises or maximises a window as the user does through the window
    // manager.
    void iconify(XId window);
    void maximise(XId window);

    // The connection to the server, for what only one group of tests asks.
    _XDisplay* display() const { return x_; }
    XId root() const;
    XId atom(const char* name) const;
    // The first `count` longs of a window's property (fewer when it has fewer).
    std::vector<unsigned long> longs(XId window, const char* property, long count = 1024) const;
    // A window's UTF-8 text property ("" when it has none).
    QString utf8(XId window, const char* property) const;
    // The process that owns a window (_NET_WM_PID); 0 when it does not say.
    qint64 pid_of(XId window) const;
    bool viewable(XId window) const;
    // Walks the windows below the root, depth first: the first window for
    // which found(window, parent) holds; 0 when there is none.
    XId find_window(const std::function<bool(XId window, XId parent)>& found) const;

    QString display_name;

private:
    bool chord(const QString& keys);
    bool window_manager_ready() const;
    bool click_tray_icon(unsigned button);
    bool change_active_window(bool minimise);
    _XDisplay* x_ = nullptr;
    QProcess server_;
    QProcess wm_;
    QProcess tray_;
    QTemporaryDir wm_home_;
};

}  // namespace testing_support

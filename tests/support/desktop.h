#pragma once
// An X server (Xvfb, on a display it picks itself) and a window manager
// (openbox) of a test's own, and real key events through XTest, for the tests
// that need a real display. No X11 header leaks out of here (their macros
// clash with Qt's names).
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <functional>

struct _XDisplay;

namespace testing_support {

// Waits until cond() holds, polling; false when it never does before the deadline.
bool wait_for(const std::function<bool()>& cond, int limit_ms);

// Ends a child: terminate, then kill.
void end_process(QProcess& process);

class Desktop {
public:
    ~Desktop() { stop(); }

    // Empty on success, else what went wrong. Needs XTest (MERVO_HAVE_XTEST).
    QString start();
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
    // tray. False for a key it does not know or a tray without an icon.
    bool press(const QString& keys);

    QString display_name;

private:
    bool key(const QString& chord);
    bool click_tray_icon(unsigned button);
    _XDisplay* x_ = nullptr;
    QProcess server_;
    QProcess wm_;
    QProcess tray_;
    QTemporaryDir wm_home_;
};

}  // namespace testing_support

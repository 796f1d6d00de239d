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

    // Presses keys as a user does, one after the other. Each word of `keys`,
    // separated by spaces, is a key with its modifiers ("Tab", "Down",
    // "Alt+q", "Ctrl+Shift+comma", names as X keysyms) or "type:TEXT", which
    // types the ASCII text character by character. False for a key it does
    // not know.
    bool press(const QString& keys);

    QString display_name;

private:
    bool key(const QString& chord);
    _XDisplay* x_ = nullptr;
    QProcess server_;
    QProcess wm_;
    QTemporaryDir wm_home_;
};

}  // namespace testing_support

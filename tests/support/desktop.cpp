/*
 * Runs a private X display for tests and drives it as a user would. start launches Xvfb, reads
 * back the display number it picked, opens an Xlib connection, optionally sets a font DPI
 * resource, then launches openbox with its configuration directories in a temporary directory and
 * waits until it names itself on the root window. Property reads (longs, utf8, pid_of) and the
 * depth-first window walk serve the tray-icon search and the active-window actions that press
 * dispatches to, while key and chord send XTest key events. stop tears down the tray, the
 * connection, the window manager and the server, in that order. Without XTest, the functions shown
 * here do nothing, return false, 0 or empty, or report that XTest is missing.
 */
#include "tests/support/desktop.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>
#include <algorithm>

#if defined(MERVO_HAVE_XTEST)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#endif

namespace testing_support {

bool wait_for(const std::function<bool()>& cond, int limit_ms) {
    // The condition is tried before the deadline is checked, so a condition that already holds
    // returns true even with a limit of 0.
    const QDeadlineTimer deadline(limit_ms);
    while (!cond()) {
        if (deadline.hasExpired()) return false;
        // Polls every 20 ms while blocking the calling thread; Qt events are not processed
        // meanwhile.
        QThread::msleep(20);
    }
    return true;
}

void end_process(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    // Allows 5 s after terminate before kill; the second wait reaps the killed process.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

#if defined(MERVO_HAVE_XTEST)

namespace {

// Returning 0 keeps Xlib's default handler from ending the test program on errors such as a window
// that no longer exists.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }  // a window may go away while it is read

QByteArray read_line(QProcess& process) {
    // Each poll waits up to 20 ms for output, and the wait ends at a full line or when the process
    // has exited.
    wait_for([&] {
        process.waitForReadyRead(20);
        return process.canReadLine() || process.state() == QProcess::NotRunning;
    });
    // An empty result means no line came before the deadline. trimmed() drops the newline, so
    // "99\n" becomes "99".
    return process.canReadLine() ? process.readLine().trimmed() : QByteArray();
}

}  // namespace

Desktop::XId Desktop::root() const { return DefaultRootWindow(x_); }

Desktop::XId Desktop::atom(const char* name) const { return XInternAtom(x_, name, False); }

std::vector<unsigned long> Desktop::longs(XId window, const char* property, long count) const {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    // Reads from offset 0 without deleting the property; count is in 32-bit units, not bytes.
    if (XGetWindowProperty(x_, window, atom(property), 0, count, False, AnyPropertyType, &type, &format, &items,
                           &after, &data) == Success &&
        data != nullptr) {
        // Xlib hands format-32 data back as an array of C longs, so it is read as unsigned long;
        // data of any other format leaves the result empty.
        if (format == 32) {
            const auto* first = reinterpret_cast<const unsigned long*>(data);
            values.assign(first, first + items);
        }
        // The buffer is freed whether or not it was used.
        XFree(data);
    }
    return values;
}

QString Desktop::utf8(XId window, const char* property) const {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    QString text;
    // Asks for up to 1024 32-bit units (4096 bytes) of type UTF8_STRING; only 8-bit data becomes
    // text, and anything else leaves the result empty.
    if (XGetWindowProperty(x_, window, atom(property), 0, 1024, False, atom("UTF8_STRING"), &type, &format, &items,
                           &after, &data) == Success &&
        data != nullptr) {
        if (format == 8) text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(items));
        XFree(data);
    }
    return text;
}

qint64 Desktop::pid_of(XId window) const {
    const auto owner = longs(window, "_NET_WM_PID", 1);
    // A window without _NET_WM_PID reads as pid 0, which callers treat as no owner.
    return owner.empty() ? 0 : static_cast<qint64>(owner[0]);
}

bool Desktop::viewable(XId window) const {
    XWindowAttributes attributes{};
    // The attribute query fails for a window that has gone away, which gives false. IsViewable
    // means the window and all its ancestors are mapped.
    return XGetWindowAttributes(x_, window, &attributes) && attributes.map_state == IsViewable;
}

Desktop::XId Desktop::find_window(const std::function<bool(XId window, XId parent)>& found) const {
    // Used as a stack, so the walk is depth first. found sees every child of a window, with that
    // window as its parent, before any grandchild is queried.
    std::vector<Window> pending{root()};
    while (!pending.empty()) {
        const Window window = pending.back();
        pending.pop_back();
        Window top = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        // A window that vanished during the walk is skipped along with everything below it.
        if (!XQueryTree(x_, window, &top, &parent, &children, &count)) continue;
        for (unsigned i = 0; i < count; ++i) {
            const Window child = children[i];
            if (found(child, window)) {
                XFree(children);
                return child;
            }
            pending.push_back(child);
        }
        if (children != nullptr) XFree(children);
    }
    return 0;
}

bool Desktop::window_manager_ready() const {
    const auto check = longs(root(), "_NET_SUPPORTING_WM_CHECK", 1);
    // _NET_SUPPORTING_WM_CHECK points to a window that carries the window manager's name. The
    // manager counts as ready only when that name reads "Openbox".
    return !check.empty() && utf8(check[0], "_NET_WM_NAME") == QLatin1String("Openbox");
}

QString Desktop::start(const QString& size, int font_dpi) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (xvfb.isEmpty() || openbox.isEmpty()) return QStringLiteral("Xvfb or openbox is not installed");
    // The server writes its display number once it accepts clients.
    server_.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("-screen"),
                         QStringLiteral("0"), size});
    // Blocks until Xvfb writes its number, e.g. "99", which gives the display ":99".
    const QByteArray number = read_line(server_);
    if (number.isEmpty()) return QStringLiteral("Xvfb did not start");
    display_name = QStringLiteral(":") + QString::fromLatin1(number);
    x_ = XOpenDisplay(display_name.toLocal8Bit().constData());
    if (x_ == nullptr) return QStringLiteral("cannot open ") + display_name;
    // The handler is set for the whole process as soon as the connection exists.
    XSetErrorHandler(ignore_x_errors);
    if (font_dpi > 0) {
        // With font_dpi 96 this replaces the root's RESOURCE_MANAGER with "Xft.dpi:\t96\n",
        // dropping any other resources.
        const QByteArray resources = "Xft.dpi:\t" + QByteArray::number(font_dpi) + "\n";
        XChangeProperty(x_, root(), atom("RESOURCE_MANAGER"), XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(resources.constData()),
                        static_cast<int>(resources.size()));
        // Syncs so that the setting is on the server before the window manager or the application
        // connects.
        XSync(x_, False);
    }

    // The window manager with its default settings, not a user's.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_name);
    // All three XDG directories point at the temporary directory, so no settings or caches from
    // the user's own directories are read.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        env.insert(QString::fromLatin1(name), wm_home_.path());
    wm_.setProcessEnvironment(env);
    // Merged channels put stderr into readAll(), so the failure message shows what openbox
    // printed.
    wm_.setProcessChannelMode(QProcess::MergedChannels);
    // --sm-disable keeps openbox from connecting to a session manager.
    wm_.start(openbox, {QStringLiteral("--sm-disable")});
    if (!wm_.waitForStarted(kDeadlineMs)) return QStringLiteral("openbox did not start");
    // Running once it names itself on the root window.
    if (!wait_for([&] { return wm_.state() == QProcess::Running && window_manager_ready(); }))
        return QStringLiteral("openbox did not take the screen: ") + QString::fromLocal8Bit(wm_.readAll());
    return {};
}

QString Desktop::start_tray() {
    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    if (trayer.isEmpty()) return QStringLiteral("trayer is not installed");
    // A tray that is already running counts as success and is not started again.
    if (tray_.state() != QProcess::NotRunning) return {};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_name);
    // HOME in the temporary directory keeps trayer away from the user's own settings.
    env.insert(QStringLiteral("HOME"), wm_home_.path());
    tray_.setProcessEnvironment(env);
    tray_.setProcessChannelMode(QProcess::MergedChannels);
    // Docks a 120x32 pixel tray at the top right edge of the screen.
    tray_.start(trayer, {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                         QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                         QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--heighttype"),
                         QStringLiteral("pixel"), QStringLiteral("--height"), QStringLiteral("32")});
    if (!tray_.waitForStarted(kDeadlineMs)) return QStringLiteral("trayer did not start");
    // Running once it owns the tray selection of the screen.
    if (!wait_for([&] { return XGetSelectionOwner(x_, atom("_NET_SYSTEM_TRAY_S0")) != 0; }))
        return QStringLiteral("trayer did not take the tray: ") + QString::fromLocal8Bit(tray_.readAll());
    return {};
}

void Desktop::stop_tray() { end_process(tray_); }

void Desktop::stop() {
    // The tray goes first and the server last, after the window manager and this connection, all
    // of which are its clients.
    stop_tray();
    if (x_ != nullptr) {
        XCloseDisplay(x_);
        x_ = nullptr;
    }
    end_process(wm_);
    end_process(server_);
}

bool Desktop::key(XId symbol, const std::vector<XId>& modifiers) {
    // An unknown keysym (NoSymbol) or one with no keycode on this keyboard gives false, and no
    // event is sent.
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(x_, symbol);
    if (code == 0) return false;
    // Modifiers go down in the order given and come up in reverse. Ctrl+Shift+comma becomes Ctrl
    // down, Shift down, comma down and up, Shift up, Ctrl up.
    for (const XId modifier : modifiers) XTestFakeKeyEvent(x_, XKeysymToKeycode(x_, modifier), True, 0);
    XTestFakeKeyEvent(x_, code, True, 0);
    XTestFakeKeyEvent(x_, code, False, 0);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        XTestFakeKeyEvent(x_, XKeysymToKeycode(x_, *it), False, 0);
    // XSync makes the server process the events before the call returns.
    XSync(x_, False);
    return true;
}

bool Desktop::chord(const QString& keys) {
    // "Ctrl+Shift+comma" splits into the modifiers Ctrl and Shift and the key "comma". An unknown
    // modifier name gives false before any key is pressed.
    QStringList parts = keys.split(QLatin1Char('+'));
    const QString last = parts.takeLast();
    std::vector<XId> modifiers;
    for (const QString& name : parts) {
        if (name == QLatin1String("Alt")) modifiers.push_back(XK_Alt_L);
        else if (name == QLatin1String("Ctrl")) modifiers.push_back(XK_Control_L);
        else if (name == QLatin1String("Shift")) modifiers.push_back(XK_Shift_L);
        else return false;
    }
    return key(XStringToKeysym(last.toLatin1().constData()), modifiers);
}

void Desktop::click(XId window, unsigned button, int clicks) {
    XWindowAttributes attributes{};
    Window child = 0;
    int left = 0, top = 0;
    XGetWindowAttributes(x_, window, &attributes);
    // Converts the window's centre to root coordinates: a 200x100 window at root position
    // (300,400) puts the pointer at (400,450).
    XTranslateCoordinates(x_, window, root(), attributes.width / 2, attributes.height / 2, &left, &top, &child);
    XTestFakeMotionEvent(x_, DefaultScreen(x_), left, top, 0);
    // The presses come in quick succession, so clicks = 2 makes a double click.
    for (int i = 0; i < clicks; ++i) {
        XTestFakeButtonEvent(x_, button, True, 0);
        XTestFakeButtonEvent(x_, button, False, 0);
    }
    XSync(x_, False);
}

bool Desktop::click_tray_icon(unsigned button) {
    // Without a running tray there is no icon to click.
    if (tray_.state() != QProcess::Running) return false;
    // The icon: a viewable window of another process below the tray's windows.
    const qint64 tray_pid = tray_.processId();
    XId icon = 0;
    if (!wait_for([&] {
            // Rebuilt on every poll, because the tray's windows can change while the icon docks.
            std::vector<XId> in_tray;  // the windows below the tray's, parents before children
            icon = find_window([&](XId window, XId parent) {
                const qint64 pid = pid_of(window);
                const bool below_tray = std::find(in_tray.begin(), in_tray.end(), parent) != in_tray.end();
                // The icon is the first viewable window below the tray that is owned by another
                // process with a known pid.
                if (below_tray && pid != 0 && pid != tray_pid && viewable(window)) return true;
                // find_window reports all children of a window before it descends, so a parent is
                // always recorded before its own children are tested.
                if (below_tray || pid == tray_pid) in_tray.push_back(window);
                return false;
            });
            return icon != 0;
        }))
        return false;
    click(icon, button);
    return true;
}

bool Desktop::change_active_window(bool minimise) {
    const std::vector<unsigned long> active = longs(root(), "_NET_ACTIVE_WINDOW", 1);
    // No _NET_ACTIVE_WINDOW property, or a value of 0, means there is no active window to act on.
    if (active.empty() || active[0] == 0) return false;
    const auto window = static_cast<XId>(active[0]);
    if (minimise)
        iconify(window);
    else
        maximise(window);
    return true;
}

void Desktop::iconify(XId window) {
    // XIconifyWindow asks the window manager, through a WM_CHANGE_STATE message to the root, to
    // iconify the window.
    XIconifyWindow(x_, window, DefaultScreen(x_));
    XSync(x_, False);
}

void Desktop::maximise(XId window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom("_NET_WM_STATE");
    event.xclient.format = 32;
    // 1 is the EWMH add action; both maximise states go in one message, so a single request
    // maximises both ways.
    event.xclient.data.l[0] = 1;  // add
    event.xclient.data.l[1] = static_cast<long>(atom("_NET_WM_STATE_MAXIMIZED_VERT"));
    event.xclient.data.l[2] = static_cast<long>(atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
    event.xclient.data.l[3] = 1;  // a user's request
    // EWMH state requests go to the root window with these masks, where the window manager
    // receives them, not to the window itself.
    XSendEvent(x_, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(x_, False);
}

bool Desktop::press(const QString& keys) {
    // Words are separated by spaces and empty words are skipped. The first failing word ends the
    // call with false, after the earlier words have already been pressed.
    for (const QString& word : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (word == QLatin1String("wm:minimise") || word == QLatin1String("wm:maximise")) {
            if (!change_active_window(word == QLatin1String("wm:minimise"))) return false;
            continue;
        }
        if (word == QLatin1String("tray:left") || word == QLatin1String("tray:right")) {
            // tray:left clicks with button 1 and tray:right with button 3.
            if (!click_tray_icon(word == QLatin1String("tray:left") ? 1 : 3)) return false;
            continue;
        }
        if (word.startsWith(QLatin1String("type:"))) {
            // Each character after "type:" is used as a keysym name, and uppercase letters get
            // Shift: "type:Ab" presses Shift+A, then b.
            for (const QChar c : word.mid(5)) {
                const bool upper = c.isUpper();
                if (!chord(upper ? QStringLiteral("Shift+") + c : QString(c))) return false;
            }
            continue;
        }
        if (!chord(word)) return false;
    }
    return true;
}

#else

// Without XTest, start reports the reason, so a test can skip instead of failing.
QString Desktop::start(const QString&, int) { return QStringLiteral("built without XTest"); }
void Desktop::stop() {}
QString Desktop::start_tray() { return QStringLiteral("built without XTest"); }
void Desktop::stop_tray() {}
bool Desktop::press(const QString&) { return false; }
bool Desktop::key(XId, const std::vector<XId>&) { return false; }
void Desktop::click(XId, unsigned, int) {}
Desktop::XId Desktop::root() const { return 0; }
Desktop::XId Desktop::atom(const char*) const { return 0; }
std::vector<unsigned long> Desktop::longs(XId, const char*, long) const { return {}; }
QString Desktop::utf8(XId, const char*) const { return {}; }
qint64 Desktop::pid_of(XId) const { return 0; }
bool Desktop::viewable(XId) const { return false; }
Desktop::XId Desktop::find_window(const std::function<bool(XId, XId)>&) const { return 0; }

#endif

}  // namespace testing_support

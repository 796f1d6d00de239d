#include "tests/support/desktop.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>
#include <utility>
#include <vector>

#if defined(MERVO_HAVE_XTEST)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#endif

namespace testing_support {

bool wait_for(const std::function<bool()>& cond, int limit_ms) {
    const QDeadlineTimer deadline(limit_ms);
    while (!cond()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(20);
    }
    return true;
}

void end_process(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

#if defined(MERVO_HAVE_XTEST)

namespace {

constexpr int kDeadlineMs = 30000;

int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

QByteArray read_line(QProcess& process) {
    wait_for(
        [&] {
            process.waitForReadyRead(20);
            return process.canReadLine() || process.state() == QProcess::NotRunning;
        },
        kDeadlineMs);
    return process.canReadLine() ? process.readLine().trimmed() : QByteArray();
}

QString utf8_property(Display* x, Window window, const char* property) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    QString text;
    if (XGetWindowProperty(x, window, XInternAtom(x, property, False), 0, 1024, False,
                           XInternAtom(x, "UTF8_STRING", False), &type, &format, &items, &after, &data) == Success &&
        data != nullptr) {
        if (format == 8) text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(items));
        XFree(data);
    }
    return text;
}

bool window_manager_ready(Display* x) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    Window check = 0;
    if (XGetWindowProperty(x, DefaultRootWindow(x), XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                           AnyPropertyType, &type, &format, &items, &after, &data) == Success &&
        data != nullptr) {
        if (format == 32 && items == 1) check = *reinterpret_cast<Window*>(data);
        XFree(data);
    }
    return check != 0 && utf8_property(x, check, "_NET_WM_NAME") == QLatin1String("Openbox");
}

long pid_of(Display* x, Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(x, window, XInternAtom(x, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data != nullptr) {
        if (format == 32 && items == 1) pid = *reinterpret_cast<long*>(data);
        XFree(data);
    }
    return pid;
}

// The icon docked into the tray of process tray_pid: a viewable window of
// another process below the tray's windows; 0 when there is none.
Window docked_icon(Display* x, long tray_pid) {
    std::vector<std::pair<Window, bool>> pending{{DefaultRootWindow(x), false}};  // window, inside the tray
    while (!pending.empty()) {
        const auto [window, in_tray] = pending.back();
        pending.pop_back();
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(x, window, &root, &parent, &children, &count)) continue;
        for (unsigned i = 0; i < count; ++i) {
            const long pid = pid_of(x, children[i]);
            XWindowAttributes attributes{};
            if (in_tray && pid != 0 && pid != tray_pid && XGetWindowAttributes(x, children[i], &attributes) &&
                attributes.map_state == IsViewable) {
                const Window icon = children[i];
                XFree(children);
                return icon;
            }
            pending.emplace_back(children[i], in_tray || pid == tray_pid);
        }
        if (children != nullptr) XFree(children);
    }
    return 0;
}

}  // namespace

QString Desktop::start() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (xvfb.isEmpty() || openbox.isEmpty()) return QStringLiteral("Xvfb or openbox is not installed");
    // The server writes its display number once it accepts clients.
    server_.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("1920x1080x24")});
    const QByteArray number = read_line(server_);
    if (number.isEmpty()) return QStringLiteral("Xvfb did not start");
    display_name = QStringLiteral(":") + QString::fromLatin1(number);
    x_ = XOpenDisplay(display_name.toLocal8Bit().constData());
    if (x_ == nullptr) return QStringLiteral("cannot open ") + display_name;
    XSetErrorHandler(ignore_x_errors);

    // The window manager with its default settings, not a user's.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_name);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        env.insert(QString::fromLatin1(name), wm_home_.path());
    wm_.setProcessEnvironment(env);
    wm_.setProcessChannelMode(QProcess::MergedChannels);
    wm_.start(openbox, {QStringLiteral("--sm-disable")});
    if (!wm_.waitForStarted(kDeadlineMs)) return QStringLiteral("openbox did not start");
    if (!wait_for([&] { return wm_.state() == QProcess::Running && window_manager_ready(x_); }, kDeadlineMs))
        return QStringLiteral("openbox did not take the screen: ") + QString::fromLocal8Bit(wm_.readAll());
    return {};
}

QString Desktop::start_tray() {
    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    if (trayer.isEmpty()) return QStringLiteral("trayer is not installed");
    if (tray_.state() != QProcess::NotRunning) return {};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_name);
    env.insert(QStringLiteral("HOME"), wm_home_.path());
    tray_.setProcessEnvironment(env);
    tray_.setProcessChannelMode(QProcess::MergedChannels);
    tray_.start(trayer, {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                         QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                         QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--heighttype"),
                         QStringLiteral("pixel"), QStringLiteral("--height"), QStringLiteral("32")});
    if (!tray_.waitForStarted(kDeadlineMs)) return QStringLiteral("trayer did not start");
    // Running once it owns the tray selection of the screen.
    const Atom selection = XInternAtom(x_, "_NET_SYSTEM_TRAY_S0", False);
    if (!wait_for([&] { return XGetSelectionOwner(x_, selection) != 0; }, kDeadlineMs))
        return QStringLiteral("trayer did not take the tray: ") + QString::fromLocal8Bit(tray_.readAll());
    return {};
}

void Desktop::stop_tray() { end_process(tray_); }

void Desktop::stop() {
    stop_tray();
    if (x_ != nullptr) {
        XCloseDisplay(x_);
        x_ = nullptr;
    }
    end_process(wm_);
    end_process(server_);
}

bool Desktop::key(const QString& chord) {
    QStringList parts = chord.split(QLatin1Char('+'));
    const QString last = parts.takeLast();
    std::vector<KeySym> modifiers;
    for (const QString& name : parts) {
        if (name == QLatin1String("Alt")) modifiers.push_back(XK_Alt_L);
        else if (name == QLatin1String("Ctrl")) modifiers.push_back(XK_Control_L);
        else if (name == QLatin1String("Shift")) modifiers.push_back(XK_Shift_L);
        else return false;
    }
    const KeySym symbol = XStringToKeysym(last.toLatin1().constData());
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(x_, symbol);
    if (code == 0) return false;
    for (const KeySym modifier : modifiers) XTestFakeKeyEvent(x_, XKeysymToKeycode(x_, modifier), True, 0);
    XTestFakeKeyEvent(x_, code, True, 0);
    XTestFakeKeyEvent(x_, code, False, 0);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        XTestFakeKeyEvent(x_, XKeysymToKeycode(x_, *it), False, 0);
    XSync(x_, False);
    return true;
}

bool Desktop::click_tray_icon(unsigned button) {
    if (tray_.state() != QProcess::Running) return false;
    Window icon = 0;
    if (!wait_for([&] { return (icon = docked_icon(x_, static_cast<long>(tray_.processId()))) != 0; }, kDeadlineMs))
        return false;
    XWindowAttributes attributes{};
    Window child = 0;
    int left = 0, top = 0;
    XGetWindowAttributes(x_, icon, &attributes);
    XTranslateCoordinates(x_, icon, DefaultRootWindow(x_), attributes.width / 2, attributes.height / 2, &left, &top,
                          &child);
    XTestFakeMotionEvent(x_, DefaultScreen(x_), left, top, 0);
    XTestFakeButtonEvent(x_, button, True, 0);
    XTestFakeButtonEvent(x_, button, False, 0);
    XSync(x_, False);
    return true;
}

bool Desktop::press(const QString& keys) {
    for (const QString& word : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (word == QLatin1String("tray:left") || word == QLatin1String("tray:right")) {
            if (!click_tray_icon(word == QLatin1String("tray:left") ? 1 : 3)) return false;
            continue;
        }
        if (word.startsWith(QLatin1String("type:"))) {
            for (const QChar c : word.mid(5)) {
                const bool upper = c.isUpper();
                if (!key(upper ? QStringLiteral("Shift+") + c : QString(c))) return false;
            }
            continue;
        }
        if (!key(word)) return false;
    }
    return true;
}

#else

QString Desktop::start() { return QStringLiteral("built without XTest"); }
void Desktop::stop() {}
QString Desktop::start_tray() { return QStringLiteral("built without XTest"); }
void Desktop::stop_tray() {}
bool Desktop::press(const QString&) { return false; }
bool Desktop::key(const QString&) { return false; }

#endif

}  // namespace testing_support

#pragma once
// The real main program on an X server (Xvfb, on a display it picks itself)
// with a window manager (openbox) of the test's own: the program started from
// a private program folder, real key and mouse events through XTest, and the
// windows' state read as the window manager keeps it. Every wait is for a
// condition, bounded by a generous deadline.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "records/records.h"
#include "engine/record_db.h"
#include "tests/support/programs.h"
#include "tests/support/qt_app.h"
#include "tests/support/open_database.h"

#ifndef MERVO_MAIN_PROGRAM
#define MERVO_MAIN_PROGRAM MERVO_APP_DIR "/mervo病例管理系统"
#endif

#if defined(MERVO_HAVE_XTEST)
// X11 headers last: their macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace e2e {

constexpr int kDeadlineMs = 30000;  // only a failing test waits this long
constexpr long kNormalState = 1;   // WM_STATE of a window neither iconic nor withdrawn

const QString kMainTitle = QStringLiteral("mervo病例管理系统");

inline int ignore_x_errors(Display*, XErrorEvent*) { return 0; }  // a window may go away while it is read

// Waits until cond() holds; false when it never does before the deadline.
inline bool wait_for(const std::function<bool()>& cond, int limit_ms = kDeadlineMs) {
    const QDeadlineTimer deadline(limit_ms);
    while (!cond()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(20);
    }
    return true;
}

// Reads a line that a child writes on standard output ("" when none comes).
inline QByteArray read_line(QProcess& process, int limit_ms = kDeadlineMs) {
    wait_for(
        [&] {
            process.waitForReadyRead(20);
            return process.canReadLine() || process.state() == QProcess::NotRunning;
        },
        limit_ms);
    return process.canReadLine() ? process.readLine().trimmed() : QByteArray();
}

inline void end_process(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// A client window as the window manager keeps it.
struct Client {
    Window id = 0;
    QString title;
    long wm_state = -1;  // 1 normal, 3 iconic
    bool hidden = false;  // _NET_WM_STATE_HIDDEN
};

// Xvfb and openbox of the test's own, and a connection to them.
class Desktop {
public:
    ~Desktop() { stop(); }

    // Empty on success, else what went wrong. The screen is `size` (WxHxD);
    // font_dpi, when given, is the desktop's font setting (Xft.dpi: 144 is
    // fonts at 150 per cent, which Qt turns into a scale of 1.5).
    QString start(const QString& size = QStringLiteral("1920x1080x24"), int font_dpi = 0) {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (xvfb.isEmpty() || openbox.isEmpty()) return QStringLiteral("Xvfb or openbox is not installed");
        // The server writes its display number once it accepts clients.
        server_.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp"), QStringLiteral("-noreset"), QStringLiteral("-screen"),
                             QStringLiteral("0"), size});
        const QByteArray number = read_line(server_);
        if (number.isEmpty()) return QStringLiteral("Xvfb did not start");
        display_name = QStringLiteral(":") + QString::fromLatin1(number);
        x = XOpenDisplay(display_name.toLocal8Bit().constData());
        if (x == nullptr) return QStringLiteral("cannot open ") + display_name;
        XSetErrorHandler(ignore_x_errors);
        if (font_dpi > 0) {
            const QByteArray resources = "Xft.dpi:\t" + QByteArray::number(font_dpi) + "\n";
            XChangeProperty(x, DefaultRootWindow(x), atom("RESOURCE_MANAGER"), XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(resources.constData()),
                            static_cast<int>(resources.size()));
            XSync(x, False);
        }

        // The window manager with its default settings, not a user's.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_name);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
            env.insert(QString::fromLatin1(name), wm_home_.path());
        wm_.setProcessEnvironment(env);
        wm_.setProcessChannelMode(QProcess::MergedChannels);
        wm_.start(openbox, {QStringLiteral("--sm-disable")});
        if (!wm_.waitForStarted(kDeadlineMs)) return QStringLiteral("openbox did not start");
        // Running once it names itself on the root window.
        if (!wait_for([&] { return wm_.state() == QProcess::Running && window_manager_ready(); }))
            return QStringLiteral("openbox did not take the screen: ") + QString::fromLocal8Bit(wm_.readAll());
        return {};
    }

    // A system tray (trayer, docked at the top right) on the desktop; empty
    // on success, else why not. Before the program starts: it looks for a
    // tray once.
    QString start_tray() {
        const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
        if (trayer.isEmpty()) return QStringLiteral("trayer is not installed");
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
        if (!wait_for([&] { return XGetSelectionOwner(x, atom("_NET_SYSTEM_TRAY_S0")) != 0; }))
            return QStringLiteral("trayer did not take the tray: ") + QString::fromLocal8Bit(tray_.readAll());
        return {};
    }

    void stop() {
        end_process(tray_);
        if (x != nullptr) {
            XCloseDisplay(x);
            x = nullptr;
        }
        end_process(wm_);
        end_process(server_);
    }

    Atom atom(const char* name) const { return XInternAtom(x, name, False); }

    // The first `count` longs of a window's property (fewer when it has fewer).
    std::vector<unsigned long> longs(Window window, const char* property, long count = 1024) const {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> values;
        if (XGetWindowProperty(x, window, atom(property), 0, count, False, AnyPropertyType, &type, &format, &items,
                               &after, &data) == Success &&
            data != nullptr) {
            if (format == 32) {
                const auto* longs = reinterpret_cast<const unsigned long*>(data);
                values.assign(longs, longs + items);
            }
            XFree(data);
        }
        return values;
    }

    QString utf8(Window window, const char* property) const {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        QString text;
        if (XGetWindowProperty(x, window, atom(property), 0, 1024, False, atom("UTF8_STRING"), &type, &format,
                               &items, &after, &data) == Success &&
            data != nullptr) {
            if (format == 8) text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(items));
            XFree(data);
        }
        return text;
    }

    bool window_manager_ready() const {
        const auto check = longs(DefaultRootWindow(x), "_NET_SUPPORTING_WM_CHECK", 1);
        return !check.empty() && utf8(check[0], "_NET_WM_NAME") == QLatin1String("Openbox");
    }

    // The managed windows of a process, bottom to top.
    std::vector<Client> clients_of(qint64 pid) const {
        XSync(x, False);
        std::vector<Client> clients;
        for (const unsigned long window : longs(DefaultRootWindow(x), "_NET_CLIENT_LIST_STACKING")) {
            const auto owner = longs(window, "_NET_WM_PID", 1);
            if (owner.empty() || static_cast<qint64>(owner[0]) != pid) continue;
            Client client;
            client.id = window;
            client.title = utf8(window, "_NET_WM_NAME");
            const auto state = longs(window, "WM_STATE", 1);
            if (!state.empty()) client.wm_state = static_cast<long>(state[0]);
            for (const unsigned long net_state : longs(window, "_NET_WM_STATE"))
                client.hidden |= net_state == atom("_NET_WM_STATE_HIDDEN");
            clients.push_back(client);
        }
        return clients;
    }

    // The area that the window manager leaves to windows (without docks
    // and panels), in screen pixels.
    QRect work_area() const {
        const auto area = longs(DefaultRootWindow(x), "_NET_WORKAREA", 4);
        if (area.size() < 4) return {};
        return QRect(static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
                     static_cast<int>(area[3]));
    }
    // A client window with the window manager's frame around it, in screen
    // pixels.
    QRect frame_geometry(Window window) const {
        XSync(x, False);
        XWindowAttributes attributes{};
        Window child = 0;
        int left = 0, top = 0;
        if (!XGetWindowAttributes(x, window, &attributes)) return {};
        XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &left, &top, &child);
        const QRect client(left, top, attributes.width, attributes.height);
        const auto extents = longs(window, "_NET_FRAME_EXTENTS", 4);
        if (extents.size() < 4) return client;
        return client.adjusted(-static_cast<int>(extents[0]), -static_cast<int>(extents[2]),
                               static_cast<int>(extents[1]), static_cast<int>(extents[3]));
    }

    Window active_window() const {
        const auto active = longs(DefaultRootWindow(x), "_NET_ACTIVE_WINDOW", 1);
        return active.empty() ? 0 : active[0];
    }

    Window input_focus() const {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(x, &focus, &revert);
        return focus;
    }

    // A key with modifiers, pressed and released as a user would.
    void key(KeySym symbol, const std::vector<KeySym>& modifiers = {}) {
        for (const KeySym modifier : modifiers) XTestFakeKeyEvent(x, XKeysymToKeycode(x, modifier), True, 0);
        const KeyCode code = XKeysymToKeycode(x, symbol);
        XTestFakeKeyEvent(x, code, True, 0);
        XTestFakeKeyEvent(x, code, False, 0);
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
            XTestFakeKeyEvent(x, XKeysymToKeycode(x, *it), False, 0);
        XSync(x, False);
    }
    void type_digits(const char* digits) {
        for (const char* c = digits; *c != '\0'; ++c) key(XK_0 + (*c - '0'));
    }
    void hot_key() { key(XK_comma, {XK_Control_L, XK_Shift_L}); }

    // A window of another program, placed where the user clicks into it.
    Window open_other_window() {
        const int screen = DefaultScreen(x);
        const Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 1600, 850, 240, 160, 0,
                                                  BlackPixel(x, screen), WhitePixel(x, screen));
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        hints.x = 1600;
        hints.y = 850;
        hints.width = 240;
        hints.height = 160;
        XSetWMNormalHints(x, window, &hints);
        XStoreName(x, window, "other");
        XMapRaised(x, window);
        XSync(x, False);
        return window;
    }
    void click_into(Window window) {
        XWindowAttributes attributes{};
        Window child = 0;
        int left = 0, top = 0;
        XGetWindowAttributes(x, window, &attributes);
        XTranslateCoordinates(x, window, DefaultRootWindow(x), attributes.width / 2, attributes.height / 2, &left,
                              &top, &child);
        XTestFakeMotionEvent(x, DefaultScreen(x), left, top, 0);
        XTestFakeButtonEvent(x, 1, True, 0);
        XTestFakeButtonEvent(x, 1, False, 0);
        XSync(x, False);
    }
    // Minimises a window as the user does through the window manager.
    void iconify(Window window) {
        XIconifyWindow(x, window, DefaultScreen(x));
        XSync(x, False);
    }
    // Maximises a window as the user does through the window manager.
    void maximise(Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atom("_NET_WM_STATE");
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1;  // add
        event.xclient.data.l[1] = static_cast<long>(atom("_NET_WM_STATE_MAXIMIZED_VERT"));
        event.xclient.data.l[2] = static_cast<long>(atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
        event.xclient.data.l[3] = 1;  // a user's request
        XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync(x, False);
    }
    bool maximised(Window window) const {
        bool vert = false, horz = false;
        for (const unsigned long state : longs(window, "_NET_WM_STATE")) {
            vert |= state == atom("_NET_WM_STATE_MAXIMIZED_VERT");
            horz |= state == atom("_NET_WM_STATE_MAXIMIZED_HORZ");
        }
        return vert && horz;
    }

    // The window of a process docked into the tray: a viewable window of the
    // process below the tray's own windows (not a top-level window); 0 when
    // there is none.
    Window docked_icon_of(qint64 pid) const {
        std::vector<Window> pending{DefaultRootWindow(x)};
        while (!pending.empty()) {
            const Window window = pending.back();
            pending.pop_back();
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(x, window, &root, &parent, &children, &count)) continue;
            for (unsigned i = 0; i < count; ++i) {
                const Window child = children[i];
                const auto owner = longs(child, "_NET_WM_PID", 1);
                XWindowAttributes attributes{};
                if (window != DefaultRootWindow(x) && !owner.empty() && static_cast<qint64>(owner[0]) == pid &&
                    XGetWindowAttributes(x, child, &attributes) && attributes.map_state == IsViewable) {
                    XFree(children);
                    return child;
                }
                pending.push_back(child);
            }
            if (children != nullptr) XFree(children);
        }
        return 0;
    }
    // Clicks a mouse button in the middle of a window, `clicks` times in a row.
    void click(Window window, unsigned button, int clicks = 1) {
        XWindowAttributes attributes{};
        Window child = 0;
        int left = 0, top = 0;
        XGetWindowAttributes(x, window, &attributes);
        XTranslateCoordinates(x, window, DefaultRootWindow(x), attributes.width / 2, attributes.height / 2, &left,
                              &top, &child);
        XTestFakeMotionEvent(x, DefaultScreen(x), left, top, 0);
        for (int i = 0; i < clicks; ++i) {
            XTestFakeButtonEvent(x, button, True, 0);
            XTestFakeButtonEvent(x, button, False, 0);
        }
        XSync(x, False);
    }
    // The viewable pop-up windows of a process (menus: outside the window
    // manager's care).
    int popups_of(qint64 pid) const {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        int popups = 0;
        if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) return 0;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes attributes{};
            const auto owner = longs(children[i], "_NET_WM_PID", 1);
            if (!owner.empty() && static_cast<qint64>(owner[0]) == pid &&
                XGetWindowAttributes(x, children[i], &attributes) && attributes.map_state == IsViewable &&
                attributes.override_redirect)
                ++popups;
        }
        if (children != nullptr) XFree(children);
        return popups;
    }

    // Follows the keyboard focus of windows: FocusIn events are queued for
    // them from now on.
    void watch_focus(const std::vector<Window>& windows) {
        for (const Window window : windows) XSelectInput(x, window, FocusChangeMask);
        XSync(x, False);
        XEvent event;
        while (XPending(x) > 0) XNextEvent(x, &event);  // what came before does not count
    }
    // The windows that got the keyboard since watch_focus (grabs of keys,
    // such as the hot key's, do not count).
    std::vector<Window> focused_since() {
        XSync(x, False);
        std::vector<Window> focused;
        XEvent event;
        while (XPending(x) > 0) {
            XNextEvent(x, &event);
            if (event.type == FocusIn && event.xfocus.mode == NotifyNormal && event.xfocus.detail != NotifyPointer)
                focused.push_back(event.xfocus.window);
        }
        return focused;
    }

    QString display_name;
    Display* x = nullptr;

private:
    QProcess server_;
    QProcess wm_;
    QProcess tray_;
    QTemporaryDir wm_home_;
};

class ProgramOnDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::app();
        const QString why = desktop.start(screen_size, font_dpi);
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        ASSERT_TRUE(program_folder.isValid());
        ASSERT_TRUE(runtime_folder.isValid());
        QFile::setPermissions(runtime_folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(testing_support::place_program(QStringLiteral(MERVO_MAIN_PROGRAM),
                                                   program_folder.filePath(kMainTitle)));
        ASSERT_TRUE(testing_support::place_companions(program_folder.path()));
    }

    void TearDown() override {
        end_process(program);
        if (HasFailure()) std::fprintf(stderr, "program output:\n%s\n", program.readAll().constData());
        desktop.stop();
    }

    // A file of the case data folder with the password and one record.
    void add_file(const char* file, const std::vector<engine::FieldDef>& layout, const std::vector<engine::Value>& record) {
        ASSERT_TRUE(QDir(program_folder.path()).mkpath(QStringLiteral("病例数据")));
        const std::string path =
            program_folder.filePath(QStringLiteral("病例数据/") + QString::fromUtf8(file)).toStdString();
        ASSERT_TRUE(engine::Database::create(path, layout, records::database_password()));
        auto db = testing_support::open_database(path, records::database_password());
        ASSERT_TRUE(db != nullptr);
        ASSERT_TRUE(db->add_record(record));
    }

    // One physician, so that the start-up checks open no window.
    void add_physician() {
        add_file("医师信息.edb", records::physician_layout(),
                 {std::string("李医生"), 0, std::string("13800000000"), std::string("0001"), std::string(),
                  std::string()});
    }

    // A patient with one case record, found by his mobile number 13800000001.
    void add_patient_with_a_case() {
        const std::string key = "2026-3-6-9-30-012345";
        add_file("个人信息.edb", records::patient_layout(),
            {std::string("张三"), 0, 40, std::string("汉族"), 1, std::string("13800000001"),
             std::string("110101198601011234"), std::string("北京市"), std::string("教师"), key, std::string()});
        add_file("病例信息.edb", records::case_record_layout(),
            {std::string("Z1"), std::string("头痛"), std::string("三天"), std::string("体温正常"), std::string("无"),
             std::string("感冒"), std::string("休息"), std::string("感冒药"), std::string(), std::string(),
             std::string("李医生"), common::DateTime::from_parts(2026, 3, 6, 9, 30, 0), key, 40});
    }

    // The report library as built, in place of the empty file.
    void place_report_library() {
        const QString placed = program_folder.filePath(QStringLiteral("libPalvex.so"));
        ASSERT_TRUE(QFile::remove(placed));
        ASSERT_TRUE(QFile::copy(QStringLiteral(MERVO_APP_DIR "/libPalvex.so"), placed));
    }

    void start_program() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), desktop.display_name);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_folder.path());  // a guard of its own
        env.remove(QStringLiteral("MERVO_AUTO_ANSWER"));  // real message boxes
        env.remove(QStringLiteral("MERVO_TEST_CLOSE_AFTER_START"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.setWorkingDirectory(QDir::tempPath());
        program.start(program_folder.filePath(kMainTitle), {});
        ASSERT_TRUE(program.waitForStarted(kDeadlineMs));
    }

    QString describe() const {
        QString text;
        for (const Client& c : desktop.clients_of(program.processId()))
            text += QStringLiteral("[%1 0x%2 state %3%4] ")
                        .arg(c.title, QString::number(c.id, 16), QString::number(c.wm_state),
                             c.hidden ? QStringLiteral(" hidden") : QString());
        return text + QStringLiteral("active 0x%1 focus 0x%2")
                          .arg(QString::number(desktop.active_window(), 16),
                               QString::number(desktop.input_focus(), 16));
    }

    // Shown: the program's windows on the screen are exactly `titles`, bottom
    // to top, none minimised, and the top one is active and has the keyboard.
    bool shown_as(const QStringList& titles) const {
        const std::vector<Client> clients = desktop.clients_of(program.processId());
        if (clients.size() != static_cast<std::size_t>(titles.size())) return false;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            if (clients[i].title != titles[static_cast<qsizetype>(i)]) return false;
            if (clients[i].wm_state != kNormalState || clients[i].hidden) return false;
        }
        const Window top = clients.back().id;
        return desktop.active_window() == top && desktop.input_focus() == top;
    }
    // Hidden: none of the program's windows is on the screen, minimised or not.
    bool all_hidden() const { return desktop.clients_of(program.processId()).empty(); }

    void expect_shown(const QStringList& titles, const std::string& when) {
        ASSERT_TRUE(wait_for([&] { return shown_as(titles); }))
            << when << ": expected " << titles.join(QStringLiteral(", ")).toStdString() << ", seen "
            << describe().toStdString();
    }
    void expect_hidden(const std::string& when) {
        ASSERT_TRUE(wait_for([&] { return all_hidden(); })) << when << ": seen " << describe().toStdString();
    }

    // Hides by `press`: every window goes, and none of them is handed the
    // keyboard on the way (a screen reader would announce it).
    void hide_by(const std::function<void()>& press, const std::string& when) {
        std::vector<Window> windows;
        for (const Client& c : desktop.clients_of(program.processId())) windows.push_back(c.id);
        desktop.watch_focus(windows);
        press();
        ASSERT_NO_FATAL_FAILURE(expect_hidden(when));
        const std::vector<Window> focused = desktop.focused_since();
        for (const Window window : focused)
            ADD_FAILURE() << when << ": window 0x" << std::hex << window << " took the keyboard while hiding";
    }

    // Hides and shows all windows by the hot key, `cycles` times; the windows
    // come back as `titles` each time.
    void hide_and_show(const QStringList& titles, int cycles) {
        for (int i = 1; i <= cycles; ++i) {
            ASSERT_NO_FATAL_FAILURE(hide_by([&] { desktop.hot_key(); }, "hide " + std::to_string(i)));
            desktop.hot_key();
            ASSERT_NO_FATAL_FAILURE(expect_shown(titles, "show " + std::to_string(i)));
        }
    }

    // The desktop's screen and font setting, chosen before SetUp.
    QString screen_size = QStringLiteral("1920x1080x24");
    int font_dpi = 0;
    Desktop desktop;
    QTemporaryDir program_folder;
    QTemporaryDir runtime_folder;
    QProcess program;
};

}  // namespace e2e

#endif

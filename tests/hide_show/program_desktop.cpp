/*
 * Drives the test X desktop and the program under test. Desktop methods read window state from
 * EWMH and ICCCM properties on the root and client windows, and they create, query or watch
 * windows there. ProgramOnDesktop prepares a private program folder with its data files, starts
 * the program on that display with its own runtime folder, and turns window state into waits and
 * failures. expect_shown requires the program's clients, in stacking order, to match the given
 * titles, to be normal and not hidden, and the topmost one to be both active and focused. hide_by
 * also records focus changes, so watch_focus must run before the press and focused_since after it.
 */
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <cstdio>

#include "common/datetime.h"
#include "records/records.h"
#include "tests/support/open_database.h"
#include "tests/support/programs.h"
#include "tests/support/qt_app.h"
// Last: it brings the X11 headers, whose macros clash with Qt's names.
#include "tests/hide_show/program_desktop.h"

#ifndef MERVO_MAIN_PROGRAM
// The default path of the program binary, which the build can override; SetUp places it in the
// program folder under kMainTitle.
#define MERVO_MAIN_PROGRAM MERVO_APP_DIR "/mervo病例管理系统"
#endif

#if defined(MERVO_HAVE_XTEST)
#include <X11/Xutil.h>

namespace e2e {

// XSync makes the server handle this client's earlier requests first. _NET_CLIENT_LIST_STACKING
// lists managed windows bottom to top, so the result is in stacking order and back() is the
// process's topmost window.
std::vector<Client> Desktop::clients_of(qint64 pid) const {
    XSync(display(), False);
    std::vector<Client> clients;
    for (const unsigned long window : longs(root(), "_NET_CLIENT_LIST_STACKING")) {
        if (pid_of(window) != pid) continue;
        Client client;
        client.id = window;
        client.title = utf8(window, "_NET_WM_NAME");
        // The first field of WM_STATE is the ICCCM state; when the property is missing the Client
        // keeps its default.
        const auto state = longs(window, "WM_STATE", 1);
        if (!state.empty()) client.wm_state = static_cast<long>(state[0]);
        for (const unsigned long net_state : longs(window, "_NET_WM_STATE"))
            client.hidden |= net_state == atom("_NET_WM_STATE_HIDDEN");
        clients.push_back(client);
    }
    return clients;
}

// _NET_WORKAREA holds x, y, width and height for each desktop, and only the first desktop's four
// values are used. An empty rectangle means the property was missing or short.
QRect Desktop::work_area() const {
    const auto area = longs(root(), "_NET_WORKAREA", 4);
    if (area.size() < 4) return {};
    return QRect(static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
                 static_cast<int>(area[3]));
}

// Takes the client's root position from XTranslateCoordinates and its size from the attributes,
// then widens it by _NET_FRAME_EXTENTS (left, right, top, bottom). With extents 1, 1, 20, 1 and a
// 100×50 client at (10, 30), the frame is at (9, 10) and measures 102×71.
QRect Desktop::frame_geometry(Window window) const {
    Display* x = display();
    XSync(x, False);
    XWindowAttributes attributes{};
    Window child = 0;
    int left = 0, top = 0;
    if (!XGetWindowAttributes(x, window, &attributes)) return {};
    XTranslateCoordinates(x, window, root(), 0, 0, &left, &top, &child);
    const QRect client(left, top, attributes.width, attributes.height);
    const auto extents = longs(window, "_NET_FRAME_EXTENTS", 4);
    if (extents.size() < 4) return client;
    return client.adjusted(-static_cast<int>(extents[0]), -static_cast<int>(extents[2]), static_cast<int>(extents[1]),
                           static_cast<int>(extents[3]));
}

// Gives 0 when the window manager has not set _NET_ACTIVE_WINDOW.
Window Desktop::active_window() const {
    const auto active = longs(root(), "_NET_ACTIVE_WINDOW", 1);
    return active.empty() ? 0 : active[0];
}

// The X server's keyboard focus can differ from the window manager's active window, and shown_as
// requires both to agree.
Window Desktop::input_focus() const {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display(), &focus, &revert);
    return focus;
}

// Relies on XK_0 to XK_9 being consecutive keysyms.
void Desktop::type_digits(const char* digits) {
    for (const char* c = digits; *c != '\0'; ++c) key(XK_0 + (*c - '0'));
}

// Creates a plain window at a fixed position and size. The user-specified hints ask the window
// manager to keep that geometry instead of placing the window itself, and XSync ensures it is
// created and mapped before the caller waits on it.
Window Desktop::open_other_window() {
    Display* x = display();
    const int screen = DefaultScreen(x);
    const Window window =
        XCreateSimpleWindow(x, root(), 1600, 850, 240, 160, 0, BlackPixel(x, screen), WhitePixel(x, screen));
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

// Counts as maximised only when both the vertical and horizontal states are present; one alone
// does not.
bool Desktop::maximised(Window window) const {
    bool vert = false, horz = false;
    for (const unsigned long state : longs(window, "_NET_WM_STATE")) {
        vert |= state == atom("_NET_WM_STATE_MAXIMIZED_VERT");
        horz |= state == atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    }
    return vert && horz;
}

// A docked tray icon is a viewable window of the process whose parent is not the root, meaning it
// was reparented into the tray.
Window Desktop::docked_icon_of(qint64 pid) const {
    return find_window([&](XId window, XId parent) {
        return parent != root() && pid_of(window) == pid && viewable(window);
    });
}

// Counts the process's viewable override-redirect windows among the root's direct children. Menus
// appear this way because the window manager does not frame them. The list from XQueryTree is
// freed before returning.
int Desktop::popups_of(qint64 pid) const {
    Display* x = display();
    Window top = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    int popups = 0;
    if (!XQueryTree(x, root(), &top, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (pid_of(children[i]) == pid && XGetWindowAttributes(x, children[i], &attributes) &&
            attributes.map_state == IsViewable && attributes.override_redirect)
            ++popups;
    }
    if (children != nullptr) XFree(children);
    return popups;
}

// Selects focus events on each window, then syncs and drains the queue, so focused_since sees only
// focus changes that happen after this call.
void Desktop::watch_focus(const std::vector<Window>& windows) {
    Display* x = display();
    for (const Window window : windows) XSelectInput(x, window, FocusChangeMask);
    XSync(x, False);
    XEvent event;
    while (XPending(x) > 0) XNextEvent(x, &event);  // what came before does not count
}

// Keeps FocusIn events of mode NotifyNormal whose detail is not NotifyPointer. Focus moved by
// grabs, or given only because the pointer is in a window, is ignored; windows are listed in order
// of arrival.
std::vector<Window> Desktop::focused_since() {
    Display* x = display();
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

void ProgramOnDesktop::SetUp() {
    testing_support::app();
    const QString why = desktop.start(screen_size, font_dpi);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    ASSERT_TRUE(program_folder.isValid());
    ASSERT_TRUE(runtime_folder.isValid());
    // Made owner-only because the guard accepts only a private XDG_RUNTIME_DIR and falls back to
    // another folder otherwise.
    QFile::setPermissions(runtime_folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(testing_support::place_program(QStringLiteral(MERVO_MAIN_PROGRAM),
                                               program_folder.filePath(kMainTitle)));
    ASSERT_TRUE(testing_support::place_companions(program_folder.path()));
}

// The program is ended before its output is read, so on failure the dump holds everything it wrote
// through the merged channels. The desktop is stopped last.
void ProgramOnDesktop::TearDown() {
    end_process(program);
    if (HasFailure()) std::fprintf(stderr, "program output:\n%s\n", program.readAll().constData());
    desktop.stop();
}

// Creates the database in the program's data folder with the given layout and the program's
// password, then adds one record. Each step is an ASSERT, so a failure leaves only this helper,
// and callers wrap it in ASSERT_NO_FATAL_FAILURE.
void ProgramOnDesktop::add_file(const char* file, const std::vector<engine::FieldDef>& layout,
                                const std::vector<engine::Value>& record) {
    ASSERT_TRUE(QDir(program_folder.path()).mkpath(QStringLiteral("病例数据")));
    const std::string path = program_folder.filePath(QStringLiteral("病例数据/") + QString::fromUtf8(file)).toStdString();
    ASSERT_TRUE(engine::Database::create(path, layout, records::database_password()));
    auto db = testing_support::open_database(path, records::database_password());
    ASSERT_TRUE(db != nullptr);
    ASSERT_TRUE(db->add_record(record));
}

// With one physician present, start-up neither reports a missing physician nor opens physician
// management.
void ProgramOnDesktop::add_physician() {
    add_file("医师信息.edb", records::physician_layout(),
             {std::string("李医生"), 0, std::string("13800000000"), std::string("0001"), std::string(), std::string()});
}

// The patient record and the case record carry the same key value, so the case belongs to that
// patient in the test data.
void ProgramOnDesktop::add_patient_with_a_case() {
    const std::string key = "2026-3-6-9-30-012345";
    add_file("个人信息.edb", records::patient_layout(),
             {std::string("张三"), 0, 40, std::string("汉族"), 1, std::string("13800000001"),
              std::string("110101198601011234"), std::string("北京市"), std::string("教师"), key, std::string()});
    add_file("病例信息.edb", records::case_record_layout(),
             {std::string("Z1"), std::string("头痛"), std::string("三天"), std::string("体温正常"), std::string("无"),
              std::string("感冒"), std::string("休息"), std::string("感冒药"), std::string(), std::string(),
              std::string("李医生"), common::DateTime::from_parts(2026, 3, 6, 9, 30, 0), key, 40});
}

// The folder must already hold a copy (the remove is asserted); it is then replaced by the copy
// from the application build folder.
void ProgramOnDesktop::place_report_library() {
    const QString placed = program_folder.filePath(QStringLiteral("libPalvex.so"));
    ASSERT_TRUE(QFile::remove(placed));
    ASSERT_TRUE(QFile::copy(QStringLiteral(MERVO_APP_DIR "/libPalvex.so"), placed));
}

// The program gets the test's display, the xcb platform and its own runtime folder, so its guard
// meets no other copy. The automatic-answer and close-after-start variables are removed so message
// boxes stay open. It runs from the temp folder, not from its program folder.
void ProgramOnDesktop::start_program() {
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

// Writes one bracket per client in stacking order (title, hex id, WM_STATE and a hidden mark),
// then the active and focused windows, for failure messages.
QString ProgramOnDesktop::describe() const {
    QString text;
    for (const Client& c : desktop.clients_of(program.processId()))
        text += QStringLiteral("[%1 0x%2 state %3%4] ")
                    .arg(c.title, QString::number(c.id, 16), QString::number(c.wm_state),
                         c.hidden ? QStringLiteral(" hidden") : QString());
    return text + QStringLiteral("active 0x%1 focus 0x%2")
                      .arg(QString::number(desktop.active_window(), 16), QString::number(desktop.input_focus(), 16));
}

// Titles must match the clients one to one in stacking order, so the list runs bottom to top and
// its last entry must be the active, focused window. For example, {main title, 信息} means a message
// box lies above the main window.
bool ProgramOnDesktop::shown_as(const QStringList& titles) const {
    const std::vector<Client> clients = desktop.clients_of(program.processId());
    if (clients.size() != static_cast<std::size_t>(titles.size())) return false;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        if (clients[i].title != titles[static_cast<qsizetype>(i)]) return false;
        if (clients[i].wm_state != kNormalState || clients[i].hidden) return false;
    }
    const Window top = clients.back().id;
    return desktop.active_window() == top && desktop.input_focus() == top;
}

void ProgramOnDesktop::expect_shown(const QStringList& titles, const std::string& when) {
    ASSERT_TRUE(wait_for([&] { return shown_as(titles); }))
        << when << ": expected " << titles.join(QStringLiteral(", ")).toStdString() << ", seen "
        << describe().toStdString();
}

void ProgramOnDesktop::expect_hidden(const std::string& when) {
    ASSERT_TRUE(wait_for([&] { return all_hidden(); })) << when << ": seen " << describe().toStdString();
}

// Focus watching starts on the windows that exist before the press. Any FocusIn on them while
// hiding is added as a failure without stopping the test.
void ProgramOnDesktop::hide_by(const std::function<void()>& press, const std::string& when) {
    std::vector<Window> windows;
    for (const Client& c : desktop.clients_of(program.processId())) windows.push_back(c.id);
    desktop.watch_focus(windows);
    press();
    ASSERT_NO_FATAL_FAILURE(expect_hidden(when));
    const std::vector<Window> focused = desktop.focused_since();
    for (const Window window : focused)
        ADD_FAILURE() << when << ": window 0x" << std::hex << window << " took the keyboard while hiding";
}

// Each cycle hides with the hot key, checking that no window took the keyboard, then shows again
// with a second press; cycles are numbered from 1 in messages.
void ProgramOnDesktop::hide_and_show(const QStringList& titles, int cycles) {
    for (int i = 1; i <= cycles; ++i) {
        ASSERT_NO_FATAL_FAILURE(hide_by([&] { desktop.hot_key(); }, "hide " + std::to_string(i)));
        desktop.hot_key();
        ASSERT_NO_FATAL_FAILURE(expect_shown(titles, "show " + std::to_string(i)));
    }
}

}  // namespace e2e

#endif

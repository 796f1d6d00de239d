#pragma once
// The real main program on the test desktop (tests/support/desktop.h): the
// program started from a private program folder, driven by real key and
// mouse events, and its windows' state read as the window manager keeps it:
// stacking, minimised and maximised, the keyboard focus, frames and the work
// area. Every wait is for a condition, bounded by a generous deadline.

#include <gtest/gtest.h>

#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <string>
#include <vector>

#include "engine/record_db.h"
#include "tests/support/desktop.h"

#if defined(MERVO_HAVE_XTEST)
// X11 headers last: their macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace e2e {

using testing_support::end_process;
using testing_support::kDeadlineMs;
using testing_support::wait_for;

constexpr long kNormalState = 1;  // WM_STATE of a window neither iconic nor withdrawn

const QString kMainTitle = QStringLiteral("mervo病例管理系统");

// A client window as the window manager keeps it.
struct Client {
    Window id = 0;
    QString title;
    long wm_state = -1;  // 1 normal, 3 iconic
    bool hidden = false;  // _NET_WM_STATE_HIDDEN
};

// The test desktop with what the hide/show and screen-fit tests look at.
class Desktop : public testing_support::Desktop {
public:
    // The managed windows of a process, bottom to top.
    std::vector<Client> clients_of(qint64 pid) const;
    // The area that the window manager leaves to windows (without docks
    // and panels), in screen pixels.
    QRect work_area() const;
    // A client window with the window manager's frame around it, in screen
    // pixels.
    QRect frame_geometry(Window window) const;
    Window active_window() const;
    Window input_focus() const;

    void type_digits(const char* digits);
    void hot_key() { key(XK_comma, {XK_Control_L, XK_Shift_L}); }

    // A window of another program, placed where the user clicks into it.
    Window open_other_window();
    bool maximised(Window window) const;

    // The window of a process docked into the tray: a viewable window of the
    // process below the tray's own windows (not a top-level window); 0 when
    // there is none.
    Window docked_icon_of(qint64 pid) const;
    // The viewable pop-up windows of a process (menus: outside the window
    // manager's care).
    int popups_of(qint64 pid) const;

    // Follows the keyboard focus of windows: FocusIn events are queued for
    // them from now on.
    void watch_focus(const std::vector<Window>& windows);
    // The windows that got the keyboard since watch_focus (grabs of keys,
    // such as the hot key's, do not count).
    std::vector<Window> focused_since();
};

class ProgramOnDesktop : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A file of the case data folder with the password and one record.
    void add_file(const char* file, const std::vector<engine::FieldDef>& layout,
                  const std::vector<engine::Value>& record);
    // One physician, so that the start-up checks open no window.
    void add_physician();
    // A patient with one case record, found by his mobile number 13800000001.
    void add_patient_with_a_case();
    // The report library as built, in place of the empty file.
    void place_report_library();
    void start_program();

    QString describe() const;
    // Shown: the program's windows on the screen are exactly `titles`, bottom
    // to top, none minimised, and the top one is active and has the keyboard.
    bool shown_as(const QStringList& titles) const;
    // Hidden: none of the program's windows is on the screen, minimised or not.
    bool all_hidden() const { return desktop.clients_of(program.processId()).empty(); }

    void expect_shown(const QStringList& titles, const std::string& when);
    void expect_hidden(const std::string& when);
    // Hides by `press`: every window goes, and none of them is handed the
    // keyboard on the way (a screen reader would announce it).
    void hide_by(const std::function<void()>& press, const std::string& when);
    // Hides and shows all windows by the hot key, `cycles` times; the windows
    // come back as `titles` each time.
    void hide_and_show(const QStringList& titles, int cycles);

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

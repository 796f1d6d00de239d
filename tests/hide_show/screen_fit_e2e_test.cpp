// The windows of the real main program on a small screen with large fonts
// (1280 x 800, the desktop's fonts at 150 per cent, which Qt turns into a
// scale of 1.5), as a low-vision user has it: every window lies with its
// frame, title bar included, inside the area the window manager leaves to
// windows, with and without a system tray beside it.
#include <QThread>
#include <cstdio>

#include "tests/hide_show/program_desktop.h"

#if defined(MERVO_HAVE_XTEST)

namespace {

using namespace e2e;

class ScreenFitEndToEnd : public ProgramOnDesktop {
protected:
    ScreenFitEndToEnd() {
        screen_size = QStringLiteral("1280x800x24");
        font_dpi = 144;
    }

    // The program's window of this title once it is shown and framed; 0
    // when it does not come.
    Window shown_window(const QString& title) {
        Window found = 0;
        wait_for([&] {
            for (const Client& c : desktop.clients_of(program.processId()))
                if (c.title == title && c.wm_state == kNormalState && !desktop.frame_geometry(c.id).isEmpty())
                    found = c.id;
            return found != 0;
        });
        return found;
    }

    // The window's frame lies inside the work area; its geometry as seen.
    void expect_inside_work_area(const QString& title, const std::string& when) {
        const Window window = shown_window(title);
        ASSERT_NE(window, 0u) << when << ": " << title.toStdString() << " not shown; " << describe().toStdString();
        expect_inside_work_area(window, title, when);
    }
    void expect_inside_work_area(Window window, const QString& title, const std::string& when) {
        const QRect area = desktop.work_area();
        QRect frame;
        // Settled once the window manager stops moving it (at most the deadline).
        wait_for([&] {
            const QRect before = desktop.frame_geometry(window);
            QThread::msleep(200);
            frame = desktop.frame_geometry(window);
            return frame == before && area.contains(frame);
        });
        std::printf("%s: %s frame %dx%d at %d,%d in %dx%d at %d,%d\n", when.c_str(), title.toUtf8().constData(),
                    frame.width(), frame.height(), frame.x(), frame.y(), area.width(), area.height(), area.x(),
                    area.y());
        EXPECT_TRUE(area.contains(frame)) << when << ": " << title.toStdString() << " frame " << frame.width() << "x"
                                          << frame.height() << " at " << frame.x() << "," << frame.y()
                                          << " is not inside the work area " << area.width() << "x" << area.height()
                                          << " at " << area.x() << "," << area.y();
    }
};

// Physician management opens at the start when there is no physician, after
// the box that says so; with a tray the program has a frameless window of
// its own (the icon) docked into another program's.
TEST_F(ScreenFitEndToEnd, PhysicianManagementLiesInsideTheScreenWithAndWithoutATray) {
    for (const bool tray : {false, true}) {
        // The frame of a window not yet framed is estimated from others:
        // several starts, as the order of the program's windows varies.
        for (int start = 1; start <= 3; ++start) {
            const std::string when = std::string(tray ? "with" : "without") + " a tray, start " + std::to_string(start);
            if (tray && start == 1) {
                const QString why = desktop.start_tray();
                ASSERT_TRUE(why.isEmpty()) << why.toStdString();
            }
            ASSERT_NO_FATAL_FAILURE(start_program());
            ASSERT_NO_FATAL_FAILURE(expect_shown({kMainTitle, QStringLiteral("提示")}, when));
            ASSERT_NO_FATAL_FAILURE(expect_inside_work_area(kMainTitle, when));
            desktop.key(XK_Return);
            ASSERT_NO_FATAL_FAILURE(expect_inside_work_area(QStringLiteral("医师管理"), when));
            end_process(program);
            program.readAll();
        }
    }
}

// The windows the main window opens, each in a program of its own: the
// window that comes last (on top) lies inside the work area. Keys are
// pressed after the patient has been found by his number (the list has the
// keyboard); a question before the window opens is answered with Enter.
TEST_F(ScreenFitEndToEnd, TheWindowsOfTheMainWindowLieInsideTheScreen) {
    ASSERT_NO_FATAL_FAILURE(add_physician());
    ASSERT_NO_FATAL_FAILURE(add_patient_with_a_case());
    struct Row {
        const char* window;
        std::function<void()> open;
        bool asks;  // a question comes first
    };
    Desktop& d = desktop;
    const Row rows[] = {
        {"case view", [&] { d.key(XK_Return); }, false},
        {"further case record", [&] { d.key(XK_a, {XK_Alt_L}); }, true},
        {"patient particulars", [&] { d.key(XK_g, {XK_Alt_L}); }, false},
        {"new case", [&] { d.key(XK_q, {XK_Alt_L}); }, false},
        {"advanced query", [&] { d.key(XK_c, {XK_Alt_L}); }, false},
    };
    for (const Row& row : rows) {
        ASSERT_NO_FATAL_FAILURE(start_program());
        ASSERT_NO_FATAL_FAILURE(expect_shown({kMainTitle}, row.window));
        ASSERT_NO_FATAL_FAILURE(expect_inside_work_area(kMainTitle, "main window"));
        desktop.type_digits("13800000001");
        desktop.key(XK_Return);
        row.open();
        if (row.asks) {
            ASSERT_TRUE(wait_for([&] { return shown_window(QStringLiteral("提示")) != 0; }))
                << row.window << ": no question; " << describe().toStdString();
            desktop.key(XK_Return);
        }
        ASSERT_TRUE(wait_for([&] {
            const auto clients = desktop.clients_of(program.processId());
            return clients.size() == 2 && clients.back().title != QStringLiteral("提示");
        })) << row.window << ": " << describe().toStdString();
        const Client top = desktop.clients_of(program.processId()).back();
        ASSERT_NO_FATAL_FAILURE(expect_inside_work_area(top.id, top.title, row.window));
        end_process(program);
        program.readAll();
    }
}

}  // namespace

#endif

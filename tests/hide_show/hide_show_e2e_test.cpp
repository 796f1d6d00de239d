// Hiding and showing all windows of the real main program, end to end: an X
// server (Xvfb, on a display it picks itself) and a window manager (openbox)
// of the test's own, the program started from a private program folder, real
// key events through XTest, and the windows' state read as the window manager
// keeps it. Every wait is for a condition, bounded by a generous deadline.
#include "tests/hide_show/program_desktop.h"

#if defined(MERVO_HAVE_XTEST)

namespace {

using namespace e2e;
using HideShowEndToEnd = ProgramOnDesktop;

TEST_F(HideShowEndToEnd, HotKeyTogglesAllWindowsAHundredTimesWithoutAMiss) {
    ASSERT_NO_FATAL_FAILURE(add_physician());
    ASSERT_NO_FATAL_FAILURE(start_program());
    ASSERT_NO_FATAL_FAILURE(expect_shown({kMainTitle}, "start"));
    for (int press = 1; press <= 100; ++press) {
        desktop.hot_key();
        const std::string when = "press " + std::to_string(press);
        if (press % 2 == 1)
            ASSERT_NO_FATAL_FAILURE(expect_hidden(when));
        else
            ASSERT_NO_FATAL_FAILURE(expect_shown({kMainTitle}, when));
    }
}

TEST_F(HideShowEndToEnd, OnePressBringsAMinimisedWindowBackAndShowTakesItFromBehindAnotherProgram) {
    ASSERT_NO_FATAL_FAILURE(add_physician());
    ASSERT_NO_FATAL_FAILURE(start_program());
    ASSERT_NO_FATAL_FAILURE(expect_shown({kMainTitle}, "start"));
    const Window main_window = desktop.clients_of(program.processId()).front().id;

    // Minimised by the user: one press brings the window back normal; the
    // next one hides all.
    desktop.iconify(main_window);
    ASSERT_TRUE(wait_for([&] { return desktop.clients_of(program.processId()).front().wm_state == 3; }))
        << describe().toStdString();
    desktop.hot_key();
    ASSERT_NO_FATAL_FAILURE(expect_shown({kMainTitle}, "minimised, one press"));
    ASSERT_NO_FATAL_FAILURE(hide_and_show({kMainTitle}, 1));

    // Another program has the keyboard, the user worked in it last.
    const Window other = desktop.open_other_window();
    ASSERT_TRUE(wait_for([&] {
        desktop.click(other, 1);
        return desktop.active_window() == other && desktop.input_focus() == other;
    }));
    ASSERT_NO_FATAL_FAILURE(hide_and_show({kMainTitle}, 1));
}

// While the program is shown, the hot key decides by the main window's
// state as the user left it: normal hides all, minimised or maximised shows
// all with the main window normal. One press each time.
TEST_F(HideShowEndToEnd, HotKeyDecidesByTheStateTheUserLeftTheMainWindowIn) {
    ASSERT_NO_FATAL_FAILURE(add_physician());
    ASSERT_NO_FATAL_FAILURE(start_program());
    ASSERT_NO_FATAL_FAILURE(expect_shown({kMainTitle}, "start"));
    const Window main_window = desktop.clients_of(program.processId()).front().id;
    struct Row {
        const char* state;
        std::function<void()> user;  // what the user did to the main window
        std::function<bool()> done;  // the window manager has done it
        bool hides;
    };
    Desktop& d = desktop;
    const Row rows[] = {
        {"normal", [] {}, [] { return true; }, true},
        {"minimised", [&] { d.iconify(main_window); },
         [&] { return d.clients_of(program.processId()).front().wm_state == 3; }, false},
        {"maximised", [&] { d.maximise(main_window); }, [&] { return d.maximised(main_window); }, false},
    };
    for (const Row& row : rows) {
        const std::string when = std::string(row.state) + ", one press";
        // The window manager may drop a request that comes while it is still
        // busy with the window (seen once on a loaded machine): the user asks
        // again after two seconds, as a user would click again.
        bool done = false;
        for (int attempt = 0; attempt < 15 && !done; ++attempt) {
            row.user();
            done = wait_for(row.done, 2000);
        }
        ASSERT_TRUE(done) << row.state << ": " << describe().toStdString();
        if (row.hides) {
            ASSERT_NO_FATAL_FAILURE(hide_by([&] { desktop.hot_key(); }, when));
            desktop.hot_key();
        } else {
            desktop.hot_key();
        }
        ASSERT_NO_FATAL_FAILURE(expect_shown({kMainTitle}, when));
        ASSERT_TRUE(wait_for([&] { return !desktop.maximised(main_window); })) << when << ": still maximised";
    }
}

// The tray icon, clicked with the mouse in a real tray, with and without a
// message box open: each left click hides or shows all (a double click is
// two), the right one pops up its menu and changes nothing.
TEST_F(HideShowEndToEnd, TheTrayIconAnswersEveryClickAlsoWhileAMessageBoxIsOpen) {
    const QString why = desktop.start_tray();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    ASSERT_NO_FATAL_FAILURE(add_physician());
    ASSERT_NO_FATAL_FAILURE(start_program());
    ASSERT_NO_FATAL_FAILURE(expect_shown({kMainTitle}, "start"));
    Window icon = 0;
    ASSERT_TRUE(wait_for([&] { return (icon = desktop.docked_icon_of(program.processId())) != 0; }))
        << "no icon in the tray";
    struct Row {
        const char* open;
        std::function<void()> open_it;
        QStringList titles;
    };
    const Row rows[] = {
        {"the main window", [] {}, {kMainTitle}},
        {"a message box",
         [&] {
             desktop.type_digits("13900000000");  // no patient has it: 未找到患者！
             desktop.key(XK_Return);
         },
         {kMainTitle, QStringLiteral("信息")}},
    };
    for (const Row& row : rows) {
        const std::string open = row.open;
        row.open_it();
        ASSERT_NO_FATAL_FAILURE(expect_shown(row.titles, open));
        ASSERT_NO_FATAL_FAILURE(hide_by([&] { desktop.click(icon, 1); }, open + ", left click"));
        desktop.click(icon, 1);
        ASSERT_NO_FATAL_FAILURE(expect_shown(row.titles, open + ", second left click"));
        // Two releases, two toggles: hidden and shown again.
        desktop.click(icon, 1, 2);
        ASSERT_NO_FATAL_FAILURE(expect_shown(row.titles, open + ", double click"));
        desktop.click(icon, 1);
        ASSERT_NO_FATAL_FAILURE(expect_hidden(open + ", left click after the double click"));
        desktop.click(icon, 1);
        ASSERT_NO_FATAL_FAILURE(expect_shown(row.titles, open + ", shown again"));
        desktop.click(icon, 3);
        ASSERT_TRUE(wait_for([&] { return desktop.popups_of(program.processId()) == 1; }))
            << open << ", right click: no menu; " << describe().toStdString();
        desktop.key(XK_Escape);
        ASSERT_TRUE(wait_for([&] { return desktop.popups_of(program.processId()) == 0; })) << open << ": menu stays";
        ASSERT_NO_FATAL_FAILURE(expect_shown(row.titles, open + ", menu closed"));
    }
}

TEST_F(HideShowEndToEnd, AMessageBoxOfTheMainWindowComesBackOnTopAndAnswersEnter) {
    ASSERT_NO_FATAL_FAILURE(add_physician());
    ASSERT_NO_FATAL_FAILURE(start_program());
    ASSERT_NO_FATAL_FAILURE(expect_shown({kMainTitle}, "start"));
    // The search box has the focus: a number that no patient has.
    desktop.type_digits("13900000000");
    desktop.key(XK_Return);
    const QStringList with_box = {kMainTitle, QStringLiteral("信息")};  // 未找到患者！
    ASSERT_NO_FATAL_FAILURE(expect_shown(with_box, "search"));
    ASSERT_NO_FATAL_FAILURE(hide_and_show(with_box, 5));
    desktop.key(XK_Return);
    ASSERT_NO_FATAL_FAILURE(expect_shown({kMainTitle}, "box answered"));
    // The main window answers the keyboard again.
    desktop.type_digits("13900000000");
    desktop.key(XK_Return);
    ASSERT_NO_FATAL_FAILURE(expect_shown(with_box, "second search"));
}

TEST_F(HideShowEndToEnd, AModalWindowAndTheBoxBeforeItComeBackOnTopAndAnswerTheKeyboard) {
    // Without a physician the start-up says so and opens physician management.
    ASSERT_NO_FATAL_FAILURE(start_program());
    const QStringList with_box = {kMainTitle, QStringLiteral("提示")};
    ASSERT_NO_FATAL_FAILURE(expect_shown(with_box, "start"));
    ASSERT_NO_FATAL_FAILURE(hide_and_show(with_box, 3));
    desktop.key(XK_Return);
    const QStringList with_window = {kMainTitle, QStringLiteral("医师管理")};
    ASSERT_NO_FATAL_FAILURE(expect_shown(with_window, "box answered"));
    // Backwards from the first control to the last one, 关闭, before hiding:
    // the window keeps its focus across hiding and showing.
    desktop.key(XK_Tab, {XK_Shift_L});
    ASSERT_NO_FATAL_FAILURE(hide_and_show(with_window, 3));
    desktop.key(XK_Return);
    ASSERT_NO_FATAL_FAILURE(expect_shown({kMainTitle}, "window closed by its button"));
}

// The report library's print preview and the file dialog it opened hide and
// show with the program's windows: they come back above the window the
// preview was opened from, un-minimised, the dialog active and answering the
// keyboard; hiding ended neither of them.
TEST_F(HideShowEndToEnd, ThePrintPreviewAndItsDialogComeBackOnTopAndAnswerTheKeyboard) {
    ASSERT_NO_FATAL_FAILURE(add_physician());
    ASSERT_NO_FATAL_FAILURE(add_patient_with_a_case());
    ASSERT_NO_FATAL_FAILURE(place_report_library());
    ASSERT_NO_FATAL_FAILURE(start_program());
    ASSERT_NO_FATAL_FAILURE(expect_shown({kMainTitle}, "start"));
    // The patient by his number; Enter on the list opens his cases.
    desktop.type_digits("13800000001");
    desktop.key(XK_Return);
    desktop.key(XK_Return);
    ASSERT_TRUE(wait_for([&] { return desktop.clients_of(program.processId()).size() == 2; }))
        << describe().toStdString();
    const QStringList with_view = {kMainTitle, desktop.clients_of(program.processId()).back().title};
    ASSERT_NO_FATAL_FAILURE(expect_shown(with_view, "case view"));
    // From the date list to the case text, on to 打印/导出, and OK to the question.
    desktop.key(XK_Return);
    desktop.key(XK_Tab);
    desktop.key(XK_Return);
    ASSERT_NO_FATAL_FAILURE(expect_shown(with_view + QStringList{QStringLiteral("提示")}, "question"));
    desktop.key(XK_Return);
    const QStringList with_preview = with_view + QStringList{QStringLiteral("打印预览")};
    ASSERT_NO_FATAL_FAILURE(expect_shown(with_preview, "preview"));
    desktop.key(XK_e, {XK_Control_L});
    const QStringList with_dialog = with_preview + QStringList{QStringLiteral("导出PDF")};
    ASSERT_NO_FATAL_FAILURE(expect_shown(with_dialog, "export dialog"));

    ASSERT_NO_FATAL_FAILURE(hide_and_show(with_dialog, 2));
    desktop.key(XK_Escape);
    ASSERT_NO_FATAL_FAILURE(expect_shown(with_preview, "dialog answered"));
    desktop.key(XK_Escape);
    ASSERT_NO_FATAL_FAILURE(expect_shown(with_view, "preview closed"));
}

}  // namespace

#endif

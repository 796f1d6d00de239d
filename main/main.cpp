// mervo病例管理系统: the main program. Takes no arguments.
#include <QApplication>
#include <QTimer>

#include "common/translation.h"
#include "main/cases/advanced_query_window.h"
#include "main/cases/case_view_window.h"
#include "main/cases/further_case_window.h"
#include "main/cases/new_case_window.h"
#include "main/shell/backup.h"
#include "main/shell/companions.h"
#include "main/shell/main_window.h"
#include "main/shell/physicians.h"
#include "main/shell/startup.h"
#include "common/process_memory.h"
#include "services/services.h"
#include "ui/window_base.h"

int main(int argc, char* argv[]) {
    {
        common::keep_freed_memory_for_reuse();  // large lists fill again without fresh pages
        QApplication application(argc, argv);
        // The program ends when its main window closes, not when its last window
        // hides (the hot key and the tray icon hide every window).
        QApplication::setQuitOnLastWindowClosed(false);
        ui::install_font_substitutions();
        common::install_chinese_translation();
        shell::init_program_globals();

        // The windows and routines that the main window opens by name.
        shell::install_backup_and_restore();
        shell::install_physician_and_settings_windows();
        shell::install_update_and_companions();
        cases::install_new_case_window();
        cases::install_case_edit_windows();
        cases::install_case_view_windows();
        cases::install_advanced_query_window();

        shell::MainWindow window;
        window.start_up_main_window();  // may end the program at once
        // Hidden by the hot key during the start-up (a box of the start-up was
        // open), the window opens hidden: the next press shows it.
        if (!ui::ProgramWindows::instance().all_hidden()) window.show();

        // Test hook for end-to-end runs: close the window by its close box once
        // the event loop runs (the exit question follows as for the user).
        if (!qEnvironmentVariableIsEmpty("MERVO_TEST_CLOSE_AFTER_START"))
            QTimer::singleShot(0, &window, [&window] { window.close(); });

        application.exec();
    }
    // The window and the application object are gone: the end, without the
    // libraries' exit-time teardown.
    services::end_process(0);
}

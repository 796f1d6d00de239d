// mervo病例管理系统: the main program. Takes no arguments.
#include <QApplication>
#include <QTimer>

#include "main/shell/main_window.h"
#include "main/shell/startup.h"
#include "runtime/services.h"
#include "runtime/window_base.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // The program ends when its main window closes, not when its last window
    // hides (the hot key and the tray icon hide every window).
    QApplication::setQuitOnLastWindowClosed(false);
    rt::install_font_substitutions();
    shell::init_program_globals();

    shell::MainWindow window;
    window.start_up_main_window();  // may end the program at once
    window.show();

    // Test hook for end-to-end runs: close the window by its close box once
    // the event loop runs (the exit question follows as for the user).
    if (!qEnvironmentVariableIsEmpty("MERVO_TEST_CLOSE_AFTER_START"))
        QTimer::singleShot(0, &window, [&window] { window.close(); });

    application.exec();
    return 0;
}

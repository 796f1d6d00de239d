/*
 * Looks up the main window among the program's windows by its name, so that other windows can
 * refill its patient list.
 */
#include "main/shell/main_window_access.h"

#include "main/shell/main_window.h"
#include "runtime/window_base.h"

namespace shell {

MainWindow* open_main_window() {
    // The cast gives null when the window found under that name is not a MainWindow.
    return dynamic_cast<MainWindow*>(rt::ProgramWindows::instance().window(QStringLiteral("窗口_主窗口")));
}

void reload_patient_list_of_main_window() {
    if (MainWindow* window = open_main_window()) window->reload_patient_list();
}

}  // namespace shell

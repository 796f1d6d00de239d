#pragma once
// The open main window for the windows of other parts that refresh it (the
// saves of the case windows refill its patient list).
namespace shell {

class MainWindow;

// The main window when one is open, else null.
MainWindow* open_main_window();

// reload_patient_list of the open main window; nothing when none is open.
void reload_patient_list_of_main_window();

}  // namespace shell

/*
 * Lets other parts reach the open main window through its port, write to the clipboard through the
 * current services, and run an after-save backup routine held in one static slot.
 */
#include "main/frame/main_window_port.h"

#include <QWidget>

#include "services/services.h"
#include "ui/window_base.h"

namespace frame {

MainWindowPort* open_main_window() {
    return dynamic_cast<MainWindowPort*>(ui::ProgramWindows::instance().window(QStringLiteral("窗口_主窗口")));
}

void reload_patient_list_of_main_window() {
    if (MainWindowPort* window = open_main_window()) window->reload_patient_list();
}

void copy_text_to_clipboard(const QString& text) { services::current().set_clipboard_text(text); }

namespace {
std::function<bool()>& after_save_routine() {
    static std::function<bool()> routine;
    return routine;
}
}  // namespace

void set_after_save_backup_routine(std::function<bool()> routine) { after_save_routine() = std::move(routine); }

bool run_after_save_backup() {
    // The routine is copied before the call, so it still finishes if it installs a replacement.
    // With none installed the answer is true, since no backup is due.
    auto routine = after_save_routine();
    return routine ? routine() : true;
}

}  // namespace frame

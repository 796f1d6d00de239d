#pragma once
// What the windows of other parts need of the open main window: the saves of
// the case windows refill its patient list, and the further-record command
// works on its selected patient. The main window implements this port, so the
// case windows never depend on the shell.
#include <QString>
#include <functional>

class QWidget;

namespace frame {

class MainWindowPort {
public:
    virtual ~MainWindowPort() = default;
    // reload_patient_list of the main window.
    virtual void reload_patient_list() = 0;
    // The patient list control (focus target and owner of message boxes).
    virtual QWidget* patient_list_control() = 0;
    // The key (column 病历号) of the selected patient row; empty when no row is selected.
    virtual QString selected_patient_key() const = 0;
};

// The main window when one is open, else null.
MainWindowPort* open_main_window();

// reload_patient_list of the open main window; nothing when none is open.
void reload_patient_list_of_main_window();

// The text onto the clipboard (the copy commands of every window).
void copy_text_to_clipboard(const QString& text);

// The backup after a save (backup mode "2") that the case windows run. The
// shell installs the routine; false only when a due backup failed. Without an
// installed routine nothing is due.
void set_after_save_backup_routine(std::function<bool()> routine);
bool run_after_save_backup();

}  // namespace frame

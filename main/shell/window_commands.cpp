// Commands of the main window: the windows it opens, folders, help, home
// page, about box, tray icon, hot key and hiding and showing all windows.
#include <QTreeView>

#include "main/frame/app_context.h"
#include "main/frame/hooks.h"
#include "main/shell/main_window.h"
#include "ui/hide_show.h"
#include "services/services.h"
#include "ui/window_base.h"
#include "common/update_source.h"

#ifndef MERVO_VERSION_TEXT
#define MERVO_VERSION_TEXT ""
#endif

namespace shell {

bool is_web_address(const QString& address) { return updates::is_web_address(address); }

// ---- hiding and showing all windows ----
// The program's own shown/hidden state decides, never the window state that
// the window manager reports (ui/hide_show.h).

void MainWindow::hide_all_windows() { ui::hide_all_windows(kProgramWindowNames); }

void MainWindow::show_all_windows() { ui::show_all_windows(kProgramWindowNames, this); }

void MainWindow::toggle_all_windows() { ui::toggle_all_windows(kProgramWindowNames, this); }

void MainWindow::instance_guard_callback() { toggle_all_windows(); }

void MainWindow::handle_tray_event(int kind) {
    switch (kind) {
    case 1:  // left button released
        toggle_all_windows();
        break;
    case 3:  // right button or context-menu key: 托盘菜单 pops up next (ui/tray_clicks.h)
        if (isVisible()) {
            raise();
            activateWindow();
        }
        break;
    default:  // a double click does nothing of its own
        break;
    }
}

void MainWindow::handle_hot_key(int id) {
    if (id != frame::app().hot_key_id) return;
    // Hidden by the program itself, it comes back: that state is the
    // program's own, as the window manager reports a withdrawn window's state
    // late or not at all. Shown, the main window's state as the user left it
    // decides: normal hides all; minimised or maximised shows all, the
    // window normal again.
    if (!ui::ProgramWindows::instance().all_hidden() &&
        !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        hide_all_windows();
    else
        show_all_windows();
}

void MainWindow::activate_for_second_copy() { ui::bring_program_to_front(this); }

void MainWindow::new_case_from_tray_menu() {
    show_all_windows();
    open_new_case_window();
}

void MainWindow::advanced_query_from_tray_menu() {
    show_all_windows();
    open_advanced_query();
}

void MainWindow::show_hide_from_tray_menu() { toggle_all_windows(); }
void MainWindow::check_for_update_from_tray_menu() { check_for_update(); }
void MainWindow::about_from_tray_menu() { show_about_box(); }

// ---- windows and routines of other parts ----

void MainWindow::open_new_case_window() { frame::run_hook(frame::hook::kNewCase); }
void MainWindow::open_advanced_query() { frame::run_hook(frame::hook::kAdvancedQuery); }
void MainWindow::add_case_record_for_selected_patient() { frame::run_hook(frame::hook::kAddCaseRecord); }
void MainWindow::open_data_overview() { frame::run_hook(frame::hook::kDataOverview); }
void MainWindow::open_clinic_info_settings() { frame::run_hook(frame::hook::kClinicInfo); }
void MainWindow::open_backup_restore_settings() { frame::run_hook(frame::hook::kBackupRestore); }
void MainWindow::open_physician_management() { frame::run_hook(frame::hook::kPhysicians); }
void MainWindow::open_print_content_settings() { frame::run_hook(frame::hook::kPrintContent); }
void MainWindow::start_phrase_manager() { frame::run_hook(frame::hook::kStartPhraseManager); }
void MainWindow::check_for_update() { frame::run_hook(frame::hook::kCheckForUpdate); }

void MainWindow::modify_selected_patient() {
    const int row = selected_patient_row();
    if (row < 0) {
        services::current().message_box(QStringLiteral("请选择您要修改的患者。"), QStringLiteral("提示"),
                                   services::MsgIcon::Information, services::MsgButtons::Ok, this);
        列表框_患者信息->setFocus();
        return;
    }
    frame::app().current_patient_key = patient_cell(row, 3).toStdString();
    frame::run_hook(frame::hook::kPatientParticulars);
    列表框_患者信息->setFocus();
}

// ---- shell opens and the about box ----

void MainWindow::open_case_data_folder_from_menu() {
    services::current().open_with_desktop(QString::fromStdString(frame::app().case_data_folder));
}

void MainWindow::open_phrase_folder() {
    services::current().open_with_desktop(QString::fromStdString(frame::app().phrase_folder));
}

void MainWindow::open_help_document() {
    services::current().open_with_desktop(QString::fromStdString(frame::app().resource_folder + "帮助文档"));
}

void MainWindow::open_home_page() {
    // A home page configured as anything but a web address is not opened.
    const QString address = updates::configured_home_page();
    if (is_web_address(address)) services::current().open_with_desktop(address);
}

void MainWindow::show_about_box() {
    services::current().message_box(QStringLiteral("mervo病例系统\r\n软件版本：  ") + QString::fromUtf8(MERVO_VERSION_TEXT) +
                                   QStringLiteral("\r\nKorvath荣誉开发，作者：Dovik。"),
                               QStringLiteral("关于"), services::MsgIcon::Information, services::MsgButtons::Ok, this);
}

}  // namespace shell

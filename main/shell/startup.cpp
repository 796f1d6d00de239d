// Start-up and ending of the main program, and the anchoring of the main
// window's controls.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include "common/files.h"
#include "common/single_instance.h"
#include "records/records.h"
#include "records/settings_defaults.h"
#include "main/frame/app_context.h"
#include "main/frame/hooks.h"
#include "main/shell/main_window.h"
#include "main/shell/program_icon.h"
#include "main/shell/restore_swap.h"
#include "main/shell/startup.h"
#include "ui/hot_key.h"
#include "engine/record_db.h"
#include "services/services.h"
#include "engine/settings_file.h"
#include "ui/window_base.h"

namespace shell {

namespace {

// The folder text for a folder under the program folder, ending in "/"; the
// folder is made with its parents when missing (a failure shows later, when
// the databases cannot be created in it).
std::string ensure_folder(const std::string& name) {
    // The name gets a "/" on both sides, so a program folder "/opt/m" and "病例数据" give
    // "/opt/m/病例数据/", and callers append file names to it directly.
    const std::string folder = frame::app().program_folder + "/" + name + "/";
    if (!common::folder_exists(folder)) common::create_folder_tree(folder);
    return folder;
}

}  // namespace

void init_program_globals() {
    // The context is reset before anything is assigned, so the values set below are the only ones
    // that differ from a fresh context.
    frame::reset_app_context();
    // Assigning a new AnchorLayout drops every control a previous registration attached.
    main_window_layout() = AnchorLayout();
    frame::app().program_folder = common::program_folder();
    frame::app().code_page = 936;
    // The DPI is read once, kept in the context, and handed on to the scaling code.
    frame::app().screen_dpi = read_screen_dpi();
    set_screen_dpi(frame::app().screen_dpi);
}

void MainWindow::start_up_main_window() {
    frame::app().builtin_version = frame::kBuiltinVersion;
    // This fills the three data folders, so it must run before any restore or database step below
    // uses case_data_folder or phrase_folder.
    prepare_program_environment();
    // A restore killed in the middle is finished or undone first: a missing
    // database it had put aside must never be created empty in its place.
    finish_interrupted_restores(frame::app().case_data_folder);
    // Missing databases are created before all of them are opened.
    records::create_missing_databases(frame::app().case_data_folder, frame::app().phrase_folder);
    records::open_all_databases(frame::app().case_data_folder, frame::app().phrase_folder);
    frame::app().settings_ini_path = records::write_default_print_settings(frame::app().resource_folder);
    // The patient list is filled only after the databases are open.
    reload_patient_list();
    // A 1 ms timer pushes its work onto the message loop. startup_checks stops this same timer
    // before it runs the start-up checks hook.
    时钟_添加医师->start(1);
    register_main_window_layout();
    run_single_instance_guard();
    // The resource folder already ends in "/", so the sound's path is joined without a separator.
    services::current().play_sound(QString::fromStdString(frame::app().resource_folder + "音效/启动.WAV"));
}

void MainWindow::prepare_program_environment() {
    frame::app().entry_text_format.size = 21;
    frame::app().entry_text_format.colour = 0;
    frame::app().patient_list_first_load_done = 0;
    frame::app().case_data_folder = ensure_folder("病例数据");
    frame::app().resource_folder = ensure_folder("资源数据");
    frame::app().phrase_folder = ensure_folder("快捷短语");
    // start_updater stops this timer before it runs the updater hook. The update check restarts it
    // at 1 ms to start the updater from the message loop.
    时钟_更新->start(1000);

    // The report library; it carries its own PDF writer, so there is no second file to test.
    if (!common::file_exists_unicode(frame::app().program_folder + "/libPalvex.so")) {
        services::current().message_box(QStringLiteral("程序缺少libPalvex.so。\r\n请确保文件存在。"),
                                   QStringLiteral("错误"), services::MsgIcon::Error);
        // A missing library ends the program right after the message box is closed.
        services::current().end_at_once();
    }

    services::current().seed_random(services::current().tick_count());

    const std::string mode = engine::read_setting(frame::app().resource_folder + "mervo_setting.ini", "其他设置", "模糊搜索");
    // The value "1" sets the first flag and "2" sets the second. Any other value sets neither.
    set_fuzzy_checks(mode == "1", mode == "2");

    托盘图标->setIcon(program_icon());
    托盘图标->setToolTip(QStringLiteral("mervo病例管理系统"));
    // The icon and tooltip are always set, but the icon is shown only where a system tray exists.
    if (QSystemTrayIcon::isSystemTrayAvailable()) 托盘图标->show();

    // Any earlier registration is released first, so running this again leaves just one hot key.
    // handle_hot_key ignores every id except the one stored below.
    ui::unregister_global_hot_key(hot_key_registration_);
    hot_key_registration_ = ui::register_global_hot_key([this](int id) { handle_hot_key(id); });
    frame::app().hot_key_id = hot_key_registration_;
}

void MainWindow::guard_single_instance() {
    std::string name = kGuardName;
    common::GuardOptions options;
    options.activate_running_copy = true;
    // When a second copy starts, this copy toggles all its windows.
    options.on_second_copy = [this] { instance_guard_callback(); };
    options.end_program = [] { services::current().end_at_once(); };
    // When the guard returns false, no activation handler is installed.
    if (!common::single_instance_guard(name, std::move(options))) return;
    // The QPointer keeps the handler from calling into a window that has already been destroyed.
    QPointer<MainWindow> window(this);
    common::set_activation_handler([window] {
        if (window) window->activate_for_second_copy();
    });
}

bool MainWindow::confirm_main_window_close() {
    // Only OK confirms. Cancel or closing the box returns false.
    return services::current().message_box(
               QStringLiteral("确定退出mervo病例管理系统吗？\r\n您也可将程序最小化至托盘，热键为：Ctrl加Shift加逗号，"
                              "隐藏后在点击该热键即可快速显示。"),
               QStringLiteral("提示"), services::MsgIcon::Question, services::MsgButtons::OkCancel, this) == services::MsgAnswer::Ok;
}

void MainWindow::exit_from_tray_menu() {
    if (confirm_main_window_close()) services::current().end_at_once();
}

void MainWindow::shut_down_main_window() {
    static const char* const aliases[] = {"数据1", "数据2", "数据3", "数据4", "数据5", "数据6",
                                          "数据7", "数据8", "数据9", "数据10", "数据11"};
    // All eleven databases are closed by alias before the exit-backup hook runs, so the backup
    // meets closed files.
    for (const char* alias : aliases) engine::databases().close(alias);
    frame::run_hook(frame::hook::kExitBackup);
}

void MainWindow::startup_checks() {
    时钟_添加医师->stop();
    frame::run_hook(frame::hook::kStartupChecks);
}

void MainWindow::start_updater() {
    时钟_更新->stop();
    frame::run_hook(frame::hook::kStartUpdater);
}

// ---- anchoring ----

void MainWindow::register_main_window_layout() {
    AnchorLayout& layout = main_window_layout();
    // The controls are attached only after the client is.
    layout.attach(client, true);
    layout.add_control(透明标签1, 1, 1, 0, 0, 0, 0);
    layout.add_control(编辑框_搜索, 1, 1, 0, 0, 0, 0);
    layout.add_control(按钮_搜索患者, 1, 1, 0, 0, 0, 0);
    layout.add_control(按钮_刷新, 1, 1, 0, 0, 0, 0);
    layout.add_control(按钮_新建病例, 1, 1, 0, 0, 0, 0);
    layout.add_control(按钮_病例高级查询, 1, 1, 0, 0, 0, 0);
    layout.add_control(列表框_患者信息, 1, 1, 1, 1, 100, 100);
    layout.add_control(按钮_增加病例记录, 1, 0, 0, 1, 100, 90);
    layout.add_control(按钮_修改患者基本信息, 1, 0, 0, 1, 100, 90);
    layout.add_control(按钮_删除患者, 1, 0, 0, 1, 100, 90);
    // Scaling comes after every control is registered.
    scale_window_for_dpi(this, 100);
}

void MainWindow::relayout_main_window() { main_window_layout().relayout(); }

}  // namespace shell

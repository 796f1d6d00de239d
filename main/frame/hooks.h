#pragma once
// Named hooks through which the windows and routines of other parts of the
// program plug into the main window: each menu item, button or timer whose
// window or routine lives elsewhere runs the hook of that name. A hook that is
// not installed does nothing.
#include <functional>
#include <string>

namespace frame {

namespace hook {
// Windows opened modally from the main window (the opener builds the window,
// runs it through services::current().run_modal and returns when it is closed).
inline constexpr const char* kNewCase = "窗口_新建病例";
inline constexpr const char* kAdvancedQuery = "窗口_病例高级查询";
inline constexpr const char* kCaseView = "窗口_病例查看";
inline constexpr const char* kPatientParticulars = "窗口_修改患者基本信息";
inline constexpr const char* kDataOverview = "窗口_数据概览";
inline constexpr const char* kClinicInfo = "窗口_诊所信息配置";
inline constexpr const char* kBackupRestore = "窗口_数据备份还原设置";
inline constexpr const char* kPhysicians = "窗口_医师管理";
inline constexpr const char* kPrintContent = "窗口_打印内容设置";
// Routines of the main window that other parts provide.
inline constexpr const char* kAddCaseRecord = "add_case_record_for_selected_patient";
inline constexpr const char* kStartPhraseManager = "start_phrase_manager";
inline constexpr const char* kCheckForUpdate = "check_for_update";
inline constexpr const char* kStartupChecks = "startup_checks";
inline constexpr const char* kStartUpdater = "start_updater";
// The exit backup of shut_down_main_window, run after the databases are closed.
inline constexpr const char* kExitBackup = "exit_backup";
}  // namespace hook

void set_hook(const std::string& name, std::function<void()> routine);
// Runs the hook; false when none is installed under that name.
bool run_hook(const std::string& name);
void clear_hooks();

}  // namespace frame

#pragma once
// The one backup step of the program (make_backup_archive) and the backup
// after a save of case data. Header-only, so that the case windows can use it
// without linking the shell.
//
// An archive is named by the backup folder (setting 备份目录, used unchanged:
// empty gives a name at "/") + "/mervo病例管理数据" + the date-time text of now
// + ".zip", and holds every file of case_data_folder under its relative name.
// The phrase databases and the settings file are never part of it.
#include <QString>
#include <string>

#include "common/datetime.h"
#include "main/frame/app_context.h"
#include "runtime/services.h"
#include "runtime/settings_file.h"
#include "runtime/zip.h"

namespace shell {

// The section of the backup settings and its keys.
inline constexpr const char* kBackupSection = "数据库";
inline constexpr const char* kBackupFolderKey = "备份目录";
inline constexpr const char* kBackupSwitchKey = "备份开关";
inline constexpr const char* kBackupModeKey = "备份方式";
inline constexpr const char* kLastDailyBackupKey = "今日备份";
// 备份开关 "真": automatic backups on; any other value: off.
inline constexpr const char* kSwitchOn = "真";
inline constexpr const char* kSwitchOff = "假";
// 备份方式: daily at the first exit, daily at the first start, after each save.
inline constexpr const char* kModeAtExit = "0";
inline constexpr const char* kModeAtStart = "1";
inline constexpr const char* kModeAfterSave = "2";

inline std::string backup_settings_path() { return app().resource_folder + "mervo_setting.ini"; }

inline std::string read_backup_setting(const char* key) {
    return rt::read_setting(backup_settings_path(), kBackupSection, key);
}

inline bool write_backup_setting(const char* key, const std::string& value) {
    return rt::write_setting(backup_settings_path(), kBackupSection, key, value);
}

// The archive name for a backup folder at a moment.
inline std::string backup_archive_name(const std::string& backup_folder, const common::DateTime& moment) {
    return backup_folder + "/mervo病例管理数据" + common::date_time_text(moment) + ".zip";
}

// The backup step: zips case_data_folder into the backup folder with the
// caller's zip unit. Closes and opens no database and shows nothing; true when
// the complete archive stands under its name.
inline bool make_backup_archive(rt::ZipUnit& zip) {
    const std::string folder = read_backup_setting(kBackupFolderKey);
    const std::string archive = backup_archive_name(folder, rt::services().now());
    return zip.compress_folder(app().case_data_folder, archive);
}

// Shows the backup failure message and ends the program at once.
inline void report_backup_failure_and_end() {
    rt::services().message_box(
        QStringLiteral("自动备份数据失败，请检查设置的自动备份目录是否存在，或重新设置备份目录。"),
        QStringLiteral("错误"), rt::MsgIcon::Error);
    rt::services().end_at_once();
}

}  // namespace shell

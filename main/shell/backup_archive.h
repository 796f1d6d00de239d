#pragma once
// The one backup step of the program (make_backup_archive) and the settings
// it reads.
//
// An archive is named by the backup folder (setting 备份目录, used unchanged:
// empty gives a name at "/") + "/mervo病例管理数据" + the date-time text of now
// + ".zip", and holds every file of case_data_folder under its relative name.
// The phrase databases and the settings file are never part of it.
//
// The archive is a snapshot: every database file in it is read within one
// read transaction over all of them (archive::DatabaseSnapshot), straight
// into the archive without a copy beside the data, so that the three case
// files show one moment (no case record without its patient) while another
// process may go on writing; they pass SQLite's integrity check before the
// archive is named. Journal files and temporaries are never in it, nor is a
// backup folder that lies inside the case folder.
#include <QString>
#include <string>

#include "common/datetime.h"
#include "main/frame/app_context.h"
#include "common/progress_counter.h"
#include "services/services.h"
#include "engine/settings_file.h"
#include "archive/zip.h"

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

// The path without the slashes at its end ("/" stays).
std::string without_trailing_slashes(std::string path);
// The file name of the database whose journal ("-journal", "-wal", "-shm")
// the file name is; empty when it is none.
std::string database_of_journal(const std::string& name);

// Every archive name starts with this, after the backup folder and "/".
inline constexpr const char* kArchiveNamePrefix = "mervo病例管理数据";

inline std::string backup_settings_path() { return frame::app().resource_folder + "mervo_setting.ini"; }

inline std::string read_backup_setting(const char* key) {
    return engine::read_setting(backup_settings_path(), kBackupSection, key);
}

inline bool write_backup_setting(const char* key, const std::string& value) {
    return engine::write_setting(backup_settings_path(), kBackupSection, key, value);
}

// The archive name for a backup folder at a moment.
inline std::string backup_archive_name(const std::string& backup_folder, const common::DateTime& moment) {
    return backup_folder + "/" + kArchiveNamePrefix + common::date_time_text(moment) + ".zip";
}

// Why a backup failed.
struct BackupFailure {
    enum Kind {
        None,
        Folder,    // the archive cannot be written in the backup folder (missing, read-only, full …)
        Snapshot,  // no consistent state of the case data could be read (held too long, damaged, unreadable)
    };
    Kind kind = None;
    common::Fault fault = common::Fault::Other;
    // Folder: the backup folder; Snapshot: the file name of the database
    // concerned, when known.
    std::string place;

    bool disk_full() const { return kind != None && fault == common::Fault::DiskFull; }
};

// How long a backup waits for another program that holds a case database.
inline constexpr int kBackupBusyWaitMs = 30000;

// The work of a backup, on any thread, showing nothing: the temporaries that
// killed writers left in the backup folder are removed, and the case folder's
// files are zipped into archive, its databases from one snapshot, for which
// it waits at most busy_wait_ms while another program holds one of them.
// progress (optional) counts bytes.
BackupFailure write_backup_archive(archive::ZipUnit& zip, const std::string& case_folder, const std::string& archive,
                                   common::ProgressCounter* progress = nullptr,
                                   int busy_wait_ms = kBackupBusyWaitMs);

// True when folder is the case folder or lies inside it (after links and "..").
bool lies_in_case_folder(const std::string& folder, const std::string& case_folder);

// The backup step: zips case_data_folder into the backup folder with the
// caller's zip unit, while a progress window shows. Closes and opens no
// database; true when the complete archive stands under its name. why (when
// given) receives the cause of a failure.
bool make_backup_archive(archive::ZipUnit& zip, BackupFailure* why = nullptr);

// The failure message: "自动备份数据失败，请检查设置的自动备份目录是否存在，或重新设置备份目录。"
// for the backup folder (with the cause on a second line when it is more than
// a missing folder), its own messages for a full disk (naming the folder) and
// for case data that could not be read.
QString backup_failure_text(const BackupFailure& why);

// Shows the failure message (error icon, titled "错误").
void report_backup_failure(const BackupFailure& why);

// Shows the failure message and ends the program at once. Returns only after
// a full disk: nothing is wrong with the program or its data then, and the
// user can make room and try again.
void report_backup_failure_and_end(const BackupFailure& why);

}  // namespace shell

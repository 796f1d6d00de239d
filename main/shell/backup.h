#pragma once
// When backups run: the start-up checks (a physician on file, the size of the
// backup folder, the daily backup at start) and the daily backup at exit.
// The backup step itself is in backup_archive.h, the backup settings window in
// backup_window.h, restore and clearing in restore.h.
#include <cstdint>
#include <functional>
#include <string>

#include "common/datetime.h"
#include "archive/zip.h"

namespace shell {

// Beyond this many bytes the backup folder draws the size warning.
inline constexpr int64_t kBackupFolderSizeLimit = 10737418240LL;  // 10 GiB

// Installs the hooks of the main window: the backup settings window
// (kBackupRestore, opened modally), the start-up checks (kStartupChecks) and
// the daily backup at exit (kExitBackup).
void install_backup_and_restore();

// The day key of a date: year, month and day without leading zeros run
// together; 6 March 2026 gives "202636", 11 January and 1 November 2026 both
// give "2026111".
std::string day_key(const common::DateTime& moment);

// Size in bytes of the files in a folder and its subfolders (links are not
// followed, unreadable parts skipped); -1 when the path is not a folder that
// can be read.
int64_t get_folder_size(const std::string& path);

// The zip unit of the main window, which the daily backups use.
archive::ZipUnit& main_window_zip_unit();

// Closes 数据1 to 数据11, in this order.
void close_databases_for_backup();

// Handler of the main window's start-up timer (after the timer was stopped):
// at least one physician, the temporaries of killed backups removed from the
// backup folder, the size warning, then run_daily_auto_backup.
void startup_checks();

// The daily backup at start (mode "1"). A failed backup shows its message and
// the start-up goes on with the databases open again; the day key is then not
// written, so the next start tries again.
void run_daily_auto_backup();

// The daily backup at exit (mode "0"): the part of the main window's destroyed
// handler that follows the closing of the databases.
void run_exit_backup();

// Waits the given milliseconds while the program's windows keep working
// (window messages are processed). Tests replace it.
void pause_processing_messages(int milliseconds);
using PauseFunction = std::function<void(int milliseconds)>;
// Replaces the pause (an empty function restores the real one); returns the
// previous replacement.
PauseFunction set_pause_function(PauseFunction pause);

}  // namespace shell

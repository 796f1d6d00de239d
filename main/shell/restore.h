#pragma once
// Restore of a backup archive, clearing of all case data, the restart of the
// program, and the file routines they rest on (listing the files of a folder,
// sending files to the trash).
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "runtime/zip.h"

class QWidget;

namespace shell {

// The restart helper in the program folder: started as
// mervo_restart <pid> <wait seconds> <program>, it waits (bounded by the wait)
// for the process to end and then starts the program by its absolute path.
inline constexpr const char* kRestartHelperName = "mervo_restart";

// Handler of 按钮_还原数据库: asks for an archive (open dialog in
// initial_folder); on cancel nothing changes. Otherwise closes the databases,
// extracts and checks the whole archive in a temporary folder beside
// case_data_folder, moves the files lying directly in case_data_folder to the
// trash, moves the archive's files in and restarts the program. Any failure
// shows "还原失败！" and ends the program with the old case files in place.
void restore_backup(QWidget* parent, const QString& initial_folder, rt::ZipUnit& zip);

// Handler of 按钮_清空数据库: after two questions removes every record of 数据1,
// 数据2 and 数据3 and restarts the program.
void clear_all_data(QWidget* parent);

// Starts the restart helper for this process and ends the program at once.
// A wait below 1 counts as 2. Returns (without effect) when the program's
// executable is not found in the program folder.
void restart_program_via_batch(int wait_seconds = 2);

// A file sent to the trash: where it was and where it lies now.
struct TrashedFile {
    QString original;
    QString in_trash;
};

// Sends every file lying directly in the folder and matching the pattern (an
// empty pattern matches all) to the trash, in listing order. Does nothing for
// a folder that is not a full path other than the root, or that does not
// exist. Goes on after a file that could not be moved; true when every file
// was moved. trashed (when given) receives the files moved.
bool empty_folder_to_recycle_bin(const std::string& folder, const std::string& pattern,
                                 std::vector<TrashedFile>* trashed = nullptr);

// Moves the trashed files back to their places, last first (a file that cannot
// go back stays in the trash).
void put_back_from_trash(const std::vector<TrashedFile>& trashed);

// A full folder path of this platform: absolute, after doubled "/" are
// collapsed; with refuse_drive_root the root "/" itself is refused.
bool is_full_folder_path(const std::string& path, bool refuse_drive_root);

// Fills list with the files (not folders) lying directly in folder that match
// one of the patterns (separated by "|"; "*.*" matches every name), each as
// folder + name or as the bare name; returns their number. Keeps the windows
// painted while it lists.
int list_files_in_folder(const std::string& folder, const std::string& patterns, QStringList& list,
                         bool with_folder);

// Processes the window messages that are waiting (painting and timers; no user
// input, so no command can start in the middle of a file operation).
void pump_pending_messages();

// Moves one file to the trash; true on success, with its place in the trash.
bool send_file_to_recycle_bin(const QString& path, QString* path_in_trash = nullptr);

// The move to the trash used by send_file_to_recycle_bin (QFile::moveToTrash
// unless replaced); tests replace it. An empty function restores the default.
using TrashFunction = std::function<bool(const QString& path, QString* path_in_trash)>;
TrashFunction set_trash_function(TrashFunction trash);

}  // namespace shell

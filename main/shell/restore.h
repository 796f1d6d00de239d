#pragma once
// Restore of a backup archive, clearing of all case data, the restart of the
// program, and the file routines they rest on (listing the files of a folder,
// sending files to the trash).
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "common/progress_counter.h"
#include "archive/zip.h"

class QWidget;

namespace shell {

// The restart helper in the program folder: started as
// mervo_restart <pid> <wait seconds> <program>, it waits (bounded by the wait)
// for the process to end and then starts the program by its absolute path.
inline constexpr const char* kRestartHelperName = "mervo_restart";

// Why a restore failed; in every case the case folder is as it was.
enum class RestoreFailure {
    None,
    Archive,       // cannot be read, refused (unsafe names, links, encryption) or damaged
    NoCaseData,    // no case database at its top, nor in its one folder
    NotADatabase,  // a case database that does not open with the password and its layout
    Space,         // its expanded size exceeds the free space
    Files,         // the files could not be moved (all moves undone)
};

struct RestoreOutcome {
    RestoreFailure failure = RestoreFailure::None;
    std::string bad_database;  // NotADatabase: its file name
    std::string kept_folder;   // where the replaced files lie when the trash could not take them
};

// The work of a restore, on any thread, showing nothing. The archive is
// refused before anything is written when it cannot be read or does not fit
// on the disk; it is then extracted (CRC-checked) into a staging folder beside
// the case folder. The case data is its top, or its one folder when that holds
// the case databases (a zip made of the case folder itself); every case
// database in it must open with the program's password and carry its layout.
// Only then is anything replaced: every file lying directly in the case
// folder, and whatever stands where a new file goes (in subfolders too), goes
// to the trash from its place, or, when the trash does not take all of it,
// into the folder kept_folder (a free variant of that name) with the same
// relative paths. The archive's files then take their places; journals of its
// databases stay out. Any failure undoes every move.
RestoreOutcome restore_archive(const std::string& archive, const std::string& case_data_folder,
                               const std::string& kept_folder, archive::ZipUnit& zip,
                               common::ProgressCounter* progress = nullptr);

// The message of a failed restore: "还原失败！", with the cause when the
// archive's contents or the free space refused it.
QString restore_failure_text(const RestoreOutcome& outcome);

// The folder beside case_data_folder that keeps the replaced files of a
// restore at a moment when no trash takes them: "还原前的病例数据" + the
// date-time text.
std::string kept_folder_path(const common::DateTime& moment);

// Handler of 按钮_还原数据库: asks for an archive (open dialog in
// initial_folder); on cancel nothing changes. Otherwise closes the databases
// and restores the archive (restore_archive) while a progress window shows.
// A failure shows its message and ends the program with the old case files in
// place; a success shows "还原成功！" (saying where the old files are kept when
// no trash took them) and restarts the program.
void restore_backup(QWidget* parent, const QString& initial_folder, archive::ZipUnit& zip);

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

// Moves the trashed files back to their places, last first (a file that cannot
// go back stays in the trash).
void put_back_from_trash(const std::vector<TrashedFile>& trashed);

// Moves one file to the trash; true on success, with its place in the trash.
bool send_file_to_recycle_bin(const QString& path, QString* path_in_trash = nullptr);

// The move to the trash used by send_file_to_recycle_bin (QFile::moveToTrash
// unless replaced); tests replace it. An empty function restores the default.
using TrashFunction = std::function<bool(const QString& path, QString* path_in_trash)>;
TrashFunction set_trash_function(TrashFunction trash);

}  // namespace shell

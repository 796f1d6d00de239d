#pragma once
// The restore command, clearing of all case data, the restart of the program,
// and the trash they rest on. The restore's work itself is in
// restore_archive.h, its swap and its completion after a kill in
// restore_swap.h.
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "archive/zip.h"
#include "common/datetime.h"

class QWidget;

namespace shell {

// The restart helper in the program folder: started as
// mervo_restart <pid> <wait seconds> <program>, it waits (bounded by the wait)
// for the process to end and then starts the program by its absolute path.
inline constexpr const char* kRestartHelperName = "mervo_restart";

// The folder beside case_data_folder that keeps the replaced files of a
// restore at a moment when no trash takes them: "还原前的病例数据" + the
// date-time text.
std::string kept_folder_path(const common::DateTime& moment);

// Handler of 按钮_还原数据库: asks for an archive (open dialog in
// initial_folder); on cancel nothing changes. Otherwise closes the databases
// and restores the archive (restore_archive) while a progress window shows.
// A failure shows its message with its cause and ends the program with the
// old case files in place; a success shows "还原成功！" (saying where the old
// files are kept when no trash took them), removes the staging folder and
// restarts the program.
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

// Moves one file to the trash; true on success (the trash holds the file and
// its whole note of where it came from), with its place in the trash. A move
// that leaves no whole note (a full disk) is undone and fails.
bool send_file_to_recycle_bin(const QString& path, QString* path_in_trash = nullptr);

// The move to the trash used by send_file_to_recycle_bin (QFile::moveToTrash
// unless replaced); tests replace it. An empty function restores the default.
using TrashFunction = std::function<bool(const QString& path, QString* path_in_trash)>;
TrashFunction set_trash_function(TrashFunction trash);

}  // namespace shell

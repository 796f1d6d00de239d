#pragma once
// The backup after a save (backup mode "2"), run by the windows that save case
// data: a new patient with his first case, a further case record, an edited
// case record and changed patient particulars.
#include <functional>

namespace shell {

// Reads 备份开关 and 备份方式 of section 数据库 from the settings file; when they
// are "真" and "2", makes the backup archive of the case data. A failed backup
// shows its message with its cause ("自动备份数据失败，请检查设置的自动备份目录是否存在，
// 或重新设置备份目录。" for the backup folder) and ends the program; after a
// full disk it returns true, and the saving window goes on. False only from a
// step set by set_backup_archive_step: the caller then shows the message and
// ends the program.
bool after_save_backup();

// Replaces the step that makes the archive (tests); null restores
// make_backup_archive with a zip unit of the saving window's own.
void set_backup_archive_step(std::function<bool()> step);

}  // namespace shell

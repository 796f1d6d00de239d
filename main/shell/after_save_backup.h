#pragma once
// The backup after a save (backup mode "2"), run by the windows that save case
// data: a new patient with his first case, a further case record, an edited
// case record and changed patient particulars.
#include <functional>

namespace shell {

// Reads 备份开关 and 备份方式 of section 数据库 from the settings file; when they
// are "真" and "2", makes the backup archive of the case data. False only when
// a backup was due and failed for its backup folder: the caller then shows
// "自动备份数据失败，请检查设置的自动备份目录是否存在，或重新设置备份目录。" and ends the
// program. When no consistent copy of the case data could be had, it shows
// that failure's own message and ends the program itself.
bool after_save_backup();

// Replaces the step that makes the archive (tests); null restores
// make_backup_archive with a zip unit of the saving window's own.
void set_backup_archive_step(std::function<bool()> step);

}  // namespace shell

#include "main/shell/after_save_backup.h"

#include "main/shell/backup_archive.h"
#include "archive/zip.h"

namespace shell {

namespace {
std::function<bool()>& archive_step() {
    static std::function<bool()> step;
    return step;
}
}  // namespace

void set_backup_archive_step(std::function<bool()> step) { archive_step() = std::move(step); }

bool after_save_backup() {
    if (read_backup_setting(kBackupSwitchKey) != kSwitchOn) return true;
    if (read_backup_setting(kBackupModeKey) != kModeAfterSave) return true;
    if (archive_step()) return archive_step()();
    archive::ZipUnit zip;  // the saving window's own zip unit
    BackupFailure why = BackupFailure::None;
    if (make_backup_archive(zip, &why)) return true;
    // The caller's message speaks of the backup folder; a failed snapshot says
    // so itself, and ends the program as the caller would.
    if (why == BackupFailure::Snapshot) report_backup_failure_and_end(why);
    return false;
}

}  // namespace shell

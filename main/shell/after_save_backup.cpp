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
    BackupFailure why;
    if (make_backup_archive(zip, &why)) return true;
    // The message with its cause, then the end of the program as the caller
    // would; after a full disk the save stands and the work goes on.
    report_backup_failure_and_end(why);
    return true;
}

}  // namespace shell

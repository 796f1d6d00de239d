#include "main/shell/backup.h"

#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <filesystem>
#include <system_error>

#include "common/atomic_file.h"
#include "main/frame/app_context.h"
#include "main/frame/hooks.h"
#include "main/frame/main_window_port.h"
#include "records/records.h"
#include "main/shell/after_save_backup.h"
#include "main/shell/backup_archive.h"
#include "main/shell/backup_window.h"
#include "engine/record_db.h"
#include "services/services.h"

namespace fs = std::filesystem;

namespace shell {

namespace {

PauseFunction& pause_replacement() {
    static PauseFunction replacement;
    return replacement;
}

// The three tests of a daily backup, in this order, each key read only when
// the test before it held.
bool daily_backup_due(const char* mode) {
    if (day_key(services::current().now()) == read_backup_setting(kLastDailyBackupKey)) return false;
    if (read_backup_setting(kBackupSwitchKey) != kSwitchOn) return false;
    return read_backup_setting(kBackupModeKey) == mode;
}

void write_day_key() {
    // Not tested: a failed write only means one more daily backup.
    write_backup_setting(kLastDailyBackupKey, day_key(services::current().now()));
}

}  // namespace

void install_backup_and_restore() {
    frame::set_hook(frame::hook::kBackupRestore, [] { open_backup_settings_window(); });
    frame::set_hook(frame::hook::kStartupChecks, [] { startup_checks(); });
    frame::set_hook(frame::hook::kExitBackup, [] { run_exit_backup(); });
    frame::set_after_save_backup_routine([] { return after_save_backup(); });
}

std::string day_key(const common::DateTime& moment) {
    const common::DateParts p = moment.parts();
    return std::to_string(p.year) + std::to_string(p.month) + std::to_string(p.day);
}

int64_t get_folder_size(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !fs::is_directory(fs::path(path), ec)) return -1;
    fs::recursive_directory_iterator it(fs::path(path), fs::directory_options::skip_permission_denied, ec);
    if (ec) return -1;
    int64_t total = 0;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return total;
        std::error_code entry_error;
        if (it->is_symlink(entry_error)) continue;
        if (!it->is_regular_file(entry_error)) continue;
        const auto size = it->file_size(entry_error);
        if (!entry_error) total += static_cast<int64_t>(size);
    }
    return total;
}

archive::ZipUnit& main_window_zip_unit() {
    static archive::ZipUnit zip;
    return zip;
}

void close_databases_for_backup() {
    for (const records::DatabaseFile& file : records::database_files()) engine::databases().close(file.alias);
}

void startup_checks() {
    if (!engine::databases().set_current(records::physicians_alias)) {
        services::current().message_box(QStringLiteral("置当前库：数据3错误。"), QStringLiteral("错误"), services::MsgIcon::Error);
        services::current().end_at_once();
    }
    engine::Database* physicians = engine::databases().current();
    // A physician file that cannot be read is said so; whether physicians
    // exist is then unknown, and physician management is not forced open.
    const common::Result<int> count = physicians->record_count();
    if (!count) records::show_error(records::read_failure_message(count.failure()));
    if (count && *count == 0) {
        services::current().message_box(
            QStringLiteral("系统检查到您上未添加医师，您必须添加1位医师以上才可正常使用本系统。"),
            QStringLiteral("提示"), services::MsgIcon::Information);
        // The physician window opens modally; closing it by its title-bar close
        // box without a physician asks whether to go on (and may end the program).
        frame::run_hook(frame::hook::kPhysicians);
    }

    // A backup killed before its archive took its name left its temporary
    // (as large as an archive) in the backup folder: it goes now, not only
    // at the next backup into that folder.
    const std::string backup_folder = read_backup_setting(kBackupFolderKey);
    if (!backup_folder.empty()) common::remove_atomic_leftovers(backup_folder);
    if (get_folder_size(backup_folder) > kBackupFolderSizeLimit) {
        services::current().message_box(
            QStringLiteral("备份数据已经超10GB，为了保证数据安全，程序不会自动清理，请手动清理不需要的备份。"),
            QStringLiteral("提示"), services::MsgIcon::Information);
        services::current().open_with_desktop(QString::fromStdString(read_backup_setting(kBackupFolderKey)));
        pause_processing_messages(10000);
    }

    run_daily_auto_backup();
}

void run_daily_auto_backup() {
    if (!daily_backup_due(kModeAtStart)) return;
    close_databases_for_backup();
    BackupFailure why;
    const bool made = make_backup_archive(main_window_zip_unit(), &why);
    // A failure at start (a backup disk unplugged) is shown and the program
    // goes on, so that the settings can be reached; without the day key the
    // next start tries again.
    if (!made) report_backup_failure(why);
    records::open_all_databases(frame::app().case_data_folder, frame::app().phrase_folder);
    if (made) write_day_key();
}

void run_exit_backup() {
    // The databases are closed already, in every case.
    if (!daily_backup_due(kModeAtExit)) return;
    BackupFailure why;
    if (!make_backup_archive(main_window_zip_unit(), &why)) {
        report_backup_failure_and_end(why);  // after a full disk the program ends as it would have
        return;
    }
    write_day_key();
}

void pause_processing_messages(int milliseconds) {
    if (pause_replacement()) {
        pause_replacement()(milliseconds);
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

PauseFunction set_pause_function(PauseFunction pause) {
    PauseFunction previous = std::move(pause_replacement());
    pause_replacement() = std::move(pause);
    return previous;
}

}  // namespace shell

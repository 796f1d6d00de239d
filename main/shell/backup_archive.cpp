/*
 * Builds the backup archive and turns its failures into messages. write_backup_archive lists the
 * case folder, leaving out journals, temporaries and a nested backup folder. It takes one snapshot
 * of every database file among them and has the zip unit read those files from the snapshot, while
 * a second thread checks their integrity. make_backup_archive runs that work under a progress
 * window with the configured folder and a timed name. backup_failure_text and the report functions
 * then turn the resulting BackupFailure into a message and, after any failure except a full disk,
 * end the program.
 */
#include "main/shell/backup_archive.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "archive/db_snapshot.h"
#include "common/atomic_file.h"
#include "main/shell/log.h"
#include "ui/progress.h"

namespace fs = std::filesystem;

namespace shell {

namespace {

// Files that never go into an archive: the journals of databases (only with
// their database beside them), and the temporaries of files being written.
bool is_left_out(const std::string& path) {
    const fs::path p(path);
    const std::string name = p.filename().string();
    if (name.rfind(".edb-create-", 0) == 0 || common::is_atomic_temporary_name(name)) return true;
    std::error_code ec;
    const std::string database = database_of_journal(name);
    // A journal is left out only when its database sits beside it. A lone "a.db-wal" without
    // "a.db" still goes into the archive.
    if (!database.empty() && fs::is_regular_file(p.parent_path() / database, ec)) return true;
    // The super-journal of a commit over several files: "<file>-mj" and hex digits.
    const std::size_t mark = name.rfind("-mj");
    // "a.db-mj0F3C" is left out when "a.db" exists. A name ending in "-mj" has nothing after the
    // mark and is kept.
    if (mark != std::string::npos && mark + 3 < name.size() &&
        name.find_first_not_of("0123456789ABCDEFabcdef", mark + 3) == std::string::npos &&
        fs::is_regular_file(p.parent_path() / name.substr(0, mark), ec))
        return true;
    return false;
}

int64_t modification_time(const std::string& path) {
    struct stat st {};
    // The value is -1 when stat fails.
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtime) : -1;
}

}  // namespace

std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string database_of_journal(const std::string& name) {
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const std::size_t length = std::strlen(suffix);
        // The size test keeps a bare "-wal" from yielding an empty database name, so "x.db-shm"
        // gives "x.db" and "-shm" gives "".
        if (name.size() > length && name.ends_with(suffix)) return name.substr(0, name.size() - length);
    }
    return {};
}

bool lies_in_case_folder(const std::string& folder, const std::string& case_folder) {
    if (folder.empty() || case_folder.empty()) return false;
    std::error_code ec;
    // Both paths are made absolute and resolved, so links and ".." cannot hide the nesting. Any
    // error counts as not inside.
    const fs::path inner = fs::weakly_canonical(fs::absolute(fs::path(without_trailing_slashes(folder)), ec), ec);
    if (ec) return false;
    const fs::path outer =
        fs::weakly_canonical(fs::absolute(fs::path(without_trailing_slashes(case_folder)), ec), ec);
    if (ec) return false;
    auto o = outer.begin();
    auto i = inner.begin();
    // Whole components are compared, so "/d/cases/bak" lies in "/d/cases" but "/d/cases2" does
    // not. Equal paths count as inside.
    for (; o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // a trailing separator
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

BackupFailure write_backup_archive(archive::ZipUnit& zip, const std::string& case_folder, const std::string& archive,
                                   common::ProgressCounter* progress, int busy_wait_ms) {
    const fs::path target(archive);
    // An archive name without a folder part is written into the current folder.
    const fs::path backup_folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const auto folder_failure = [&](common::Fault fault) {
        return BackupFailure{BackupFailure::Folder, fault, backup_folder.string()};
    };
    std::error_code ec;
    if (!fs::is_directory(backup_folder, ec)) {
        qCWarning(lcShell).noquote() << QStringLiteral("backup: no backup folder %1").arg(QString::fromStdString(backup_folder.string()));
        return folder_failure(common::Fault::Missing);
    }
    common::remove_atomic_leftovers(backup_folder.string());

    const fs::path case_path(without_trailing_slashes(case_folder));
    // A backup folder inside the case folder (chosen before that was refused)
    // stays out of its own archives.
    const bool backup_folder_inside = lies_in_case_folder(backup_folder.string(), case_path.string());
    common::Result<std::vector<archive::ZipSource>> listed = archive::list_folder_files(
        case_path.string(),
        [&](const std::string& folder) {
            std::error_code same_error;
            // Only the backup folder itself is skipped, and only when it is nested. An error from
            // equivalent counts as not the same folder.
            return backup_folder_inside && fs::equivalent(folder, backup_folder, same_error);
        },
        is_left_out);
    // A listing failure is reported as unreadable case data, with no database named.
    if (!listed) return BackupFailure{BackupFailure::Snapshot, listed.fault(), std::string()};
    std::vector<archive::ZipSource>& files = *listed;

    // The databases are read in one read transaction over all of them, and
    // zipped from there while it holds every one at the same moment.
    std::vector<std::size_t> databases;
    std::vector<std::string> database_paths;
    // databases holds the index of each database in files, and database_paths holds its path.
    // Snapshot index k matches both.
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!archive::looks_like_database(files[i].path)) continue;
        databases.push_back(i);
        database_paths.push_back(files[i].path);
    }
    std::unique_ptr<archive::DatabaseSnapshot> snapshot;
    if (!databases.empty()) {
        common::Result<std::unique_ptr<archive::DatabaseSnapshot>> taken =
            archive::DatabaseSnapshot::take(database_paths, busy_wait_ms);
        if (!taken)
            return BackupFailure{BackupFailure::Snapshot, taken.fault(), fs::path(taken.failure().file).filename().string()};
        snapshot = std::move(*taken);
    }
    for (std::size_t k = 0; k < databases.size(); ++k) {
        archive::ZipSource& source = files[databases[k]];
        // Size and content come from the snapshot, not the live file. The reader keeps a raw
        // pointer, which stays valid because snapshot outlives compress_files.
        source.modified = modification_time(source.path);
        source.size = snapshot->size(k);
        source.read = [db = snapshot.get(), k](uint64_t offset, unsigned char* data, std::size_t size) {
            return db->read(k, offset, data, size);
        };
    }

    // The databases are checked while the archive is written.
    common::Status intact;
    std::size_t bad = 0;
    // intact and bad are written only by this thread. They are read only after it is joined.
    std::thread checker([&] {
        if (snapshot) intact = snapshot->check_integrity(&bad);
    });
    // The thread is joined on every exit, including an exception from compress_files. Destroying a
    // joinable std::thread would terminate the program.
    struct Joiner {
        std::thread& thread;
        ~Joiner() {
            if (thread.joinable()) thread.join();
        }
    } joiner{checker};
    zip.set_progress(progress);
    // The callback waits for the integrity check and hands its status to compress_files.
    const common::Status written = zip.compress_files(files, archive, [&]() -> common::Status {
        checker.join();
        return intact;
    });
    zip.set_progress(nullptr);
    // The callback may not have run, and joining twice would throw, hence the joinable test.
    if (checker.joinable()) checker.join();
    // A damaged database is reported ahead of a write failure. bad indexes database_paths.
    if (!intact)
        return BackupFailure{BackupFailure::Snapshot, intact.fault(),
                             fs::path(database_paths.at(bad)).filename().string()};
    // Write failures blame the backup folder, named in place.
    if (!written) return folder_failure(written.fault());
    return BackupFailure{};
}

bool make_backup_archive(archive::ZipUnit& zip, BackupFailure* why) {
    const std::string folder = read_backup_setting(kBackupFolderKey);
    const std::string archive = backup_archive_name(folder, services::current().now());
    const std::string case_folder = frame::app().case_data_folder;
    // The preset makes a false result whose job never ran still read as a Snapshot failure with
    // fault Other.
    BackupFailure failure{BackupFailure::Snapshot};
    const bool ok = ui::run_with_progress(QStringLiteral("正在备份数据，请稍候……"), [&](common::ProgressCounter& counter) {
        failure = write_backup_archive(zip, case_folder, archive, &counter);
        return failure.kind == BackupFailure::None;
    });
    if (why) *why = ok ? BackupFailure{} : failure;
    return ok;
}

QString backup_failure_text(const BackupFailure& why) {
    const QString place = QString::fromStdString(why.place);
    // For a Folder failure the full disk named is the backup folder. For a Snapshot failure it is
    // the case data folder.
    if (why.disk_full())
        return QStringLiteral("备份数据失败：磁盘空间已满，无法在“%1”中写入备份。请清理该磁盘，或重新设置备份目录。")
            .arg(why.kind == BackupFailure::Folder ? place
                                                   : QString::fromStdString(frame::app().case_data_folder));
    const QString cause = QString::fromStdString(common::fault_text(why.fault));
    if (why.kind == BackupFailure::Snapshot) {
        // With no file named, the message speaks of the case database in general.
        const QString database = place.isEmpty() ? QStringLiteral("病例数据库") : QStringLiteral("病例数据库“%1”").arg(place);
        if (why.fault == common::Fault::Damaged) return QStringLiteral("备份数据失败：%1已损坏，未能取得完整副本。").arg(database);
        if (why.fault == common::Fault::Busy)
            return QStringLiteral("备份数据失败：%1正被其他程序长时间写入，未能取得完整副本，请稍后重试。").arg(database);
        return QStringLiteral("备份数据失败：未能读取%1。").arg(database) + cause;
    }
    const QString text = QStringLiteral("自动备份数据失败，请检查设置的自动备份目录是否存在，或重新设置备份目录。");
    // A missing folder is what the message says already.
    if (why.fault == common::Fault::Missing || cause.isEmpty()) return text;
    return text + QStringLiteral("\r\n") + cause;
}

void report_backup_failure(const BackupFailure& why) {
    services::current().message_box(backup_failure_text(why), QStringLiteral("错误"), services::MsgIcon::Error);
}

void report_backup_failure_and_end(const BackupFailure& why) {
    report_backup_failure(why);
    // After a full disk the program goes on, and the caller continues with its work.
    if (why.disk_full()) return;
    services::current().end_at_once();
    std::abort();  // end_at_once never returns
}

}  // namespace shell

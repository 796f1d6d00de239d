#include "main/shell/backup_archive.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "archive/db_snapshot.h"
#include "ui/progress.h"

namespace fs = std::filesystem;

namespace shell {

namespace {

// Staging folders of backups: "." + this + six characters, beside the case
// folder (or in the system's temporary folder when that cannot be written).
constexpr const char* kStagingPrefix = ".mervo-backup-";

// A private folder for the copies, locked while it is in use and removed with
// everything in it at the end.
class StagingFolder {
public:
    explicit StagingFolder(const fs::path& parent) {
        std::string pattern = (parent / (std::string(kStagingPrefix) + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) return;  // mode 0700
        path_ = pattern;
        fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~StagingFolder() {
        if (path_.empty()) return;
        std::error_code ec;
        fs::remove_all(path_, ec);
        if (fd_ >= 0) ::close(fd_);
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    bool valid() const { return !path_.empty(); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
    int fd_ = -1;
};

// Removes the staging folders that backups which died in the middle left in
// parent; one still in use (locked) stays.
void remove_abandoned_staging(const fs::path& parent) {
    std::error_code ec;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(kStagingPrefix, 0) != 0) continue;
        std::error_code type_error;
        if (it->is_symlink(type_error) || !it->is_directory(type_error)) continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code remove_error;
            fs::remove_all(it->path(), remove_error);
        }
        ::close(fd);
    }
}

// Files that never go into an archive: the journals of databases (only with
// their database beside them), and the temporaries of the engine.
bool is_left_out(const std::string& path) {
    const fs::path p(path);
    const std::string name = p.filename().string();
    if (name.rfind(".edb-create-", 0) == 0) return true;
    std::error_code ec;
    const std::string database = database_of_journal(name);
    if (!database.empty() && fs::is_regular_file(p.parent_path() / database, ec)) return true;
    // The super-journal of a commit over several files: "<file>-mj" and hex digits.
    const std::size_t mark = name.rfind("-mj");
    if (mark != std::string::npos && mark + 3 < name.size() &&
        name.find_first_not_of("0123456789ABCDEFabcdef", mark + 3) == std::string::npos &&
        fs::is_regular_file(p.parent_path() / name.substr(0, mark), ec))
        return true;
    return false;
}

int64_t modification_time(const std::string& path) {
    struct stat st {};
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
        if (name.size() > length && name.ends_with(suffix)) return name.substr(0, name.size() - length);
    }
    return {};
}

bool lies_in_case_folder(const std::string& folder, const std::string& case_folder) {
    if (folder.empty() || case_folder.empty()) return false;
    std::error_code ec;
    const fs::path inner = fs::weakly_canonical(fs::absolute(fs::path(without_trailing_slashes(folder)), ec), ec);
    if (ec) return false;
    const fs::path outer =
        fs::weakly_canonical(fs::absolute(fs::path(without_trailing_slashes(case_folder)), ec), ec);
    if (ec) return false;
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // a trailing separator
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

BackupFailure write_backup_archive(archive::ZipUnit& zip, const std::string& case_folder, const std::string& archive,
                                   common::ProgressCounter* progress) {
    const fs::path target(archive);
    const fs::path backup_folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::error_code ec;
    if (!fs::is_directory(backup_folder, ec)) return BackupFailure::Folder;
    archive::remove_abandoned_temporaries(backup_folder.string(), kArchiveNamePrefix);

    const fs::path case_path(without_trailing_slashes(case_folder));
    if (!fs::is_directory(case_path, ec)) return BackupFailure::Snapshot;
    const fs::path beside = case_path.has_parent_path() ? case_path.parent_path() : fs::path(".");
    remove_abandoned_staging(beside);
    std::unique_ptr<StagingFolder> staging = std::make_unique<StagingFolder>(beside);
    if (!staging->valid()) {
        const fs::path temporary = fs::temp_directory_path(ec);
        if (!ec) staging = std::make_unique<StagingFolder>(temporary);
    }
    if (!staging->valid()) return BackupFailure::Snapshot;

    // A backup folder inside the case folder (chosen before that was refused)
    // stays out of its own archives.
    const bool backup_folder_inside = lies_in_case_folder(backup_folder.string(), case_path.string());
    std::vector<archive::ZipSource> files;
    const bool listed = archive::list_folder_files(
        case_path.string(), files,
        [&](const std::string& folder) {
            std::error_code same_error;
            return (backup_folder_inside && fs::equivalent(folder, backup_folder, same_error)) ||
                   fs::equivalent(folder, staging->path(), same_error);
        },
        is_left_out);
    if (!listed) return BackupFailure::Snapshot;

    // Every database is copied as one committed state.
    if (progress) {
        progress->done = 0;
        progress->total = 0;
    }
    std::vector<std::string> copies;
    for (archive::ZipSource& source : files) {
        if (!archive::looks_like_database(source.path)) continue;
        const std::string copy = (staging->path() / (std::to_string(copies.size()) + ".db")).string();
        std::string error;
        const int64_t modified = modification_time(source.path);
        if (!archive::snapshot_database(source.path, copy, error)) {
            if (!fs::exists(fs::path(source.path), ec)) continue;  // removed meanwhile: left out when zipped
            return BackupFailure::Snapshot;
        }
        source.path = copy;
        source.modified = modified;
        copies.push_back(copy);
    }

    // The copies are checked while the archive is written.
    std::atomic<bool> intact{true};
    std::thread checker([&] {
        for (const std::string& copy : copies) {
            std::string error;
            if (!archive::database_is_intact(copy, error)) {
                intact = false;
                return;
            }
        }
    });
    struct Joiner {
        std::thread& thread;
        ~Joiner() {
            if (thread.joinable()) thread.join();
        }
    } joiner{checker};
    zip.set_progress(progress);
    const bool written = zip.compress_files(files, archive, [&] {
        checker.join();
        return intact.load();
    });
    zip.set_progress(nullptr);
    if (checker.joinable()) checker.join();
    if (!intact) return BackupFailure::Snapshot;
    return written ? BackupFailure::None : BackupFailure::Folder;
}

bool make_backup_archive(archive::ZipUnit& zip, BackupFailure* why) {
    const std::string folder = read_backup_setting(kBackupFolderKey);
    const std::string archive = backup_archive_name(folder, services::current().now());
    const std::string case_folder = frame::app().case_data_folder;
    BackupFailure failure = BackupFailure::Snapshot;
    const bool ok = ui::run_with_progress(QStringLiteral("正在备份数据，请稍候……"), [&](common::ProgressCounter& counter) {
        failure = write_backup_archive(zip, case_folder, archive, &counter);
        return failure == BackupFailure::None;
    });
    if (why) *why = ok ? BackupFailure::None : failure;
    return ok;
}

QString backup_failure_text(BackupFailure why) {
    if (why == BackupFailure::Snapshot)
        return QStringLiteral(
            "备份数据失败：未能取得病例数据库的完整副本（数据库可能正被其他程序长时间写入，或已损坏），请稍后重试。");
    return QStringLiteral("自动备份数据失败，请检查设置的自动备份目录是否存在，或重新设置备份目录。");
}

void report_backup_failure(BackupFailure why) {
    services::current().message_box(backup_failure_text(why), QStringLiteral("错误"), services::MsgIcon::Error);
}

void report_backup_failure_and_end(BackupFailure why) {
    report_backup_failure(why);
    services::current().end_at_once();
    std::abort();  // end_at_once never returns
}

}  // namespace shell

#include "main/shell/restore_archive.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

#include "archive/db_snapshot.h"
#include "common/files.h"
#include "engine/record_db.h"
#include "main/shell/backup_archive.h"
#include "main/shell/log.h"
#include "records/records.h"

namespace fs = std::filesystem;

namespace shell {

namespace {

bool exists_here(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

bool is_real_folder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(path, ec));
}

// The case databases of the records layer: name and layout.
std::vector<const records::DatabaseFile*> case_databases() {
    std::vector<const records::DatabaseFile*> files;
    for (const records::DatabaseFile& file : records::database_files())
        if (file.folder == records::Folder::CaseData) files.push_back(&file);
    return files;
}

bool has_case_database(const fs::path& folder) {
    for (const records::DatabaseFile* file : case_databases())
        if (exists_here(folder / file->file_name)) return true;
    return false;
}

bool same_layout(const std::vector<engine::FieldDef>& a, const std::vector<engine::FieldDef>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].type != b[i].type) return false;
        if (a[i].type == engine::FieldType::Text && a[i].width != b[i].width) return false;
    }
    return true;
}

// Where the case data lies in an extracted archive: at its top, or in the one
// folder that the archive holds (a zip made of the case folder itself). Empty
// when neither holds a case database.
fs::path case_data_root(const fs::path& extracted) {
    if (has_case_database(extracted)) return extracted;
    std::vector<fs::path> top;
    std::error_code ec;
    for (fs::directory_iterator it(extracted, ec), end; !ec && it != end; it.increment(ec)) top.push_back(it->path());
    if (ec || top.size() != 1 || !is_real_folder(top[0]) || !has_case_database(top[0])) return {};
    return top[0];
}

// The first case database of the extracted archive that does not open with
// the program's password and its layout (NotADatabase), or that fails
// SQLite's integrity check (Damaged); None when all are sound. Opening one
// plays a journal that came with it.
RestoreFailure first_bad_database(const fs::path& root, std::string& name) {
    const std::string password = records::database_password();
    for (const records::DatabaseFile* file : case_databases()) {
        const fs::path path = root / file->file_name;
        if (!exists_here(path)) continue;
        name = file->file_name;
        std::error_code ec;
        if (!fs::is_regular_file(fs::symlink_status(path, ec))) return RestoreFailure::NotADatabase;
        {
            const common::Result<std::unique_ptr<engine::Database>> db = engine::Database::open(path.string(), password);
            if (!db || !same_layout((*db)->fields(), file->layout())) return RestoreFailure::NotADatabase;
        }
        if (!archive::check_database_integrity(path.string())) return RestoreFailure::Damaged;
    }
    name.clear();
    return RestoreFailure::None;
}

// The files of the extracted archive that go into the case folder, relative
// and sorted; journals of databases that lie beside them stay out.
std::vector<fs::path> files_to_move_in(const fs::path& root) {
    std::vector<fs::path> names;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entry_error;
        if (!fs::is_regular_file(it->symlink_status(entry_error))) continue;
        const std::string name = it->path().filename().string();
        const std::string database = database_of_journal(name);
        const bool journal = !database.empty() && exists_here(it->path().parent_path() / database);
        if (!journal) names.push_back(it->path().lexically_relative(root));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What the new files replace or remove in the case folder, relative: every
// file lying directly in it, and whatever stands where a new file goes or
// where a folder of its path must be (a file, or a link that would lead
// elsewhere).
std::vector<fs::path> paths_to_put_aside(const fs::path& case_folder, const std::vector<fs::path>& names) {
    std::vector<fs::path> aside;
    std::set<fs::path> taken;
    auto take = [&](const fs::path& relative) {
        if (taken.insert(relative).second) aside.push_back(relative);
    };
    std::error_code ec;
    for (fs::directory_iterator it(case_folder, ec), end; !ec && it != end; it.increment(ec))
        if (!is_real_folder(it->path())) take(it->path().filename());
    for (const fs::path& name : names) {
        fs::path relative;
        for (auto part = name.begin(); part != name.end(); ++part) {
            relative /= *part;
            const bool last = std::next(part) == name.end();
            if (taken.count(relative) != 0) break;  // put aside already, with what lies below it
            if (!exists_here(case_folder / relative)) break;  // nothing below it either
            if (last || !is_real_folder(case_folder / relative)) {
                take(relative);
                break;
            }
        }
    }
    return aside;
}


// The device of the file system that holds the path, or of its deepest
// existing folder; -1 when none can be asked.
dev_t device_of(fs::path path) {
    struct stat info {};
    while (::stat(path.c_str(), &info) != 0) {
        if (!path.has_relative_path()) return static_cast<dev_t>(-1);
        path = path.parent_path();
    }
    return info.st_dev;
}

// The first folder that the swap moves files out of or into and that lies on
// another file system than the staging folder (a disk mounted inside the case
// folder, or the case folder itself a disk of its own): no rename reaches it.
// Empty when there is none.
std::string folder_on_other_disk(const fs::path& staging, const fs::path& case_folder,
                                 const std::vector<std::string>& moved) {
    const dev_t here = device_of(staging);
    std::set<fs::path> folders{case_folder};
    for (const std::string& name : moved) folders.insert((case_folder / name).parent_path());
    for (const fs::path& folder : folders)
        if (device_of(folder) != here) return folder.string();
    return {};
}

}  // namespace

RestoreOutcome restore_archive(const std::string& archive, const std::string& case_data_folder,
                               const std::string& kept_folder, archive::ZipUnit& zip, common::ProgressCounter* progress) {
    RestoreOutcome outcome;
    // A failure that arises here is logged here; those of the archive room
    // (reading the archive, the integrity check) are logged there.
    auto fail = [&](RestoreFailure failure, common::Fault fault = common::Fault::Other, const std::string& detail = {}) {
        outcome.failure = failure;
        outcome.fault = fault;
        if (!detail.empty()) qCWarning(lcShell).noquote() << QString::fromStdString(detail);
        return outcome;
    };
    const std::string case_text = without_trailing_slashes(case_data_folder);
    if (case_text.empty()) return fail(RestoreFailure::Files, common::Fault::Other, "restore: no case folder");
    if (!common::folder_exists(case_text) && !common::create_folder_tree(case_text)) {
        const common::Failure failure = common::failure_from_errno(errno, "restore: cannot create " + case_text);
        return fail(RestoreFailure::Files, failure.fault, failure.detail);
    }
    // Beside the real case folder (a link may lead to another disk), so that
    // every move is a rename on one file system.
    const fs::path case_folder(real_case_folder(case_text));
    const fs::path parent = case_folder.parent_path();

    // Refused before anything is written: an archive that cannot be read, and
    // one that does not fit on the disk. The sizes the archive claims are
    // added with a check: claims that overflow do not fit on any disk (and the
    // extraction never writes more than the claims).
    const common::Result<std::vector<archive::ZipEntryInfo>> entries = zip.list(archive);
    if (!entries) return fail(RestoreFailure::Archive, entries.fault());
    uint64_t expanded = 0;
    for (const archive::ZipEntryInfo& entry : *entries) {
        if (entry.size > std::numeric_limits<uint64_t>::max() - expanded)
            return fail(RestoreFailure::Space, common::Fault::TooLarge, "restore: the sizes claimed overflow in " + archive);
        expanded += entry.size;
    }
    struct statvfs space {};
    if (::statvfs(parent.c_str(), &space) != 0)
        return fail(RestoreFailure::Space, common::Fault::Other, "restore: no free space known for " + parent.string());
    const uint64_t most = std::numeric_limits<uint64_t>::max();
    const uint64_t block = std::max<uint64_t>(space.f_frsize, 1);
    const uint64_t free_bytes = space.f_bavail > most / block ? most : space.f_bavail * block;
    if (expanded > free_bytes)
        return fail(RestoreFailure::Space, common::Fault::DiskFull,
                    "restore: " + archive + " claims " + std::to_string(expanded) + " bytes, " +
                        std::to_string(free_bytes) + " are free");

    common::Result<std::unique_ptr<RestoreStaging>> staging = RestoreStaging::create(case_folder.string());
    if (!staging) return fail(RestoreFailure::Files, staging.fault(), "restore: " + staging.failure().detail);
    const fs::path extracted((*staging)->new_folder());
    const auto on_other_disk = [&](const std::vector<std::string>& moved) {
        outcome.other_disk = folder_on_other_disk((*staging)->path(), case_folder, moved);
        if (!outcome.other_disk.empty())
            qCWarning(lcShell).noquote() << QString::fromStdString("restore: " + outcome.other_disk +
                                                                   " is on another file system than " + (*staging)->path());
        return !outcome.other_disk.empty();
    };
    if (on_other_disk({})) return fail(RestoreFailure::OtherDisk);

    // The whole archive is read and checked before anything is moved.
    zip.set_progress(progress);
    const common::Status extracted_whole = zip.extract(archive, extracted.string());
    zip.set_progress(nullptr);
    if (!extracted_whole) return fail(RestoreFailure::Archive, extracted_whole.fault());
    const fs::path root = case_data_root(extracted);
    if (root.empty()) return fail(RestoreFailure::NoCaseData, common::Fault::Damaged, "restore: no case database in " + archive);
    if (const RestoreFailure bad = first_bad_database(root, outcome.bad_database); bad != RestoreFailure::None)
        return fail(bad, common::Fault::Damaged,
                    bad == RestoreFailure::NotADatabase ? "restore: " + outcome.bad_database + " of " + archive +
                                                              " does not open with the password and its layout"
                                                        : std::string());

    SwapPlan plan;
    plan.root = root.lexically_relative(extracted).string();
    if (plan.root == ".") plan.root.clear();
    const std::vector<fs::path> names = files_to_move_in(root);
    for (const fs::path& name : names) plan.in.push_back(name.string());
    for (const fs::path& name : paths_to_put_aside(case_folder, names)) plan.aside.push_back(name.string());
    plan.kept_folder = kept_folder;
    std::vector<std::string> moved = plan.aside;
    moved.insert(moved.end(), plan.in.begin(), plan.in.end());
    if (on_other_disk(moved)) return fail(RestoreFailure::OtherDisk);
    const common::Result<std::string> kept_in = (*staging)->swap(plan);
    if (!kept_in) {
        outcome.left_for_next_start = (*staging)->kept();
        return fail(RestoreFailure::Files, kept_in.fault(), "restore: " + kept_in.failure().detail);
    }
    outcome.kept_folder = *kept_in;
    outcome.staging = std::move(*staging);
    return outcome;
}

QString restore_failure_text(const RestoreOutcome& outcome) {
    const QString failed = QStringLiteral("还原失败！");
    const QString unchanged = QStringLiteral("原有数据未改动。");
    const QString database = QString::fromStdString(outcome.bad_database);
    switch (outcome.failure) {
    case RestoreFailure::NotADatabase:
        return failed + QStringLiteral("备份中的“") + database +
               QStringLiteral("”无法用本系统的密码打开，或不是本系统的数据库。") + unchanged;
    case RestoreFailure::Damaged:
        return failed + QStringLiteral("备份中的“") + database + QStringLiteral("”已损坏（数据库完整性检查未通过）。") +
               unchanged;
    case RestoreFailure::NoCaseData:
        return failed + QStringLiteral("备份中没有病例数据库（个人信息.edb、病例信息.edb、医师信息.edb）。") + unchanged;
    case RestoreFailure::Space: return failed + QStringLiteral("磁盘剩余空间不足以展开该备份。") + unchanged;
    case RestoreFailure::OtherDisk:
        return failed + QStringLiteral("“") + QString::fromStdString(outcome.other_disk) +
               QStringLiteral("”位于另一个磁盘分区上，还原无法在同一分区内暂存并替换其中的文件。") + unchanged;
    case RestoreFailure::Archive:
    case RestoreFailure::Files: break;
    case RestoreFailure::None: return QString();
    }
    QString cause;
    if (outcome.failure == RestoreFailure::Archive) {
        switch (outcome.fault) {
        case common::Fault::Missing: cause = QStringLiteral("备份文件不存在。"); break;
        case common::Fault::Unreadable: cause = QStringLiteral("备份文件无法读取。"); break;
        case common::Fault::Damaged: cause = QStringLiteral("备份文件已损坏，或不是本系统的备份。"); break;
        case common::Fault::TooLarge:
            cause = QStringLiteral("备份文件中的文件超过%1个，不是本系统的备份。").arg(archive::kMaxArchiveEntries);
            break;
        default: break;
        }
    }
    if (cause.isEmpty()) cause = QString::fromStdString(common::fault_text(outcome.fault));
    if (outcome.left_for_next_start)
        return failed + cause + QStringLiteral("部分文件未能放回原处，程序下次启动时将完成还原或放回原有数据，并告知结果。");
    return failed + cause + unchanged;
}

}  // namespace shell

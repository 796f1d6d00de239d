#include "main/shell/restore.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

#include "common/files.h"
#include "records/records.h"
#include "main/frame/app_context.h"
#include "main/shell/backup.h"
#include "main/shell/backup_archive.h"
#include "ui/progress.h"
#include "engine/record_db.h"
#include "services/services.h"

namespace fs = std::filesystem;

namespace shell {

namespace {

TrashFunction& trash_replacement() {
    static TrashFunction replacement;
    return replacement;
}

// The file name of the running executable (as it was started; a replaced
// file shows as "name (deleted)" in /proc).
std::string own_executable_name() {
    std::error_code ec;
    std::string name = fs::read_symlink("/proc/self/exe", ec).filename().string();
    const std::string deleted = " (deleted)";
    if (name.size() > deleted.size() && name.ends_with(deleted)) name.resize(name.size() - deleted.size());
    return name;
}

// Moves a file or folder by renaming it, making the target's folders first.
bool move_path(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    return ::rename(from.c_str(), to.c_str()) == 0;
}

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

// The first case database of the extracted archive that does not open with the
// program's password and its layout; empty when all do. Opening one plays a
// journal that came with it.
std::string first_bad_database(const fs::path& root) {
    const std::string password = records::database_password();
    for (const records::DatabaseFile* file : case_databases()) {
        const fs::path path = root / file->file_name;
        if (!exists_here(path)) continue;
        std::error_code ec;
        if (!fs::is_regular_file(fs::symlink_status(path, ec))) return file->file_name;
        const std::unique_ptr<engine::Database> db = engine::Database::open(path.string(), password);
        if (!db || !same_layout(db->fields(), file->layout())) return file->file_name;
    }
    return {};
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

// A free name for the folder that keeps the replaced files.
fs::path free_kept_folder(const fs::path& wanted) {
    fs::path candidate = wanted;
    for (int n = 2; exists_here(candidate); ++n) candidate = wanted.string() + "-" + std::to_string(n);
    return candidate;
}

}  // namespace

RestoreOutcome restore_archive(const std::string& archive, const std::string& case_data_folder,
                               const std::string& kept_folder, archive::ZipUnit& zip, common::ProgressCounter* progress) {
    RestoreOutcome outcome;
    auto fail = [&](RestoreFailure failure) {
        outcome.failure = failure;
        return outcome;
    };
    const std::string case_text = without_trailing_slashes(case_data_folder);
    if (case_text.empty()) return fail(RestoreFailure::Files);
    if (!common::folder_exists(case_text) && !common::create_folder_tree(case_text)) return fail(RestoreFailure::Files);
    const fs::path case_folder(case_text);
    // Beside the case folder, so that every move is a rename on one file system.
    const fs::path parent = case_folder.parent_path();

    // Refused before anything is written: an archive that cannot be read, and
    // one that does not fit on the disk.
    const common::Result<std::vector<archive::ZipEntryInfo>> entries = zip.list(archive);
    if (!entries) return fail(RestoreFailure::Archive);
    uint64_t expanded = 0;
    for (const archive::ZipEntryInfo& entry : *entries) expanded += entry.size;
    struct statvfs space {};
    if (::statvfs(parent.c_str(), &space) != 0 ||
        expanded > static_cast<uint64_t>(space.f_bavail) * static_cast<uint64_t>(space.f_frsize))
        return fail(RestoreFailure::Space);

    QTemporaryDir staging(QString::fromStdString((parent / ".mervo-restore-XXXXXX").string()));
    if (!staging.isValid()) return fail(RestoreFailure::Files);
    const fs::path extracted = fs::path(staging.path().toStdString()) / "new";

    // The whole archive is read and checked before anything is moved.
    zip.set_progress(progress);
    const bool extracted_whole = zip.extract(archive, extracted.string()).ok();
    zip.set_progress(nullptr);
    if (!extracted_whole) return fail(RestoreFailure::Archive);
    const fs::path root = case_data_root(extracted);
    if (root.empty()) return fail(RestoreFailure::NoCaseData);
    outcome.bad_database = first_bad_database(root);
    if (!outcome.bad_database.empty()) return fail(RestoreFailure::NotADatabase);

    const std::vector<fs::path> names = files_to_move_in(root);
    const std::vector<fs::path> aside = paths_to_put_aside(case_folder, names);

    // What the new files replace or remove goes to the trash from its place;
    // when the trash takes not all of it, everything goes into a dated folder
    // beside the case folder instead.
    std::vector<TrashedFile> trashed;
    bool in_trash = true;
    for (const fs::path& relative : aside) {
        const QString original = QString::fromStdString((case_folder / relative).string());
        QString where;
        if (!send_file_to_recycle_bin(original, &where)) {
            in_trash = false;
            break;
        }
        trashed.push_back({original, where});
    }
    struct Move {
        fs::path from, to;
    };
    // Moves are undone last first.
    const auto undo_moves = [](const std::vector<Move>& moves) {
        for (auto it = moves.rbegin(); it != moves.rend(); ++it) ::rename(it->to.c_str(), it->from.c_str());
    };
    std::vector<Move> kept;
    const fs::path kept_root = in_trash ? fs::path() : free_kept_folder(fs::path(kept_folder));
    auto undo_keeping = [&] {
        put_back_from_trash(trashed);
        undo_moves(kept);
        if (!kept_root.empty()) {
            // The folders left empty by the moves back (removing one that is
            // not empty fails).
            std::error_code ec;
            std::vector<fs::path> below;
            for (fs::recursive_directory_iterator it(kept_root, ec), end; !ec && it != end; it.increment(ec))
                below.push_back(it->path());
            for (auto b = below.rbegin(); b != below.rend(); ++b) fs::remove(*b, ec);
            fs::remove(kept_root, ec);
        }
    };
    if (!in_trash) {
        put_back_from_trash(trashed);
        trashed.clear();
        for (const fs::path& relative : aside) {
            if (!move_path(case_folder / relative, kept_root / relative)) {
                undo_keeping();
                return fail(RestoreFailure::Files);
            }
            kept.push_back({case_folder / relative, kept_root / relative});
        }
    }

    std::vector<Move> moved_in;
    for (const fs::path& name : names) {
        if (!move_path(root / name, case_folder / name)) {
            undo_moves(moved_in);
            undo_keeping();
            return fail(RestoreFailure::Files);
        }
        moved_in.push_back({root / name, case_folder / name});
    }
    // The renames reach the disk: every folder that took a new file.
    std::set<fs::path> folders{case_folder};
    for (const fs::path& name : names) folders.insert((case_folder / name).parent_path());
    for (const fs::path& folder : folders) common::sync_folder(folder.string());
    if (!kept.empty()) outcome.kept_folder = kept_root.string();
    return outcome;
}

QString restore_failure_text(const RestoreOutcome& outcome) {
    switch (outcome.failure) {
        case RestoreFailure::NotADatabase:
            return QStringLiteral("还原失败！备份中的“") + QString::fromStdString(outcome.bad_database) +
                   QStringLiteral("”无法用本系统的密码打开，或不是本系统的数据库。原有数据未改动。");
        case RestoreFailure::NoCaseData:
            return QStringLiteral("还原失败！备份中没有病例数据库（个人信息.edb、病例信息.edb、医师信息.edb）。原有数据未改动。");
        case RestoreFailure::Space:
            return QStringLiteral("还原失败！磁盘剩余空间不足以展开该备份。原有数据未改动。");
        case RestoreFailure::None:
        case RestoreFailure::Archive:
        case RestoreFailure::Files:
            break;
    }
    return QStringLiteral("还原失败！");
}

std::string kept_folder_path(const common::DateTime& moment) {
    const fs::path case_folder(without_trailing_slashes(frame::app().case_data_folder));
    return (case_folder.parent_path() / ("还原前的病例数据" + common::date_time_text(moment))).string();
}

void restore_backup(QWidget* parent, const QString& initial_folder, archive::ZipUnit& zip) {
    const QString archive = services::current().open_file_name(parent, QStringLiteral("请选择备份文件"), initial_folder,
                                                          QStringLiteral("备份文件(*.zip)"));
    if (archive.isEmpty()) return;
    // No further question: choosing the file starts the restore.
    close_databases_for_backup();
    const std::string case_folder = frame::app().case_data_folder;
    const std::string kept_folder = kept_folder_path(services::current().now());
    RestoreOutcome outcome;
    outcome.failure = RestoreFailure::Files;
    ui::run_with_progress(
        QStringLiteral("正在还原数据，请稍候……"),
        [&](common::ProgressCounter& counter) {
            outcome = restore_archive(archive.toStdString(), case_folder, kept_folder, zip, &counter);
            return outcome.failure == RestoreFailure::None;
        },
        parent);
    if (outcome.failure != RestoreFailure::None) {
        services::current().message_box(restore_failure_text(outcome), QStringLiteral("抱歉"), services::MsgIcon::Error,
                                   services::MsgButtons::Ok, parent);
        services::current().end_at_once();
    }
    QString done = QStringLiteral("还原成功！");
    if (!outcome.kept_folder.empty())
        done += QStringLiteral("\r\n原有数据无法放入回收站，已保存在：") + QString::fromStdString(outcome.kept_folder);
    services::current().message_box(done, QStringLiteral("恭喜"), services::MsgIcon::Information, services::MsgButtons::Ok, parent);
    restart_program_via_batch();
}

void clear_all_data(QWidget* parent) {
    if (services::current().message_box(
            QStringLiteral("此操作将清空全部患者数据及医师数据，如为进行备份，清空后无法恢复。\r\n您确定要进行清空操作吗？"),
            QStringLiteral("重要提示"), services::MsgIcon::Warning, services::MsgButtons::OkCancel, parent) != services::MsgAnswer::Ok)
        return;
    if (services::current().message_box(
            QStringLiteral("二次确认，此操作将清空全部患者数据及医师数据，如为进行备份，清空后无法恢复。\r\n"
                           "您确定要进行清空操作吗？"),
            QStringLiteral("重要提示"), services::MsgIcon::Warning, services::MsgButtons::OkCancel, parent) != services::MsgAnswer::Ok)
        return;
    const struct {
        const char* alias;
        const char* failure;
    } steps[] = {{records::patients_alias, "清空数据1失败"},
                 {records::cases_alias, "清空数据2失败"},
                 {records::physicians_alias, "清空数据3失败"}};
    const auto fail = [parent](const char* failure) {
        services::current().message_box(QString::fromUtf8(failure), QStringLiteral("错误"), services::MsgIcon::Error,
                                   services::MsgButtons::Ok, parent);
        services::current().end_at_once();
    };
    // The databases of the aliases themselves, never whichever happens to be current.
    std::vector<engine::Database*> files;
    for (const auto& step : steps) {
        engine::Database* db = engine::databases().get(step.alias);
        if (db == nullptr) return fail(step.failure);
        files.push_back(db);
    }
    // The three files are emptied in one transaction: all of them or none, so
    // that a failure part way (a file another program holds, a crash) never
    // leaves patients without their cases. A failure names the first file
    // that could not be emptied or take part; when the whole cannot be
    // committed, the first file, which then stays as it was like the others.
    // The work runs off the GUI thread while the progress window shows;
    // nothing else touches the databases meanwhile (the window is modal).
    std::size_t failed_step = 0;
    engine::Database* not_taking_part = nullptr;
    bool cleared = false;
    ui::run_with_progress(
        QStringLiteral("正在清空数据，请稍候……"),
        [&](common::ProgressCounter& counter) {
            counter.total = std::size(steps);
            cleared = engine::Database::in_one_transaction(
                files,
                [&] {
                    for (std::size_t i = 0; i < files.size(); ++i) {
                        engine::databases().set_current(steps[i].alias);
                        if (!files[i]->remove_all()) {
                            failed_step = i;
                            return false;
                        }
                        ++counter.done;
                    }
                    return true;
                },
                &not_taking_part);
            return cleared;
        },
        parent);
    if (!cleared) {
        for (std::size_t i = 0; i < files.size(); ++i)
            if (files[i] == not_taking_part) failed_step = i;
        return fail(steps[failed_step].failure);
    }
    services::current().message_box(QStringLiteral("已清空全部患者及医师数据。"), QStringLiteral("恭喜"),
                               services::MsgIcon::Information, services::MsgButtons::Ok, parent);
    restart_program_via_batch();
}

void restart_program_via_batch(int wait_seconds) {
    if (wait_seconds < 1) wait_seconds = 2;
    const std::string program = frame::app().program_folder + "/" + own_executable_name();
    if (!common::file_exists_unicode(program)) return;
    const QString helper = QString::fromStdString(frame::app().program_folder + "/" + kRestartHelperName);
    // Arguments, never a command text: no path is spliced into anything.
    services::current().start_program(helper, {QString::number(::getpid()), QString::number(wait_seconds),
                                          QString::fromStdString(program)});
    services::current().end_at_once();
}

void put_back_from_trash(const std::vector<TrashedFile>& trashed) {
    for (auto it = trashed.rbegin(); it != trashed.rend(); ++it) {
        if (it->in_trash.isEmpty()) continue;
        if (!QFile::rename(it->in_trash, it->original)) continue;
        // The trash's note on the file goes too (trash/files/x -> trash/info/x.trashinfo).
        const QFileInfo in_trash(it->in_trash);
        QFile::remove(in_trash.dir().absoluteFilePath(QStringLiteral("../info/") + in_trash.fileName() +
                                                      QStringLiteral(".trashinfo")));
    }
}

bool send_file_to_recycle_bin(const QString& path, QString* path_in_trash) {
    if (trash_replacement()) return trash_replacement()(path, path_in_trash);
    // Qt 6.4 reports success when it finds no trash folder and "moves" the file
    // into files/ under the working folder instead. The user's data folder (in
    // which the home trash lies) is made first, and a result that is not in an
    // absolute trash folder is undone and counts as a failure.
    const QString data_folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data_folder.isEmpty() || !QDir().mkpath(data_folder)) return false;
    const QDir working = QDir::current();
    const bool had_files = working.exists(QStringLiteral("files")), had_info = working.exists(QStringLiteral("info"));
    QString in_trash;
    if (!QFile::moveToTrash(path, &in_trash)) return false;
    if (!QFileInfo(in_trash).isAbsolute()) {
        put_back_from_trash({{path, QFileInfo(in_trash).absoluteFilePath()}});
        if (!had_files) working.rmdir(QStringLiteral("files"));  // only when left empty
        if (!had_info) working.rmdir(QStringLiteral("info"));
        return false;
    }
    if (path_in_trash) *path_in_trash = in_trash;
    return true;
}

TrashFunction set_trash_function(TrashFunction trash) {
    TrashFunction previous = std::move(trash_replacement());
    trash_replacement() = std::move(trash);
    return previous;
}

}  // namespace shell

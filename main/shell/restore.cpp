#include "main/shell/restore.h"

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
#include <system_error>

#include "common/files.h"
#include "main/records/records.h"
#include "main/frame/app_context.h"
#include "main/shell/backup.h"
#include "runtime/record_db.h"
#include "runtime/services.h"

namespace fs = std::filesystem;

namespace shell {

namespace {

TrashFunction& trash_replacement() {
    static TrashFunction replacement;
    return replacement;
}

std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The file name of the running executable (as it was started; a replaced
// file shows as "name (deleted)" in /proc).
std::string own_executable_name() {
    std::error_code ec;
    std::string name = fs::read_symlink("/proc/self/exe", ec).filename().string();
    const std::string deleted = " (deleted)";
    if (name.size() > deleted.size() && name.compare(name.size() - deleted.size(), deleted.size(), deleted) == 0)
        name.resize(name.size() - deleted.size());
    return name;
}

// Moves a file by renaming it, making the target's folders first.
bool move_file(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// The archive's files, extracted in staging, take their places in the case
// folder. A file of the same name in a subfolder is first set aside in
// staging, so that a failure can undo every move. True when all are in.
bool move_extracted_files_in(const fs::path& staging, const fs::path& case_folder) {
    const fs::path extracted = staging / "new";
    const fs::path replaced = staging / "old";
    std::vector<fs::path> names;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(extracted, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entry_error;
        if (it->is_regular_file(entry_error) && !it->is_symlink(entry_error))
            names.push_back(it->path().lexically_relative(extracted));
    }
    if (ec) return false;
    std::sort(names.begin(), names.end());

    struct Move {
        fs::path from, to;
    };
    std::vector<Move> done;  // in order, to undo last first
    auto undo = [&] {
        for (auto it = done.rbegin(); it != done.rend(); ++it) ::rename(it->to.c_str(), it->from.c_str());
        return false;
    };
    for (const fs::path& name : names) {
        const fs::path target = case_folder / name;
        std::error_code exists_error;
        if (fs::exists(fs::symlink_status(target, exists_error))) {
            if (!move_file(target, replaced / name)) return undo();
            done.push_back({target, replaced / name});
        }
        if (!move_file(extracted / name, target)) return undo();
        done.push_back({extracted / name, target});
    }
    return true;
}

// Replaces the files of case_data_folder by the archive's; false, with the
// case folder as it was, on any failure.
bool replace_case_data(const std::string& archive, rt::ZipUnit& zip) {
    const std::string case_folder = without_trailing_slashes(app().case_data_folder);
    if (case_folder.empty()) return false;
    if (!common::folder_exists(case_folder) && !common::create_folder_tree(case_folder)) return false;
    // Beside the case folder, so that every move is a rename on one file system.
    const fs::path parent = fs::path(case_folder).parent_path();
    QTemporaryDir staging(QString::fromStdString((parent / ".mervo-restore-XXXXXX").string()));
    if (!staging.isValid()) return false;
    const fs::path staging_path = fs::path(staging.path().toStdString());

    // The whole archive is read and checked before anything is moved.
    if (!zip.extract(archive, (staging_path / "new").string())) return false;

    std::vector<TrashedFile> trashed;
    if (!empty_folder_to_recycle_bin(case_folder, std::string(), &trashed)) {
        put_back_from_trash(trashed);
        return false;
    }
    if (!move_extracted_files_in(staging_path, fs::path(case_folder))) {
        put_back_from_trash(trashed);
        return false;
    }
    return true;
}

}  // namespace

void restore_backup(QWidget* parent, const QString& initial_folder, rt::ZipUnit& zip) {
    const QString archive = rt::services().open_file_name(parent, QStringLiteral("请选择备份文件"), initial_folder,
                                                          QStringLiteral("备份文件(*.zip)"));
    if (archive.isEmpty()) return;
    // No further question: choosing the file starts the restore.
    close_databases_for_backup();
    if (!replace_case_data(archive.toStdString(), zip)) {
        rt::services().message_box(QStringLiteral("还原失败！"), QStringLiteral("抱歉"), rt::MsgIcon::Error,
                                   rt::MsgButtons::Ok, parent);
        rt::services().end_at_once();
    }
    rt::services().message_box(QStringLiteral("还原成功！"), QStringLiteral("恭喜"), rt::MsgIcon::Information,
                               rt::MsgButtons::Ok, parent);
    restart_program_via_batch();
}

void clear_all_data(QWidget* parent) {
    if (rt::services().message_box(
            QStringLiteral("此操作将清空全部患者数据及医师数据，如为进行备份，清空后无法恢复。\r\n您确定要进行清空操作吗？"),
            QStringLiteral("重要提示"), rt::MsgIcon::Warning, rt::MsgButtons::OkCancel, parent) != rt::MsgAnswer::Ok)
        return;
    if (rt::services().message_box(
            QStringLiteral("二次确认，此操作将清空全部患者数据及医师数据，如为进行备份，清空后无法恢复。\r\n"
                           "您确定要进行清空操作吗？"),
            QStringLiteral("重要提示"), rt::MsgIcon::Warning, rt::MsgButtons::OkCancel, parent) != rt::MsgAnswer::Ok)
        return;
    const struct {
        const char* alias;
        const char* failure;
    } steps[] = {{records::patients_alias, "清空数据1失败"},
                 {records::cases_alias, "清空数据2失败"},
                 {records::physicians_alias, "清空数据3失败"}};
    for (const auto& step : steps) {
        rt::databases().set_current(step.alias);
        // The database of the alias itself, never whichever happens to be current.
        rt::Database* db = rt::databases().get(step.alias);
        if (db == nullptr || !db->remove_all()) {
            rt::services().message_box(QString::fromUtf8(step.failure), QStringLiteral("错误"), rt::MsgIcon::Error,
                                       rt::MsgButtons::Ok, parent);
            rt::services().end_at_once();
        }
    }
    rt::services().message_box(QStringLiteral("已清空全部患者及医师数据。"), QStringLiteral("恭喜"),
                               rt::MsgIcon::Information, rt::MsgButtons::Ok, parent);
    restart_program_via_batch();
}

void restart_program_via_batch(int wait_seconds) {
    if (wait_seconds < 1) wait_seconds = 2;
    const std::string program = app().program_folder + "/" + own_executable_name();
    if (!common::file_exists_unicode(program)) return;
    const QString helper = QString::fromStdString(app().program_folder + "/" + kRestartHelperName);
    // Arguments, never a command text: no path is spliced into anything.
    rt::services().start_program(helper, {QString::number(::getpid()), QString::number(wait_seconds),
                                          QString::fromStdString(program)});
    rt::services().end_at_once();
}

bool empty_folder_to_recycle_bin(const std::string& folder, const std::string& pattern,
                                 std::vector<TrashedFile>* trashed) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    const std::string patterns = pattern.empty() ? std::string("*") : pattern;
    if (!is_full_folder_path(path, true) || !common::folder_exists(path)) return true;
    QStringList files;
    list_files_in_folder(path, patterns, files, true);
    bool all_moved = true;
    for (const QString& file : files) {
        QString in_trash;
        if (!send_file_to_recycle_bin(file, &in_trash)) {
            all_moved = false;
            continue;
        }
        if (trashed) trashed->push_back({file, in_trash});
    }
    return all_moved;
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

bool is_full_folder_path(const std::string& path, bool refuse_drive_root) {
    std::string text = path;
    for (std::size_t at; (at = text.find("//")) != std::string::npos;) text.erase(at, 1);
    if (text.empty() || text.front() != '/') return false;
    if (refuse_drive_root && text == "/") return false;
    return true;
}

int list_files_in_folder(const std::string& folder, const std::string& patterns, QStringList& list,
                         bool with_folder) {
    list.clear();
    QString path = QString::fromStdString(folder);
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    const QStringList parts = QString::fromStdString(patterns).split(QLatin1Char('|'));
    for (QString pattern : parts) {
        if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");  // every name, with or without a dot
        QDir dir(path);
        const QStringList names =
            dir.entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
        for (const QString& name : names) {
            list << (with_folder ? path + name : name);
            pump_pending_messages();
        }
    }
    return static_cast<int>(list.size());
}

void pump_pending_messages() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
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

#include "main/shell/restore.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/files.h"
#include "records/records.h"
#include "main/frame/app_context.h"
#include "main/shell/backup.h"
#include "main/shell/backup_archive.h"
#include "main/shell/log.h"
#include "main/shell/restore_archive.h"
#include "main/shell/restore_swap.h"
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

// The trash's note on a file it holds (trash/info/<name>.trashinfo) is whole:
// its header, the original place and the time of deletion.
bool has_whole_trash_note(const QString& in_trash) {
    const QFileInfo trashed(in_trash);
    QFile note(trashed.dir().absoluteFilePath(QStringLiteral("../info/") + trashed.fileName() + QStringLiteral(".trashinfo")));
    if (!note.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = note.read(64 * 1024);
    return text.startsWith("[Trash Info]\n") && text.contains("\nPath=") && text.contains("\nDeletionDate=") &&
           text.endsWith('\n');
}

}  // namespace

std::string kept_folder_path(const common::DateTime& moment) {
    // Beside the real case folder, where the restore stages: one rename away.
    const fs::path case_folder(real_case_folder(frame::app().case_data_folder));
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
    // Only now, with the user told: a start after a kill before this line
    // tells it again.
    if (outcome.staging) outcome.staging->remove();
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
                          [&]() -> common::Status {
                              for (std::size_t i = 0; i < files.size(); ++i) {
                                  engine::databases().set_current(steps[i].alias);
                                  if (common::Status removed = files[i]->remove_all(); !removed) {
                                      failed_step = i;
                                      return removed;
                                  }
                                  ++counter.done;
                              }
                              return {};
                          },
                          &not_taking_part)
                          .ok();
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
    // Qt does not test the write of the trash's note: on a full disk the note
    // stays empty and the file lies in the trash where no file manager shows
    // it. Without a whole note the file goes back and the move has failed.
    if (!has_whole_trash_note(in_trash)) {
        qCWarning(lcShell).noquote() << QStringLiteral("the trash kept no note of %1 (is the disk full?)").arg(path);
        put_back_from_trash({{path, in_trash}});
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

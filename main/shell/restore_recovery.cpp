// What the next start does about a restore that was cut off: it finishes the
// swap or puts the old files back by the journal, and, when the journal is
// missing or damaged, decides from what lies on the disk without removing
// anything it cannot account for.
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "common/atomic_file.h"
#include "common/datetime.h"
#include "common/files.h"
#include "main/shell/backup_archive.h"
#include "main/shell/log.h"
#include "main/shell/restore_swap.h"
#include "main/shell/restore_swap_parts.h"
#include "services/services.h"

namespace fs = std::filesystem;

namespace shell {

namespace {

using namespace swap_parts;

const QString kInterrupted = QStringLiteral("上次还原数据时程序意外中断，");
const QString kNoJournal = QStringLiteral("且还原记录已损坏，无法确定还原进行到了哪一步。");

void tell(const QString& text, services::MsgIcon icon) {
    qCWarning(lcShell).noquote() << QStringLiteral("a restore was cut off: ") + text;
    services::current().message_box(kInterrupted + text, QStringLiteral("提示"), icon);
}

void tell_finished(const std::string& kept_in) {
    QString text = QStringLiteral("现已完成还原：病例数据已是所选备份中的数据，");
    if (kept_in.empty())
        text += QStringLiteral("原有数据已放入回收站。");
    else
        text += QStringLiteral("原有数据无法放入回收站，已保存在：") + QString::fromStdString(kept_in);
    tell(text, services::MsgIcon::Information);
}

void tell_kept(const std::string& staging) {
    tell(QStringLiteral("部分文件无法放回原处。还原前的数据和备份中的数据都保存在：") + QString::fromStdString(staging) +
             QStringLiteral("\r\n请不要删除该文件夹。"),
         services::MsgIcon::Error);
}

// The name beside the case folder under which a staging folder that cannot
// be brought to an end stays in sight.
fs::path unfinished_folder_name(const fs::path& case_folder) {
    return case_folder.parent_path() / ("还原中断时暂存的数据" + common::date_time_text(services::current().now()));
}

// The files of the staging folder that the restore's work put there (all but
// the journal and the temporaries of its writes).
std::vector<std::string> staged_files(const fs::path& staging) {
    std::vector<std::string> files;
    for (const std::string& name : files_below(staging)) {
        if (name == kJournalName) continue;
        const std::string leaf = fs::path(name).filename().string();
        if (fs::path(name).parent_path().empty() && common::is_atomic_temporary_name(leaf)) continue;
        files.push_back(name);
    }
    return files;
}

// True while files of the backup wait in new/ to be moved in (journals of
// databases, which never are, aside): the swap was not complete.
bool backup_files_wait(const fs::path& new_folder) {
    for (const std::string& name : files_below(new_folder))
        if (database_of_journal(fs::path(name).filename().string()).empty()) return true;
    return false;
}

// Without a journal to trust: every old file whose place in the case folder
// is free goes back there. While the swap was not complete (files of the
// backup still wait to be moved in), a file of the backup that took an old
// file's place goes back to the staging folder and the old one to its place,
// so that the case folder never holds some files of the backup beside old
// ones. The staging folder is removed only when nothing but the journal is
// left in it, and otherwise stays, under a name the user sees, and the
// message names it.
void decide_from_the_disk(const Places& places, std::string staging) {
    const fs::path old_folder = places.old_folder(), new_folder = places.staging / "new";
    const bool anything_put_aside = exists_here(old_folder);
    const bool swap_incomplete = backup_files_wait(new_folder);
    int put_back = 0;
    std::set<fs::path> folders{places.case_folder};
    const auto move = [&](const fs::path& from, const fs::path& to) {
        const common::Status moved = move_path(from, to);
        if (!moved) qCWarning(lcShell).noquote() << QString::fromStdString("restore: " + moved.failure().detail);
        folders.insert(from.parent_path());
        folders.insert(to.parent_path());
        return moved.ok();
    };
    for (const std::string& name : files_below(old_folder)) {
        const fs::path place = places.case_folder / name;
        // Which of the two is wanted, only the user can tell once the swap was complete.
        if (exists_here(place) && (!swap_incomplete || exists_here(new_folder / name) || !move(place, new_folder / name)))
            continue;
        if (move(old_folder / name, place)) ++put_back;
    }
    for (const fs::path& folder : folders) common::sync_folder(folder.string());

    const QString back = QStringLiteral("已将暂存的%1个原有文件放回病例数据文件夹。").arg(put_back);
    const std::vector<std::string> left = staged_files(fs::path(staging));
    if (left.empty()) {
        remove_folder(staging);
        if (!anything_put_aside) {
            // Nothing was ever put aside: killed before its journal was written.
            tell(QStringLiteral("还原没有完成，原有病例数据未改动。"), services::MsgIcon::Warning);
            return;
        }
        tell(kNoJournal + (put_back > 0 ? back : QString()) + QStringLiteral("暂存文件夹中已没有其他文件。请核对病例数据。"),
             services::MsgIcon::Warning);
        return;
    }
    const bool old_left = !files_below(old_folder).empty();
    bring_into_sight(staging, unfinished_folder_name(places.case_folder));
    QString text = kNoJournal + (put_back > 0 ? back : QString());
    if (old_left)
        text += QStringLiteral("未能放回的原有文件（病例数据文件夹中已有同名文件）保存在：") +
                QString::fromStdString((fs::path(staging) / "old").string()) + QStringLiteral("。");
    text += QStringLiteral("还原时暂存的全部文件保存在：") + QString::fromStdString(staging) +
            QStringLiteral("\r\n请核对病例数据，不要删除该文件夹。");
    tell(text, services::MsgIcon::Error);
}

// Brings one staging folder of a restore that was cut off to an end.
void finish_one(const fs::path& case_folder, std::string staging) {
    const int lock = lock_folder(staging, true);
    if (lock < 0) return;
    struct Unlock {
        int fd;
        ~Unlock() { ::close(fd); }
    } unlock{lock};
    if (!exists_here(fs::path(staging) / ".")) return;  // finished by its own process meanwhile
    const std::optional<Journal> journal = read_journal(staging);
    const Places places{case_folder, fs::path(staging)};
    // Every phase but "swapping" and "swapped" leaves nothing in old/; old
    // files there mean the journal does not tell the truth.
    const bool old_files_waiting = !files_below(places.old_folder()).empty();
    const bool done = staging.ends_with(kDoneSuffix) || (journal && journal->phase == "done");
    if (!journal || ((done || journal->phase == "preparing") && old_files_waiting)) {
        decide_from_the_disk(places, staging);
        return;
    }
    if (done) {
        tell_finished(where_old_files_went(*journal));
        remove_folder(staging);
        return;
    }
    if (journal->phase == "preparing") {
        // Killed before anything was moved.
        tell(QStringLiteral("还原没有完成，原有病例数据未改动。"), services::MsgIcon::Warning);
        remove_folder(staging);
        return;
    }
    if (journal->phase == "swapping") {
        // The archive was checked whole before the swap began: it is finished;
        // only when that cannot be done are the old files put back.
        common::Status forward = move_forward(places, journal->plan);
        if (forward) forward = write_journal(staging, Journal{"swapped", journal->plan, {}});
        if (!forward) {
            qCWarning(lcShell).noquote() << QString::fromStdString("restore: " + forward.failure().detail);
            if (const common::Status back = move_back(places, journal->plan); !back) {
                qCWarning(lcShell).noquote() << QString::fromStdString("restore: " + back.failure().detail);
                tell_kept(staging);
                return;
            }
            tell(QStringLiteral("还原没有完成，原有病例数据已放回原处。"), services::MsgIcon::Warning);
            remove_folder(staging);
            return;
        }
    }
    const common::Result<std::string> kept_in = finish(places, journal->plan, staging);
    if (!kept_in) {
        qCWarning(lcShell).noquote() << QString::fromStdString("restore: " + kept_in.failure().detail);
        bring_into_sight(staging, journal->plan.kept_folder.empty() ? unfinished_folder_name(case_folder)
                                                                    : fs::path(journal->plan.kept_folder));
        tell(QStringLiteral("现已完成还原，但原有数据无法放入回收站或另存，仍保存在：") +
                 QString::fromStdString((fs::path(staging) / "old").string()),
             services::MsgIcon::Warning);
        return;
    }
    tell_finished(*kept_in);
    remove_folder(staging);
}

}  // namespace

void finish_interrupted_restores(const std::string& case_data_folder) {
    // Restores stage beside the real case folder (a link leads there).
    const fs::path case_folder(real_case_folder(case_data_folder));
    std::vector<std::string> stagings;
    std::error_code ec;
    for (fs::directory_iterator it(case_folder.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code type_error;
        if (name.rfind(kRestoreStagingPrefix, 0) == 0 && it->is_directory(type_error) && !it->is_symlink(type_error))
            stagings.push_back(it->path().string());
    }
    std::sort(stagings.begin(), stagings.end());
    for (const std::string& staging : stagings) finish_one(case_folder, staging);
}

}  // namespace shell

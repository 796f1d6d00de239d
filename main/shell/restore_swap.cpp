#include "main/shell/restore_swap.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>

#include "common/atomic_file.h"
#include "common/files.h"
#include "main/shell/backup_archive.h"
#include "main/shell/log.h"
#include "main/shell/restore.h"
#include "services/services.h"

namespace fs = std::filesystem;

namespace shell {

namespace {

constexpr const char* kJournalName = "journal";
constexpr const char* kJournalMark = "mervo-restore-journal 1";
constexpr const char* kDoneSuffix = ".done";

RestoreStepObserver& observer() {
    static RestoreStepObserver function;
    return function;
}

void step(const std::string& what) {
    if (observer()) observer()(what);
}

bool exists_here(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// Moves a file by renaming it (replacing whatever file is at the target),
// making the target's folders first.
common::Status move_path(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    if (::rename(from.c_str(), to.c_str()) == 0) return {};
    return common::failure_from_errno(errno, "cannot move " + from.string() + " to " + to.string());
}

// ---- the journal ----------------------------------------------------------------

// One path per line: "%", CR and LF are written as %25, %0D and %0A.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '%') out += "%25";
        else if (c == '\n') out += "%0A";
        else if (c == '\r') out += "%0D";
        else out += c;
    }
    return out;
}

std::string unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string code = text[i] == '%' ? text.substr(i, 3) : std::string();
        if (code == "%25" || code == "%0A" || code == "%0D") {
            out += code == "%25" ? '%' : code == "%0A" ? '\n' : '\r';
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

struct Journal {
    std::string phase;  // preparing, swapping, swapped, done
    SwapPlan plan;
    std::string old_files_kept_in;  // done: where the old files went; empty: the trash
};

common::Status write_journal(const std::string& staging, const Journal& journal) {
    step("journal " + journal.phase);
    std::string text = std::string(kJournalMark) + "\n";
    text += "phase " + journal.phase + "\n";
    text += "root " + escaped(journal.plan.root) + "\n";
    text += "kept " + escaped(journal.plan.kept_folder) + "\n";
    text += "kept-in " + escaped(journal.old_files_kept_in) + "\n";
    for (const std::string& path : journal.plan.aside) text += "aside " + escaped(path) + "\n";
    for (const std::string& path : journal.plan.in) text += "in " + escaped(path) + "\n";
    return common::write_file_atomically(staging + "/" + kJournalName, text);
}

// The journal of a staging folder; nothing when there is none (its restore
// was killed before it wrote one) or it is not one.
std::optional<Journal> read_journal(const std::string& staging) {
    QFile file(QString::fromStdString(staging + "/" + kJournalName));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    std::istringstream lines(file.readAll().toStdString());
    std::string line;
    if (!std::getline(lines, line) || line != kJournalMark) return std::nullopt;
    Journal journal;
    while (std::getline(lines, line)) {
        const std::size_t blank = line.find(' ');
        const std::string key = line.substr(0, blank);
        const std::string value = blank == std::string::npos ? std::string() : unescaped(line.substr(blank + 1));
        if (key == "phase") journal.phase = value;
        else if (key == "root") journal.plan.root = value;
        else if (key == "kept") journal.plan.kept_folder = value;
        else if (key == "kept-in") journal.old_files_kept_in = value;
        else if (key == "aside") journal.plan.aside.push_back(value);
        else if (key == "in") journal.plan.in.push_back(value);
    }
    return journal;
}

// ---- the moves --------------------------------------------------------------------

struct Places {
    fs::path case_folder;
    fs::path staging;
    fs::path old_folder() const { return staging / "old"; }
    fs::path new_root(const SwapPlan& plan) const { return plan.root.empty() ? staging / "new" : staging / "new" / plan.root; }
};

// Makes the renames below these folders durable.
void sync_folders_of(const Places& places, const SwapPlan& plan) {
    std::set<fs::path> folders{places.case_folder, places.old_folder()};
    for (const std::string& name : plan.in) folders.insert((places.case_folder / name).parent_path());
    for (const std::string& name : plan.aside) folders.insert((places.old_folder() / name).parent_path());
    for (const fs::path& folder : folders) common::sync_folder(folder.string());
}

// Makes every move of the plan that is not made yet: the old files aside,
// then the new ones in. Each test makes it safe to run again after a kill.
common::Status move_forward(const Places& places, const SwapPlan& plan) {
    for (const std::string& name : plan.aside) {
        const fs::path from = places.case_folder / name, to = places.old_folder() / name;
        if (!exists_here(from) || exists_here(to)) continue;
        step("aside " + name);
        if (common::Status moved = move_path(from, to); !moved) return moved;
    }
    const fs::path root = places.new_root(plan);
    for (const std::string& name : plan.in) {
        const fs::path from = root / name, to = places.case_folder / name;
        if (!exists_here(from)) {
            if (exists_here(to)) continue;  // moved in already
            return common::Failure{common::Fault::Missing, "the restored file is gone: " + from.string()};
        }
        step("in " + name);
        if (common::Status moved = move_path(from, to); !moved) return moved;
    }
    sync_folders_of(places, plan);
    return {};
}

// Undoes every move of the plan that was made, last first: the new files go
// back to the staging folder, the old ones to their places.
common::Status move_back(const Places& places, const SwapPlan& plan) {
    common::Status status;
    const fs::path root = places.new_root(plan);
    for (auto name = plan.in.rbegin(); name != plan.in.rend(); ++name) {
        const fs::path placed = places.case_folder / *name, source = root / *name;
        if (!exists_here(placed) || exists_here(source)) continue;
        step("back in " + *name);
        if (common::Status moved = move_path(placed, source); !moved && status) status = moved;
    }
    for (auto name = plan.aside.rbegin(); name != plan.aside.rend(); ++name) {
        const fs::path kept = places.old_folder() / *name;
        if (!exists_here(kept)) continue;
        step("back aside " + *name);
        if (common::Status moved = move_path(kept, places.case_folder / *name); !moved && status) status = moved;
    }
    sync_folders_of(places, plan);
    return status;
}

// The trash notes where a file came from; a file that went there from old/
// is noted at its place in the case folder, where putting it back from the
// trash then takes it.
void note_original_place(const QString& in_trash, const fs::path& original) {
    const QFileInfo trashed(in_trash);
    const QString info = trashed.dir().absoluteFilePath(QStringLiteral("../info/") + trashed.fileName() +
                                                         QStringLiteral(".trashinfo"));
    QFile file(info);
    if (!file.open(QIODevice::ReadOnly)) return;
    QByteArray text = file.readAll();
    file.close();
    const qsizetype at = text.indexOf("\nPath=");
    if (at < 0) return;
    const qsizetype end = text.indexOf('\n', at + 1);
    const QByteArray path = QUrl::toPercentEncoding(QString::fromStdString(original.string()), "/");
    text.replace(at + 6, (end < 0 ? text.size() : end) - (at + 6), path);
    (void)common::write_file_atomically(info.toStdString(), std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

// A free name for the folder that keeps the replaced files.
fs::path free_kept_folder(const fs::path& wanted) {
    fs::path candidate = wanted;
    for (int n = 2; exists_here(candidate); ++n) candidate = wanted.string() + "-" + std::to_string(n);
    return candidate;
}

// The old files go to the trash, or, when the trash does not take all of
// them, into a dated folder beside the case folder (returned; empty for the
// trash). Fails when they can go to neither: they stay in old/.
common::Result<std::string> dispose_of_old_files(const Places& places, const SwapPlan& plan) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(places.old_folder(), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_error;
        if (!it->is_directory(type_error) || it->is_symlink(type_error))
            names.push_back(it->path().lexically_relative(places.old_folder()).string());
    }
    std::sort(names.begin(), names.end());
    std::vector<TrashedFile> trashed;
    bool all_in_trash = true;
    for (const std::string& name : names) {
        step("trash " + name);
        const QString from = QString::fromStdString((places.old_folder() / name).string());
        QString where;
        if (!send_file_to_recycle_bin(from, &where)) {
            all_in_trash = false;
            break;
        }
        trashed.push_back({from, where});
    }
    if (all_in_trash) {
        for (std::size_t i = 0; i < trashed.size(); ++i) note_original_place(trashed[i].in_trash, places.case_folder / names[i]);
        return std::string();
    }
    put_back_from_trash(trashed);
    const fs::path kept = free_kept_folder(fs::path(plan.kept_folder));
    for (const std::string& name : names) {
        if (!exists_here(places.old_folder() / name)) continue;  // in the trash since an earlier start
        step("keep " + name);
        if (common::Status moved = move_path(places.old_folder() / name, kept / name); !moved) return moved.failure();
    }
    common::sync_folder(kept.parent_path().string());
    return kept.string();
}

// Waits for the staging folder's lock (a restore that is still running holds
// it) and keeps it; -1 when the folder cannot be opened.
int lock_folder(const std::string& folder, bool wait) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// After the swap: the old files are put away, the journal says so and the
// folder takes its ".done" name. Returns where the old files went.
common::Result<std::string> finish(const Places& places, const SwapPlan& plan, std::string& staging) {
    common::Result<std::string> kept_in = dispose_of_old_files(places, plan);
    if (!kept_in) return kept_in;
    Journal done{"done", plan, *kept_in};
    if (common::Status written = write_journal(staging, done); !written) return written.failure();
    step("done");
    const std::string finished = staging + kDoneSuffix;
    if (::rename(staging.c_str(), finished.c_str()) == 0) {
        staging = finished;
        common::sync_folder(places.staging.parent_path().string());
    }
    return kept_in;
}

void remove_folder(const std::string& folder) {
    std::error_code ec;
    fs::remove_all(fs::path(folder), ec);
}

// ---- the messages of the next start --------------------------------------------

const QString kInterrupted = QStringLiteral("上次还原数据时程序意外中断，");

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
    if (staging.ends_with(kDoneSuffix) || (journal && journal->phase == "done")) {
        tell_finished(journal ? journal->old_files_kept_in : std::string());
        remove_folder(staging);
        return;
    }
    if (!journal || journal->phase == "preparing") {
        // Killed before anything was moved.
        tell(QStringLiteral("还原没有完成，原有病例数据未改动。"), services::MsgIcon::Warning);
        remove_folder(staging);
        return;
    }
    if (journal->phase != "swapping" && journal->phase != "swapped") {
        tell_kept(staging);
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
        tell(QStringLiteral("现已完成还原，但原有数据无法放入回收站或另存，仍保存在：") +
                 QString::fromStdString(places.old_folder().string()),
             services::MsgIcon::Warning);
        return;
    }
    tell_finished(*kept_in);
    remove_folder(staging);
}

}  // namespace

void set_restore_step_observer(RestoreStepObserver function) { observer() = std::move(function); }

common::Result<std::unique_ptr<RestoreStaging>> RestoreStaging::create(const std::string& case_folder) {
    const fs::path case_path(without_trailing_slashes(case_folder));
    std::string pattern = (case_path.parent_path() / (std::string(kRestoreStagingPrefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return common::failure_from_errno(errno, "cannot make the staging folder beside " + case_path.string());
    std::unique_ptr<RestoreStaging> staging(new RestoreStaging);
    staging->case_folder_ = case_path.string();
    staging->path_ = pattern;
    staging->lock_fd_ = lock_folder(pattern, true);
    if (staging->lock_fd_ < 0) return common::failure_from_errno(errno, "cannot lock " + pattern);
    if (common::Status written = write_journal(staging->path_, Journal{"preparing", {}, {}}); !written)
        return written.failure();
    return staging;
}

RestoreStaging::~RestoreStaging() {
    if (!keep_) remove();
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

void RestoreStaging::remove() {
    if (!keep_ && !path_.empty()) remove_folder(path_);
}

common::Result<std::string> RestoreStaging::swap(const SwapPlan& plan) {
    const Places places{fs::path(case_folder_), fs::path(path_)};
    if (common::Status written = write_journal(path_, Journal{"swapping", plan, {}}); !written) return written.failure();
    common::Status status = move_forward(places, plan);
    // Only with "swapped" on the disk may the old files leave old/: a start
    // after a kill would otherwise take the new files for old ones.
    if (status) status = write_journal(path_, Journal{"swapped", plan, {}});
    if (!status) {
        if (!move_back(places, plan)) keep_ = true;  // the next start tries again
        return status.failure();
    }
    common::Result<std::string> kept_in = finish(places, plan, path_);
    if (kept_in) return kept_in;
    // The restore stands; the old files wait in old/ and the next start tries
    // again to put them away.
    qCWarning(lcShell).noquote() << QString::fromStdString("restore: the old files stay in " +
                                                           places.old_folder().string() + ": " + kept_in.failure().detail);
    keep_ = true;
    return places.old_folder().string();
}

void finish_interrupted_restores(const std::string& case_data_folder) {
    const fs::path case_folder(without_trailing_slashes(case_data_folder));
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

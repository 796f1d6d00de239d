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
#include <cstdio>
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
#include "main/shell/restore_swap_parts.h"

namespace fs = std::filesystem;

namespace shell {

namespace {

constexpr const char* kJournalMark = "mervo-restore-journal 1";

RestoreStepObserver& observer() {
    static RestoreStepObserver function;
    return function;
}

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

// FNV-1a over the journal's lines, as sixteen hex digits.
std::string checksum(std::string_view text) {
    uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return digits;
}

bool is_phase(const std::string& phase) {
    return phase == "preparing" || phase == "swapping" || phase == "swapped" || phase == "done";
}

// Makes the renames below these folders durable.
void sync_folders_of(const swap_parts::Places& places, const SwapPlan& plan) {
    std::set<fs::path> folders{places.case_folder, places.old_folder()};
    for (const std::string& name : plan.in) folders.insert((places.case_folder / name).parent_path());
    for (const std::string& name : plan.aside) folders.insert((places.old_folder() / name).parent_path());
    for (const fs::path& folder : folders) common::sync_folder(folder.string());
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
    // On a full disk the note keeps the place in old/; the file is in the trash all the same.
    (void)common::write_file_atomically(info.toStdString(), std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

// The old files go to the trash, or, when the trash does not take all of
// them, into the kept folder (returned; empty for the trash). Once any went
// into the kept folder (at an earlier start), the rest follow them there.
// Fails when they can go to neither: they stay in old/.
common::Result<std::string> dispose_of_old_files(const swap_parts::Places& places, const SwapPlan& plan) {
    using swap_parts::exists_here;
    const fs::path old_folder = places.old_folder(), kept(plan.kept_folder);
    const std::vector<std::string> names = swap_parts::files_below(old_folder);
    bool keep = !kept.empty() && exists_here(kept);
    if (!keep) {
        std::vector<TrashedFile> trashed;
        for (const std::string& name : names) {
            swap_parts::step("trash " + name);
            const QString from = QString::fromStdString((old_folder / name).string());
            QString where;
            if (!send_file_to_recycle_bin(from, &where)) {
                keep = true;
                break;
            }
            trashed.push_back({from, where});
        }
        if (!keep) {
            for (std::size_t i = 0; i < trashed.size(); ++i)
                note_original_place(trashed[i].in_trash, places.case_folder / names[i]);
            return std::string();
        }
        put_back_from_trash(trashed);
    }
    if (kept.empty()) return common::Failure{common::Fault::Other, "no folder to keep the old files in"};
    // The whole of old/ in one rename, which needs no room on the disk; file
    // by file into a kept folder that an earlier start began.
    if (!exists_here(kept)) {
        swap_parts::step("keep " + old_folder.filename().string());
        if (::rename(old_folder.c_str(), kept.c_str()) == 0) {
            common::sync_folder(kept.parent_path().string());
            return kept.string();
        }
    }
    for (const std::string& name : swap_parts::files_below(old_folder)) {
        swap_parts::step("keep " + name);
        if (common::Status moved = swap_parts::move_path(old_folder / name, kept / name); !moved) return moved.failure();
    }
    common::sync_folder(kept.parent_path().string());
    return kept.string();
}

}  // namespace

// ---- the parts ----------------------------------------------------------------------

namespace swap_parts {

void step(const std::string& what) {
    if (observer()) observer()(what);
}

bool exists_here(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

common::Status move_path(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    if (::rename(from.c_str(), to.c_str()) == 0) return {};
    return common::failure_from_errno(errno, "cannot move " + from.string() + " to " + to.string());
}

std::vector<std::string> files_below(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_error;
        if (!it->is_directory(type_error) || it->is_symlink(type_error))
            names.push_back(it->path().lexically_relative(folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

common::Status write_journal(const std::string& staging, const Journal& journal) {
    step("journal " + journal.phase);
    std::string text = std::string(kJournalMark) + "\n";
    text += "phase " + journal.phase + "\n";
    text += "root " + escaped(journal.plan.root) + "\n";
    text += "kept " + escaped(journal.plan.kept_folder) + "\n";
    text += "kept-in " + escaped(journal.old_files_kept_in) + "\n";
    for (const std::string& path : journal.plan.aside) text += "aside " + escaped(path) + "\n";
    for (const std::string& path : journal.plan.in) text += "in " + escaped(path) + "\n";
    text += "end " + checksum(text) + "\n";
    return common::write_file_atomically(staging + "/" + kJournalName, text);
}

std::optional<Journal> read_journal(const std::string& staging) {
    QFile file(QString::fromStdString(staging + "/" + kJournalName));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    const std::string text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // The end line closes the text and sums up everything before it.
    if (text.size() < 2 || text.back() != '\n') return std::nullopt;
    const std::size_t last = text.rfind('\n', text.size() - 2);
    const std::size_t body = last == std::string::npos ? 0 : last + 1;
    if (text.compare(body, std::string::npos, "end " + checksum(std::string_view(text).substr(0, body)) + "\n") != 0)
        return std::nullopt;
    std::istringstream lines(text.substr(0, body));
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
    if (!is_phase(journal.phase)) return std::nullopt;
    return journal;
}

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

fs::path free_name(const fs::path& wanted) {
    fs::path candidate = wanted;
    for (int n = 2; exists_here(candidate); ++n) candidate = wanted.string() + "-" + std::to_string(n);
    return candidate;
}

common::Result<std::string> finish(const Places& places, const SwapPlan& plan, std::string& staging) {
    common::Result<std::string> kept_in = dispose_of_old_files(places, plan);
    if (!kept_in) return kept_in;
    // The outcome stands whether or not the journal can say so (on a full
    // disk it cannot): the kept folder, which exists only when the old files
    // went there, tells it too.
    if (common::Status written = write_journal(staging, Journal{"done", plan, *kept_in}); !written)
        qCWarning(lcShell).noquote() << QString::fromStdString("restore: " + written.failure().detail);
    step("done");
    const std::string finished = staging + kDoneSuffix;
    if (::rename(staging.c_str(), finished.c_str()) == 0) {
        staging = finished;
        common::sync_folder(places.staging.parent_path().string());
    }
    return kept_in;
}

std::string where_old_files_went(const Journal& journal) {
    if (journal.phase == "done") return journal.old_files_kept_in;
    const std::string& kept = journal.plan.kept_folder;
    return !kept.empty() && exists_here(kept) ? kept : std::string();
}

bool bring_into_sight(std::string& staging, const fs::path& wanted) {
    const fs::path visible = free_name(wanted);
    if (::rename(staging.c_str(), visible.c_str()) != 0) {
        qCWarning(lcShell).noquote() << QString::fromStdString(
            common::failure_from_errno(errno, "restore: cannot rename " + staging + " to " + visible.string()).detail);
        return false;
    }
    common::sync_folder(visible.parent_path().string());
    staging = visible.string();
    return true;
}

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

void remove_folder(const std::string& folder) {
    std::error_code ec;
    fs::remove_all(fs::path(folder), ec);
}

}  // namespace swap_parts

// ---- the swap --------------------------------------------------------------------------

void set_restore_step_observer(RestoreStepObserver function) { observer() = std::move(function); }

std::string real_case_folder(const std::string& case_data_folder) {
    const fs::path lexical(without_trailing_slashes(case_data_folder));
    std::error_code ec;
    const fs::path real = fs::canonical(lexical, ec);
    return ec ? lexical.string() : real.string();
}

common::Result<std::unique_ptr<RestoreStaging>> RestoreStaging::create(const std::string& case_folder) {
    const fs::path case_path(without_trailing_slashes(case_folder));
    std::string pattern = (case_path.parent_path() / (std::string(kRestoreStagingPrefix) + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return common::failure_from_errno(errno, "cannot make the staging folder beside " + case_path.string());
    std::unique_ptr<RestoreStaging> staging(new RestoreStaging);
    staging->case_folder_ = case_path.string();
    staging->path_ = pattern;
    staging->lock_fd_ = swap_parts::lock_folder(pattern, true);
    if (staging->lock_fd_ < 0) return common::failure_from_errno(errno, "cannot lock " + pattern);
    if (common::Status written = swap_parts::write_journal(staging->path_, {"preparing", {}, {}}); !written)
        return written.failure();
    return staging;
}

RestoreStaging::~RestoreStaging() {
    if (!keep_) remove();
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

void RestoreStaging::remove() {
    if (!keep_ && !path_.empty()) swap_parts::remove_folder(path_);
}

common::Result<std::string> RestoreStaging::swap(SwapPlan plan) {
    const swap_parts::Places places{fs::path(case_folder_), fs::path(path_)};
    // The kept folder's name is fixed before anything moves: a folder of that
    // name exists later only when the old files went there.
    if (!plan.kept_folder.empty()) plan.kept_folder = swap_parts::free_name(plan.kept_folder).string();
    if (common::Status written = swap_parts::write_journal(path_, {"swapping", plan, {}}); !written)
        return written.failure();
    common::Status status = swap_parts::move_forward(places, plan);
    // Only with "swapped" on the disk may the old files leave old/: a start
    // after a kill would otherwise take the new files for old ones.
    if (status) status = swap_parts::write_journal(path_, {"swapped", plan, {}});
    if (!status) {
        if (!swap_parts::move_back(places, plan)) keep_ = true;  // the next start tries again
        return status.failure();
    }
    common::Result<std::string> kept_in = swap_parts::finish(places, plan, path_);
    if (kept_in) return kept_in;
    // The restore stands; the old files can go neither to the trash nor into
    // the kept folder. They stay in old/ of this folder, which takes a name
    // the user sees (failing that, the next start tries again).
    qCWarning(lcShell).noquote() << QString::fromStdString("restore: the old files stay in " +
                                                           places.old_folder().string() + ": " + kept_in.failure().detail);
    keep_ = true;
    swap_parts::bring_into_sight(path_, plan.kept_folder);
    return (fs::path(path_) / "old").string();
}

}  // namespace shell

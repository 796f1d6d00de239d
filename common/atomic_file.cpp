/*
 * Puts a whole file in place at once. begin makes a temporary beside the target with a unique name
 * and locks it, write appends to it, and commit syncs it, renames or links it onto the target and
 * syncs the folder. abandon or the destructor removes a temporary that was never placed. The
 * temporary's name carries the writer's process id, which writer_of reads back.
 * remove_atomic_leftovers uses that id, together with the flock held until the descriptor closes,
 * to tell a dead writer's file from a live one.
 */
#include "common/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <ctime>

#include "common/files.h"

namespace common {

namespace {

// Separates the target's leaf from the writer's process id in a temporary's name; begin builds
// names with it and writer_of parses them, so both must keep the same form.
constexpr std::string_view kMark = ".tmp-";

std::string leaf_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process id in a temporary's name; 0 when the name is not one.
long writer_of(std::string_view name) {
    // Example: ".notes.db.tmp-4321-7" gives 4321. rfind takes the last mark, so a leaf that itself
    // contains ".tmp-" still parses; a mark at position 0 means there is no leaf at all.
    if (name.size() < 2 || name.front() != '.') return 0;
    const std::size_t mark = name.rfind(kMark);
    if (mark == std::string_view::npos || mark == 0) return 0;
    std::string_view rest = name.substr(mark + kMark.size());
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == rest.size()) return 0;
    const auto digits = [](std::string_view part) {
        return part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1))) return 0;
    long pid = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + dash, pid);
    // Capping at INT_MAX keeps the later cast to pid_t in range.
    if (error != std::errc() || pid <= 0 || pid > INT_MAX) return 0;
    return pid;
}

Failure failure(int error_number, const std::string& what, const std::string& path) {
    return failure_from_errno(error_number, what + " " + path);
}

}  // namespace

Result<AtomicFile> AtomicFile::begin(const std::string& target, Placing placing) {
    if (target.empty() || target.back() == '/') return Failure{Fault::Other, "no file name: " + target};
    // One counter serves the whole process, so threads writing beside the same target get
    // different numbers; the process id in the prefix separates processes.
    static std::atomic<unsigned> counter{0};
    AtomicFile file;
    file.target_ = target;
    file.placing_ = placing;
    const std::string prefix = folder_of(target) + "/." + leaf_of(target) + std::string(kMark) +
                               std::to_string(::getpid()) + "-";
    // O_EXCL makes a taken name fail with EEXIST, which only moves on to the next number, for up
    // to 100 tries; any other error ends begin at once.
    for (int attempt = 0; attempt < 100 && file.fd_ < 0; ++attempt) {
        file.temporary_ = prefix + std::to_string(counter.fetch_add(1));
        file.fd_ = ::open(file.temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (file.fd_ < 0 && errno != EEXIST) {
            const int error = errno;
            file.temporary_.clear();
            return failure(error, "cannot create a file beside", target);
        }
    }
    if (file.fd_ < 0) {
        file.temporary_.clear();
        return Failure{Fault::Other, "no free temporary name beside " + target};
    }
    // Held until the file is placed or removed: a sweep takes only files whose
    // lock is free.
    ::flock(file.fd_, LOCK_EX);
    // With Replace, the new file takes the existing regular file's permission bits instead of 0666
    // less the umask. If fchmod fails, returning destroys file, and its destructor removes the
    // temporary.
    struct stat existing {};
    if (placing == Placing::Replace && ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        ::fchmod(file.fd_, existing.st_mode & 07777) != 0) {
        const int error = errno;
        return failure(error, "cannot keep the permissions of", target);
    }
    return file;
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      fd_(other.fd_),
      placing_(other.placing_) {
    other.fd_ = -1;
    other.temporary_.clear();
}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
    if (this != &other) {
        // This object's own unfinished write is dropped first, so its temporary is not left
        // behind.
        abandon();
        target_ = std::move(other.target_);
        temporary_ = std::move(other.temporary_);
        fd_ = other.fd_;
        placing_ = other.placing_;
        other.fd_ = -1;
        other.temporary_.clear();
    }
    return *this;
}

AtomicFile::~AtomicFile() { abandon(); }

void AtomicFile::abandon() {
    // The temporary is removed before the close, so the flock stays held until the name is gone. A
    // second call finds both fields cleared and does nothing.
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Status AtomicFile::write(std::string_view bytes) {
    if (fd_ < 0) return Failure{Fault::Other, "write after the end: " + target_};
    if (!write_all(fd_, bytes.data(), bytes.size())) return failure(errno, "cannot write", temporary_);
    return {};
}

Status AtomicFile::commit() {
    if (fd_ < 0 || temporary_.empty()) return Failure{Fault::Other, "commit after the end: " + target_};
    const auto give_up = [this](int error, const std::string& what) -> Status {
        abandon();
        return failure(error, what, target_);
    };
    // The data must be on disk before the name points at it; otherwise a crash could leave the
    // target's name on an empty or partial file.
    if (::fsync(fd_) != 0) return give_up(errno, "cannot write");
    if (placing_ == Placing::Replace) {
        if (::rename(temporary_.c_str(), target_.c_str()) != 0) return give_up(errno, "cannot replace");
    } else if (::link(temporary_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        struct stat info {};
        // File systems without hard links: a rename, as long as nothing is there.
        const bool no_links = error == EPERM || error == EMLINK || error == ENOTSUP;
        // Without link support, a rename is tried only when lstat finds nothing at the target. A
        // target that is present is reported as EEXIST; any other link error is reported as
        // itself.
        if (!no_links || ::lstat(target_.c_str(), &info) == 0 ||
            ::rename(temporary_.c_str(), target_.c_str()) != 0)
            return give_up(no_links && ::lstat(target_.c_str(), &info) == 0 ? EEXIST : error, "cannot place");
    } else {
        ::unlink(temporary_.c_str());
    }
    temporary_.clear();  // placed: nothing to remove any more
    const int fd = fd_;
    fd_ = -1;
    const bool closed = ::close(fd) == 0;
    // errno is saved now because sync_folder may change it; a failed folder sync is reported ahead
    // of a failed close.
    const int close_error = errno;
    if (!sync_folder(folder_of(target_))) return failure(errno, "cannot make durable the folder of", target_);
    if (!closed) return failure(close_error, "cannot close", target_);
    return {};
}

Status write_file_atomically(const std::string& target, std::string_view bytes, AtomicFile::Placing placing) {
    Result<AtomicFile> file = AtomicFile::begin(target, placing);
    if (!file) return file.failure();
    if (Status written = file->write(bytes); !written) return written;
    return file->commit();
}

bool is_atomic_temporary_name(std::string_view name) { return writer_of(name) != 0; }

// An empty folder means the current directory, and a folder that cannot be opened removes nothing.
// This process's own temporaries are skipped, since its writes may still be running.
int remove_atomic_leftovers(const std::string& folder) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return 0;
    const int dir_fd = ::dirfd(dir);
    const pid_t self = ::getpid();
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const long pid = writer_of(entry->d_name);
        if (pid == 0 || pid == self) continue;
        // O_NONBLOCK keeps the open from waiting on a special file with such a name. O_NOFOLLOW
        // skips links, and the S_ISREG test below leaves alone anything but a regular file.
        const int fd = ::openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat info {};
        // A living writer holds the lock. A free lock with a living process of
        // that id: the writer may have made the file and not yet locked it, or
        // the id serves another program by now; only an old file goes then.
        const bool free = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        // kill with signal 0 only tests the id: ESRCH means there is no such process, while EPERM
        // means one exists.
        const bool gone = ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
        const bool old = std::time(nullptr) - info.st_mtime > 600;
        if (free && (gone || old) && ::unlinkat(dir_fd, entry->d_name, 0) == 0) ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

}  // namespace common

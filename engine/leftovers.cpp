#include "engine/leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/atomic_file.h"
#include "common/files.h"
#include "engine/database_file.h"
#include "engine/log.h"
#include "engine/sqlite_support.h"

namespace engine {

void Database::remove_creation_leftovers(const std::string& folder) { common::remove_atomic_leftovers(folder); }

namespace detail {
namespace {

constexpr std::string_view kSuperJournalMark = "-mj";
// The last eight bytes of a journal that names its super-journal.
constexpr unsigned char kJournalMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};

std::string leaf_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "<file>-mj" followed by hex digits: a super-journal of the file.
bool is_super_journal_of(std::string_view name, std::string_view file) {
    if (name.size() <= file.size() + kSuperJournalMark.size() || name.substr(0, file.size()) != file ||
        name.substr(file.size(), kSuperJournalMark.size()) != kSuperJournalMark)
        return false;
    const std::string_view digits = name.substr(file.size() + kSuperJournalMark.size());
    return digits.find_first_not_of("0123456789ABCDEFabcdef") == std::string_view::npos;
}

// Any super-journal: a name with "-mj" followed by hex digits at its end.
bool is_super_journal(std::string_view name) {
    const std::size_t mark = name.rfind(kSuperJournalMark);
    return mark != std::string_view::npos && mark > 0 && is_super_journal_of(name, name.substr(0, mark));
}

bool read_at(int fd, void* buffer, std::size_t size, off_t offset) {
    return ::pread(fd, buffer, size, offset) == static_cast<ssize_t>(size);
}

uint32_t big_endian(const unsigned char* b) {
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

// What a journal says of super-journals at its end, as SQLite writes it: the
// name, its length and checksum, and the journal magic.
struct JournalEnd {
    bool gone = false;       // no journal of that name
    bool readable = false;   // the journal is there and could be read
    bool hot = false;        // it begins with a byte that is not zero: SQLite may play it back
    bool names_one = false;  // it ends in the magic of a super-journal name
    std::string name;        // the name, when its checksum holds
};

JournalEnd end_of_journal(const std::string& journal) {
    JournalEnd end;
    const int fd = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        end.gone = errno == ENOENT || errno == ENOTDIR;
        return end;
    }
    struct stat info {};
    unsigned char tail[16];
    unsigned char first = 0;
    end.readable = ::fstat(fd, &info) == 0 && (info.st_size < 16 || read_at(fd, tail, sizeof tail, info.st_size - 16)) &&
                   (info.st_size == 0 || read_at(fd, &first, 1, 0));
    // SQLite writes a journal's header with zeros until the journal is on
    // the disk and only then changes the file: a journal that begins with a
    // zero was never played back nor needed.
    end.hot = first != 0;
    if (end.readable && info.st_size >= 16 && std::equal(tail + 8, tail + 16, kJournalMagic)) {
        end.names_one = true;
        const uint32_t length = big_endian(tail);
        uint32_t checksum = big_endian(tail + 4);
        if (length > 0 && length <= 65536 && length <= info.st_size - 16) {
            std::string name(length, '\0');
            if (read_at(fd, name.data(), length, info.st_size - 16 - length)) {
                // Summed as SQLite sums it: over the bytes as plain chars.
                for (char c : name) checksum -= static_cast<uint32_t>(static_cast<int>(c));
                if (checksum == 0) end.name = std::move(name);
            }
        }
    }
    ::close(fd);
    return end;
}

// The journals a super-journal lists (zero-terminated full paths).
std::vector<std::string> journals_listed_in(const std::string& super_journal) {
    std::vector<std::string> journals;
    const int fd = ::open(super_journal.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return journals;
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = bytes.find('\0', start);
        const std::size_t stop = end == std::string::npos ? bytes.size() : end;
        if (stop > start) journals.push_back(bytes.substr(start, stop - start));
        start = stop + 1;
    }
    return journals;
}

// True when a journal listed in the super-journal may still name it: its
// transaction is then to be rolled back through it, and the super-journal
// must stay. Only journals that are gone, name no super-journal or clearly
// name another one let it go.
bool still_named(const std::string& super_journal) {
    const std::string leaf = leaf_of(super_journal);
    for (const std::string& journal : journals_listed_in(super_journal)) {
        const JournalEnd end = end_of_journal(journal);
        if (end.gone) continue;
        if (!end.readable) return true;
        if (!end.hot || !end.names_one) continue;
        if (end.name.empty() || leaf_of(end.name) == leaf) return true;
    }
    return false;
}

}  // namespace

void remove_leftovers_of_killed_writers(sqlite3* db, const std::string& path) {
    const std::string folder = common::folder_of(path);
    const std::string file = leaf_of(path);
    const std::string journal = path + "-journal";
    // The super-journals of transactions this file took part in: named after
    // it (it was the first file), or listing its journal.
    std::vector<std::string> found;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (!is_super_journal(entry->d_name)) continue;
            const std::string super_journal = folder + "/" + entry->d_name;
            bool ours = is_super_journal_of(entry->d_name, file);
            for (const std::string& listed : ours ? std::vector<std::string>() : journals_listed_in(super_journal))
                ours = ours || leaf_of(listed) == file + "-journal";
            if (ours) found.push_back(super_journal);
        }
        ::closedir(dir);
    }
    struct stat info {};
    const bool journal_left = ::lstat(journal.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    if (found.empty() && !journal_left) return;

    // The write lock of the file, without waiting: a writer holds it while it
    // makes the file's journal, and a commit that made one of the file's
    // super-journals holds it until the super-journal is gone.
    sqlite3_busy_timeout(db, 0);
    const int locked = exec(db, "BEGIN IMMEDIATE");
    int removed = 0;
    const auto remove = [&removed](const std::string& leftover) {
        if (::unlink(leftover.c_str()) == 0) {
            ++removed;
        } else if (errno != ENOENT) {
            qCWarning(lcEngine).noquote()
                << QString::fromStdString("cannot remove " + leftover + ": " + std::strerror(errno));
        }
    };
    if (locked == SQLITE_OK) {
        // Still there after the first read, which rolls back a hot journal:
        // a cold one.
        if (journal_left) remove(journal);
        for (const std::string& super_journal : found)
            if (!still_named(super_journal)) remove(super_journal);
        exec(db, "ROLLBACK");
    }
    sqlite3_busy_timeout(db, busy_timeout_ms());
    if (removed > 0 && !common::sync_folder(folder))
        qCWarning(lcEngine).noquote() << QString::fromStdString("cannot make durable the folder " + folder);
}

}  // namespace detail
}  // namespace engine

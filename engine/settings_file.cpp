/*
 * Reads and edits an INI-style settings file line by line, keeping every untouched line's bytes
 * and line end exactly as they lie on disk. Both paths split the file with split_lines and
 * classify each line with parse, which works on the UTF-8 form of the GBK bytes. A read returns
 * the first matching key of a matching section. A write goes through write_entries: it checks
 * every name first, takes the exclusive lock on path + ".lock", reads the current bytes, applies
 * set_value once per entry in order, joins the lines back with their own ends and hands the result
 * to common::write_file_atomically.
 */
#include "engine/settings_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <cerrno>
#include <optional>

#include "common/atomic_file.h"
#include "common/files.h"
#include "common/text.h"
#include "engine/log.h"

namespace engine {
namespace {

// LF is not a blank because split_lines has already removed it, while a CR that is left inside a
// line counts as one.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// Only ASCII A to Z are folded, so bytes of 0x80 and above (UTF-8 sequences) must match exactly;
// "Main" and "mAIN" are the same name.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The explicit length 3 keeps the NUL in the set; the plain literal would end at it and search
// only CR and LF.
bool has_line_breaking(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos; }

// A section or key name as it is compared, or nothing when it is refused.
std::optional<std::string> section_name(std::string_view raw) {
    // A "]" is refused because parse ends a section name at the first "]", so such a name could
    // never be found again.
    if (has_line_breaking(raw) || raw.find(']') != raw.npos) return std::nullopt;
    const std::string_view name = trimmed(raw);
    if (name.empty()) return std::nullopt;
    return std::string(name);
}

std::optional<std::string> key_name(std::string_view raw) {
    // parse splits a key line at its first "=" and takes a line starting with "[" as a section, so
    // either would make the key unreadable.
    if (has_line_breaking(raw) || raw.find('=') != raw.npos) return std::nullopt;
    const std::string_view name = trimmed(raw);
    if (name.empty() || name.front() == '[') return std::nullopt;
    return std::string(name);
}

// Each CR, LF or NUL becomes one space, so the length stays the same.
std::string flattened(std::string value) {
    for (char& c : value)
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    return value;
}

// One line of the file as it lies on disk (GBK bytes, without its line end).
struct Line {
    std::string raw;
    std::string end;  // "\r\n", "\n" or "" for a last line without one
};

enum class Kind { Other, Section, Key };

struct Parsed {
    Kind kind = Kind::Other;
    std::string name;   // section or key, trimmed
    std::string value;  // of a key, trimmed
};

// Only the start of the line and its first "=" decide the kind; blank lines and lines with neither
// become Other. A header without "]" takes the rest of the line as its name ("[Main" gives
// "Main"), and any text after "]" is ignored.
Parsed parse(const std::string& raw) {
    Parsed p;
    const std::string text = common::gbk_to_utf8(raw);
    const std::string_view line = trimmed(text);
    if (line.starts_with('[')) {
        p.kind = Kind::Section;
        const std::size_t close = line.find(']');
        // close - 1 is the length between the brackets: for "[ab]" close is 3, and substr(1, 2)
        // gives "ab".
        p.name = trimmed(line.substr(1, close == line.npos ? line.npos : close - 1));
    } else if (const std::size_t eq = line.find('='); eq != line.npos) {
        p.kind = Kind::Key;
        p.name = trimmed(line.substr(0, eq));
        p.value = trimmed(line.substr(eq + 1));
    }
    return p;
}

// Splits at LF only and moves a CR before it into end, so raw + end rebuilds the input exactly:
// "a\r\nb" gives {"a", "\r\n"} and {"b", ""}. Empty input gives no lines, and a final LF adds no
// empty line.
std::vector<Line> split_lines(const std::string& bytes) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t nl = bytes.find('\n', pos);
        Line line;
        if (nl == std::string::npos) {
            line.raw = bytes.substr(pos);
            pos = bytes.size();
        } else {
            line.raw = bytes.substr(pos, nl - pos);
            line.end = "\n";
            if (!line.raw.empty() && line.raw.back() == '\r') {
                line.raw.pop_back();
                line.end = "\r\n";
            }
            pos = nl + 1;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// false when the file cannot be read; a missing file reads as empty with missing set.
bool read_whole(const std::string& path, std::string& bytes, bool& missing) {
    bytes.clear();
    missing = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Only a file that does not exist counts as a successful, empty read; any other open error
        // fails.
        missing = errno == ENOENT;
        return missing;
    }
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

// The first matching key in any block of the section gets its value replaced. Otherwise the key
// goes at the end of the section's first block, or, when the section is missing, into a new
// section at the end of the file.
void set_value(std::vector<Line>& lines, const std::string& section, const std::string& key,
               const std::string& value) {
    const std::string value_bytes = common::utf8_to_gbk_lossless(value);
    std::optional<std::size_t> section_header;
    bool in_section = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Parsed p = parse(lines[i].raw);
        if (p.kind == Kind::Section) {
            in_section = same_name(p.name, section);
            // Only the first header is kept, so a section that appears twice gets new keys in its
            // first block.
            if (in_section && !section_header) section_header = i;
        } else if (p.kind == Kind::Key && in_section && same_name(p.name, key)) {
            // Keep the key as written; replace what follows its "=".
            std::string& raw = lines[i].raw;
            // Everything up to and including the first "=" stays, including the key's spelling and
            // spacing; the old value and its blanks are replaced.
            raw = raw.substr(0, raw.find('=') + 1) + value_bytes;
            return;
        }
    }
    Line added{common::utf8_to_gbk_lossless(key) + "=" + value_bytes, "\r\n"};
    std::size_t at = lines.size();
    if (section_header) {
        // Behind the last line of the section that is not blank.
        at = *section_header + 1;
        // at moves past each non-blank line of the section, so trailing blank lines stay after the
        // new key: with the header at 0, "a=1" at 1, "" at 2 and "[B]" at 3, the key is inserted
        // at 2.
        for (std::size_t i = *section_header + 1; i < lines.size(); ++i) {
            if (parse(lines[i].raw).kind == Kind::Section) break;
            if (!trimmed(lines[i].raw).empty()) at = i + 1;
        }
        // The line before the insertion point may be the file's last line without an end; giving
        // it CRLF keeps the new key from joining it.
        if (lines[at - 1].end.empty()) lines[at - 1].end = "\r\n";
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(added));
        return;
    }
    if (!lines.empty() && lines.back().end.empty()) lines.back().end = "\r\n";
    lines.push_back(Line{"[" + common::utf8_to_gbk_lossless(section) + "]", "\r\n"});
    lines.push_back(std::move(added));
}


// A settings file that exists is replaced only when it may be written: the
// user can write it, and it is not marked read-only (no write permission for
// anyone, which counts also for root). A read-only file stays as it is.
bool may_replace(const std::string& path) {
    struct stat st {};
    // Nothing there yet means nothing to protect, so the write may go on and create the file.
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISREG(st.st_mode) || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// Holds the exclusive lock on the companion lock file while it lives.
class WriteLock {
public:
    // Creates the lock file if needed and waits for the exclusive lock, retrying when a signal
    // interrupts; on any failure fd_ is -1 and held() is false.
    explicit WriteLock(const std::string& path) {
        fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ < 0) return;
        int r;
        do {
            r = ::flock(fd_, LOCK_EX);
        } while (r != 0 && errno == EINTR);
        if (r != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~WriteLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

bool write_entries(const std::string& path, const std::string& section, const SettingEntries& entries,
                   bool only_new_file) {
    // Every name is checked before the lock or any I/O, so one refused name writes nothing at all.
    if (path.empty()) return false;
    const std::optional<std::string> sec = section_name(section);
    if (!sec) return false;
    std::vector<std::pair<std::string, std::string>> cleaned;
    for (const auto& [key, value] : entries) {
        const std::optional<std::string> k = key_name(key);
        if (!k) return false;
        cleaned.emplace_back(*k, flattened(value));
    }
    // The lock lives until the function returns, so reading, editing and replacing form one step
    // that other writers taking this lock cannot interleave.
    const WriteLock lock(path);
    if (!lock.held()) return false;
    // Under the lock: what writers killed in the middle left goes first.
    common::remove_atomic_leftovers(common::folder_of(path));
    std::string bytes;
    bool missing = false;
    if (only_new_file) {
        struct stat st {};
        // lstat also sees a dangling symbolic link, so any entry at the path refuses creation;
        // bytes stays empty and the section is written into an empty file.
        if (::lstat(path.c_str(), &st) == 0) return false;
    } else if (!may_replace(path) || !read_whole(path, bytes, missing)) {
        return false;
    }
    std::vector<Line> lines = split_lines(bytes);
    // A key given twice ends with its later value, because the second call finds the line that the
    // first one wrote.
    for (const auto& [key, value] : cleaned) set_value(lines, *sec, key, value);
    std::string out;
    for (const Line& line : lines) out += line.raw + line.end;
    const common::Status written = common::write_file_atomically(
        path, out, only_new_file ? common::AtomicFile::Placing::CreateNew : common::AtomicFile::Placing::Replace);
    if (!written) qCWarning(lcEngine).noquote() << QString::fromStdString(written.failure().detail);
    return written.ok();
}

}  // namespace

// A key line before any section header belongs to no section and is never matched; the first match
// wins, cut to max_setting_bytes.
std::string read_setting(const std::string& path, const std::string& section, const std::string& key) {
    if (path.empty()) return {};
    const std::optional<std::string> sec = section_name(section);
    const std::optional<std::string> k = key_name(key);
    if (!sec || !k) return {};
    std::string bytes;
    bool missing = false;
    if (!read_whole(path, bytes, missing) || missing) return {};
    bool in_section = false;
    for (const Line& line : split_lines(bytes)) {
        const Parsed p = parse(line.raw);
        if (p.kind == Kind::Section)
            in_section = same_name(p.name, *sec);
        else if (p.kind == Kind::Key && in_section && same_name(p.name, *k))
            return common::cut_to_byte_width(p.value, max_setting_bytes);
    }
    return {};
}

bool write_setting(const std::string& path, const std::string& section, const std::string& key,
                   const std::string& value) {
    return write_entries(path, section, {{key, value}}, false);
}

bool write_settings(const std::string& path, const std::string& section, const SettingEntries& entries) {
    return write_entries(path, section, entries, false);
}

void remove_settings_leftovers(const std::string& path) {
    if (!path.empty()) common::remove_atomic_leftovers(common::folder_of(path));
}

bool create_settings_file(const std::string& path, const std::string& section, const SettingEntries& entries) {
    return write_entries(path, section, entries, true);
}

}  // namespace engine

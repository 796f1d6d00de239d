/*
 * Packs a folder's regular files into a Deflate zip and unpacks or checks zip archives, on top of
 * minizip's zip and unzip calls. Every reading path starts with open_archive, which reads the
 * whole central directory into RawEntry records and refuses the archive before any entry data is
 * touched. verify and extract then walk the archive a second time in the same order, pairing the
 * nth entry with the nth record. All entry data passes through read_current_entry, which streams
 * chunks to a sink and checks length and CRC. compress_folder writes under a temporary name and
 * calls verify on that file before renaming it.
 */
#include "runtime/zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "common/text.h"

namespace fs = std::filesystem;

namespace rt {

namespace {

constexpr std::size_t kChunk = 64 * 1024;
// Bit 11 of the general-purpose flag marks a UTF-8 name and bit 0 an encrypted entry; a made-by
// high byte of 3 means Unix, so readers take the upper 16 bits of the external attributes as a
// Unix mode.
constexpr unsigned long kUtf8NameFlag = 1u << 11;
constexpr unsigned long kEncryptedFlag = 1u;
constexpr unsigned long kMadeByUnix = 3u << 8;
constexpr unsigned long kZipVersion = 20;  // 2.0: Deflate

// Walks one sequence at a time: the lead byte gives the count of continuation bytes (1 for
// 110xxxxx, 2 for 1110xxxx, 3 for 11110xxx) and its payload bits; any other lead byte, a stray
// continuation byte included, fails. Example: C3 A9 gives extra 1 and code (0x03 << 6) | 0x29 =
// 0xE9, which passes. An empty string is valid.
bool is_valid_utf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // Bytes i+1 .. i+extra must lie inside the string, so a sequence cut off at the end fails.
        if (i + extra >= s.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            code = (code << 6) | (d & 0x3F);
        }
        // Overlong forms, surrogates and values beyond U+10FFFF.
        if ((extra == 1 && code < 0x80) || (extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000) ||
            code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

// The stored name as UTF-8 (see the header).
std::string decode_name(const std::string& raw, unsigned long flags) {
    // A flagged name is kept unchanged even when its bytes are not valid UTF-8; an unflagged name
    // that is valid UTF-8 is also kept, and only the rest goes through the GBK conversion.
    if ((flags & kUtf8NameFlag) != 0 || is_valid_utf8(raw)) return raw;
    return common::gbk_to_utf8(raw);
}

// Uses local time, as DOS times carry no zone. Before 1980 the stamp is pinned to 1 January 1980
// with a zero clock; after 2107 only the year is clamped and month, day and time stay. tm_zip
// takes the full year and a 0-based month, as std::tm gives it.
tm_zip zip_time_of(time_t seconds) {
    std::tm local{};
    localtime_r(&seconds, &local);
    tm_zip t{};
    int year = local.tm_year + 1900;
    // The DOS date holds 1980 .. 2107.
    if (year < 1980) {
        t.tm_year = 1980;
        t.tm_mon = 0;
        t.tm_mday = 1;
        return t;
    }
    year = std::min(year, 2107);
    t.tm_year = static_cast<uInt>(year);
    t.tm_mon = static_cast<uInt>(local.tm_mon);
    t.tm_mday = static_cast<uInt>(local.tm_mday);
    t.tm_hour = static_cast<uInt>(local.tm_hour);
    t.tm_min = static_cast<uInt>(local.tm_min);
    t.tm_sec = static_cast<uInt>(local.tm_sec);
    return t;
}

// Flushes a file or, with O_DIRECTORY, a folder to disk; a failure to open or flush is ignored, so
// this never turns a success into a failure.
void sync_path(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Closes the archive on every return path; callers start it at nullptr and open_archive fills it
// in.
struct UnzCloser {
    unzFile file;
    ~UnzCloser() {
        if (file) unzClose(file);
    }
};

// Closes the descriptor at the end of its scope; a negative one is left alone.
struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// One entry of the central directory as read.
struct RawEntry {
    ZipEntryInfo info;
    // The name after safe_entry_name; read_directory refuses every entry where this would be
    // empty, so each stored one is non-empty and keeps a trailing '/' for folders.
    std::string safe_name;
};

// Reads the central directory and checks every entry; false (with the reason
// in error) when the archive cannot be read or is refused.
bool read_directory(unzFile file, std::vector<RawEntry>& entries, std::string& error) {
    entries.clear();
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(file, &global) != UNZ_OK) {
        error = "not a zip archive";
        return false;
    }
    int status = unzGoToFirstFile(file);
    while (status == UNZ_OK) {
        unz_file_info64 info{};
        // The first call passes no buffer only to learn the name's length; the second reads the
        // name into a string of exactly that size.
        if (unzGetCurrentFileInfo64(file, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            error = "unreadable directory entry";
            return false;
        }
        std::string raw(info.size_filename, '\0');
        if (unzGetCurrentFileInfo64(file, &info, raw.data(), static_cast<uLong>(raw.size()), nullptr, 0, nullptr,
                                    0) != UNZ_OK) {
            error = "unreadable directory entry";
            return false;
        }
        RawEntry entry;
        entry.info.name = decode_name(raw, info.flag);
        entry.info.size = info.uncompressed_size;
        entry.info.method = static_cast<int>(info.compression_method);
        // A raw name holding a NUL byte is refused like an unsafe one. Folders are recognised from
        // the made-safe name, so "a\b\" becomes "a/b/" and counts as a folder.
        entry.safe_name = raw.find('\0') == std::string::npos ? safe_entry_name(entry.info.name) : std::string();
        entry.info.directory = !entry.safe_name.empty() && entry.safe_name.back() == '/';
        if (entry.safe_name.empty()) {
            error = "unsafe entry name: " + entry.info.name;
            return false;
        }
        // For archives made on Unix the upper 16 bits of the external attributes hold the file
        // mode; a link type there refuses the whole archive.
        if (((info.external_fa >> 16) & S_IFMT) == S_IFLNK) {
            error = "symbolic link entry: " + entry.info.name;
            return false;
        }
        if ((info.flag & kEncryptedFlag) != 0) {
            error = "encrypted entry: " + entry.info.name;
            return false;
        }
        // Only stored (0) and Deflate data can be read; folders carry no data and skip this check.
        if (!entry.info.directory && entry.info.method != 0 && entry.info.method != Z_DEFLATED) {
            error = "unsupported compression method: " + entry.info.name;
            return false;
        }
        entries.push_back(std::move(entry));
        status = unzGoToNextFile(file);
    }
    // The walk must stop at the end of the list; any other status means the directory broke off
    // midway.
    if (status != UNZ_END_OF_LIST_OF_FILE) {
        error = "damaged central directory";
        return false;
    }
    // The walked count must equal the count in the end-of-directory record, so an entry missing
    // from one of the two is caught.
    if (entries.size() != global.number_entry) {
        error = "entry count mismatch";
        return false;
    }
    return true;
}

// Opens the archive and reads its checked central directory.
bool open_archive(const std::string& archive, UnzCloser& file, std::vector<RawEntry>& entries, std::string& error) {
    // From here the caller's UnzCloser owns the handle, also when reading the directory fails.
    file.file = unzOpen64(archive.c_str());
    if (!file.file) {
        error = "cannot open the archive: " + archive;
        return false;
    }
    return read_directory(file.file, entries, error);
}

// Reads the current entry to its end, handing each chunk to sink; checks the
// length and the CRC.
template <typename Sink>
bool read_current_entry(unzFile file, const RawEntry& entry, Sink&& sink, std::string& error) {
    if (unzOpenCurrentFile(file) != UNZ_OK) {
        error = "cannot open entry: " + entry.info.name;
        return false;
    }
    std::vector<char> buffer(kChunk);
    uint64_t total = 0;
    bool ok = true;
    for (;;) {
        // Returns the bytes read, 0 at the end of the entry, a negative value on damaged data.
        const int n = unzReadCurrentFile(file, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n < 0) {
            error = "damaged data: " + entry.info.name;
            ok = false;
            break;
        }
        if (n == 0) break;
        total += static_cast<uint64_t>(n);
        if (!sink(buffer.data(), static_cast<std::size_t>(n))) {
            error = "cannot write: " + entry.info.name;
            ok = false;
            break;
        }
    }
    // The entry is closed on every path; failures are then reported in this order: read or sink
    // error, length, close result.
    const int closed = unzCloseCurrentFile(file);
    if (!ok) return false;
    // Compares with the central directory's uncompressed size: a directory claiming 100 bytes
    // whose data ends after 90 fails here.
    if (total != entry.info.size) {
        error = "length mismatch: " + entry.info.name;
        return false;
    }
    if (closed != UNZ_OK) {
        error = closed == UNZ_CRCERROR ? "CRC mismatch: " + entry.info.name : "damaged data: " + entry.info.name;
        return false;
    }
    return true;
}

// Makes the folders of a relative path below root one by one, refusing any
// part that exists as a symbolic link or as a file.
bool make_folders_below(const fs::path& root, const std::string& relative, std::string& error) {
    // Each step appends one part and inspects it with lstat, which does not follow links: "a/b"
    // checks root/a, then root/a/b. An empty relative path skips the loop and succeeds. EEXIST
    // from mkdir is accepted for a folder that appeared between lstat and mkdir; the mode is
    // reduced by the umask.
    fs::path current = root;
    std::size_t start = 0;
    while (start < relative.size()) {
        std::size_t slash = relative.find('/', start);
        if (slash == std::string::npos) slash = relative.size();
        current /= relative.substr(start, slash - start);
        start = slash + 1;
        struct stat st {};
        if (::lstat(current.c_str(), &st) == 0) {
            if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
                error = "not a folder: " + current.string();
                return false;
            }
            continue;
        }
        if (::mkdir(current.c_str(), 0777) != 0 && errno != EEXIST) {
            error = "cannot create folder: " + current.string();
            return false;
        }
    }
    return true;
}

// Writes the current entry to root/name through a temporary file that is
// renamed over the target only when the data passed its CRC.
bool extract_current_entry(unzFile file, const RawEntry& entry, const fs::path& root, std::string& error) {
    // Splits "sub/x/a.txt" into folder "sub/x" and leaf "a.txt"; a name without '/' has an empty
    // folder and lands in root itself.
    const std::string& name = entry.safe_name;
    const std::size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash);
    const std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    if (!make_folders_below(root, folder, error)) return false;
    const fs::path parent = folder.empty() ? root : root / folder;
    const fs::path target = parent / leaf;

    // The counter persists across calls; with the process id it gives names like
    // ".a.txt.part-<pid>-<n>" in the target's own folder, so the final rename stays inside one
    // folder.
    static unsigned counter = 0;
    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = parent / ("." + leaf + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        // O_EXCL and O_NOFOLLOW never open an existing file or link of that name; EEXIST moves to
        // the next number, up to 100 tries, and any other error stops at once.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = "cannot create: " + target.string();
        return false;
    }
    bool ok;
    {
        FdCloser closer{fd};
        ok = read_current_entry(
            file, entry,
            [fd](const char* data, std::size_t size) {
                // Writes the whole chunk, resuming after partial writes and retrying when
                // interrupted; a write of 0 bytes counts as failure.
                while (size > 0) {
                    const ssize_t n = ::write(fd, data, size);
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) return false;
                    data += n;
                    size -= static_cast<std::size_t>(n);
                }
                return true;
            },
            error);
        // The data reaches the disk before the rename makes it visible under its name; the closer
        // shuts the descriptor at the end of this block.
        if (ok && ::fsync(fd) != 0) {
            error = "cannot write: " + target.string();
            ok = false;
        }
    }
    // rename replaces the directory entry, so an existing file or link named like the target is
    // swapped out rather than written through; a folder of that name makes it fail.
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        error = "cannot replace: " + target.string();
        ok = false;
    }
    // On any failure the partial file is removed and the target stays as it was.
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

// Adds one file to the open archive.
bool add_file(zipFile zip, const fs::path& path, const std::string& name, std::string& error) {
    // Opens first and checks the type with fstat on the same descriptor, so the file checked is
    // the file read; a folder or device is refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read: " + path.string();
        return false;
    }
    FdCloser closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "cannot read: " + path.string();
        return false;
    }
    zip_fileinfo info{};
    info.tmz_date = zip_time_of(st.st_mtime);
    // The upper 16 bits carry a Unix mode: a file with mode 0644 stores (S_IFREG | 0644) << 16, so
    // readers see a regular file with its permission bits.
    info.external_fa = (static_cast<uLong>(S_IFREG | (st.st_mode & 07777)) << 16);
    // Sizes of 0xFFFFFFFF bytes or more do not fit the plain 32-bit fields and need Zip64 records.
    const int zip64 = static_cast<uint64_t>(st.st_size) >= 0xFFFFFFFFull ? 1 : 0;
    // Raw Deflate (negative window bits, as zip entries carry no zlib header) at the default
    // level, no password, made-by Unix 2.0 and the UTF-8 name flag.
    if (zipOpenNewFileInZip4_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0,
                                kMadeByUnix | kZipVersion, kUtf8NameFlag, zip64) != ZIP_OK) {
        error = "cannot add entry: " + name;
        return false;
    }
    std::vector<char> buffer(kChunk);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read: " + path.string();
            ok = false;
            break;
        }
        if (n == 0) break;
        if (zipWriteInFileInZip(zip, buffer.data(), static_cast<unsigned>(n)) != ZIP_OK) {
            error = "cannot write the archive";
            ok = false;
            break;
        }
    }
    // The entry is always closed, even after a failed read, so the archive can still be closed; a
    // close error is recorded only when nothing failed before, keeping the first reason.
    if (zipCloseFileInZip(zip) != ZIP_OK && ok) {
        error = "cannot write the archive";
        ok = false;
    }
    return ok;
}

}  // namespace

// Backslashes become '/' before the checks, so "\x" is caught as absolute. The loop runs until
// start passes the size, so the part after the last '/' is seen; empty and "." parts are dropped.
// Examples: "./a//b\c" gives "a/b/c", "a/./" gives "a/", while "x/../y" and "./" give empty.
std::string safe_entry_name(const std::string& name) {
    std::string unified = name;
    std::replace(unified.begin(), unified.end(), '\\', '/');
    if (unified.empty() || unified.front() == '/') return {};
    if (unified.size() >= 2 && unified[1] == ':' && std::isalpha(static_cast<unsigned char>(unified[0])))
        return {};
    std::string result;
    std::size_t start = 0;
    while (start <= unified.size()) {
        std::size_t slash = unified.find('/', start);
        if (slash == std::string::npos) slash = unified.size();
        const std::string part = unified.substr(start, slash - start);
        start = slash + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") return {};
        if (!result.empty()) result += '/';
        result += part;
    }
    if (result.empty()) return {};
    if (unified.back() == '/') result += '/';
    return result;
}

bool ZipUnit::compress_folder(const std::string& folder, const std::string& archive) {
    last_error_.clear();
    std::error_code ec;
    const fs::path root(folder);
    if (folder.empty() || !fs::is_directory(root, ec)) {
        last_error_ = "no such folder: " + folder;
        return false;
    }
    const fs::path target(archive);
    // A bare file name puts the temporary file in the current folder.
    const fs::path target_folder = target.has_parent_path() ? target.parent_path() : fs::path(".");

    // mkstemp replaces XXXXXX with a unique suffix and creates the file beside the archive, so the
    // later rename stays in one folder; it is closed at once because zipOpen64 reopens it by name.
    std::string temporary = (target_folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        last_error_ = "cannot create the archive: " + archive;
        return false;
    }
    ::close(fd);
    // Keeps a reason already recorded by a helper and removes the temporary file; every failure
    // after mkstemp goes through here.
    auto fail = [&](const std::string& why) {
        if (last_error_.empty()) last_error_ = why;
        ::unlink(temporary.c_str());
        return false;
    };

    // The files in a fixed order; the archive being written is left out, should
    // it lie inside the folder.
    std::vector<std::pair<std::string, fs::path>> files;
    // Default options do not descend into linked folders; is_regular_file below follows links, so
    // a link to a file is read as that file.
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    if (ec) return fail("cannot list: " + folder);
    const fs::path temporary_path = fs::absolute(temporary, ec);
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return fail("cannot list: " + folder);
        std::error_code entry_error;
        if (!it->is_regular_file(entry_error)) continue;
        if (fs::equivalent(it->path(), temporary_path, entry_error)) continue;
        // Entry names are '/'-separated paths relative to the folder: folder/sub/a.txt is stored
        // as "sub/a.txt".
        files.emplace_back(it->path().lexically_relative(root).generic_string(), it->path());
    }
    if (ec) return fail("cannot list: " + folder);
    // Sorting by name gives the same entry order whatever order the file system lists them in.
    std::sort(files.begin(), files.end());

    zipFile zip = zipOpen64(temporary.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return fail("cannot create the archive: " + archive);
    bool ok = true;
    for (const auto& [name, path] : files) {
        if (!add_file(zip, path, name, last_error_)) {
            ok = false;
            break;
        }
    }
    // zipClose writes the central directory; its failure is recorded only when all entries went
    // in.
    if (zipClose(zip, nullptr) != ZIP_OK && ok) {
        last_error_ = "cannot write the archive: " + archive;
        ok = false;
    }
    if (!ok) return fail(last_error_);
    // The data is flushed before verify reads it back and before the rename.
    sync_path(temporary, O_RDONLY);

    // Only an archive that reads back whole is given its name.
    if (!verify(temporary)) return fail("the written archive does not read back: " + last_error_);
    if (::rename(temporary.c_str(), archive.c_str()) != 0) return fail("cannot name the archive: " + archive);
    // Flushing the folder makes the rename itself durable.
    sync_path(target_folder.string(), O_RDONLY | O_DIRECTORY);
    last_error_.clear();
    return true;
}

bool ZipUnit::list(const std::string& archive, std::vector<ZipEntryInfo>& entries) {
    last_error_.clear();
    // Cleared first, so entries is empty after a failure; only the info part of each record is
    // handed out.
    entries.clear();
    UnzCloser file{nullptr};
    std::vector<RawEntry> raw;
    if (!open_archive(archive, file, raw, last_error_)) return false;
    for (auto& entry : raw) entries.push_back(std::move(entry.info));
    return true;
}

bool ZipUnit::verify(const std::string& archive) {
    last_error_.clear();
    UnzCloser file{nullptr};
    std::vector<RawEntry> entries;
    if (!open_archive(archive, file, entries, last_error_)) return false;
    std::size_t index = 0;
    // A second walk in archive order, pairing the nth entry with the nth record of the first walk;
    // a second walk longer than the first is refused. Folders carry no data and are skipped.
    for (int status = unzGoToFirstFile(file.file); status == UNZ_OK; status = unzGoToNextFile(file.file), ++index) {
        if (index >= entries.size()) {
            last_error_ = "entry count mismatch";
            return false;
        }
        if (entries[index].info.directory) continue;
        // A sink that keeps nothing: only the length and the CRC are checked.
        if (!read_current_entry(file.file, entries[index], [](const char*, std::size_t) { return true; }, last_error_))
            return false;
    }
    return true;
}

bool ZipUnit::extract(const std::string& archive, const std::string& folder) {
    last_error_.clear();
    UnzCloser file{nullptr};
    std::vector<RawEntry> entries;
    // The archive is checked before the target folder is touched, so a refused archive creates
    // nothing.
    if (!open_archive(archive, file, entries, last_error_)) return false;

    std::error_code ec;
    if (folder.empty()) {
        last_error_ = "no target folder";
        return false;
    }
    // Errors here are ignored and the stat below decides; stat follows links, so folder may be a
    // link to a folder.
    fs::create_directories(fs::path(folder), ec);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        last_error_ = "cannot create folder: " + folder;
        return false;
    }
    // Resolves links and relative parts once; every entry is then placed and checked below this
    // resolved root.
    const fs::path root = fs::canonical(fs::path(folder), ec);
    if (ec) {
        last_error_ = "cannot create folder: " + folder;
        return false;
    }

    std::size_t index = 0;
    for (int status = unzGoToFirstFile(file.file); status == UNZ_OK; status = unzGoToNextFile(file.file), ++index) {
        if (index >= entries.size()) {
            last_error_ = "entry count mismatch";
            return false;
        }
        const RawEntry& entry = entries[index];
        if (entry.info.directory) {
            // Drops the trailing '/' that safe_entry_name keeps before making the folders.
            std::string name = entry.safe_name;
            name.pop_back();
            if (!make_folders_below(root, name, last_error_)) return false;
            continue;
        }
        if (!extract_current_entry(file.file, entry, root, last_error_)) return false;
    }
    return true;
}

}  // namespace rt

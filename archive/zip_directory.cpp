/*
 * Reads a zip archive's central directory through minizip and checks it as a whole, then streams
 * one entry's data to a caller's sink. open_archive stats the path to tell a missing file from an
 * unreadable one, opens it with minizip and hands the handle to read_directory. read_directory
 * walks every entry, decodes its name, finds its real size and refuses unsafe names, symbolic
 * links, encrypted entries and unknown methods. It also cross-checks the directory against the
 * archive's end record, by entry count and by byte size read straight from the file.
 * read_current_entry expects the caller to have made an entry current in minizip, and it compares
 * the bytes it passes on with the size and CRC the directory holds.
 */
#include "archive/zip_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <optional>

#include "common/text.h"

namespace archive {

namespace {

// Size of each read in read_current_entry: 64 KiB per call to unzReadCurrentFile.
constexpr std::size_t kChunk = 64 * 1024;
// General purpose bit 11 of the zip format: the stored name is UTF-8.
constexpr unsigned long kUtf8NameFlag = 1u << 11;
// General purpose bit 0 marks an encrypted entry, which read_directory refuses.
constexpr unsigned long kEncryptedFlag = 1u;

// Puts the path after the message, e.g. damaged("a.zip", "no end record") gives "no end record
// (a.zip)"; read_current_entry passes the entry name here instead.
common::Failure damaged(const std::string& path, const std::string& what) {
    return common::Failure{common::Fault::Damaged, what + " (" + path + ")"};
}

// Strict UTF-8 check: the lead byte fixes a length of 1 to 4 bytes, and every following byte must
// have the form 10xxxxxx.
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
        // The last continuation byte, at i + extra, must lie inside s; e.g. a three-byte lead at
        // index 0 of a 2-byte string fails, since 0 + 2 >= 2.
        if (i + extra >= s.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            // Example: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9, which is at least 0x80
            // and so is accepted.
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

// The stored name as UTF-8 (see zip.h).
std::string decode_name(const std::string& raw, unsigned long flags) {
    // Pure ASCII and any valid UTF-8 pass unchanged even without the flag; only other bytes are
    // read as GBK.
    if ((flags & kUtf8NameFlag) != 0 || is_valid_utf8(raw)) return raw;
    return common::gbk_to_utf8(raw);
}

// The uncompressed size of an entry. Sizes from 4 GiB on stand in the zip64
// extra field (header 0x0001), which minizip's own reading misses on 64-bit
// systems; it is read here.
uint64_t uncompressed_size(const unz_file_info64& info, const unsigned char* extra, uLong extra_size) {
    // 0xFFFFFFFF in the 32-bit field means the real size lies in the zip64 block.
    if (info.uncompressed_size != 0xFFFFFFFFull) return info.uncompressed_size;
    auto u16 = [&](uLong at) { return static_cast<unsigned>(extra[at] | (extra[at + 1] << 8)); };
    // Each extra block is a little-endian 2-byte id and 2-byte size, then its data; the block
    // header must fit before it is read.
    for (uLong at = 0; at + 4 <= extra_size;) {
        const unsigned id = u16(at), size = u16(at + 2);
        // The uncompressed size is the first 8 bytes of the zip64 block, and it is taken only when
        // those bytes lie wholly inside the buffer.
        if (id == 0x0001 && size >= 8 && at + 4 + 8 <= extra_size) {
            uint64_t value = 0;
            for (int i = 7; i >= 0; --i) value = (value << 8) | extra[at + 4 + static_cast<uLong>(i)];
            return value;
        }
        at += 4 + size;
    }
    // No usable zip64 block: the 32-bit value is returned as it stands.
    return info.uncompressed_size;
}

// The size in bytes of the central directory as the archive's end record
// states it: the zip64 end record when a locator points to one (as minizip
// reads it), else the plain end record. Nothing when neither is found.
std::optional<uint64_t> directory_size_in_end_record(const std::string& path) {
    // Opened apart from minizip's handle; Closer closes it on every return below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::nullopt;
    const uint64_t file_size = static_cast<uint64_t>(info.st_size);
    // The end record (22 bytes) and a comment of at most 65535 bytes.
    const uint64_t tail_size = std::min<uint64_t>(file_size, 22 + 0xFFFF);
    std::vector<unsigned char> tail(tail_size);
    if (::pread(fd, tail.data(), tail.size(), static_cast<off_t>(file_size - tail_size)) !=
        static_cast<ssize_t>(tail.size()))
        return std::nullopt;
    // Little-endian integer of the given width in bytes.
    const auto number = [](const unsigned char* at, int bytes) {
        uint64_t value = 0;
        for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | at[i];
        return value;
    };
    // The last signature found from the end, as minizip looks for it.
    const auto last = [&](uint32_t signature, std::size_t length) -> const unsigned char* {
        // The first position tried is tail.size() - length, so a found record always fits in tail;
        // a tail shorter than length finds nothing.
        for (std::size_t at = tail.size() >= length ? tail.size() - length + 1 : 0; at-- > 0;)
            if (number(&tail[at], 4) == signature) return &tail[at];
        return nullptr;
    };
    const unsigned char* locator = last(0x07064b50, 20);
    // The locator is used only when it names disk 0 for the zip64 record (offset 4) and a total of
    // one disk (offset 16).
    if (locator != nullptr && number(locator + 4, 4) == 0 && number(locator + 16, 4) == 1) {
        unsigned char record[56];
        const uint64_t offset = number(locator + 8, 8);
        // Comparing offset with file_size - 56, rather than offset + 56 with file_size, keeps a
        // huge offset from wrapping around.
        if (file_size >= sizeof record && offset <= file_size - sizeof record &&
            ::pread(fd, record, sizeof record, static_cast<off_t>(offset)) == static_cast<ssize_t>(sizeof record) &&
            number(record, 4) == 0x06064b50)
            return number(record + 40, 8);
    }
    // Central directory size: 4 bytes at offset 12 of the plain end record.
    if (const unsigned char* end = last(0x06054b50, 22)) return number(end + 12, 4);
    return std::nullopt;
}

// Reads the central directory and checks every entry.
common::Result<std::vector<directory::RawEntry>> read_directory(unzFile file, const std::string& path) {
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(file, &global) != UNZ_OK) return damaged(path, "not a zip archive");
    // Refused before a single entry is read: the count the archive claims, and
    // below, the entries actually found (the claim may lie).
    if (global.number_entry > kMaxArchiveEntries)
        return common::Failure{common::Fault::TooLarge, "more than " + std::to_string(kMaxArchiveEntries) +
                                                            " entries (" + std::to_string(global.number_entry) +
                                                            ") in " + path};
    // minizip reads as many entries as the end record counts; a directory that
    // holds more (or fewer) than that would pass for a smaller archive.
    const std::optional<uint64_t> directory_size = directory_size_in_end_record(path);
    // Fails when the tail cannot be read or holds no end record signature.
    if (!directory_size) return damaged(path, "no end record");
    uint64_t directory_read = 0;
    std::vector<directory::RawEntry> entries;
    int status = unzGoToFirstFile(file);
    while (status == UNZ_OK) {
        // Checked before each entry is read, so no more than kMaxArchiveEntries are collected even
        // when number_entry understates the count.
        if (entries.size() == kMaxArchiveEntries)
            return common::Failure{common::Fault::TooLarge,
                                   "more than " + std::to_string(kMaxArchiveEntries) + " entries in " + path};
        unz_file_info64 info{};
        // This first call only learns the field lengths that size the buffers filled by the second
        // call.
        if (unzGetCurrentFileInfo64(file, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return damaged(path, "unreadable directory entry");
        std::string raw(info.size_filename, '\0');
        // At least one byte keeps the buffer from being empty; only size_file_extra bytes are
        // parsed.
        std::vector<unsigned char> extra(std::max<uLong>(info.size_file_extra, 1));
        if (unzGetCurrentFileInfo64(file, &info, raw.data(), static_cast<uLong>(raw.size()), extra.data(),
                                    static_cast<uLong>(extra.size()), nullptr, 0) != UNZ_OK)
            return damaged(path, "unreadable directory entry");
        // Each central directory record is 46 fixed bytes plus its name, extra and comment; e.g. a
        // 10-byte name with nothing else adds 56. The sum must equal the end record's size.
        directory_read += 46 + uint64_t{info.size_filename} + info.size_file_extra + info.size_file_comment;
        directory::RawEntry entry;
        entry.info.name = decode_name(raw, info.flag);
        entry.info.size = uncompressed_size(info, extra.data(), info.size_file_extra);
        entry.info.method = static_cast<int>(info.compression_method);
        // A name with an embedded NUL gets an empty safe_name and is refused two lines below.
        entry.safe_name = raw.find('\0') == std::string::npos ? safe_entry_name(entry.info.name) : std::string();
        entry.info.directory = !entry.safe_name.empty() && entry.safe_name.back() == '/';
        if (entry.safe_name.empty()) return damaged(path, "unsafe entry name " + entry.info.name);
        // The Unix mode sits in the high 16 bits of the external attributes.
        if (((info.external_fa >> 16) & S_IFMT) == S_IFLNK)
            return damaged(path, "symbolic link entry " + entry.info.name);
        if ((info.flag & kEncryptedFlag) != 0) return damaged(path, "encrypted entry " + entry.info.name);
        // Directory entries skip the method check; files must be stored (0) or Deflate.
        if (!entry.info.directory && entry.info.method != 0 && entry.info.method != Z_DEFLATED)
            return damaged(path, "unsupported compression method of " + entry.info.name);
        entries.push_back(std::move(entry));
        status = unzGoToNextFile(file);
    }
    // Any status other than the end of the list means the walk stopped early.
    if (status != UNZ_END_OF_LIST_OF_FILE) return damaged(path, "damaged central directory");
    // Compares the entries found with the count the end record claims.
    if (entries.size() != global.number_entry) return damaged(path, "entry count mismatch");
    if (directory_read != *directory_size)
        return damaged(path, "the central directory holds " + std::to_string(*directory_size) +
                                 " bytes, its " + std::to_string(entries.size()) + " counted entries " +
                                 std::to_string(directory_read));
    return entries;
}

}  // namespace

// Example: "./docs\a.txt" gives "docs/a.txt", "x/../y" gives "", and "C:x" gives "" because of the
// drive letter.
std::string safe_entry_name(const std::string& name) {
    std::string unified = name;
    std::replace(unified.begin(), unified.end(), '\\', '/');
    if (unified.empty() || unified.front() == '/') return {};
    if (unified.size() >= 2 && unified[1] == ':' && std::isalpha(static_cast<unsigned char>(unified[0])))
        return {};
    std::string result;
    std::size_t start = 0;
    // "<=" lets the loop take the part after the last slash; a trailing slash yields one empty
    // part, which is skipped.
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
    // Names made only of "." and empty parts, such as "./", are refused.
    if (result.empty()) return {};
    // The trailing slash is kept because read_directory takes it as the mark of a directory.
    if (unified.back() == '/') result += '/';
    return result;
}

namespace directory {

common::Result<std::vector<RawEntry>> open_archive(const std::string& path, OpenArchive& archive) {
    struct stat info {};
    // stat before minizip, so that errno can tell Missing from Unreadable.
    if (::stat(path.c_str(), &info) != 0) {
        const int error = errno;
        return common::Failure{error == ENOENT || error == ENOTDIR ? common::Fault::Missing : common::Fault::Unreadable,
                               common::failure_from_errno(error, "cannot open the archive " + path).detail};
    }
    // The handle stays in archive even when read_directory fails, and OpenArchive's destructor
    // closes it.
    archive.file = unzOpen64(path.c_str());
    if (!archive.file) {
        // A file that opens is no archive; one that does not is unreadable.
        if (S_ISREG(info.st_mode) && ::access(path.c_str(), R_OK) == 0) return damaged(path, "not a zip archive");
        return common::Failure{common::Fault::Unreadable, "cannot open the archive " + path};
    }
    return read_directory(archive.file, path);
}

common::Status read_current_entry(unzFile file, const RawEntry& entry, const Sink& sink,
                                  common::ProgressCounter* progress) {
    const std::string& name = entry.info.name;
    // Requires the caller to have made this entry current with unzGoToFirstFile or
    // unzGoToNextFile.
    if (unzOpenCurrentFile(file) != UNZ_OK) return damaged(name, "cannot open the entry");
    std::vector<char> buffer(kChunk);
    uint64_t total = 0;
    common::Status status;
    for (;;) {
        const int n = unzReadCurrentFile(file, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n < 0) {
            status = n == UNZ_ERRNO ? common::Failure{common::Fault::Unreadable, "cannot read the entry " + name}
                                    : damaged(name, "damaged data");
            break;
        }
        // Zero means the entry's data has ended.
        if (n == 0) break;
        total += static_cast<uint64_t>(n);
        // Never more than the directory claims: the free space was counted by
        // the claims.
        if (total > entry.info.size) {
            status = damaged(name, "data longer than the directory says");
            break;
        }
        // Progress counts the bytes before the sink sees them.
        if (progress) progress->done += static_cast<uint64_t>(n);
        status = sink(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        if (!status) break;
    }
    // Closed on every path, so minizip can move on to the next entry.
    const int closed = unzCloseCurrentFile(file);
    // Failures are reported in a fixed order: a read or sink failure first, then a short length,
    // then the close result, which carries the CRC check.
    if (!status) return status;
    if (total != entry.info.size) return damaged(name, "length mismatch");
    if (closed != UNZ_OK) return damaged(name, closed == UNZ_CRCERROR ? "CRC mismatch" : "damaged data");
    return {};
}

}  // namespace directory

}  // namespace archive

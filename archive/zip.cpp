/*
 * Reads, checks, extracts and writes zip archives through minizip. Reading opens the archive and
 * checks every central directory entry, refusing it whole on an unsafe name, a symbolic link, an
 * encrypted entry or a method other than store or Deflate; each entry's data is then streamed with
 * its length and CRC checked, and extraction writes each file through a temporary renamed into
 * place. Writing compresses each file in slices on a SlicePool's threads, writes them in order as
 * raw Deflate into a locked temporary archive and inflates them again as a check. The finished
 * directory is read back before the temporary is renamed over the target. Each ZipUnit method
 * shown clears last_error_ first and leaves the reason there when it returns false.
 */
#include "archive/zip.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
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
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/files.h"
#include "common/text.h"

namespace fs = std::filesystem;

namespace archive {

namespace {

// Read buffer for entry data: each unzReadCurrentFile call hands at most 64 KiB to the sink.
constexpr std::size_t kChunk = 64 * 1024;
// General-purpose flag bit 11: the stored name is UTF-8. It is set on every entry written here,
// and decode_name honours it.
constexpr unsigned long kUtf8NameFlag = 1u << 11;
// General-purpose flag bit 0: the entry is encrypted, which read_directory refuses.
constexpr unsigned long kEncryptedFlag = 1u;
// Host system 3 in the high byte of "version made by": readers then take the upper 16 bits of
// external_fa as a Unix mode.
constexpr unsigned long kMadeByUnix = 3u << 8;
constexpr unsigned long kZipVersion = 20;  // 2.0: Deflate

// Strict UTF-8 check. Each lead byte fixes how many continuation bytes follow (0 to 3), and each
// continuation must have the form 10xxxxxx. The decoded value must not be overlong, a surrogate or
// above U+10FFFF. For example, C3 A9 decodes to U+00E9 and passes, while C0 A9 decodes to 0x29,
// below 0x80, and fails as overlong.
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
            // Continuation bytes and F8..FF cannot start a sequence.
            return false;
        }
        // A sequence cut off by the end of the string fails: a three-byte lead at index 1 of a
        // 3-byte string gives 1 + 2 >= 3.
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
    // Names with the UTF-8 flag, or that are valid UTF-8 anyway, are kept as stored. Only other
    // byte strings go through common::gbk_to_utf8.
    if ((flags & kUtf8NameFlag) != 0 || is_valid_utf8(raw)) return raw;
    return common::gbk_to_utf8(raw);
}

// Converts a Unix time to minizip's broken-down local time, with the full year in tm_year.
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

// Closes the minizip reader on scope exit. A null handle, left when opening failed, is skipped.
struct UnzCloser {
    unzFile file;
    ~UnzCloser() {
        if (file) unzClose(file);
    }
};

// Closes the descriptor on scope exit; negative values are ignored.
struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// One entry of the central directory as read.
struct RawEntry {
    // info is what list() hands out. safe_name is the normalised path used for extraction, and it
    // is empty when the name was refused.
    ZipEntryInfo info;
    std::string safe_name;
};

// The uncompressed size of an entry. Sizes from 4 GiB on stand in the zip64
// extra field (header 0x0001), which minizip's own reading misses on 64-bit
// systems; it is read here.
uint64_t uncompressed_size(const unz_file_info64& info, const unsigned char* extra, uLong extra_size) {
    // Only the 32-bit marker 0xFFFFFFFF sends the search into the extra field; any other value is
    // the real size.
    if (info.uncompressed_size != 0xFFFFFFFFull) return info.uncompressed_size;
    auto u16 = [&](uLong at) { return static_cast<unsigned>(extra[at] | (extra[at + 1] << 8)); };
    // Each extra record is a little-endian 16-bit id and a 16-bit data length, followed by its
    // data. The walk stops when fewer than four header bytes remain. In record 0x0001 the first 8
    // data bytes are the size, so 01 00 08 00 followed by 00 00 00 00 01 00 00 00 yields 2^32.
    for (uLong at = 0; at + 4 <= extra_size;) {
        const unsigned id = u16(at), size = u16(at + 2);
        if (id == 0x0001 && size >= 8 && at + 4 + 8 <= extra_size) {
            uint64_t value = 0;
            // Builds the little-endian value from byte 7, the most significant, down to byte 0.
            for (int i = 7; i >= 0; --i) value = (value << 8) | extra[at + 4 + static_cast<uLong>(i)];
            return value;
        }
        at += 4 + size;
    }
    // With no usable zip64 record, the marker itself is returned.
    return info.uncompressed_size;
}

// Reads the central directory and checks every entry; false (with the reason
// in error) when the archive cannot be read or is refused.
bool read_directory(unzFile file, std::vector<RawEntry>& entries, std::string& error) {
    // On a refusal, entries may hold the entries accepted before the refused one.
    entries.clear();
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(file, &global) != UNZ_OK) {
        error = "not a zip archive";
        return false;
    }
    int status = unzGoToFirstFile(file);
    while (status == UNZ_OK) {
        unz_file_info64 info{};
        // The first call only learns the lengths of the name and the extra field. The second fills
        // buffers of exactly those sizes.
        if (unzGetCurrentFileInfo64(file, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            error = "unreadable directory entry";
            return false;
        }
        std::string raw(info.size_filename, '\0');
        // The buffer has at least one byte, so data() is a real pointer even when the entry has no
        // extra field.
        std::vector<unsigned char> extra(std::max<uLong>(info.size_file_extra, 1));
        if (unzGetCurrentFileInfo64(file, &info, raw.data(), static_cast<uLong>(raw.size()), extra.data(),
                                    static_cast<uLong>(extra.size()), nullptr, 0) != UNZ_OK) {
            error = "unreadable directory entry";
            return false;
        }
        RawEntry entry;
        entry.info.name = decode_name(raw, info.flag);
        entry.info.size = uncompressed_size(info, extra.data(), info.size_file_extra);
        entry.info.method = static_cast<int>(info.compression_method);
        // A name with an embedded zero byte is refused outright. Otherwise safe_entry_name
        // normalises it, and a trailing slash in the result marks a folder entry.
        entry.safe_name = raw.find('\0') == std::string::npos ? safe_entry_name(entry.info.name) : std::string();
        entry.info.directory = !entry.safe_name.empty() && entry.safe_name.back() == '/';
        if (entry.safe_name.empty()) {
            error = "unsafe entry name: " + entry.info.name;
            return false;
        }
        // The upper 16 bits of external_fa hold the Unix mode. A symbolic link type there refuses
        // the whole archive.
        if (((info.external_fa >> 16) & S_IFMT) == S_IFLNK) {
            error = "symbolic link entry: " + entry.info.name;
            return false;
        }
        if ((info.flag & kEncryptedFlag) != 0) {
            error = "encrypted entry: " + entry.info.name;
            return false;
        }
        // Folder entries may carry any method; file entries must be stored (0) or Deflate (8).
        if (!entry.info.directory && entry.info.method != 0 && entry.info.method != Z_DEFLATED) {
            error = "unsupported compression method: " + entry.info.name;
            return false;
        }
        entries.push_back(std::move(entry));
        status = unzGoToNextFile(file);
    }
    // Any status other than the end-of-list marker means the walk stopped on damage.
    if (status != UNZ_END_OF_LIST_OF_FILE) {
        error = "damaged central directory";
        return false;
    }
    // The count in the end record must equal the entries actually walked, so a truncated or padded
    // directory is refused.
    if (entries.size() != global.number_entry) {
        error = "entry count mismatch";
        return false;
    }
    return true;
}

// Opens the archive and reads its checked central directory.
bool open_archive(const std::string& archive, UnzCloser& file, std::vector<RawEntry>& entries, std::string& error) {
    // file takes the handle, so it is closed on every return path of the caller.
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
bool read_current_entry(unzFile file, const RawEntry& entry, Sink&& sink, std::string& error,
                        ZipProgress* progress) {
    // Works on minizip's current entry, which the caller must have positioned on entry.
    if (unzOpenCurrentFile(file) != UNZ_OK) {
        error = "cannot open entry: " + entry.info.name;
        return false;
    }
    std::vector<char> buffer(kChunk);
    uint64_t total = 0;
    bool ok = true;
    for (;;) {
        // A negative count is a read or inflate error; zero is the end of the entry.
        const int n = unzReadCurrentFile(file, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n < 0) {
            error = "damaged data: " + entry.info.name;
            ok = false;
            break;
        }
        if (n == 0) break;
        total += static_cast<uint64_t>(n);
        // Progress counts uncompressed bytes as they arrive, before the sink has taken them.
        if (progress) progress->done += static_cast<uint64_t>(n);
        if (!sink(buffer.data(), static_cast<std::size_t>(n))) {
            error = "cannot write: " + entry.info.name;
            ok = false;
            break;
        }
    }
    // The entry is closed even after a failure, so the reader can move on or be closed.
    const int closed = unzCloseCurrentFile(file);
    if (!ok) return false;
    // Length is checked before the close result, so a short or long entry reports a length
    // mismatch even if closing also failed.
    if (total != entry.info.size) {
        error = "length mismatch: " + entry.info.name;
        return false;
    }
    if (closed != UNZ_OK) {
        // minizip reports a CRC result only when the whole entry was read; other close errors are
        // reported as damage.
        error = closed == UNZ_CRCERROR ? "CRC mismatch: " + entry.info.name : "damaged data: " + entry.info.name;
        return false;
    }
    return true;
}

// Makes the folders of a relative path below root one by one, refusing any
// part that exists as a symbolic link or as a file.
bool make_folders_below(const fs::path& root, const std::string& relative, std::string& error) {
    // An empty relative path makes nothing and succeeds. relative is expected in safe_entry_name's
    // form: parts separated by single slashes, with no "." or "..".
    fs::path current = root;
    std::size_t start = 0;
    while (start < relative.size()) {
        std::size_t slash = relative.find('/', start);
        if (slash == std::string::npos) slash = relative.size();
        current /= relative.substr(start, slash - start);
        start = slash + 1;
        struct stat st {};
        // lstat sees a symbolic link as itself and never follows it, even one that points at a
        // folder.
        if (::lstat(current.c_str(), &st) == 0) {
            if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
                error = "not a folder: " + current.string();
                return false;
            }
            continue;
        }
        // EEXIST is tolerated for a folder created by someone else between lstat and mkdir.
        if (::mkdir(current.c_str(), 0777) != 0 && errno != EEXIST) {
            error = "cannot create folder: " + current.string();
            return false;
        }
    }
    return true;
}

// Writes the current entry to root/name through a temporary file that is
// renamed over the target only when the data passed its CRC.
bool extract_current_entry(unzFile file, const RawEntry& entry, const fs::path& root, std::string& error,
                           ZipProgress* progress) {
    const std::string& name = entry.safe_name;
    const std::size_t slash = name.rfind('/');
    // Splits "a/b/c.txt" into folder "a/b" and leaf "c.txt". A name without a slash has an empty
    // folder and lands directly in root.
    const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash);
    const std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    if (!make_folders_below(root, folder, error)) return false;
    const fs::path parent = folder.empty() ? root : root / folder;
    const fs::path target = parent / leaf;

    // The temporary ".leaf.part-<pid>-<n>" sits next to the target, so the rename stays within one
    // file system. The counter gives each attempt a new n.
    static unsigned counter = 0;
    fs::path temporary;
    int fd = -1;
    // O_EXCL with O_NOFOLLOW never reuses or follows an existing path. Only EEXIST leads to
    // another name, up to 100 tries; any other error stops at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = parent / ("." + leaf + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        error = "cannot create: " + target.string();
        return false;
    }
    bool ok;
    {
        // The descriptor is closed at the end of this block, before the rename or unlink.
        FdCloser closer{fd};
        ok = read_current_entry(
            file, entry,
            [fd](const char* data, std::size_t size) { return common::write_all(fd, data, size); },
            error, progress);
        // The data reaches the disk before the rename makes it visible under the target's name.
        if (ok && ::fsync(fd) != 0) {
            error = "cannot write: " + target.string();
            ok = false;
        }
    }
    // rename replaces an existing file at the target in one step, so the target holds either its
    // old content or the complete, CRC-checked data.
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        error = "cannot replace: " + target.string();
        ok = false;
    }
    // On any failure the partial temporary is removed and the target is left untouched.
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

// ---- writing ----------------------------------------------------------------

// Level 5: within 2 % of level 6 in size on case data, and a quarter less work.
constexpr int kLevel = 5;
constexpr std::size_t kSlice = 512u << 10;     // bytes of input per slice
constexpr std::size_t kDictionary = 32u << 10; // the Deflate window

// The processors this process may run on.
unsigned processors() {
    // The count comes from the affinity mask, or 1 when the mask cannot be read, and is then
    // clamped to 1..16. Eight allowed processors give eight workers; sixty-four give sixteen.
    cpu_set_t set;
    const int n = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    return std::clamp(static_cast<unsigned>(n), 1u, 16u);
}

// One slice of a file, compressed on its own: raw Deflate primed with the
// window of data before it, ended by a sync flush (byte-aligned, not the last
// block), so that the slices of a file in order form one Deflate stream; with
// last, the final block (that slice is empty). Slices and their buffers are
// used again and again, so that no memory is taken and given back per slice.
struct Slice {
    std::vector<unsigned char> input;  // the window before the data, then the data
    // Bytes at the front of input that prime the stream and are not compressed themselves; 0 for
    // the first slice of a file.
    std::size_t dictionary_size = 0;
    bool last = false;
    std::vector<unsigned char> out;    // its first out_size bytes hold the result
    std::size_t out_size = 0;
    // CRC-32 of the slice's own data only, which the writer combines into the file's CRC.
    uLong crc = 0;
    // Set by compress only when out holds a complete result.
    bool ok = false;
    bool done = false;  // guarded by the pool's mutex

    std::size_t size() const { return input.size() - dictionary_size; }
};

// A Deflate stream kept for many slices (reset between them).
class Deflater {
public:
    // Raw Deflate (negative window bits: no zlib header or trailer) with a 2^15 window and memory
    // level 8. A failed init leaves ready_ false, and every compress then reports failure.
    Deflater() { ready_ = deflateInit2(&z_, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
    ~Deflater() {
        if (ready_) deflateEnd(&z_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    void compress(Slice& slice) {
        slice.ok = false;
        const unsigned char* data = slice.input.data() + slice.dictionary_size;
        const std::size_t size = slice.size();
        // The CRC is taken from the data before any compression step, so it describes the slice
        // even when compression fails.
        slice.crc = crc32(0L, Z_NULL, 0);
        if (size > 0) slice.crc = crc32_z(slice.crc, data, size);
        if (!ready_ || deflateReset(&z_) != Z_OK) return;
        // The window is installed after the reset, so matches may reach up to 32 KiB back into the
        // previous slice's data, as in one continuous stream.
        if (slice.dictionary_size > 0 &&
            deflateSetDictionary(&z_, slice.input.data(), static_cast<uInt>(slice.dictionary_size)) != Z_OK)
            return;
        // Output room starts at deflateBound plus a margin; the loop below doubles it whenever
        // deflate stops with work left.
        const std::size_t bound = deflateBound(&z_, static_cast<uLong>(size)) + 64;
        if (slice.out.size() < bound) slice.out.resize(bound);
        z_.next_in = const_cast<unsigned char*>(data);
        z_.avail_in = static_cast<uInt>(size);
        std::size_t produced = 0;
        const int flush = slice.last ? Z_FINISH : Z_SYNC_FLUSH;
        for (;;) {
            // next_out is recomputed from data() each round, because growing the buffer may move
            // it; the bytes already produced are kept.
            z_.next_out = slice.out.data() + produced;
            z_.avail_out = static_cast<uInt>(slice.out.size() - produced);
            const int rc = deflate(&z_, flush);
            produced = slice.out.size() - z_.avail_out;
            if (rc == Z_STREAM_END) break;
            // Z_BUF_ERROR only means no progress was possible with the room given, so the buffer
            // grows. Any other error leaves ok false.
            if (rc != Z_OK && rc != Z_BUF_ERROR) return;
            // A sync flush is complete when all input is consumed and room is left over. A last
            // slice instead runs until Z_STREAM_END.
            if (!slice.last && z_.avail_in == 0 && z_.avail_out > 0) break;  // flushed
            slice.out.resize(slice.out.size() * 2);
        }
        slice.out_size = produced;
        slice.ok = true;
    }

private:
    z_stream z_{};
    bool ready_ = false;
};

// Threads that compress slices as they come, for one archive, each with its
// own Deflate stream. The caller hands in slices in file order and takes them
// back in the same order.
class SlicePool {
public:
    // Each worker runs work() with its own Deflater until the pool is destroyed.
    explicit SlicePool(unsigned threads) {
        for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
    }
    // Workers return only when stopping_ is set and the queue is empty, so slices still queued are
    // compressed before the threads are joined.
    ~SlicePool() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_workers_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    SlicePool(const SlicePool&) = delete;
    SlicePool& operator=(const SlicePool&) = delete;

    std::size_t threads() const { return threads_.size(); }

    // The slice must stay alive, with its input unchanged, until wait_for on it returns. done is
    // cleared under the lock, so a reused slice is not taken as already finished.
    void submit(Slice* slice) {
        {
            std::lock_guard lock(mutex_);
            slice->done = false;
            waiting_.push_back(slice);
        }
        wake_workers_.notify_one();
    }
    // Blocks until a worker has finished this particular slice; done is read under the mutex.
    void wait_for(Slice* slice) {
        std::unique_lock lock(mutex_);
        slice_done_.wait(lock, [slice] { return slice->done; });
    }

private:
    void work() {
        Deflater deflater;
        for (;;) {
            Slice* slice = nullptr;
            {
                std::unique_lock lock(mutex_);
                wake_workers_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
                if (waiting_.empty()) return;  // stopping
                slice = waiting_.front();
                waiting_.pop_front();
            }
            // Compression runs outside the lock, so workers compress in parallel. Only the queue
            // and the done flags are guarded.
            deflater.compress(*slice);
            {
                std::lock_guard lock(mutex_);
                slice->done = true;
            }
            // notify_all, because waiters may wait on different slices and each checks its own
            // flag.
            slice_done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_workers_, slice_done_;
    std::deque<Slice*> waiting_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Reads up to size bytes; fewer only at the end of the file. -1 on an error.
ssize_t read_full(int fd, unsigned char* data, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, data + got, size - got);
        // An interrupted read is retried, so a signal never shortens a slice.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        // Zero means end of file: the count so far is returned and may be below size.
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// Inflates an entry's compressed data again as it is written, so that what
// the archive holds is checked against the data read (length and CRC).
class InflateCheck {
public:
    // Raw inflate to match the writer's raw Deflate. A failed init leaves ok_ false, so matches()
    // stays false.
    InflateCheck() { ok_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK; }
    ~InflateCheck() { inflateEnd(&z_); }
    InflateCheck(const InflateCheck&) = delete;
    InflateCheck& operator=(const InflateCheck&) = delete;

    // Consumes all the compressed bytes given, inflating into a 256 KiB buffer round by round and
    // adding each round's output to the running CRC and length. Any inflate error, or data fed
    // after the stream has ended, makes the check fail for good.
    void feed(const unsigned char* data, std::size_t size) {
        z_.next_in = const_cast<unsigned char*>(data);
        z_.avail_in = static_cast<uInt>(size);
        while (ok_ && z_.avail_in > 0 && !ended_) {
            z_.next_out = buffer_.data();
            z_.avail_out = static_cast<uInt>(buffer_.size());
            const int rc = inflate(&z_, Z_NO_FLUSH);
            const std::size_t n = buffer_.size() - z_.avail_out;
            crc_ = crc32_z(crc_, buffer_.data(), n);
            total_ += n;
            // Z_BUF_ERROR is accepted only when the round produced output. Without output it means
            // no progress and fails the check.
            if (rc == Z_STREAM_END) ended_ = true;
            else if (rc != Z_OK && !(rc == Z_BUF_ERROR && n > 0)) ok_ = false;
        }
        if (ended_ && z_.avail_in > 0) ok_ = false;  // data after the end
    }
    // True only for a complete stream with nothing after it, whose inflated bytes have exactly
    // this CRC and length.
    bool matches(uLong crc, uint64_t total) const { return ok_ && ended_ && crc == crc_ && total == total_; }

private:
    z_stream z_{};
    std::vector<unsigned char> buffer_ = std::vector<unsigned char>(256u << 10);
    uLong crc_ = crc32(0L, Z_NULL, 0);
    uint64_t total_ = 0;
    bool ok_ = false;
    bool ended_ = false;
};

// Adds one file to the open archive; a file that is gone is skipped (added
// stays false). Its slices are compressed by the pool while the next ones are
// read, and written in order as they come back, each inflated again on the
// way and checked.
bool add_file(zipFile zip, const ZipSource& source, SlicePool& pool, std::string& error, ZipProgress* progress,
              bool& added) {
    added = false;
    const int fd = ::open(source.path.c_str(), O_RDONLY | O_CLOEXEC);
    // A file removed between listing and opening is not an error: the call succeeds with added
    // false, and the archive gets no entry for it.
    if (fd < 0 && errno == ENOENT) return true;  // removed since it was listed
    if (fd < 0) {
        error = "cannot read: " + source.path;
        return false;
    }
    FdCloser closer{fd};
    struct stat st {};
    // Only regular files are archived; anything else under the path fails the whole archive.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "cannot read: " + source.path;
        return false;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    zip_fileinfo info{};
    // A non-negative source.modified overrides the file's own modification time.
    info.tmz_date = zip_time_of(source.modified >= 0 ? static_cast<time_t>(source.modified) : st.st_mtime);
    // The upper 16 bits hold the regular-file type and the file's permission bits, for example
    // 0100644 for a rw-r--r-- file.
    info.external_fa = (static_cast<uLong>(S_IFREG | (st.st_mode & 07777)) << 16);
    // Room for growth while it is read: beyond 3.75 GiB the entry takes the
    // 64-bit sizes.
    const int zip64 = static_cast<uint64_t>(st.st_size) >= 0xF0000000ull ? 1 : 0;
    // The entry is opened raw, so minizip writes the bytes handed to it as they are. The CRC and
    // the uncompressed size are given only at zipCloseFileInZipRaw64.
    if (zipOpenNewFileInZip4_64(zip, source.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                kLevel, 1 /* raw: the data comes compressed */, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY,
                                nullptr, 0, kMadeByUnix | kZipVersion, kUtf8NameFlag, zip64) != ZIP_OK) {
        error = "cannot add entry: " + source.name;
        return false;
    }

    // From here on the entry is open in the archive, and every path below closes it.
    added = true;
    // Enough slices under way that one thread waiting for a processor does
    // not hold up the others; at most about 40 MB of buffers.
    const std::size_t in_flight_limit = std::min<std::size_t>(8 * pool.threads() + 2, 40);
    // With 4 threads, up to 34 slices are outstanding; from 5 threads on, the cap of 40 applies.
    // in_flight keeps submission order, and finished slices wait in spare for reuse.
    std::deque<std::unique_ptr<Slice>> in_flight;
    std::vector<std::unique_ptr<Slice>> spare;
    InflateCheck check;
    std::vector<unsigned char> window;  // the last bytes read, for the next slice
    // Running CRC and length of the data written so far, built from each slice's own values.
    uLong crc = crc32(0L, Z_NULL, 0);
    uint64_t total = 0;
    bool ok = true;
    bool end = false;
    // Takes the oldest slice back, writes it and keeps it for use again.
    auto write_oldest = [&] {
        // Slices are taken back strictly in submission order, so the output follows file order
        // whichever thread finishes first.
        std::unique_ptr<Slice> slice = std::move(in_flight.front());
        in_flight.pop_front();
        pool.wait_for(slice.get());
        // After the first failure the remaining slices are still waited for, so no worker touches
        // a freed slice, but nothing more is written.
        if (ok && !slice->ok) {
            error = "cannot compress: " + source.path;
            ok = false;
        }
        if (ok && slice->out_size > 0 &&
            zipWriteInFileInZip(zip, slice->out.data(), static_cast<unsigned>(slice->out_size)) != ZIP_OK) {
            error = "cannot write the archive";
            ok = false;
        }
        if (ok) {
            check.feed(slice->out.data(), slice->out_size);
            // crc32_combine joins the running CRC with the slice's CRC over the slice's length,
            // giving the same result as one CRC over all the data.
            crc = crc32_combine(crc, slice->crc, static_cast<z_off_t>(slice->size()));
            total += slice->size();
            if (progress) progress->done += slice->size();
        }
        spare.push_back(std::move(slice));
    };
    while (ok && !end) {
        std::unique_ptr<Slice> slice;
        if (spare.empty()) {
            slice = std::make_unique<Slice>();
            slice->input.reserve(kDictionary + kSlice);
        } else {
            slice = std::move(spare.back());
            spare.pop_back();
        }
        // Each slice's input is the current window followed by up to kSlice new bytes read
        // straight after it.
        slice->dictionary_size = window.size();
        slice->input.resize(window.size() + kSlice);
        std::copy(window.begin(), window.end(), slice->input.begin());
        const ssize_t got = read_full(fd, slice->input.data() + window.size(), kSlice);
        if (got < 0) {
            error = "cannot read: " + source.path;
            ok = false;
            break;
        }
        slice->input.resize(window.size() + static_cast<std::size_t>(got));
        // A short read means end of file. A file of exactly 1 MiB reads two full slices, and then
        // a third read gets 0 bytes, which ends the loop without submitting an empty slice.
        end = static_cast<std::size_t>(got) < kSlice;
        // The window is the last 32 KiB of the input, old window included, so a short slice still
        // passes on a full window. With a 32 KiB window and 10,000 new bytes, the next window is
        // the last 22,768 old bytes plus the 10,000 new ones.
        const std::size_t keep = std::min(kDictionary, slice->input.size());
        window.assign(slice->input.end() - static_cast<std::ptrdiff_t>(keep), slice->input.end());
        if (slice->size() > 0) {
            pool.submit(slice.get());
            in_flight.push_back(std::move(slice));
        }
        while (ok && in_flight.size() >= in_flight_limit) write_oldest();
    }
    // Every slice handed out comes back before this returns.
    while (!in_flight.empty()) write_oldest();
    // The final slice has no input and no window; Z_FINISH gives the block that ends the raw
    // stream. An empty file consists of this block alone, with total 0 and the CRC of no data.
    if (ok) {
        // The final block, by a worker's stream like every slice.
        Slice last;
        last.last = true;
        // last lives on this frame; wait_for returns only after the worker has finished with it.
        pool.submit(&last);
        pool.wait_for(&last);
        if (!last.ok ||
            zipWriteInFileInZip(zip, last.out.data(), static_cast<unsigned>(last.out_size)) != ZIP_OK) {
            error = "cannot write the archive";
            ok = false;
        } else {
            check.feed(last.out.data(), last.out_size);
            // The inflated stream must end exactly here and reproduce the CRC and length of the
            // data read, or the entry is refused.
            if (!check.matches(crc, total)) {
                error = "the compressed data does not read back: " + source.name;
                ok = false;
            }
        }
    }
    // The entry is closed on every path with the sizes and CRC gathered. A close error becomes the
    // reason only when nothing failed before.
    if (zipCloseFileInZipRaw64(zip, total, crc) != ZIP_OK && ok) {
        error = "cannot write the archive";
        ok = false;
    }
    return ok;
}

// The file of a temporary archive, locked while it is written, so that
// remove_abandoned_temporaries knows it is alive.
struct LockedTemporary {
    // path holds mkstemp's template, then the actual name. Closing fd releases the flock, which
    // lets remove_abandoned_temporaries treat the file as abandoned.
    std::string path;
    int fd = -1;
    ~LockedTemporary() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

// Turns an entry name into a relative path with forward slashes, or returns empty to refuse it.
// Absolute paths, drive letters, ".." parts and names that reduce to nothing are refused; empty
// and "." parts are dropped, and a trailing slash is kept to mark a folder. For example, a\.\b//c/
// becomes a/b/c/, while ../x and ./ are both refused.
std::string safe_entry_name(const std::string& name) {
    std::string unified = name;
    std::replace(unified.begin(), unified.end(), '\\', '/');
    if (unified.empty() || unified.front() == '/') return {};
    if (unified.size() >= 2 && unified[1] == ':' && std::isalpha(static_cast<unsigned char>(unified[0])))
        return {};
    std::string result;
    std::size_t start = 0;
    // The <= makes the loop also visit the part after the last slash, even when it is empty.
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

// Lists the regular files below folder, named relative to it. On any error it returns false, and
// files may then hold part of the list.
bool list_folder_files(const std::string& folder, std::vector<ZipSource>& files,
                       const std::function<bool(const std::string& path)>& skip_folder,
                       const std::function<bool(const std::string& path)>& skip_file) {
    files.clear();
    std::error_code ec;
    const fs::path root(folder);
    if (folder.empty() || !fs::is_directory(root, ec)) return false;
    // With directory_options::none, symbolic links to folders are not descended into.
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    if (ec) return false;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return false;
        std::error_code entry_error;
        // is_directory follows links, so a link to a folder is offered to skip_folder here and is
        // never listed.
        if (it->is_directory(entry_error)) {
            if (skip_folder && skip_folder(it->path().string())) it.disable_recursion_pending();
            continue;
        }
        // Pipes, sockets and devices are passed over. A symbolic link to a regular file is listed
        // under the link's own name.
        if (!it->is_regular_file(entry_error)) continue;
        if (skip_file && skip_file(it->path().string())) continue;
        ZipSource source;
        // generic_string gives forward slashes, the form that entry names take.
        source.name = it->path().lexically_relative(root).generic_string();
        source.path = it->path().string();
        files.push_back(std::move(source));
    }
    if (ec) return false;
    // Sorting by name makes the archive's entry order independent of the order the directory is
    // read in.
    std::sort(files.begin(), files.end(), [](const ZipSource& a, const ZipSource& b) { return a.name < b.name; });
    return true;
}

int remove_abandoned_temporaries(const std::string& folder, const std::string& prefix) {
    // Temporaries are named "." + archive name + "." + six characters (mkstemp).
    const std::string start = "." + prefix;
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(folder), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The name must be at least the prefix plus ".zip." plus six characters, with ".zip."
        // exactly eleven characters from the end. For prefix "case", ".case-01.zip.a1B2c3"
        // matches.
        if (name.size() < start.size() + 11 || name.compare(0, start.size(), start) != 0) continue;
        if (name.compare(name.size() - 11, 5, ".zip.") != 0) continue;
        std::error_code type_error;
        if (!it->is_regular_file(type_error) || it->is_symlink(type_error)) continue;
        // O_NOFOLLOW is added on top of the link check; the lock below is taken through this
        // descriptor.
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        // A writer holds its lock until the temporary is renamed or removed.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(it->path().c_str()) == 0) ++removed;
        ::close(fd);
    }
    return removed;
}

// Archives every regular file below folder, skipping nothing and passing no finishing check.
bool ZipUnit::compress_folder(const std::string& folder, const std::string& archive) {
    last_error_.clear();
    std::vector<ZipSource> files;
    if (!list_folder_files(folder, files)) {
        last_error_ = "cannot list: " + folder;
        return false;
    }
    return compress_files(files, archive);
}

bool ZipUnit::compress_files(const std::vector<ZipSource>& files, const std::string& archive,
                             const std::function<bool()>& may_finish) {
    last_error_.clear();
    const fs::path target(archive);
    const fs::path target_folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // The total is the file sizes at this moment. A file that cannot be stat'ed counts 0, and
    // files that change later make done differ from total.
    if (progress_) {
        uint64_t total = 0;
        for (const ZipSource& source : files) {
            struct stat st {};
            if (::stat(source.path.c_str(), &st) == 0) total += static_cast<uint64_t>(st.st_size);
        }
        progress_->done = 0;
        progress_->total = total;
    }

    LockedTemporary temporary;
    // The temporary sits in the target's folder as "." + archive name + six random characters, the
    // pattern remove_abandoned_temporaries looks for. Keeping it in the same folder keeps the
    // final rename on one file system.
    std::string temporary_name = ".";
    temporary_name += target.filename().string();
    temporary_name += ".XXXXXX";
    temporary.path = (target_folder / temporary_name).string();
    temporary.fd = ::mkstemp(temporary.path.data());
    if (temporary.fd < 0) {
        last_error_ = "cannot create the archive: " + archive;
        return false;
    }
    ::flock(temporary.fd, LOCK_EX);
    // Every failure after the temporary exists goes through fail. The first recorded reason wins
    // and the temporary is deleted; LockedTemporary closes its descriptor later.
    auto fail = [&](const std::string& why) {
        if (last_error_.empty()) last_error_ = why;
        ::unlink(temporary.path.c_str());
        return false;
    };

    // minizip opens the temporary by path on its own handle; temporary.fd stays open to hold the
    // lock and to fsync.
    zipFile zip = zipOpen64(temporary.path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return fail("cannot create the archive: " + archive);
    bool ok = true;
    std::vector<std::string> added_names;
    {
        // The pool lives only in this block, so its threads are joined before the archive is
        // closed.
        SlicePool pool(processors());
        for (const ZipSource& source : files) {
            bool added = false;
            // The first file that fails stops the archive. A file skipped because it vanished does
            // not, and its name is left out of added_names.
            if (!add_file(zip, source, pool, last_error_, progress_, added)) {
                ok = false;
                break;
            }
            if (added) added_names.push_back(source.name);
        }
    }
    // zipClose writes the central directory. It runs even after a failure so that the handle is
    // released.
    if (zipClose(zip, nullptr) != ZIP_OK && ok) {
        last_error_ = "cannot write the archive: " + archive;
        ok = false;
    }
    if (!ok) return fail(last_error_);
    // fsync on the mkstemp descriptor flushes the file that the zip handle wrote, before it is
    // checked and renamed.
    if (::fsync(temporary.fd) != 0) return fail("cannot write the archive: " + archive);

    // Only an archive whose directory reads back with every entry is given
    // its name (the data of each entry was checked as it was written).
    {
        UnzCloser file{nullptr};
        std::vector<RawEntry> entries;
        std::string why;
        if (!open_archive(temporary.path, file, entries, why))
            return fail("the written archive does not read back: " + why);
        // The directory read back must list exactly the added files, in the same order.
        bool same = entries.size() == added_names.size();
        for (std::size_t i = 0; same && i < entries.size(); ++i) same = entries[i].info.name == added_names[i];
        if (!same) return fail("the written archive does not read back: its directory differs");
    }
    // may_finish runs after every check and before the archive takes its name; returning false
    // discards the archive.
    if (may_finish && !may_finish()) return fail("the archive was not finished");
    if (::rename(temporary.path.c_str(), archive.c_str()) != 0) return fail("cannot name the archive: " + archive);
    // The folder is synced so that the rename itself is on disk.
    common::sync_folder(target_folder.string());
    last_error_.clear();
    return true;
}

// Entries are returned only when the whole directory passes read_directory's checks; otherwise
// entries stays empty.
bool ZipUnit::list(const std::string& archive, std::vector<ZipEntryInfo>& entries) {
    last_error_.clear();
    entries.clear();
    UnzCloser file{nullptr};
    std::vector<RawEntry> raw;
    if (!open_archive(archive, file, raw, last_error_)) return false;
    for (auto& entry : raw) entries.push_back(std::move(entry.info));
    return true;
}

// Reads every file entry's data to the end and discards it, so a damaged stream, a wrong length or
// a CRC mismatch fails the archive.
bool ZipUnit::verify(const std::string& archive) {
    last_error_.clear();
    UnzCloser file{nullptr};
    std::vector<RawEntry> entries;
    if (!open_archive(archive, file, entries, last_error_)) return false;
    std::size_t index = 0;
    // This walk repeats read_directory's, so index stays paired with entries. Finding more entries
    // than were read fails.
    for (int status = unzGoToFirstFile(file.file); status == UNZ_OK; status = unzGoToNextFile(file.file), ++index) {
        if (index >= entries.size()) {
            last_error_ = "entry count mismatch";
            return false;
        }
        if (entries[index].info.directory) continue;
        if (!read_current_entry(
                file.file, entries[index], [](const char*, std::size_t) { return true; }, last_error_, progress_))
            return false;
    }
    return true;
}

// Extracts every entry below folder and stops at the first failure; files written before it stay
// in place.
bool ZipUnit::extract(const std::string& archive, const std::string& folder) {
    last_error_.clear();
    UnzCloser file{nullptr};
    std::vector<RawEntry> entries;
    if (!open_archive(archive, file, entries, last_error_)) return false;

    std::error_code ec;
    if (folder.empty()) {
        last_error_ = "no target folder";
        return false;
    }
    // Errors of create_directories are ignored here; the stat below decides whether a folder is
    // there.
    fs::create_directories(fs::path(folder), ec);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        last_error_ = "cannot create folder: " + folder;
        return false;
    }
    // root has its links resolved, so entries are placed relative to the real folder.
    const fs::path root = fs::canonical(fs::path(folder), ec);
    if (ec) {
        last_error_ = "cannot create folder: " + folder;
        return false;
    }
    if (progress_) {
        uint64_t total = 0;
        // The total comes from the directory sizes, which read_current_entry checks against each
        // entry's data as it goes.
        for (const RawEntry& entry : entries) total += entry.info.size;
        progress_->done = 0;
        progress_->total = total;
    }

    std::size_t index = 0;
    for (int status = unzGoToFirstFile(file.file); status == UNZ_OK; status = unzGoToNextFile(file.file), ++index) {
        if (index >= entries.size()) {
            last_error_ = "entry count mismatch";
            return false;
        }
        const RawEntry& entry = entries[index];
        if (entry.info.directory) {
            // A folder entry's safe_name always ends in a slash, which is dropped before the
            // folders are made.
            std::string name = entry.safe_name;
            name.pop_back();
            if (!make_folders_below(root, name, last_error_)) return false;
            continue;
        }
        if (!extract_current_entry(file.file, entry, root, last_error_, progress_)) return false;
    }
    return true;
}

}  // namespace archive

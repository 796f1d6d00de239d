// The zip unit's writing: files into one archive, written as one atomic file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <minizip/ioapi.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <QString>
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <deque>
#include <filesystem>
#include <memory>
#include <system_error>

#include "archive/deflate_slices.h"
#include "archive/log.h"
#include "archive/zip.h"
#include "archive/zip_directory.h"
#include "common/atomic_file.h"
#include "common/files.h"

namespace fs = std::filesystem;

namespace archive {

namespace {

using namespace slices;

constexpr unsigned long kUtf8NameFlag = 1u << 11;
constexpr unsigned long kMadeByUnix = 3u << 8;
constexpr unsigned long kZipVersion = 20;  // 2.0: Deflate

common::Failure read_failure(int error, const std::string& path) {
    common::Failure failure = common::failure_from_errno(error, "cannot read " + path);
    if (failure.fault != common::Fault::Missing) failure.fault = common::Fault::Unreadable;
    return failure;
}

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

// Reads up to size bytes; fewer only at the end of the file. -1 on an error.
ssize_t read_full(int fd, unsigned char* data, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, data + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// ---- the archive file as minizip writes it ------------------------------------

// minizip writes through these functions into the atomic file's descriptor,
// so that the cause of a failed write (a full disk) is known exactly.
struct Output {
    int fd = -1;
    int error = 0;  // errno of the first failure
};

voidpf ZCALLBACK output_open(voidpf opaque, const void*, int) { return opaque; }

uLong ZCALLBACK output_read(voidpf, voidpf stream, void* data, uLong size) {
    auto* out = static_cast<Output*>(stream);
    const ssize_t n = read_full(out->fd, static_cast<unsigned char*>(data), size);
    if (n < 0 && out->error == 0) out->error = errno;
    return n < 0 ? 0 : static_cast<uLong>(n);
}

uLong ZCALLBACK output_write(voidpf, voidpf stream, const void* data, uLong size) {
    auto* out = static_cast<Output*>(stream);
    if (common::write_all(out->fd, static_cast<const char*>(data), size)) return size;
    if (out->error == 0) out->error = errno;
    return 0;
}

ZPOS64_T ZCALLBACK output_tell(voidpf, voidpf stream) {
    auto* out = static_cast<Output*>(stream);
    const off_t at = ::lseek(out->fd, 0, SEEK_CUR);
    if (at < 0 && out->error == 0) out->error = errno;
    return at < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(at);
}

long ZCALLBACK output_seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* out = static_cast<Output*>(stream);
    const int whence = origin == ZLIB_FILEFUNC_SEEK_CUR ? SEEK_CUR : origin == ZLIB_FILEFUNC_SEEK_END ? SEEK_END : SEEK_SET;
    if (::lseek(out->fd, static_cast<off_t>(offset), whence) >= 0) return 0;
    if (out->error == 0) out->error = errno;
    return -1;
}

int ZCALLBACK output_close(voidpf, voidpf) { return 0; }  // the atomic file closes it

int ZCALLBACK output_error(voidpf, voidpf stream) { return static_cast<Output*>(stream)->error; }

zlib_filefunc64_def output_functions(Output* out) {
    zlib_filefunc64_def functions{};
    functions.zopen64_file = output_open;
    functions.zread_file = output_read;
    functions.zwrite_file = output_write;
    functions.ztell64_file = output_tell;
    functions.zseek64_file = output_seek;
    functions.zclose_file = output_close;
    functions.zerror_file = output_error;
    functions.opaque = out;
    return functions;
}

// Why writing the archive failed: the system's own reason when a write
// reported one.
common::Failure write_failure(const Output& out, const std::string& archive) {
    if (out.error != 0) return common::failure_from_errno(out.error, "cannot write the archive " + archive);
    return common::Failure{common::Fault::Other, "cannot write the archive " + archive};
}

// ---- entries ------------------------------------------------------------------

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// Adds one file to the open archive; a file that is gone is skipped (added
// stays false). Its slices are compressed by the pool while the next ones are
// read, and written in order as they come back, each inflated again on the
// way and checked.
common::Status add_file(zipFile zip, const ZipSource& source, SlicePool& pool, const Output& out,
                        const std::string& archive, ZipProgress* progress, bool& added) {
    added = false;
    FdCloser closer{-1};
    struct stat st {};
    if (source.read) {
        // The data comes from the reader; the file only lends its mode and time.
        if (source.path.empty() || ::stat(source.path.c_str(), &st) != 0) {
            st.st_mode = S_IFREG | 0644;
            st.st_mtime = std::time(nullptr);
        }
        st.st_size = static_cast<off_t>(source.size);
    } else {
        closer.fd = ::open(source.path.c_str(), O_RDONLY | O_CLOEXEC);
        if (closer.fd < 0 && errno == ENOENT) return {};  // removed since it was listed
        if (closer.fd < 0) return read_failure(errno, source.path);
        if (::fstat(closer.fd, &st) != 0) return read_failure(errno, source.path);
        if (!S_ISREG(st.st_mode)) return read_failure(EINVAL, source.path);
        ::posix_fadvise(closer.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    uint64_t offset = 0;
    // The next bytes of the data, up to size; fewer only at its end.
    const auto read_next = [&](unsigned char* data, std::size_t size) -> common::Result<std::size_t> {
        if (!source.read) {
            const ssize_t got = read_full(closer.fd, data, size);
            if (got < 0) return read_failure(errno, source.path);
            return static_cast<std::size_t>(got);
        }
        const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(size, source.size - offset));
        if (n > 0) {
            if (common::Status read = source.read(offset, data, n); !read) return read.failure();
        }
        offset += n;
        return n;
    };

    zip_fileinfo info{};
    info.tmz_date = zip_time_of(source.modified >= 0 ? static_cast<time_t>(source.modified) : st.st_mtime);
    info.external_fa = (static_cast<uLong>(S_IFREG | (st.st_mode & 07777)) << 16);
    // Room for growth while it is read: beyond 3.75 GiB the entry takes the
    // 64-bit sizes.
    const int zip64 = static_cast<uint64_t>(st.st_size) >= 0xF0000000ull ? 1 : 0;
    if (zipOpenNewFileInZip4_64(zip, source.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                kLevel, 1 /* raw: the data comes compressed */, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY,
                                nullptr, 0, kMadeByUnix | kZipVersion, kUtf8NameFlag, zip64) != ZIP_OK)
        return write_failure(out, archive);

    added = true;
    // Enough slices under way that one thread waiting for a processor does
    // not hold up the others; at most about 40 MB of buffers.
    const std::size_t in_flight_limit = std::min<std::size_t>(8 * pool.threads() + 2, 40);
    std::deque<std::unique_ptr<Slice>> in_flight;
    std::vector<std::unique_ptr<Slice>> spare;
    InflateCheck check;
    std::vector<unsigned char> window;  // the last bytes read, for the next slice
    uLong crc = crc32(0L, Z_NULL, 0);
    uint64_t total = 0;
    common::Status status;
    bool end = false;
    // Takes the oldest slice back, writes it and keeps it for use again.
    auto write_oldest = [&] {
        std::unique_ptr<Slice> slice = std::move(in_flight.front());
        in_flight.pop_front();
        pool.wait_for(slice.get());
        if (status && !slice->ok) status = common::Failure{common::Fault::Other, "cannot compress " + source.name};
        if (status && slice->out_size > 0 &&
            zipWriteInFileInZip(zip, slice->out.data(), static_cast<unsigned>(slice->out_size)) != ZIP_OK)
            status = write_failure(out, archive);
        if (status) {
            check.feed(slice->out.data(), slice->out_size);
            crc = crc32_combine(crc, slice->crc, static_cast<z_off_t>(slice->size()));
            total += slice->size();
            if (progress) progress->done += slice->size();
        }
        spare.push_back(std::move(slice));
    };
    while (status && !end) {
        std::unique_ptr<Slice> slice;
        if (spare.empty()) {
            slice = std::make_unique<Slice>();
            slice->input.reserve(kDictionary + kSlice);
        } else {
            slice = std::move(spare.back());
            spare.pop_back();
        }
        slice->dictionary_size = window.size();
        slice->input.resize(window.size() + kSlice);
        std::copy(window.begin(), window.end(), slice->input.begin());
        const common::Result<std::size_t> got = read_next(slice->input.data() + window.size(), kSlice);
        if (!got) {
            status = got.failure();
            break;
        }
        slice->input.resize(window.size() + *got);
        end = *got < kSlice;
        const std::size_t keep = std::min(kDictionary, slice->input.size());
        window.assign(slice->input.end() - static_cast<std::ptrdiff_t>(keep), slice->input.end());
        if (slice->size() > 0) {
            pool.submit(slice.get());
            in_flight.push_back(std::move(slice));
        }
        while (status && in_flight.size() >= in_flight_limit) write_oldest();
    }
    // Every slice handed out comes back before this returns.
    while (!in_flight.empty()) write_oldest();
    if (status) {
        // The final block, by a worker's stream like every slice.
        Slice last;
        last.last = true;
        pool.submit(&last);
        pool.wait_for(&last);
        if (!last.ok || zipWriteInFileInZip(zip, last.out.data(), static_cast<unsigned>(last.out_size)) != ZIP_OK) {
            status = write_failure(out, archive);
        } else {
            check.feed(last.out.data(), last.out_size);
            if (!check.matches(crc, total))
                status = common::Failure{common::Fault::Other, "the compressed data does not read back: " + source.name};
        }
    }
    if (zipCloseFileInZipRaw64(zip, total, crc) != ZIP_OK && status) status = write_failure(out, archive);
    return status;
}

common::Status compress(const std::vector<ZipSource>& files, const std::string& archive,
                        const std::function<common::Status()>& may_finish, ZipProgress* progress) {
    if (progress) {
        uint64_t total = 0;
        for (const ZipSource& source : files) {
            struct stat st {};
            if (source.read)
                total += source.size;
            else if (::stat(source.path.c_str(), &st) == 0)
                total += static_cast<uint64_t>(st.st_size);
        }
        progress->done = 0;
        progress->total = total;
    }

    common::Result<common::AtomicFile> file = common::AtomicFile::begin(archive);
    if (!file) return file.failure();
    Output out{file->fd()};
    zlib_filefunc64_def functions = output_functions(&out);
    zipFile zip = zipOpen2_64(file->temporary_path().c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
    if (!zip) return write_failure(out, archive);
    common::Status status;
    std::vector<std::string> added_names;
    {
        SlicePool pool(processors());
        for (const ZipSource& source : files) {
            bool added = false;
            status = add_file(zip, source, pool, out, archive, progress, added);
            if (!status) break;
            if (added) added_names.push_back(source.name);
        }
    }
    if (zipClose(zip, nullptr) != ZIP_OK && status) status = write_failure(out, archive);
    if (!status) return status;  // the temporary goes with file

    // Only an archive whose directory reads back with every entry is given
    // its name (the data of each entry was checked as it was written).
    {
        directory::OpenArchive written;
        const common::Result<std::vector<directory::RawEntry>> entries =
            directory::open_archive(file->temporary_path(), written);
        if (!entries)
            return common::Failure{common::Fault::Other,
                                   "the written archive does not read back: " + entries.failure().detail};
        bool same = entries->size() == added_names.size();
        for (std::size_t i = 0; same && i < entries->size(); ++i) same = (*entries)[i].info.name == added_names[i];
        if (!same)
            return common::Failure{common::Fault::Other, "the written archive does not read back: " + archive};
    }
    if (may_finish) {
        if (common::Status finish = may_finish(); !finish) return finish;
    }
    return file->commit();
}

}  // namespace

common::Result<std::vector<ZipSource>> list_folder_files(const std::string& folder,
                                                         const std::function<bool(const std::string& path)>& skip_folder,
                                                         const std::function<bool(const std::string& path)>& skip_file) {
    const auto failed = [](common::Failure failure) {
        qCWarning(lcArchive).noquote() << QString::fromStdString(failure.detail);
        return failure;
    };
    std::vector<ZipSource> files;
    std::error_code ec;
    const fs::path root(folder);
    if (folder.empty() || !fs::is_directory(root, ec))
        return failed(common::Failure{common::Fault::Missing, "no such folder: " + folder});
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code entry_error;
        if (it->is_directory(entry_error)) {
            if (skip_folder && skip_folder(it->path().string())) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file(entry_error)) continue;
        if (skip_file && skip_file(it->path().string())) continue;
        ZipSource source;
        source.name = it->path().lexically_relative(root).generic_string();
        source.path = it->path().string();
        files.push_back(std::move(source));
    }
    if (ec) return failed(read_failure(ec.value(), folder));
    std::sort(files.begin(), files.end(), [](const ZipSource& a, const ZipSource& b) { return a.name < b.name; });
    return files;
}

common::Status ZipUnit::compress_files(const std::vector<ZipSource>& files, const std::string& archive,
                                       const std::function<common::Status()>& may_finish) {
    const common::Status status = compress(files, archive, may_finish, progress_);
    if (!status) qCWarning(lcArchive).noquote() << QString::fromStdString(status.failure().detail);
    return status;
}

}  // namespace archive

// The zip unit's reading: the list of an archive's entries and its extraction
// into a folder.
#include <sys/stat.h>

#include <QString>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <system_error>

#include "archive/log.h"
#include "archive/zip.h"
#include "archive/zip_directory.h"
#include "common/atomic_file.h"

namespace fs = std::filesystem;

namespace archive {

namespace {

// Returns result unchanged and logs the failure's detail when there is one.
template <class R>
R logged(R result) {
    if (!result) qCWarning(lcArchive).noquote() << QString::fromStdString(result.failure().detail);
    return result;
}

// Makes the folders of a relative path below root one by one, refusing any
// part that exists as a symbolic link or as a file.
common::Status make_folders_below(const fs::path& root, const std::string& relative) {
    // Each prefix is checked with lstat, so a link is seen and refused rather than followed; an
    // empty relative creates nothing and succeeds.
    fs::path current = root;
    std::size_t start = 0;
    while (start < relative.size()) {
        std::size_t slash = relative.find('/', start);
        if (slash == std::string::npos) slash = relative.size();
        current /= relative.substr(start, slash - start);
        start = slash + 1;
        struct stat st {};
        if (::lstat(current.c_str(), &st) == 0) {
            if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode))
                return common::Failure{common::Fault::Exists, "not a folder: " + current.string()};
            continue;
        }
        // EEXIST is allowed for a folder that appears between lstat and mkdir.
        if (::mkdir(current.c_str(), 0777) != 0 && errno != EEXIST)
            return common::failure_from_errno(errno, "cannot create the folder " + current.string());
    }
    return {};
}

// Writes the current entry to root/name as one atomic file: it takes its
// name only when the data passed its checks.
common::Status extract_current_entry(unzFile file, const directory::RawEntry& entry, const fs::path& root,
                                     common::ProgressCounter* progress) {
    const std::string& name = entry.safe_name;
    const std::size_t slash = name.rfind('/');
    // Example: "a/b/c.txt" gives "a/b", and "c.txt" gives "", which makes no folders.
    const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash);
    if (common::Status made = make_folders_below(root, folder); !made) return made;
    common::Result<common::AtomicFile> target = common::AtomicFile::begin((root / name).string());
    if (!target) return target.failure();
    const common::Status read = directory::read_current_entry(
        file, entry, [&target](std::string_view bytes) { return target->write(bytes); }, progress);
    if (!read) return read;  // the temporary goes with target
    return target->commit();
}

common::Status extract_archive(const std::string& archive, const std::string& folder,
                               common::ProgressCounter* progress) {
    directory::OpenArchive file;
    // The whole directory is checked before the target folder is created, so a damaged archive
    // leaves no folder behind.
    const common::Result<std::vector<directory::RawEntry>> entries = directory::open_archive(archive, file);
    if (!entries) return entries.failure();
    if (folder.empty()) return common::Failure{common::Fault::Other, "no target folder for " + archive};
    std::error_code ec;
    fs::create_directories(fs::path(folder), ec);
    struct stat st {};
    // The result of create_directories is checked by stat, which requires an existing folder;
    // without an error code the failure is reported as ENOTDIR.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return common::failure_from_errno(ec ? ec.value() : ENOTDIR, "cannot create the folder " + folder);
    // Entries are placed below this resolved root.
    const fs::path root = fs::canonical(fs::path(folder), ec);
    if (ec) return common::failure_from_errno(ec.value(), "cannot find the folder " + folder);
    if (progress) {
        uint64_t total = 0;
        for (const directory::RawEntry& entry : *entries)
            total = entry.info.size > std::numeric_limits<uint64_t>::max() - total
                        ? std::numeric_limits<uint64_t>::max()
                        : total + entry.info.size;
        progress->done = 0;
        progress->total = total;
    }

    std::size_t index = 0;
    // Walks minizip's entries again in the order read_directory saw them and pairs them with
    // entries by index.
    for (int status = unzGoToFirstFile(file.file); status == UNZ_OK; status = unzGoToNextFile(file.file), ++index) {
        if (index >= entries->size())
            return common::Failure{common::Fault::Damaged, "entry count mismatch in " + archive};
        const directory::RawEntry& entry = (*entries)[index];
        common::Status written;
        if (entry.info.directory)
            written = make_folders_below(root, entry.safe_name.substr(0, entry.safe_name.size() - 1));
        else
            written = extract_current_entry(file.file, entry, root, progress);
        if (!written) {
            common::Failure failure = written.failure();
            // Adds the archive path to the failure's own detail.
            failure.detail += " (extracting " + archive + ")";
            return failure;
        }
    }
    return {};
}

}  // namespace

common::Result<std::vector<ZipEntryInfo>> ZipUnit::list(const std::string& archive) {
    directory::OpenArchive file;
    common::Result<std::vector<directory::RawEntry>> raw = directory::open_archive(archive, file);
    if (!raw) return logged(common::Result<std::vector<ZipEntryInfo>>(raw.failure()));
    std::vector<ZipEntryInfo> entries;
    entries.reserve(raw->size());
    // Moves each info out of raw, which is not used afterwards.
    for (directory::RawEntry& entry : *raw) entries.push_back(std::move(entry.info));
    return entries;
}

common::Status ZipUnit::extract(const std::string& archive, const std::string& folder) {
    // progress_ receives the byte counts while entries are extracted.
    return logged(extract_archive(archive, folder, progress_));
}

}  // namespace archive

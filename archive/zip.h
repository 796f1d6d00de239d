#pragma once
// The zip unit: zip archives of a folder's files (Deflate) and their
// extraction into a folder. Paths are UTF-8 (the file system's own encoding).
//
// Writing: every regular file below the folder becomes one entry named by its
// path relative to the folder ("个人信息.edb", "sub/a.txt"), with the UTF-8
// name flag set. Files are compressed in slices on every processor (each
// slice primed with the data before it, so the result is one ordinary Deflate
// stream, at level 5), and each entry's compressed data is inflated again as it
// is written and checked against the data read (length and CRC). The archive
// is written under a temporary name in the target folder (locked while it is
// written), flushed to disk, its directory read back, and only then renamed
// to its name; on any failure nothing is left behind and the result is false,
// so a success always stands for a complete archive. An archive of the same name is
// replaced. A temporary left by a writer that died is removed by
// remove_abandoned_temporaries.
//
// Reading: before anything is written the whole central directory is checked;
// an archive with an entry whose name is absolute ("/x", "\x", "C:x"), holds a
// ".." part, is empty, or that is a symbolic link or encrypted is refused as a
// whole. Entries are then written below the target folder, each one checked
// against its CRC. Names without the UTF-8 flag that are not valid UTF-8 are
// read as GBK (archives made on Chinese Windows); "\" counts as a separator.
//
// A unit is used by one thread at a time; its progress may be read by others.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/progress_counter.h"

namespace archive {

struct ZipEntryInfo {
    std::string name;        // as stored after decoding, "/" as separator
    uint64_t size = 0;       // uncompressed
    int method = 0;          // 0 stored, 8 Deflate
    bool directory = false;  // a name ending in "/"
};

// How far a long operation has come, in bytes of file data; readable from
// another thread while the unit works.
using ZipProgress = common::ProgressCounter;

// One file to put into an archive.
struct ZipSource {
    std::string name;       // the entry name: relative, "/" as separator
    std::string path;       // the file to read
    int64_t modified = -1;  // the entry's time (seconds since the epoch); -1: the file's own
};

class ZipUnit {
public:
    // Zips every file below folder into archive (see above). False when the
    // folder is missing, a file cannot be read or the archive cannot be
    // written or does not read back intact.
    bool compress_folder(const std::string& folder, const std::string& archive);

    // Zips the files as the entries they name, in the order given. A file that
    // no longer exists when its turn comes is left out (it was removed since
    // it was listed). may_finish, when given, is asked after the archive has
    // read back and before it gets its name; false makes the whole call fail.
    // The progress counts the bytes of the files.
    bool compress_files(const std::vector<ZipSource>& files, const std::string& archive,
                        const std::function<bool()>& may_finish = {});

    // Reads the whole archive: every name safe (see above), every entry's
    // data matching its CRC. Writes nothing.
    bool verify(const std::string& archive);

    // Extracts the archive into folder (created with its parents when
    // missing); a file of the same name is replaced. False when the archive is
    // refused (nothing written), cannot be read, or an entry fails its CRC (the
    // entries written before stay: extract into a fresh folder when that
    // matters). Never writes outside folder, also not through a symbolic link
    // that lies in it.
    bool extract(const std::string& archive, const std::string& folder);

    // The entries of the archive in archive order; false when it cannot be
    // read or is refused.
    bool list(const std::string& archive, std::vector<ZipEntryInfo>& entries);

    // What went wrong last (for logs and tests); empty after a success.
    const std::string& last_error() const { return last_error_; }

    // Where compress_files and extract report how far they have come (null:
    // nowhere). Not owned.
    void set_progress(ZipProgress* progress) { progress_ = progress; }

private:
    std::string last_error_;
    ZipProgress* progress_ = nullptr;
};

// Every regular file below folder as a source named by its relative path,
// sorted by name; a folder for which skip_folder is true is left out with
// everything in it, and so is a file for which skip_file is true. False when
// the folder cannot be listed.
bool list_folder_files(const std::string& folder, std::vector<ZipSource>& files,
                       const std::function<bool(const std::string& path)>& skip_folder = {},
                       const std::function<bool(const std::string& path)>& skip_file = {});

// Removes the temporaries that writers of archives named prefix... left in
// folder when they died in the middle; a temporary still being written is
// left alone. Returns how many were removed.
int remove_abandoned_temporaries(const std::string& folder, const std::string& prefix);

// The name of an entry made safe for writing below a folder: separators
// unified to "/", "." and empty parts dropped. Empty when the name must be
// refused (absolute, drive letter, "..", nothing left). A trailing "/" stays.
std::string safe_entry_name(const std::string& name);

}  // namespace archive

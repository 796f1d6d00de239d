#pragma once
// The zip unit: zip archives of files (Deflate) and their extraction into a
// folder. Paths are UTF-8 (the file system's own encoding).
//
// Writing: every file becomes one entry under the name it is given
// ("个人信息.edb", "sub/a.txt"), with the UTF-8 name flag set. Files are
// compressed in slices on every processor (each slice primed with the data
// before it, so the result is one ordinary Deflate stream, at level 5), and
// each entry's compressed data is inflated again as it is written and checked
// against the data read (length and CRC). The archive is written as one
// common::AtomicFile: under a temporary name beside it, synced, its directory
// read back, and only then given its name; on any failure nothing is left
// behind, so a success always stands for a complete archive. An archive of the
// same name is replaced. Temporaries of writers that died are removed by
// common::remove_atomic_leftovers.
//
// Reading: before anything is written the whole central directory is checked;
// an archive with more than kMaxArchiveEntries entries, one whose directory
// holds more or less than its end record counts and measures, or an entry whose name
// is absolute ("/x", "\x", "C:x"), holds a ".." part, is empty, or that is a
// symbolic link or encrypted is refused as a whole. Entries are then written
// below the target folder, each one as a common::AtomicFile and checked
// against its CRC; an entry whose data runs longer than its directory claims
// is stopped there, so an extraction never writes more than the claimed sizes.
// Names without the UTF-8 flag that are not valid UTF-8 are read as GBK
// (archives made on Chinese Windows); "\" counts as a separator.
//
// Every failure carries its cause (common::Fault): an archive that is not one
// or fails a check is Damaged, more entries than allowed TooLarge, a full disk
// DiskFull, and so on; each is logged once under "mervo.archive".
//
// A unit is used by one thread at a time; its progress may be read by others.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/progress_counter.h"
#include "common/result.h"

namespace archive {

// The most entries an archive may hold to be read. A backup of this system
// holds the three case databases and whatever few files lie beside them; ten
// thousand leaves room for a folder of attachments and refuses, at once, an
// archive made to keep an extraction busy for minutes.
inline constexpr std::size_t kMaxArchiveEntries = 10000;

struct ZipEntryInfo {
    std::string name;        // as stored after decoding, "/" as separator
    uint64_t size = 0;       // uncompressed, as the directory claims it
    int method = 0;          // 0 stored, 8 Deflate
    bool directory = false;  // a name ending in "/"
};

// How far a long operation has come, in bytes of file data; readable from
// another thread while the unit works.
using ZipProgress = common::ProgressCounter;

// Reads size bytes at offset into data (all of them, or fails).
using ZipReader = std::function<common::Status(uint64_t offset, unsigned char* data, std::size_t size)>;

// One file to put into an archive.
struct ZipSource {
    std::string name;       // the entry name: relative, "/" as separator
    std::string path;       // the file to read (when no reader is given)
    int64_t modified = -1;  // the entry's time (seconds since the epoch); -1: the file's own
    ZipReader read;         // when given: the data comes from it, size bytes, instead of from path
    uint64_t size = 0;      // with read
};

class ZipUnit {
public:
    // Zips the files as the entries they name, in the order given. A file that
    // no longer exists when its turn comes is left out (it was removed since
    // it was listed). may_finish, when given, is asked after the archive has
    // read back and before it gets its name; a failure there fails the whole
    // call with its cause. The progress counts the bytes of the files.
    common::Status compress_files(const std::vector<ZipSource>& files, const std::string& archive,
                                  const std::function<common::Status()>& may_finish = {});

    // Extracts the archive into folder (created with its parents when
    // missing); a file of the same name is replaced. Fails when the archive is
    // refused (nothing written), cannot be read, or an entry fails its check
    // (the entries written before stay: extract into a fresh folder when that
    // matters). Never writes outside folder, also not through a symbolic link
    // that lies in it.
    common::Status extract(const std::string& archive, const std::string& folder);

    // The entries of the archive in archive order; fails when it cannot be
    // read or is refused.
    common::Result<std::vector<ZipEntryInfo>> list(const std::string& archive);

    // Where compress_files and extract report how far they have come (null:
    // nowhere). Not owned.
    void set_progress(ZipProgress* progress) { progress_ = progress; }

private:
    ZipProgress* progress_ = nullptr;
};

// Every regular file below folder as a source named by its relative path,
// sorted by name; a folder for which skip_folder is true is left out with
// everything in it, and so is a file for which skip_file is true. Fails when
// the folder cannot be listed.
common::Result<std::vector<ZipSource>> list_folder_files(
    const std::string& folder, const std::function<bool(const std::string& path)>& skip_folder = {},
    const std::function<bool(const std::string& path)>& skip_file = {});

// The name of an entry made safe for writing below a folder: separators
// unified to "/", "." and empty parts dropped. Empty when the name must be
// refused (absolute, drive letter, "..", nothing left). A trailing "/" stays.
std::string safe_entry_name(const std::string& name);

}  // namespace archive

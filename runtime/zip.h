#pragma once
// The zip unit: zip archives of a folder's files (Deflate) and their
// extraction into a folder. Paths are UTF-8 (the file system's own encoding).
//
// Writing: every regular file below the folder becomes one entry named by its
// path relative to the folder ("个人信息.edb", "sub/a.txt"), with the UTF-8
// name flag set. The archive is written under a temporary name in the target
// folder, flushed to disk, read back and checked entry by entry (CRC) and only
// then renamed to its name; on any failure nothing is left behind and the
// result is false, so a success always stands for a complete archive. An
// archive of the same name is replaced.
//
// Reading: before anything is written the whole central directory is checked;
// an archive with an entry whose name is absolute ("/x", "\x", "C:x"), holds a
// ".." part, is empty, or that is a symbolic link or encrypted is refused as a
// whole. Entries are then written below the target folder, each one checked
// against its CRC. Names without the UTF-8 flag that are not valid UTF-8 are
// read as GBK (archives made on Chinese Windows); "\" counts as a separator.
#include <cstdint>
#include <string>
#include <vector>

namespace rt {

struct ZipEntryInfo {
    std::string name;        // as stored after decoding, "/" as separator
    uint64_t size = 0;       // uncompressed
    int method = 0;          // 0 stored, 8 Deflate
    bool directory = false;  // a name ending in "/"
};

class ZipUnit {
public:
    // Zips every file below folder into archive (see above). False when the
    // folder is missing, a file cannot be read or the archive cannot be
    // written or does not read back intact.
    bool compress_folder(const std::string& folder, const std::string& archive);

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

private:
    std::string last_error_;
};

// The name of an entry made safe for writing below a folder: separators
// unified to "/", "." and empty parts dropped. Empty when the name must be
// refused (absolute, drive letter, "..", nothing left). A trailing "/" stays.
std::string safe_entry_name(const std::string& name);

}  // namespace rt

#pragma once
// Reading a zip archive (inside the archive room only): its central directory,
// checked as a whole before anything is written, and the data of one entry,
// checked against its length and CRC.
#include <minizip/unzip.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/zip.h"
#include "common/progress_counter.h"
#include "common/result.h"

namespace archive::directory {

// An archive opened for reading; closed with its end.
struct OpenArchive {
    unzFile file = nullptr;
    OpenArchive() = default;
    OpenArchive(const OpenArchive&) = delete;
    OpenArchive& operator=(const OpenArchive&) = delete;
    ~OpenArchive() {
        if (file) unzClose(file);
    }
};

// One entry of the central directory as read.
struct RawEntry {
    ZipEntryInfo info;
    std::string safe_name;  // safe_entry_name of the decoded name
};

// Opens the archive into archive and reads its checked central directory:
// Missing or Unreadable when the file cannot be read, Damaged when it is not
// an archive or an entry is refused, TooLarge beyond kMaxArchiveEntries.
common::Result<std::vector<RawEntry>> open_archive(const std::string& path, OpenArchive& archive);

// Where the data of an entry goes, piece by piece.
using Sink = std::function<common::Status(std::string_view bytes)>;

// Reads the current entry to its end into sink; Damaged when its data is
// broken, runs past the size the directory claims (it is stopped there) or
// fails its CRC.
common::Status read_current_entry(unzFile file, const RawEntry& entry, const Sink& sink,
                                  common::ProgressCounter* progress);

}  // namespace archive::directory

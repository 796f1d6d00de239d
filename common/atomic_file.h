#pragma once
// Writing a file so that nobody ever sees it half written, and nothing is lost
// when the process is killed or the disk fills up meanwhile.
//
// The bytes go into a temporary file beside the target (same folder, so the
// last step is one rename or link on one file system), which is synced, then
// put under the target's name, and the folder is synced so that the name
// survives a crash. Until then the target is as it was. The temporary is named
// "." + the target's name + ".tmp-" + process id + "-" + number and is locked
// (flock) for as long as its writer lives: remove_atomic_leftovers removes
// only temporaries whose writer is gone.
#include <sys/types.h>

#include <string>
#include <string_view>

#include "common/result.h"

namespace common {

class AtomicFile {
public:
    enum class Placing {
        Replace,    // the new file takes the place of whatever file is there (its permission bits kept)
        CreateNew,  // the new file appears only where nothing is
    };

    // Starts a write of target. Fails when the temporary cannot be made (the
    // folder is missing or read-only, the disk is full).
    static Result<AtomicFile> begin(const std::string& target, Placing placing = Placing::Replace);

    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&& other) noexcept;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    // A write that was not committed leaves nothing behind.
    ~AtomicFile();

    int fd() const { return fd_; }
    // For writers that open the file by name themselves (they must close it
    // before commit).
    const std::string& temporary_path() const { return temporary_; }
    const std::string& target() const { return target_; }

    // Appends bytes to the temporary file.
    Status write(std::string_view bytes);
    // Syncs the file, puts it under the target's name and syncs the folder.
    // Whatever fails, the target is as it was and the temporary is gone. With
    // CreateNew, anything at the target's name by now fails it (Fault::Exists).
    Status commit();
    // Gives up the write: the temporary goes, the target stays as it was.
    void abandon();

private:
    AtomicFile() = default;
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    Placing placing_ = Placing::Replace;
};

// Writes bytes to target in one atomic step (begin, write, commit).
Status write_file_atomically(const std::string& target, std::string_view bytes,
                             AtomicFile::Placing placing = AtomicFile::Placing::Replace);

// Removes from folder the temporaries of atomic writes whose writer is gone
// (its lock is free, and its process has ended or the file is older than ten
// minutes). A write still running keeps its temporary. Returns how many went.
int remove_atomic_leftovers(const std::string& folder);

// True for a name as AtomicFile gives its temporaries.
bool is_atomic_temporary_name(std::string_view name);

}  // namespace common

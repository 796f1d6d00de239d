#pragma once
// A small file system of the test's own (a tmpfs mounted on a fresh folder),
// to run out of room for real: writes then fail with ENOSPC as on a full disk.
// Mounting needs root (CI runs as root); without it the disk is not mounted
// and why_not() says why.
#include <cstddef>
#include <string>

namespace testing_support {

class SmallDisk {
public:
    explicit SmallDisk(std::size_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why_not() const { return why_not_; }
    const std::string& path() const { return path_; }  // the mount point

    // Fills the disk with a file of its own until at most `leave` bytes are
    // free; free_up() removes that file again.
    bool fill(std::size_t leave = 0);
    void free_up();
    std::size_t free_bytes() const;

private:
    std::string path_;
    std::string why_not_;
    bool mounted_ = false;
};

}  // namespace testing_support

/*
 * Creates a fresh temporary folder, mounts a size-limited tmpfs on it, and lets a test shrink its
 * free space to a chosen amount by appending to a hidden filler file, then release it again. The
 * constructor stores the first failing step in why_not_ and leaves mounted_ false, so fill then
 * reports failure and free_up does nothing. The destructor detaches the mount before deleting the
 * folder.
 */
#include "tests/support/small_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace testing_support {

SmallDisk::SmallDisk(std::size_t bytes) {
    std::string pattern = (std::filesystem::temp_directory_path() / "mervo-small-disk-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so pattern becomes the path of the folder it
    // created.
    if (::mkdtemp(pattern.data()) == nullptr) {
        why_not_ = std::string("mkdtemp: ") + std::strerror(errno);
        return;
    }
    path_ = pattern;
    // mode=0777 sets the mount's root folder so that users other than root can write into it.
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    if (::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        why_not_ = std::string("cannot mount a tmpfs (needs root): ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk() {
    // MNT_DETACH removes the mount even while a file in it is still open, so remove_all then
    // deletes the now-empty folder; its errors are ignored.
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

std::size_t SmallDisk::free_bytes() const {
    struct statvfs info {};
    if (::statvfs(path_.c_str(), &info) != 0) return 0;
    // Available blocks times fragment size; a failing statvfs gives 0, which also ends fill's
    // loop.
    return static_cast<std::size_t>(info.f_bavail) * info.f_frsize;
}

bool SmallDisk::fill(std::size_t leave) {
    if (!mounted_) return false;
    const int fd = ::open((path_ + "/.filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::vector<char> block(4096, 'x');
    while (free_bytes() > leave) {
        // Whole blocks are written until the space left above leave is smaller than a block, then
        // only that remainder: 10000 free with leave 0 writes 4096, 4096, then 1808.
        const std::size_t size = std::min(block.size(), free_bytes() - leave);
        if (::write(fd, block.data(), size) <= 0) break;
    }
    ::close(fd);
    // One block of slack is allowed, because the loop can stop on a failed write before reaching
    // leave.
    return free_bytes() <= leave + 4096;
}

void SmallDisk::free_up() {
    if (mounted_) ::unlink((path_ + "/.filler").c_str());
}

}  // namespace testing_support

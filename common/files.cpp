/*
 * Tests and creates folders and files through stat and std::filesystem, finds the executable's
 * folder from /proc/self/exe, takes the folder part of a path, makes a folder's entries durable
 * with fsync and writes whole buffers; the functions hold no state between calls.
 */
#include "common/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "common/codepage.h"

namespace common {

bool file_exists_unicode(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a file counts as a file; an empty path gives false
    // before any system call.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool folder_exists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool create_folder_tree(const std::string& path) {
    // Paths of fewer than three characters ("", "/", "a", "ab") are tested,
    // never created.
    if (utf8_to_utf16(path).size() >= 3) {
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(path), ignored);
    }
    return folder_exists(path);
}

std::string program_folder() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    std::string folder = exe.parent_path().string();
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns zero bytes counts as a refusal, so the loop cannot spin forever.
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace common

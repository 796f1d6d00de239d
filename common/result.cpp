/*
 * Maps errno values to Fault kinds, builds Failures whose detail is the caller's text joined to
 * strerror, and gives each Fault one sentence for the user.
 */
#include "common/result.h"

#include <cerrno>
#include <cstring>

namespace common {

Fault fault_from_errno(int error_number) {
    switch (error_number) {
    case ENOSPC:
    case EDQUOT: return Fault::DiskFull;
    case EROFS:
    case EACCES:
    case EPERM: return Fault::ReadOnly;
    case ENOENT:
    case ENOTDIR: return Fault::Missing;
    case EBUSY:
    case EAGAIN: return Fault::Busy;
    case EIO: return Fault::Unreadable;
    case EEXIST: return Fault::Exists;
    // EFBIG, a file past the system's size limit, reads as TooLarge.
    case EFBIG: return Fault::TooLarge;
    default: return Fault::Other;
    }
}

Failure failure_from_errno(int error_number, const std::string& what) {
    // Example: ENOENT with what "open /x" gives Fault::Missing and the detail "open /x: " followed
    // by the C library's text for ENOENT; the file field stays empty.
    return Failure{fault_from_errno(error_number), what + ": " + std::strerror(error_number)};
}

std::string fault_text(Fault fault) {
    switch (fault) {
    case Fault::Unreadable: return "文件无法读取。";
    case Fault::Busy: return "文件正被其他程序占用，请稍后再试。";
    case Fault::Missing: return "文件不存在。";
    case Fault::ReadOnly: return "文件或其所在文件夹只读，没有写入权限。";
    case Fault::DiskFull: return "磁盘空间已满。";
    case Fault::Damaged: return "文件已损坏。";
    case Fault::WrongPassword: return "数据库密码不符。";
    case Fault::TooLarge: return "文件超出允许的大小。";
    case Fault::Exists: return "文件已存在。";
    case Fault::Cancelled: return "操作已取消。";
    case Fault::Network: return "网络连接失败。";
    case Fault::Refused: return "服务器未提供该文件。";
    case Fault::Other: return std::string();
    }
    // Reached only for a value outside the named enumerators, such as one cast from an integer;
    // the switch covers every named Fault.
    return std::string();
}

}  // namespace common

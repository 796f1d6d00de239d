#pragma once
// Results that say why they failed.
//
// An operation that can fail returns Result<T> (Status when there is no
// value): either its value or a Failure with the kind of fault, which a caller
// can act on and a user can be told in words (fault_text), and a detail for
// the log (what failed, on which file, the system's own error). "No match" and
// "could not read" are never the same result: a look-up that can fail returns
// Result<std::optional<…>> or Result<bool>.
//
// The room where a failure arises logs it once, with its detail, under the
// room's logging category; callers pass it on or tell the user, without
// logging it again.
#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace common {

enum class Fault {
    Unreadable,     // the system refused a read, or a read broke off
    Busy,           // another program holds the file longer than we wait
    Missing,        // the file or folder is not there
    ReadOnly,       // the file or its folder cannot be written (mode, read-only file system)
    DiskFull,       // no room left on the disk (or the user's quota is used up)
    Damaged,        // the file is not a sound file of its kind
    WrongPassword,  // the database's password does not match
    TooLarge,       // beyond a limit we keep (size, number of entries)
    Exists,         // something is already where a new file was to appear
    Cancelled,      // the user stopped it
    Network,        // a network connection or transfer failed
    Refused,        // the server answered, but with an error instead of the file (an HTTP error status)
    Other,
};

struct Failure {
    Fault fault = Fault::Other;
    std::string detail;  // for the log: what failed, where, and the system's words (UTF-8)
    std::string file;    // the file it concerns, when one does (so a message can name it)
};

// A failure from a system call's errno: ENOSPC and EDQUOT are a full disk,
// EROFS, EACCES and EPERM a read-only file, ENOENT and ENOTDIR a missing one,
// EBUSY, EAGAIN and EWOULDBLOCK a busy one, EEXIST one that exists, EIO an
// unreadable one, anything else Other. The detail is `what` followed by the system's text for errno.
Failure failure_from_errno(int error_number, const std::string& what);
Fault fault_from_errno(int error_number);

// One sentence in the user's language that says what is wrong, to follow the
// message that names what failed ("磁盘空间已满。"). Empty for Other.
std::string fault_text(Fault fault);

template <class T>
class [[nodiscard]] Result {
    static_assert(!std::is_same_v<T, Failure>, "a Result holds a value or a Failure");

public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    // Not for Result<bool>, whose truth would read as its value: there ok()
    // and *result say which is meant.
    explicit operator bool() const
        requires(!std::is_same_v<T, bool>)
    {
        return ok();
    }

    T& value() & {
        assert(ok());
        return std::get<0>(state_);
    }
    const T& value() const& {
        assert(ok());
        return std::get<0>(state_);
    }
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(state_));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Failure& failure() const {
        assert(!ok());
        return std::get<1>(state_);
    }
    Fault fault() const { return failure().fault; }

private:
    std::variant<T, Failure> state_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : failed_(true), failure_(std::move(failure)) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const Failure& failure() const {
        assert(!ok());
        return failure_;
    }
    Fault fault() const { return failure().fault; }

private:
    bool failed_ = false;
    Failure failure_;
};

using Status = Result<void>;

}  // namespace common

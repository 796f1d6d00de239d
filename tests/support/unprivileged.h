#pragma once
// Tests about read-only files: root ignores file modes, so the code under test
// runs in a child process as a user without privileges.
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace testing_support {

// The user the child runs as: nobody when the tests run as root, otherwise
// the tests' own user.
struct UnprivilegedUser {
    uid_t uid;
    gid_t gid;
};
UnprivilegedUser unprivileged_user();

// Gives a file or folder to that user (nothing to do when it is the tests' own).
bool give_to_unprivileged_user(const std::string& path);

// While it lives, the calling thread reaches files as that user (its file
// system user and group, setfsuid and setfsgid): a folder or file that user
// may not write is read-only to the code under test, run in this process.
// Nothing changes when the tests do not run as root.
class FilesAsUnprivilegedUser {
public:
    FilesAsUnprivilegedUser();
    ~FilesAsUnprivilegedUser();
    FilesAsUnprivilegedUser(const FilesAsUnprivilegedUser&) = delete;
    FilesAsUnprivilegedUser& operator=(const FilesAsUnprivilegedUser&) = delete;

private:
    bool switched_ = false;
};

// Runs body in a forked child as that user and returns its answer; nothing
// when the child could not take that user or did not end normally. The child
// ends without running the parent's exit handlers.
std::optional<bool> run_unprivileged(const std::function<bool()>& body);

}  // namespace testing_support

/*
 * Picks the user to act as and offers three ways to do so: handing a path to it, switching only
 * the file-system ids for a scope, or running a body in a forked child that drops all ids. When
 * the tests do not run as root the user is the current one, so the first two change nothing and
 * the body runs as the tests' own user.
 */
#include "tests/support/unprivileged.h"

#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

UnprivilegedUser unprivileged_user() {
    if (::geteuid() != 0) return {::geteuid(), ::getegid()};
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody != nullptr) return {nobody->pw_uid, nobody->pw_gid};
    // Fixed ids used when the password database has no entry for nobody.
    return {65534, 65534};
}

bool give_to_unprivileged_user(const std::string& path) {
    const UnprivilegedUser user = unprivileged_user();
    if (user.uid == ::geteuid()) return true;
    return ::lchown(path.c_str(), user.uid, user.gid) == 0;
}

FilesAsUnprivilegedUser::FilesAsUnprivilegedUser() {
    if (::geteuid() != 0) return;
    const UnprivilegedUser user = unprivileged_user();
    ::setfsgid(user.gid);
    ::setfsuid(user.uid);
    switched_ = true;
}

FilesAsUnprivilegedUser::~FilesAsUnprivilegedUser() {
    if (!switched_) return;
    ::setfsuid(0);
    ::setfsgid(0);
}

std::optional<bool> run_unprivileged(const std::function<bool()>& body) {
    const UnprivilegedUser user = unprivileged_user();
    const pid_t pid = ::fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        // Supplementary groups and the group are dropped before the user, because after setuid the
        // child may no longer change them.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0))
            ::_exit(3);
        ::_exit(body() ? 1 : 0);
    }
    int status = 0;
    // Exit code 1 means true, 0 false, 3 that the ids could not be switched; any code above 1 or
    // an abnormal end gives nullopt.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) > 1) return std::nullopt;
    return WEXITSTATUS(status) == 1;
}

}  // namespace testing_support

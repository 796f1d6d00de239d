/*
 * Starts the lock helper as a child process with pipes on its standard input and output. The
 * constructor waits for the helper's one-byte report that the lock is taken. Release closes the
 * pipe to the helper's input and waits for the helper to exit.
 */
#include "tests/support/lock_holder.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace testing_support {

LockHolder::LockHolder(const std::string& file, Lock lock) {
    int output[2];
    int input[2];
    // If a pipe cannot be made, pid_ stays -1 and held_ stays false, so held() reports failure and
    // release() has nothing to wait for.
    if (::pipe(output) != 0) return;
    if (::pipe(input) != 0) {
        ::close(output[0]);
        ::close(output[1]);
        return;
    }
    std::string program = RECORD_DB_WRITER;
    std::string mode = "lock";
    std::string path = file;
    std::string what = lock == Lock::All ? "all" : "writing";
    char* argv[] = {program.data(), mode.data(), path.data(), what.data(), nullptr};
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(input[0], STDIN_FILENO);
        // After dup2 the child keeps only its stdin and stdout copies, so no stray pipe end stays
        // open in the helper.
        for (int fd : {output[0], output[1], input[0], input[1]}) ::close(fd);
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    ::close(output[1]);
    ::close(input[0]);
    input_ = input[1];
    // The helper says "1" once it holds the lock.
    char c = 0;
    ssize_t n;
    // Blocks until one byte arrives or the helper's stdout closes, which makes read return 0; a
    // failed execv exits with 127 and ends here as not held. Reading is retried only when a signal
    // interrupts it.
    while ((n = ::read(output[0], &c, 1)) < 0 && errno == EINTR) {
    }
    held_ = n == 1 && c == '1';
    ::close(output[0]);
}

void LockHolder::release() {
    // Resetting input_ and pid_ to -1 makes a second call, such as the destructor's after an
    // explicit release, do nothing.
    if (input_ >= 0) ::close(input_);
    input_ = -1;
    if (pid_ > 0) {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    pid_ = -1;
    held_ = false;
}

LockHolder::~LockHolder() { release(); }

}  // namespace testing_support

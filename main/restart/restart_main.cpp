// mervo_restart <pid> <wait seconds> <program>
//
// Started by a program that ends right after: waits until the process <pid>
// has ended, at most <wait seconds> (below 1: 2), then starts <program> (an
// absolute path) in a session of its own with the program's folder as working
// folder, and ends. Nothing is spliced into a command text: the program is
// started by its path with no arguments.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

extern char** environ;

namespace {

bool parse_number(const char* text, long low, long high, long& value) {
    if (text == nullptr || *text == '\0') return false;
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

// True while the process exists and is not a zombie waiting for its parent.
bool process_alive(pid_t pid) {
    if (pid <= 0) return false;
    if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
    const std::string stat_path = "/proc/" + std::to_string(pid) + "/stat";
    std::FILE* file = std::fopen(stat_path.c_str(), "re");
    if (!file) return errno != ENOENT;
    char buffer[512] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    // "pid (name) S ...": the state follows the last ")".
    const char* close = nullptr;
    for (std::size_t i = 0; i < n; ++i)
        if (buffer[i] == ')') close = buffer + i;
    if (close == nullptr || close + 2 >= buffer + n) return true;
    const char state = close[2];
    return state != 'Z' && state != 'X';
}

// Descriptors of the ending program (database files, lock files, sockets) are
// not kept open on its behalf.
void close_inherited_descriptors() {
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 3u, ~0u, 0u) == 0) return;
#endif
    const long limit = ::sysconf(_SC_OPEN_MAX);
    for (long fd = 3; fd < (limit > 0 ? limit : 1024); ++fd) ::close(static_cast<int>(fd));
}

}  // namespace

int main(int argc, char** argv) {
    long pid = 0, wait_seconds = 0;
    if (argc != 4 || !parse_number(argv[1], 0, 0x7FFFFFFF, pid) || !parse_number(argv[2], -1000000, 1000000, wait_seconds) ||
        argv[3][0] != '/') {
        std::fprintf(stderr, "usage: mervo_restart <pid> <wait seconds> <absolute program path>\n");
        return 2;
    }
    if (wait_seconds < 1) wait_seconds = 2;
    close_inherited_descriptors();

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wait_seconds);
    while (process_alive(static_cast<pid_t>(pid)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

    std::string program = argv[3];
    const std::string folder = program.substr(0, program.rfind('/'));
    if (::chdir(folder.empty() ? "/" : folder.c_str()) != 0) return 1;

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char* arguments[] = {program.data(), nullptr};
    pid_t child = 0;
    const int result = ::posix_spawn(&child, program.c_str(), nullptr, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    return result == 0 ? 0 : 1;
}

/*
 * Keeps one running copy per user and event name. single_instance_guard takes an exclusive flock
 * on a lock file in a private runtime folder; the copy that gets it keeps the descriptor open and
 * listens on a user-only local socket, while a later copy shows its message, sends one line
 * "activate<TAB><exe name>", waits a bounded time for "ok" and ends. The listener runs on the Qt
 * event loop and calls the handler stored by set_activation_handler, so the QCoreApplication must
 * exist before the guard for the first copy to answer. find_process_id_by_exe_name scans /proc on
 * its own.
 */
#include "common/single_instance.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "common/hash.h"
#include "common/text.h"

namespace common {
namespace {

constexpr const char* kBuiltInName = "你懒得输入，我就写死，略略";
constexpr int kConnectBudgetMs = 1500;  // the first copy may still be setting up its listener
constexpr int kReplyWaitMs = 1000;
constexpr int kServerIdleMs = 2000;     // a request that sends nothing is dropped after this
// Bounds both a request line and the bytes held while no line has ended; more aborts the
// connection.
constexpr qint64 kMaxRequest = 1024;

// A function-local static, built on first use, so the listener and set_activation_handler always
// reach the same object.
std::function<void()>& activation_handler() {
    static std::function<void()> handler;
    return handler;
}

// lstat does not follow links, so a symbolic link fails; the folder must belong to the effective
// user with no group or other bits, e.g. 0700 passes and 0750 fails.
bool is_private_folder(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// Closes a folder of our own that others may enter; false when it is not ours.
bool close_own_folder(const std::string& path) {
    // O_NOFOLLOW refuses a link at the path, and fchmod acts on the very folder fstat checked.
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool ours = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
    const bool closed = ours && fchmod(fd, 0700) == 0;
    close(fd);
    return closed;
}

// Folding covers only ASCII A to Z, byte by byte; bytes of other UTF-8 letters must match exactly.
bool equal_names(const std::string& a, const std::string& b, bool case_sensitive) {
    if (a.size() != b.size()) return false;
    if (case_sensitive) return a == b;
    return std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return fold(x) == fold(y);
    });
}

// File name of the executable a /proc/<pid>/exe link points at; empty when unreadable.
std::string exe_file_name(const std::string& link) {
    std::vector<char> buffer(4096);
    const ssize_t n = readlink(link.c_str(), buffer.data(), buffer.size());
    // A result that fills the whole buffer may be cut short, so it counts as unreadable like an
    // error.
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return {};
    std::string path(buffer.data(), static_cast<std::size_t>(n));
    // An executable replaced or removed while running reads "<path> (deleted)".
    const std::string deleted = " (deleted)";
    // The suffix is removed only when something precedes it: "/opt/app (deleted)" becomes
    // "/opt/app", name "app".
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
        path.resize(path.size() - deleted.size());
    }
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string own_exe_name() { return exe_file_name("/proc/self/exe"); }

// $XDG_RUNTIME_DIR (when allowed and safe), else /tmp/mervo-<uid>; empty when neither is safe.
std::string runtime_folder(bool allow_xdg) {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    // XDG_RUNTIME_DIR is used only when absolute and private; allow_xdg false forces the shorter
    // /tmp path.
    if (allow_xdg && xdg != nullptr && xdg[0] == '/' && is_private_folder(xdg)) return xdg;
    const std::string fallback = "/tmp/mervo-" + std::to_string(geteuid());
    // An existing entry passes here and is judged by is_private_folder next; any other mkdir
    // failure gives no folder.
    if (mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) return {};
    if (is_private_folder(fallback)) return fallback;
    // A folder of ours with a loose mode is set to 0700 and tested again; one of another user, a
    // link or a file yields empty.
    if (close_own_folder(fallback) && is_private_folder(fallback)) return fallback;
    return {};
}

// The request is one line of tab-separated fields.
std::string line_safe(std::string text) {
    // The listener applies this to its own name too, so both sides compare the same text.
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, '?');
    return text;
}

struct GuardPaths {
    std::string lock, socket;
};

GuardPaths guard_paths(const std::string& folder, const std::string& event_name) {
    // Hashing event name and effective uid keeps users apart and gives a fixed 32-digit name, so
    // the path's length depends only on the folder.
    const std::string base =
        folder + "/mervo-guard-" + md5_hex(event_name + '\n' + std::to_string(geteuid()));
    return {base + ".lock", base + ".sock"};
}

// ---- the first copy's listener ----

void serve_request(QLocalSocket* socket) {
    // The socket deletes itself once disconnected, whether by the reply, the peer or the idle
    // abort; the timer is its child and goes with it.
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    QObject::connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
    // The timer is never restarted, so the whole exchange must fit in kServerIdleMs.
    idle->start(kServerIdleMs);

    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
        if (!socket->canReadLine()) {
            // Without a full line, more than kMaxRequest pending bytes end the connection; fewer
            // wait for the rest.
            if (socket->bytesAvailable() > kMaxRequest) socket->abort();
            return;
        }
        QByteArray line = socket->readLine(kMaxRequest);
        if (line.endsWith('\n')) line.chop(1);
        const QList<QByteArray> fields = line.split('\t');
        bool act = false;
        if (fields.value(0) == "activate") {
            // A copy of another file name is not the same program to the user.
            const std::string sender_exe = fields.size() > 1 ? fields[1].toStdString() : std::string();
            // A missing or empty name field is accepted; otherwise names must match ignoring ASCII
            // case, e.g. "App" and "app".
            act = sender_exe.empty() || equal_names(sender_exe, line_safe(own_exe_name()), false);
        }
        // The handler may destroy the socket; QPointer detects that and the reply is skipped.
        QPointer<QLocalSocket> alive(socket);
        if (act && activation_handler()) activation_handler()();
        if (alive.isNull()) return;
        // The reply is "ok" whenever the request was accepted, even with no handler set.
        socket->write(act ? "ok\n" : "ignored\n");
        socket->flush();
        socket->disconnectFromServer();
    });
}

void start_listener(const std::string& socket_path) {
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application there is no listener; a later copy's request_activation then gets no
    // answer and returns false after its connect budget.
    if (app == nullptr) return;
    const QString name = QString::fromStdString(socket_path);
    // We hold the lock, so a socket file left here belongs to a copy that has ended.
    QLocalServer::removeServer(name);
    auto* server = new QLocalServer(app);
    // UserAccessOption limits the socket to the same user, beside the private folder.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // A failed listen is only reported on stderr; the lock stays held and the guard still returns
    // true.
    if (!server->listen(name)) {
        std::fprintf(stderr, "single instance guard: cannot listen on %s: %s\n", socket_path.c_str(),
                     server->errorString().toLocal8Bit().constData());
        delete server;
        return;
    }
    // Several connections may be pending per signal, so all are taken and served.
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        while (QLocalSocket* socket = server->nextPendingConnection()) serve_request(socket);
    });
}

// ---- the second copy's request ----

bool wait_for(int fd, short events, int timeout_ms) {
    pollfd p{fd, events, 0};
    int rc;
    do {
        rc = poll(&p, 1, timeout_ms);
    } while (rc < 0 && errno == EINTR);
    // True only when poll reports the asked event; a timeout, an error, or POLLERR or POLLHUP
    // alone give false.
    return rc > 0 && (p.revents & events) != 0;
}

// Sends "activate" to the first copy; every wait is bounded.
bool request_activation(const std::string& socket_path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating zero, which the + 1 copies.
    if (socket_path.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectBudgetMs);
    int fd = -1;
    // Attempts repeat every 20 ms until kConnectBudgetMs, some 75 tries at most.
    for (;;) {
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return false;
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
        const int error = errno;
        close(fd);
        fd = -1;
        // Not listening yet (no socket, refused) or its queue is full: try again shortly.
        const bool retry = error == ENOENT || error == ECONNREFUSED || error == EAGAIN || error == EINTR;
        if (!retry || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string request = "activate\t" + line_safe(own_exe_name()) + "\n";
    std::size_t sent = 0;
    // Each send waits up to kReplyWaitMs for room; a refused write or an expired wait stops
    // sending, and then no reply is read.
    while (sent < request.size() && wait_for(fd, POLLOUT, kReplyWaitMs)) {
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR) break;
        if (n > 0) sent += static_cast<std::size_t>(n);
    }
    char reply[16] = {};
    ssize_t got = 0;
    if (sent == request.size() && wait_for(fd, POLLIN, kReplyWaitMs)) got = recv(fd, reply, sizeof reply - 1, 0);
    close(fd);
    // recv returns -1 on error, so the >= 2 test covers failures too; "ignored" fails the
    // comparison.
    return got >= 2 && std::strncmp(reply, "ok", 2) == 0;
}

}  // namespace

// The guard's folder rules with XDG allowed; empty when no private folder can be had.
std::string user_runtime_folder() { return runtime_folder(true); }

bool single_instance_guard(std::string& event_name, GuardOptions options) {
    // An empty name is replaced in the caller's variable, so the caller learns the name used.
    if (event_name.empty()) event_name = md5_hex(utf8_to_gbk(kBuiltInName));

    std::string folder = runtime_folder(true);
    GuardPaths paths = guard_paths(folder, event_name);
    // A socket path too long for sun_path moves both files to /tmp/mervo-<uid>, keeping lock and
    // socket side by side.
    if (paths.socket.size() >= sizeof(sockaddr_un::sun_path)) {
        // A runtime folder too deep for a socket address: use the short one.
        folder = runtime_folder(false);
        paths = guard_paths(folder, event_name);
    }
    if (folder.empty()) return true;  // no safe place for a lock: run unguarded

    const int fd = open(paths.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // A lock that cannot be opened, such as a link refused by O_NOFOLLOW, also means running
    // unguarded.
    if (fd < 0) return true;
    int rc;
    do {
        // LOCK_NB makes a held lock fail at once with EWOULDBLOCK; the kernel releases the lock
        // when its holder ends, even by a crash.
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        // First copy. The descriptor stays open, and so the lock held, until
        // the process ends.
        start_listener(paths.socket);
        return true;
    }
    const int error = errno;
    close(fd);
    // Only EWOULDBLOCK means another copy holds the lock; any other flock error runs unguarded.
    if (error != EWOULDBLOCK) return true;

    // A copy is running.
    if (options.on_second_copy) options.on_second_copy();
    if (options.show_message) {
        if (options.message.empty()) options.message = kGuardDefaultMessage;
        // A message box callback, when given, replaces the stderr line.
        if (options.show_message_box) {
            options.show_message_box(options.message);
        } else {
            std::fprintf(stderr, "%s %s\n", kGuardMessageTitle, options.message.c_str());
        }
    }
    // The answer is not used; the second copy ends either way.
    if (options.activate_running_copy) request_activation(paths.socket);
    // With end_program the caller ends the program and gets false; otherwise _exit(0) leaves at
    // once, skipping destructors and atexit handlers.
    if (options.end_program) {
        options.end_program();
        return false;
    }
    _exit(0);
}

// Replaces any earlier handler; an empty one makes activations answer "ok" and do nothing.
void set_activation_handler(std::function<void()> handler) { activation_handler() = std::move(handler); }

// Returns the lowest process id, other than this process, owned by the effective user whose
// executable's file name matches; 0 for an empty name, an unreadable /proc or no match.
int find_process_id_by_exe_name(const std::string& exe_name, bool case_sensitive) {
    if (exe_name.empty()) return 0;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return 0;
    std::vector<int> pids;
    while (const dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Only entries that are wholly a positive decimal number are taken; "self" and other names
        // are skipped.
        if (end != entry->d_name && *end == '\0' && pid > 0) pids.push_back(static_cast<int>(pid));
    }
    closedir(proc);
    // Sorting makes the lowest matching id win whatever the directory order.
    std::sort(pids.begin(), pids.end());
    const int self = static_cast<int>(getpid());
    for (const int pid : pids) {
        if (pid == self) continue;
        const std::string dir = "/proc/" + std::to_string(pid);
        struct stat st {};
        if (stat(dir.c_str(), &st) != 0 || st.st_uid != geteuid()) continue;
        const std::string name = exe_file_name(dir + "/exe");
        // exe_file_name drops " (deleted)", so a copy whose file was replaced still matches.
        if (!name.empty() && equal_names(name, exe_name, case_sensitive)) return pid;
    }
    return 0;
}

}  // namespace common

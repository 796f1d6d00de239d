#include "common/download.h"

#include <curl/curl.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <mutex>

#include "common/codepage.h"
#include "common/files.h"

namespace common {
namespace {

bool anything_at(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A file without any write permission counts as read-only: it is not replaced.
bool replaceable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return ::lstat(path.c_str(), &st) == 0;  // a dangling link
    return !S_ISDIR(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

std::string free_name(const std::string& target) {
    const std::string extension = path_extension(target);
    const std::string stem =
        drop_last_characters(target, static_cast<int>(utf8_to_utf16(extension).size()));
    std::string candidate;
    for (int i = 1; i <= 99; ++i) {
        candidate = stem + "(" + std::to_string(i) + ")" + extension;
        if (!anything_at(candidate)) break;
    }
    return candidate;  // when all 99 exist, the 99th is replaced
}

std::string folder_part(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    return slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
}

std::string name_part(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    return slash == std::string::npos ? target : target.substr(slash + 1);
}

// The temporary files of a download into target are named this + the
// downloading process's id + "-" + a number.
std::string temporary_prefix(const std::string& target) { return "." + name_part(target) + ".download-"; }

// Removes the temporary files of downloads into target whose process no
// longer runs: a download killed before it could clean up.
void remove_leftovers(const std::string& target) {
    const std::string folder = folder_part(target);
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return;
    const std::string prefix = temporary_prefix(target);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (!name.starts_with(prefix)) continue;
        const std::string_view rest = name.substr(prefix.size());
        long long pid = 0;
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
        const char* const stop = rest.data() + rest.size();
        if (error != std::errc() || end == rest.data() || end == stop || *end != '-' || pid <= 0 || pid > INT_MAX)
            continue;
        if (pid == ::getpid()) continue;  // a download of this process may be running
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

// Creates a fresh temporary file in the folder of target; -1 on failure.
int create_temporary_beside(const std::string& target, std::string& temporary) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folder_part(target) + temporary_prefix(target) + std::to_string(::getpid()) + "-" +
                    std::to_string(counter.fetch_add(1));
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Where the body goes, and how much of it may come.
struct Sink {
    int fd = -1;              // a file, or
    std::string* bytes = nullptr;  // memory
    long long received = 0;
    long long max_bytes = 0;
    const std::atomic<bool>* cancel = nullptr;
};

size_t write_body(char* data, size_t size, size_t count, void* user) {
    Sink& sink = *static_cast<Sink*>(user);
    const size_t total = size * count;
    sink.received += static_cast<long long>(total);
    if (sink.received > sink.max_bytes) return 0;  // makes the transfer fail
    if (sink.bytes != nullptr) {
        sink.bytes->append(data, total);
        return total;
    }
    return write_all(sink.fd, data, total) ? total : 0;
}

// Called often during the transfer (also while nothing arrives): a nonzero
// answer ends it.
int check_cancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const Sink& sink = *static_cast<const Sink*>(user);
    return sink.cancel != nullptr && sink.cancel->load() ? 1 : 0;
}

bool fetch_into(const std::string& url, Sink& sink, const DownloadLimits& limits) {
    static std::once_flag global_init;
    std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (!curl) return false;
    // There is no local cache to clear; ask caches on the way not to answer
    // from a stale copy either.
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    sink.max_bytes = limits.max_bytes;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, limits.max_redirects);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits.connect_timeout_s);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_bytes_per_s);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.low_speed_time_s);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, limits.total_timeout_s);
    // A length announced beyond the cap fails before the body; a body that
    // runs on beyond it fails in write_body.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "mervo/6");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, check_cancel);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &sink);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    return result == CURLE_OK && status >= 200 && status < 300;
}

std::string with_scheme(const std::string& url) {
    return url.find("://") == std::string::npos ? "http://" + url : url;
}

}  // namespace

bool download_url_to_file(const std::string& url, const std::string& target_path, int if_exists,
                          const DownloadLimits& limits, const std::atomic<bool>* cancel) {
    if (target_path.empty()) return false;
    const std::string address = with_scheme(url);
    std::string destination = target_path;
    if (anything_at(target_path)) {
        if (if_exists == 0) {
            if (!replaceable(target_path)) return false;
        } else if (if_exists == 1) {
            destination = free_name(target_path);
        } else {
            return true;
        }
    }
    remove_leftovers(destination);
    std::string temporary;
    const int fd = create_temporary_beside(destination, temporary);
    if (fd < 0) return false;
    Sink sink;
    sink.fd = fd;
    sink.cancel = cancel;
    bool ok = fetch_into(address, sink, limits) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), destination.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

std::optional<std::string> download_url_to_bytes(const std::string& url, const DownloadLimits& limits) {
    std::string body;
    Sink sink;
    sink.bytes = &body;
    if (!fetch_into(with_scheme(url), sink, limits)) return std::nullopt;
    return body;
}

BackgroundDownload::BackgroundDownload(std::string url, std::string target_path, const DownloadLimits& limits,
                                       std::function<void(bool ok)> done, QObject* parent)
    : QObject(parent), done_(std::move(done)) {
    thread_ = std::thread([this, url = std::move(url), target = std::move(target_path), limits] {
        const bool ok = download_url_to_file(url, target, 0, limits, &cancel_);
        // Queued to this object's thread; dropped when the object is destroyed first.
        QMetaObject::invokeMethod(this, [this, ok] { finish(ok); }, Qt::QueuedConnection);
    });
}

BackgroundDownload::~BackgroundDownload() {
    cancel_ = true;
    if (thread_.joinable()) thread_.join();
}

void BackgroundDownload::finish(bool ok) {
    if (thread_.joinable()) thread_.join();  // the thread ends with posting this
    const std::function<void(bool)> done = std::move(done_);
    if (done) done(ok);  // may delete this object
}

}  // namespace common

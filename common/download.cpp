#include "common/download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "common/codepage.h"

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

// Creates a fresh temporary file in the folder of target; -1 on failure.
int create_temporary_beside(const std::string& target, std::string& temporary) {
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folder + "." + name + ".download-" + std::to_string(::getpid()) + "-" +
                    std::to_string(counter.fetch_add(1));
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

size_t write_to_fd(char* data, size_t size, size_t count, void* user) {
    const int fd = *static_cast<int*>(user);
    const size_t total = size * count;
    size_t done = 0;
    while (done < total) {
        const ssize_t n = ::write(fd, data + done, total - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;  // makes the transfer fail
        done += static_cast<size_t>(n);
    }
    return total;
}

bool fetch_into(const std::string& url, int fd, const DownloadLimits& limits) {
    static std::once_flag global_init;
    std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (!curl) return false;
    // There is no local cache to clear; ask caches on the way not to answer
    // from a stale copy either.
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    int out = fd;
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
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "mervo/6");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_to_fd);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &out);
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    return result == CURLE_OK && status >= 200 && status < 300;
}

}  // namespace

bool download_url_to_file(const std::string& url, const std::string& target_path, int if_exists,
                          const DownloadLimits& limits) {
    if (target_path.empty()) return false;
    const std::string address = url.find("://") == std::string::npos ? "http://" + url : url;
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
    std::string temporary;
    const int fd = create_temporary_beside(destination, temporary);
    if (fd < 0) return false;
    bool ok = fetch_into(address, fd, limits) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), destination.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

}  // namespace common

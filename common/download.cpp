/*
 * Fetches a URL over HTTP or HTTPS with libcurl. The body streams either into an AtomicFile or
 * into memory through a Sink, which enforces a size cap and records write failures. fetch_into
 * sets up and runs one transfer and turns its outcome into a Failure. The public functions add a
 * scheme, log failures once through logged, and, for files, commit the AtomicFile only after a
 * complete download, so the target is never half replaced. BackgroundDownload runs
 * download_url_to_file on its own thread, shares a ProgressCounter with it for progress and
 * cancelling, and reports back on the owning object's thread.
 */
#include "common/download.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <mutex>
#include <optional>

#include "common/atomic_file.h"
#include "common/log.h"

namespace common {
namespace {

// Where the body goes, and how much of it may come.
struct Sink {
    AtomicFile* file = nullptr;     // a file, or
    std::string* bytes = nullptr;   // memory
    // Bytes offered so far. They are counted before the cap check, so the first piece that goes
    // beyond max_bytes trips it.
    long long received = 0;
    long long max_bytes = 0;
    ProgressCounter* progress = nullptr;
    bool too_large = false;
    std::optional<Failure> write_failure;  // the disk refused a piece of the body
};

size_t write_body(char* data, size_t size, size_t count, void* user) {
    Sink& sink = *static_cast<Sink*>(user);
    const size_t total = size * count;
    // Example with max_bytes 1000: pieces of 600 and 600 make received 1200, so the second piece
    // is refused and none of it is kept.
    sink.received += static_cast<long long>(total);
    if (sink.received > sink.max_bytes) {
        sink.too_large = true;
        return 0;  // makes the transfer fail
    }
    if (sink.bytes != nullptr) {
        sink.bytes->append(data, total);
        return total;
    }
    // Reached only with file set; download_url_into sets file and download_url_to_bytes sets
    // bytes.
    if (Status written = sink.file->write(std::string_view(data, total)); !written) {
        sink.write_failure = written.failure();
        return 0;
    }
    return total;
}

// Called often during the transfer (at least once a second, also while
// nothing arrives): counts the progress, and a nonzero answer ends it.
int on_progress(void* user, curl_off_t download_total, curl_off_t download_now, curl_off_t, curl_off_t) {
    ProgressCounter* progress = static_cast<Sink*>(user)->progress;
    if (progress == nullptr) return 0;
    // A zero total means the length is not known yet, so total is left as it was.
    if (download_total > 0) progress->total = static_cast<uint64_t>(download_total);
    if (download_now >= 0) progress->done = static_cast<uint64_t>(download_now);
    // cancelled is read on each call, so a cancel takes effect within about a second, even while
    // the connection is idle.
    return progress->cancelled.load() ? 1 : 0;
}

Fault fault_of(CURLcode code) {
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return Fault::Other;
    case CURLE_HTTP_RETURNED_ERROR: return Fault::Refused;
    case CURLE_FILESIZE_EXCEEDED: return Fault::TooLarge;
    case CURLE_ABORTED_BY_CALLBACK: return Fault::Cancelled;
    default: return Fault::Network;
    }
}

Status fetch_into(const std::string& url, Sink& sink, const DownloadLimits& limits) {
    static std::once_flag global_init;
    // libcurl's global setup runs once per process, before the first handle, even when downloads
    // start on several threads at once.
    std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (!curl) return Failure{Fault::Other, "the download library cannot start"};
    // There is no local cache to clear; ask caches on the way not to answer
    // from a stale copy either.
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    char error_text[CURL_ERROR_SIZE] = {};
    sink.max_bytes = limits.max_bytes;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Only http and https are allowed, for redirects too, so a redirect cannot lead to another
    // protocol.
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
    // NOSIGNAL keeps libcurl's timeouts from using signals, since transfers run on worker threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "mervo/6");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &sink);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);

    // Success needs both a clean transfer and a 2xx status. The checks after it go from the most
    // specific cause to the most general.
    if (result == CURLE_OK && status >= 200 && status < 300) return {};
    // A refused write or the size cap makes curl fail with a generic write error, so the recorded
    // cause is reported instead.
    if (sink.write_failure) return *sink.write_failure;
    if (sink.too_large) return Failure{Fault::TooLarge, "the body runs beyond " + std::to_string(limits.max_bytes) + " bytes"};
    if (result == CURLE_OK || result == CURLE_HTTP_RETURNED_ERROR)
        return Failure{Fault::Refused, "the server answered with status " + std::to_string(status)};
    return Failure{fault_of(result), error_text[0] != '\0' ? std::string(error_text) : curl_easy_strerror(result)};
}

std::string with_scheme(const std::string& url) {
    // A URL without "://" is taken as plain http.
    return url.find("://") == std::string::npos ? "http://" + url : url;
}

// Logs a failure of the download of url once, and passes it on.
Failure logged(Failure failure, const std::string& url, const std::string& target) {
    failure.detail = "download of " + url + (target.empty() ? std::string() : " into " + target) + ": " +
                     failure.detail;
    // A cancel is expected, so it is logged as information rather than as a warning.
    if (failure.fault == Fault::Cancelled)
        qCInfo(lcCommon, "%s", failure.detail.c_str());
    else
        qCWarning(lcCommon, "%s", failure.detail.c_str());
    return failure;
}

// A folder, or a file without any write permission, is not replaced.
std::optional<Failure> kept_in_place(const std::string& target) {
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder.
    if (::stat(target.c_str(), &st) != 0) return std::nullopt;  // nothing there (or a dangling link)
    if (S_ISDIR(st.st_mode)) return Failure{Fault::Exists, "a folder stands at the file's place"};
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return Failure{Fault::ReadOnly, "the file there is read-only"};
    return std::nullopt;
}

}  // namespace

Status download_url_to_file(const std::string& url, const std::string& target_path, const DownloadLimits& limits,
                            ProgressCounter* progress) {
    const std::string address = with_scheme(url);
    if (target_path.empty()) return logged(Failure{Fault::Other, "no file name"}, address, target_path);
    // This is checked before any temporary is made, so such a target costs no network traffic.
    if (std::optional<Failure> kept = kept_in_place(target_path)) return logged(*kept, address, target_path);
    Result<AtomicFile> file = AtomicFile::begin(target_path);
    if (!file) return logged(file.failure(), address, target_path);
    // download_url_into has already abandoned the temporary and logged the failure, so it is
    // passed on without a second log.
    if (Status fetched = download_url_into(url, *file, limits, progress); !fetched) return fetched;
    if (Status placed = file->commit(); !placed) return logged(placed.failure(), address, target_path);
    return {};
}

Status download_url_into(const std::string& url, AtomicFile& file, const DownloadLimits& limits,
                         ProgressCounter* progress) {
    const std::string address = with_scheme(url);
    Sink sink;
    sink.file = &file;
    sink.progress = progress;
    if (Status fetched = fetch_into(address, sink, limits); !fetched) {
        // The temporary goes at once, so a failed download never reaches commit.
        file.abandon();
        return logged(fetched.failure(), address, file.target());
    }
    return {};
}

Result<std::string> download_url_to_bytes(const std::string& url, const DownloadLimits& limits,
                                          ProgressCounter* progress) {
    const std::string address = with_scheme(url);
    std::string body;
    Sink sink;
    sink.bytes = &body;
    sink.progress = progress;
    if (Status fetched = fetch_into(address, sink, limits); !fetched) return logged(fetched.failure(), address, {});
    return body;
}

BackgroundDownload::BackgroundDownload(std::string url, std::string target_path, const DownloadLimits& limits,
                                       std::function<void(const Status&)> done, QObject* parent)
    : QObject(parent), done_(std::move(done)) {
    thread_ = std::thread([this, url = std::move(url), target = std::move(target_path), limits] {
        const Status result = download_url_to_file(url, target, limits, &progress_);
        // Queued to this object's thread; dropped when the object is destroyed first.
        QMetaObject::invokeMethod(this, [this, result] { finish(result); }, Qt::QueuedConnection);
    });
}

BackgroundDownload::~BackgroundDownload() {
    // on_progress sees this flag and aborts the transfer, so the join does not wait out a whole
    // download.
    progress_.cancelled = true;
    if (thread_.joinable()) thread_.join();
}

void BackgroundDownload::finish(const Status& result) {
    if (thread_.joinable()) thread_.join();  // the thread ends with posting this
    // done is moved out before the call, since the callback may delete this object and done_ with
    // it.
    const std::function<void(const Status&)> done = std::move(done_);
    if (done) done(result);  // may delete this object
}

}  // namespace common

#pragma once
// Downloads over http and https (libcurl), into a file or into memory, within
// limits of time and size, and one on a thread of its own for the windows'
// sake.
#include <QObject>
#include <functional>
#include <string>
#include <thread>

#include "common/progress_counter.h"
#include "common/result.h"

namespace common {

class AtomicFile;

// What a download may take. Every limit ends the transfer as a failure.
struct DownloadLimits {
    long connect_timeout_s = 10;
    long low_speed_bytes_per_s = 1024;  // abort below this average speed ...
    long low_speed_time_s = 10;         // ... held for this long
    long max_redirects = 5;
    long total_timeout_s = 20;            // the whole transfer, redirects included
    long long max_bytes = 1024 * 1024;    // a longer body fails
};

// The small files of the update: the version file, the change log and the
// setup program's signature.
inline constexpr DownloadLimits kSmallFileLimits{};
// The setup program: large, but bounded in size and time.
inline constexpr DownloadLimits kSetupProgramLimits{15, 1024, 30, 5, 30 * 60, 512LL * 1024 * 1024};

// Downloads url into target_path, replacing the file there. http and https
// only (a URL without "://" is fetched over http); redirects only to
// http(s); certificate checks on. The body is written as an AtomicFile: the
// target changes only once the whole body has come and lies on the disk, so a
// failed or cancelled download leaves the old file as it was and nothing
// beside it (a killed one leaves a temporary that remove_atomic_leftovers
// takes). A read-only file or a folder at the target is kept: failure before
// any request.
//
// progress, when given, counts the bytes received (total: the announced
// length, 0 while unknown); setting its `cancelled` from another thread ends
// the transfer within a second, as Fault::Cancelled.
//
// The failure says why: Network (no connection, time-out, a broken transfer,
// too many redirects, no TLS), Refused (an error status), TooLarge (beyond
// limits.max_bytes), Cancelled, the disk's faults (DiskFull, ReadOnly, Missing
// folder ...), Other (not an http(s) address). Each failure is logged once
// under "mervo.common".
Status download_url_to_file(const std::string& url, const std::string& target_path,
                            const DownloadLimits& limits = kSmallFileLimits, ProgressCounter* progress = nullptr);

// The same download into a write the caller has begun and places itself once
// the body has been checked: the target's name shows nothing of it before.
// On failure the write is abandoned.
Status download_url_into(const std::string& url, AtomicFile& file, const DownloadLimits& limits,
                         ProgressCounter* progress = nullptr);

// The body of an http(s) address, fetched under the same rules and limits
// without any file; progress as above.
Result<std::string> download_url_to_bytes(const std::string& url, const DownloadLimits& limits = kSmallFileLimits,
                                          ProgressCounter* progress = nullptr);

// download_url_to_file on a thread of its own, so that the windows of the
// thread that asks stay alive meanwhile. The result is handed to `done` on the
// asking thread, from its event loop; `done` may delete this object.
// Destroying the object before then cancels the download, waits for the end of
// its thread (which follows at once) and never calls `done`.
class BackgroundDownload : public QObject {
public:
    BackgroundDownload(std::string url, std::string target_path, const DownloadLimits& limits,
                       std::function<void(const Status&)> done, QObject* parent = nullptr);
    ~BackgroundDownload() override;
    BackgroundDownload(const BackgroundDownload&) = delete;
    BackgroundDownload& operator=(const BackgroundDownload&) = delete;

private:
    void finish(const Status& result);

    std::function<void(const Status&)> done_;
    ProgressCounter progress_;
    std::thread thread_;
};

}  // namespace common

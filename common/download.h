#pragma once
#include <QObject>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace common {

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

// Downloads url into target_path. http and https only (a URL without "://" is
// fetched over http); redirects only to http(s); certificate checks on; an
// error status counts as failure, and so does any of the limits. The body goes
// to a temporary file beside the target that replaces it only on success, so
// a failed download leaves the old file as it was and no temporary file;
// temporary files that killed downloads of the same target left behind are
// removed. if_exists: 0 replace an existing target (a read-only one is kept:
// failure), 1 pick a free name "name(i).ext", anything else keep the existing
// file and report success. cancel, when given and set (from another thread),
// ends the transfer as a failure.
bool download_url_to_file(const std::string& url, const std::string& target_path, int if_exists = 0,
                          const DownloadLimits& limits = kSmallFileLimits,
                          const std::atomic<bool>* cancel = nullptr);

// The body of an http(s) address, fetched under the same rules and limits
// without any file; nothing when it cannot be had.
std::optional<std::string> download_url_to_bytes(const std::string& url,
                                                 const DownloadLimits& limits = kSmallFileLimits);

// download_url_to_file on a thread of its own, so that the windows of the
// thread that asks stay alive meanwhile. The result is handed to `done` on the
// asking thread, from its event loop; `done` may delete this object.
// Destroying the object before then cancels the download, waits for the end of
// its thread (which follows at once) and never calls `done`.
class BackgroundDownload : public QObject {
public:
    BackgroundDownload(std::string url, std::string target_path, const DownloadLimits& limits,
                       std::function<void(bool ok)> done, QObject* parent = nullptr);
    ~BackgroundDownload() override;
    BackgroundDownload(const BackgroundDownload&) = delete;
    BackgroundDownload& operator=(const BackgroundDownload&) = delete;

private:
    void finish(bool ok);

    std::function<void(bool)> done_;
    std::atomic<bool> cancel_{false};
    std::thread thread_;
};

}  // namespace common

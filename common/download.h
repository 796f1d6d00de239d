#pragma once
#include <string>

namespace common {

struct DownloadLimits {
    long connect_timeout_s = 15;
    long low_speed_bytes_per_s = 1;  // abort below this speed ...
    long low_speed_time_s = 30;      // ... held for this long
    long max_redirects = 5;
};

// Downloads url into target_path. http and https only (a URL without "://" is
// fetched over http); redirects only to http(s); certificate checks on; an
// error status counts as failure. The body goes to a temporary file beside the
// target that replaces it only on success, so a failed download leaves the old
// file as it was. if_exists: 0 replace an existing target, 1 pick a free name
// "name(i).ext", anything else keep the existing file and report success.
bool download_url_to_file(const std::string& url, const std::string& target_path, int if_exists = 0,
                          const DownloadLimits& limits = {});

}  // namespace common

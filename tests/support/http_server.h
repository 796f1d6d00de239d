#pragma once
// A small HTTP server on 127.0.0.1 for the download and update tests: fixed
// answers by path, every request's path recorded. It runs on threads of its
// own (one per connection), so a blocking download on the test's thread is
// answered and a stalled answer holds up nothing else. It speaks plain http
// only: a TLS handshake is dropped unanswered and not counted as a request.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class HttpServer {
public:
    struct Answer {
        int status = 200;
        std::string body;
        std::string headers;             // extra header lines, each ending in "\r\n"
        std::optional<std::string> raw;  // when set, sent as it is instead of status, headers and body
        bool hold = false;               // then keep the connection open until the client closes it
        int trickle_ms = 0;              // when set, send one byte at a time with this pause between
    };

    HttpServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("test server cannot listen");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~HttpServer() {
        stop_ = true;
        thread_.join();
        for (std::thread& t : connections_) t.join();
        ::close(listener_);
    }
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>", the address of the server's root without "/".
    std::string root() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string url(const std::string& path) const { return root() + path; }

    // The answer for a path; other paths get 404.
    void set(const std::string& path, Answer answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_[path] = std::move(answer);
    }
    void set(const std::string& path, std::string body, int status = 200) {
        set(path, Answer{status, std::move(body), {}, std::nullopt, false});
    }
    // A 302 answer to `location`.
    void set_redirect(const std::string& path, const std::string& location) {
        set(path, Answer{302, {}, "Location: " + location + "\r\n", std::nullopt, false});
    }
    // An answer that sends `raw` (nothing by default) and then never ends.
    void set_stall(const std::string& path, std::string raw = {}) {
        set(path, Answer{200, {}, {}, std::move(raw), true});
    }

    // A 200 answer that announces `length` bytes and sends them one byte every
    // `pause_ms` milliseconds, for as long as the client listens.
    void set_trickle(const std::string& path, std::size_t length, int pause_ms) {
        set(path, Answer{200, std::string(length, 'x'), {}, std::nullopt, false, pause_ms});
    }

    // The paths of the requests so far, in order.
    std::vector<std::string> requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    void serve() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) connections_.emplace_back([this, fd] { answer(fd); });
        }
    }

    // Waits until the peer closes the connection or the server stops.
    void hold(int fd) {
        char buffer[256];
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0 && ::recv(fd, buffer, sizeof buffer, 0) <= 0) return;
        }
    }

    static const char* reason(int status) {
        switch (status) {
            case 200: return "OK";
            case 302: return "Found";
            case 404: return "Not Found";
            default: return "Status";
        }
    }

    void answer(int fd) {
        std::string request;
        char buffer[2048];
        while (request.find("\r\n\r\n") == std::string::npos && !(!request.empty() && request[0] == '\x16') &&
               !stop_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        if (!request.empty() && request[0] == '\x16') {  // a TLS handshake
            ::close(fd);
            return;
        }
        std::istringstream first_line(request);
        std::string method, path;
        first_line >> method >> path;
        Answer answer{404, "<html>not found</html>", {}, std::nullopt, false};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(path);
            const auto it = answers_.find(path);
            if (it != answers_.end()) answer = it->second;
        }
        const std::string text = answer.raw ? *answer.raw
                                            : "HTTP/1.1 " + std::to_string(answer.status) + " " +
                                                  reason(answer.status) +
                                                  "\r\nContent-Length: " + std::to_string(answer.body.size()) +
                                                  "\r\nConnection: close\r\n" + answer.headers + "\r\n" + answer.body;
        std::size_t sent = 0;
        while (sent < text.size() && !stop_) {
            const std::size_t piece = answer.trickle_ms > 0 ? 1 : text.size() - sent;
            const ssize_t n = ::send(fd, text.data() + sent, piece, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
            if (answer.trickle_ms > 0) ::poll(nullptr, 0, answer.trickle_ms);
        }
        if (answer.hold) hold(fd);
        ::close(fd);
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<std::thread> connections_;  // touched by the serving thread only until the join
    mutable std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::vector<std::string> requests_;
};

}  // namespace testing_support

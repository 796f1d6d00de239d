/*
 * Binds a loopback socket to a port the kernel chooses, reads that port back, and serves on one
 * background thread that polls with 20 ms timeouts so the destructor's stop_ flag takes effect
 * quickly. Each connection is read up to the end of its headers, its path is recorded and looked
 * up under the mutex that set() and requests() also take, and an answer that closes the connection
 * is written. Connections are handled one after another.
 */
#pragma once
// A small HTTP server on 127.0.0.1 for the update tests: fixed answers by
// path, every request's path recorded. It runs on threads of its own, so a
// blocking download on the test's thread is answered.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace updatetest {

class HttpServer {
public:
    struct Answer {
        int status = 200;
        std::string body;
    };

    HttpServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The zero-initialized port asks the kernel for any free port; getsockname then reports
        // which one was given.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // getsockname reads and writes this length.
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("test server cannot listen");
        port_ = ntohs(address.sin_port);
        // The thread starts only once the socket listens and the port is known.
        thread_ = std::thread([this] { serve(); });
    }
    ~HttpServer() {
        // serve notices the flag within one 20 ms poll; the thread is joined before the listener
        // is closed, so it never polls a closed descriptor.
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // "http://127.0.0.1:<port>", the address of the server's root without "/".
    std::string root() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string url(const std::string& path) const { return root() + path; }

    // Answers for a path; other paths get 404.
    void set(const std::string& path, std::string body, int status = 200) {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_[path] = Answer{status, std::move(body)};
    }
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
            if (fd >= 0) answer(fd);  // one at a time: the clients fetch one by one
        }
    }

    void answer(int fd) {
        std::string request;
        char buffer[2048];
        // Reads until the blank line that ends the headers; a request body is never read. stop_
        // also ends the wait for a client that never finishes its headers.
        while (request.find("\r\n\r\n") == std::string::npos && !stop_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            // On a closed connection or error the loop ends with what arrived; an empty request
            // yields an empty path, which is still recorded and answered with 404.
            if (n <= 0) break;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        std::istringstream first_line(request);
        std::string method, path;
        // From a request line such as "GET /mervo_zedozo/update.ini HTTP/1.1" this takes the
        // method and the path.
        first_line >> method >> path;
        Answer answer{404, "<html>not found</html>"};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(path);
            const auto it = answers_.find(path);
            if (it != answers_.end()) answer = it->second;
        }
        // Content-Length and Connection: close tell the client where the answer ends; the reason
        // phrase is the same for every status.
        const std::string text = "HTTP/1.1 " + std::to_string(answer.status) + " Status\r\nContent-Length: " +
                                 std::to_string(answer.body.size()) + "\r\nConnection: close\r\n\r\n" + answer.body;
        std::size_t sent = 0;
        while (sent < text.size()) {
            // MSG_NOSIGNAL keeps a client that has already hung up from raising SIGPIPE in the
            // test process.
            const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // mutable so that the const requests() can lock it.
    mutable std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::vector<std::string> requests_;
};

}  // namespace updatetest

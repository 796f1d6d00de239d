#include "common/download.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// A small HTTP server on 127.0.0.1 with a fixed set of answers.
class TestServer {
public:
    TestServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("test server cannot listen");
        port = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~TestServer() {
        stop_ = true;
        thread_.join();
        for (std::thread& t : connections_) t.join();
        ::close(listener_);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
    int requests() const { return requests_; }

    int port = 0;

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

    void answer(int fd) {
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos && !(request.size() > 0 && request[0] == '\x16') &&
               !stop_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        if (!request.empty() && request[0] == '\x16') {  // a TLS handshake: this server speaks plain http
            ::close(fd);
            return;
        }
        ++requests_;
        std::istringstream first_line(request);
        std::string method, path;
        first_line >> method >> path;
        const auto reply = [&](const std::string& status, const std::string& extra, const std::string& body) {
            const std::string text = "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
                                     "\r\nConnection: close\r\n" + extra + "\r\n" + body;
            ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        };
        const auto redirect = [&](const std::string& location) {
            reply("302 Found", "Location: " + location + "\r\n", "");
        };
        if (path == "/ok")
            reply("200 OK", "", "hello body\n");
        else if (path == "/empty")
            reply("200 OK", "", "");
        else if (path == "/to-ok")
            redirect(url("/ok"));
        else if (path == "/to-file")
            redirect("file:///etc/hostname");
        else if (path == "/to-ftp")
            redirect("ftp://127.0.0.1:" + std::to_string(port) + "/ok");
        else if (path == "/loop")
            redirect("/loop");
        else if (path == "/stall")
            hold(fd);  // the request is read, nothing is ever answered
        else if (path == "/stall-body") {
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\npart";
            ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
            hold(fd);
        } else
            reply("404 Not Found", "", "not found");
        ::close(fd);
    }

    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
    std::vector<std::thread> connections_;  // touched by the serving thread only until the join
};

std::string content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("NO_PROXY", "*", 1);
        ::setenv("no_proxy", "*", 1);
    }
    std::string path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }
    // The names in the folder: no temporary file may stay behind.
    std::set<std::string> names() const {
        std::set<std::string> result;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path().toStdString()))
            result.insert(entry.path().filename().string());
        return result;
    }
    void write(const std::string& name, const std::string& text) { std::ofstream(path(name)) << text; }

    QTemporaryDir dir;
    TestServer server;
    // Small limits so that a stalled server gives up within about two seconds.
    const common::DownloadLimits quick{2, 1, 2, 3};
};

TEST_F(DownloadTest, FetchesTheBody) {
    EXPECT_TRUE(common::download_url_to_file(server.url("/ok"), path("mervo_update.ini"), 0, quick));
    EXPECT_EQ(content(path("mervo_update.ini")), "hello body\n");
    EXPECT_TRUE(common::download_url_to_file(server.url("/empty"), path("empty"), 0, quick));
    EXPECT_EQ(content(path("empty")), "");
    EXPECT_EQ(names(), (std::set<std::string>{"mervo_update.ini", "empty"}));
}

TEST_F(DownloadTest, UrlWithoutSchemeIsFetchedOverHttp) {
    const std::string url = "127.0.0.1:" + std::to_string(server.port) + "/ok";
    EXPECT_TRUE(common::download_url_to_file(url, path("a.ini"), 0, quick));
    EXPECT_EQ(content(path("a.ini")), "hello body\n");
}

TEST_F(DownloadTest, FollowsRedirectToHttp) {
    EXPECT_TRUE(common::download_url_to_file(server.url("/to-ok"), path("a.ini"), 0, quick));
    EXPECT_EQ(content(path("a.ini")), "hello body\n");
}

// Every failure leaves the old target as it was and no temporary file behind.
TEST_F(DownloadTest, FailuresKeepTheOldFile) {
    const std::string port = std::to_string(server.port);
    const struct {
        std::string url;
        int requests;  // http requests that reach the server: a refused scheme is never asked
    } failing[] = {
        {server.url("/missing"), 1},              // error status
        {server.url("/to-file"), 1},              // redirect to file://
        {server.url("/to-ftp"), 1},               // redirect to ftp://
        {server.url("/loop"), 4},                 // redirects beyond the bound of 3
        {"file:///etc/hostname", 0},              // not http(s)
        {"ftp://127.0.0.1:" + port + "/ok", 0},
        {"https://127.0.0.1:" + port + "/ok", 0},  // no TLS there
    };
    write("a.ini", "old");
    for (const auto& c : failing) {
        const int before = server.requests();
        EXPECT_FALSE(common::download_url_to_file(c.url, path("a.ini"), 0, quick)) << c.url;
        EXPECT_EQ(server.requests() - before, c.requests) << c.url;
        EXPECT_EQ(content(path("a.ini")), "old") << c.url;
        EXPECT_EQ(names(), std::set<std::string>{"a.ini"}) << c.url;
    }
}

TEST_F(DownloadTest, StalledServerEndsInFailure) {
    write("a.ini", "old");
    // Below 100 bytes a second for two seconds: the few bytes of a stalled
    // answer do not keep the transfer alive.
    const common::DownloadLimits stall_limits{2, 100, 2, 3};
    EXPECT_FALSE(common::download_url_to_file(server.url("/stall"), path("a.ini"), 0, stall_limits));
    EXPECT_FALSE(common::download_url_to_file(server.url("/stall-body"), path("a.ini"), 0, stall_limits));
    EXPECT_EQ(content(path("a.ini")), "old");
    EXPECT_EQ(names(), std::set<std::string>{"a.ini"});
}

TEST_F(DownloadTest, IfExistsZeroReplaces) {
    write("a.ini", "old");
    EXPECT_TRUE(common::download_url_to_file(server.url("/ok"), path("a.ini"), 0, quick));
    EXPECT_EQ(content(path("a.ini")), "hello body\n");
}

TEST_F(DownloadTest, IfExistsZeroWithReadOnlyTargetOrFolderDownloadsNothing) {
    write("a.ini", "old");
    ASSERT_EQ(::chmod(path("a.ini").c_str(), 0444), 0);
    std::filesystem::create_directory(path("folder"));
    EXPECT_FALSE(common::download_url_to_file(server.url("/ok"), path("a.ini"), 0, quick));
    EXPECT_FALSE(common::download_url_to_file(server.url("/ok"), path("folder"), 0, quick));
    EXPECT_EQ(content(path("a.ini")), "old");
    EXPECT_TRUE(std::filesystem::is_directory(path("folder")));
    EXPECT_EQ(server.requests(), 0);
}

TEST_F(DownloadTest, IfExistsOnePicksAFreeName) {
    write("up.exe", "old");
    write("notes", "old");
    EXPECT_TRUE(common::download_url_to_file(server.url("/ok"), path("up.exe"), 1, quick));
    EXPECT_TRUE(common::download_url_to_file(server.url("/ok"), path("up.exe"), 1, quick));
    EXPECT_TRUE(common::download_url_to_file(server.url("/ok"), path("notes"), 1, quick));
    EXPECT_EQ(content(path("up.exe")), "old");
    EXPECT_EQ(content(path("up(1).exe")), "hello body\n");
    EXPECT_EQ(content(path("up(2).exe")), "hello body\n");
    EXPECT_EQ(content(path("notes(1)")), "hello body\n");
    EXPECT_EQ(names(), (std::set<std::string>{"up.exe", "up(1).exe", "up(2).exe", "notes", "notes(1)"}));
}

TEST_F(DownloadTest, IfExistsOneWithAllNamesTakenReplacesTheLast) {
    write("a.ini", "old");
    for (int i = 1; i <= 99; ++i) write("a(" + std::to_string(i) + ").ini", "old");
    EXPECT_TRUE(common::download_url_to_file(server.url("/ok"), path("a.ini"), 1, quick));
    EXPECT_EQ(content(path("a(99).ini")), "hello body\n");
    EXPECT_EQ(content(path("a(98).ini")), "old");
}

TEST_F(DownloadTest, OtherIfExistsKeepsTheFileAndSucceeds) {
    write("a.ini", "old");
    EXPECT_TRUE(common::download_url_to_file(server.url("/ok"), path("a.ini"), 2, quick));
    EXPECT_EQ(content(path("a.ini")), "old");
    EXPECT_EQ(server.requests(), 0);
    // Without an existing file it downloads as usual.
    EXPECT_TRUE(common::download_url_to_file(server.url("/ok"), path("b.ini"), 2, quick));
    EXPECT_EQ(content(path("b.ini")), "hello body\n");
}

TEST_F(DownloadTest, MissingFolderFails) {
    EXPECT_FALSE(common::download_url_to_file(server.url("/ok"), path("no/such/folder/a.ini"), 0, quick));
    EXPECT_EQ(server.requests(), 0);
}

}  // namespace

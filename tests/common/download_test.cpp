#include "common/download.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

#include "tests/support/http_server.h"

namespace {

// The test server with the answers these tests ask for.
class TestServer {
    testing_support::HttpServer server_;

public:
    TestServer() {
        server_.set("/ok", "hello body\n");
        server_.set("/empty", "");
        server_.set_redirect("/to-ok", url("/ok"));
        server_.set_redirect("/to-file", "file:///etc/hostname");
        server_.set_redirect("/to-ftp", "ftp://127.0.0.1:" + std::to_string(port) + "/ok");
        server_.set_redirect("/loop", "/loop");
        server_.set_stall("/stall");  // the request is read, nothing is ever answered
        server_.set_stall("/stall-body", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\npart");
        // Two bytes a second: fast enough for any low-speed rule, never done.
        server_.set_trickle("/trickle", 1000, 500);
        server_.set("/big", std::string(2000, 'b'));
        server_.set("/big-unannounced", testing_support::HttpServer::Answer{
                                            200, {}, {}, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" +
                                                             std::string(2000, 'b'),
                                            false, 0});
    }
    std::string url(const std::string& path) const { return server_.url(path); }
    int requests() const { return static_cast<int>(server_.requests().size()); }

    const int port = server_.port();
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

// A server that keeps sending a byte now and then cannot hold the caller
// beyond the overall time limit, and a body beyond the size cap is refused,
// whether its length was announced or not.
TEST_F(DownloadTest, TheTimeLimitAndTheSizeCapEndADownloadAsAFailure) {
    write("a.ini", "old");
    const common::DownloadLimits slow_but_steady{2, 1, 600, 3, 2, 1024 * 1024};
    EXPECT_FALSE(common::download_url_to_file(server.url("/trickle"), path("a.ini"), 0, slow_but_steady));
    EXPECT_EQ(common::download_url_to_bytes(server.url("/trickle"), slow_but_steady), std::nullopt);
    const common::DownloadLimits capped{2, 1, 2, 3, 20, 1000};
    for (const char* big : {"/big", "/big-unannounced"}) {
        EXPECT_FALSE(common::download_url_to_file(server.url(big), path("a.ini"), 0, capped)) << big;
        EXPECT_EQ(common::download_url_to_bytes(server.url(big), capped), std::nullopt) << big;
        EXPECT_EQ(*common::download_url_to_bytes(server.url(big), quick), std::string(2000, 'b')) << big;
    }
    EXPECT_EQ(content(path("a.ini")), "old");
    EXPECT_EQ(names(), std::set<std::string>{"a.ini"});
}

TEST_F(DownloadTest, BytesComeStraightIntoMemory) {
    EXPECT_EQ(common::download_url_to_bytes(server.url("/ok"), quick), std::optional<std::string>("hello body\n"));
    EXPECT_EQ(common::download_url_to_bytes(server.url("/empty"), quick), std::optional<std::string>(""));
    EXPECT_EQ(common::download_url_to_bytes(server.url("/missing"), quick), std::nullopt);
    EXPECT_EQ(common::download_url_to_bytes("file:///etc/hostname", quick), std::nullopt);
}

// The temporary file of a download whose process was killed goes with the
// next download of that target; one of a running process stays.
TEST_F(DownloadTest, LeftoversOfKilledDownloadsAreRemoved) {
    const pid_t dead = ::fork();
    ASSERT_GE(dead, 0);
    if (dead == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    const std::string of_dead = ".a.ini.download-" + std::to_string(dead) + "-0";
    const std::string of_running = ".a.ini.download-" + std::to_string(::getppid()) + "-0";
    write(of_dead, "part");
    write(of_running, "part");
    write(".b.ini.download-" + std::to_string(dead) + "-0", "part");  // another target's
    EXPECT_TRUE(common::download_url_to_file(server.url("/ok"), path("a.ini"), 0, quick));
    EXPECT_EQ(names(), (std::set<std::string>{"a.ini", of_running, ".b.ini.download-" + std::to_string(dead) + "-0"}));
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

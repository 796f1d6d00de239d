#include "common/download.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <thread>
#include <sstream>
#include <vector>

#include "common/atomic_file.h"
#include "tests/support/http_server.h"
#include "tests/support/small_disk.h"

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
        server_.set_trickle("/slow-setup", 100000, 20);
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

using common::Fault;

TEST_F(DownloadTest, FetchesTheBody) {
    EXPECT_TRUE(common::download_url_to_file(server.url("/ok"), path("mervo_update.ini"), quick).ok());
    EXPECT_EQ(content(path("mervo_update.ini")), "hello body\n");
    EXPECT_TRUE(common::download_url_to_file(server.url("/empty"), path("empty"), quick).ok());
    EXPECT_EQ(content(path("empty")), "");
    EXPECT_EQ(names(), (std::set<std::string>{"mervo_update.ini", "empty"}));
}

TEST_F(DownloadTest, UrlWithoutSchemeIsFetchedOverHttp) {
    const std::string url = "127.0.0.1:" + std::to_string(server.port) + "/ok";
    EXPECT_TRUE(common::download_url_to_file(url, path("a.ini"), quick).ok());
    EXPECT_EQ(content(path("a.ini")), "hello body\n");
}

TEST_F(DownloadTest, FollowsRedirectToHttp) {
    EXPECT_TRUE(common::download_url_to_file(server.url("/to-ok"), path("a.ini"), quick).ok());
    EXPECT_EQ(content(path("a.ini")), "hello body\n");
}

TEST_F(DownloadTest, ReplacesTheFileThere) {
    write("a.ini", "old");
    EXPECT_TRUE(common::download_url_to_file(server.url("/ok"), path("a.ini"), quick).ok());
    EXPECT_EQ(content(path("a.ini")), "hello body\n");
    EXPECT_EQ(names(), std::set<std::string>{"a.ini"});
}

// Every failure says why, leaves the old target as it was and no temporary
// file behind.
TEST_F(DownloadTest, FailuresSayWhyAndKeepTheOldFile) {
    const std::string port = std::to_string(server.port);
    const common::DownloadLimits stall_limits{2, 100, 2, 3};  // below 100 bytes a second for two seconds
    const common::DownloadLimits slow_but_steady{2, 1, 600, 3, 2, 1024 * 1024};  // two seconds in all
    const common::DownloadLimits capped{2, 1, 2, 3, 20, 1000};
    const struct {
        std::string url;
        common::DownloadLimits limits;
        Fault fault;
        int requests;  // http requests that reach the server: a refused scheme is never asked
    } failing[] = {
        {server.url("/missing"), quick, Fault::Refused, 1},   // error status
        {server.url("/to-file"), quick, Fault::Other, 1},     // redirect to file://
        {server.url("/to-ftp"), quick, Fault::Other, 1},      // redirect to ftp://
        {server.url("/loop"), quick, Fault::Network, 4},      // redirects beyond the bound of 3
        {"file:///etc/hostname", quick, Fault::Other, 0},     // not http(s)
        {"ftp://127.0.0.1:" + port + "/ok", quick, Fault::Other, 0},
        {"https://127.0.0.1:" + port + "/ok", quick, Fault::Network, 0},  // no TLS there
        {server.url("/stall"), stall_limits, Fault::Network, 1},          // nothing ever answered
        {server.url("/stall-body"), stall_limits, Fault::Network, 1},     // a few bytes, then nothing
        {server.url("/trickle"), slow_but_steady, Fault::Network, 1},     // beyond the overall time
        {server.url("/big"), capped, Fault::TooLarge, 1},                 // announced beyond the cap
        {server.url("/big-unannounced"), capped, Fault::TooLarge, 1},     // runs on beyond it
    };
    write("a.ini", "old");
    for (const auto& c : failing) {
        const int before = server.requests();
        const common::Status fetched = common::download_url_to_file(c.url, path("a.ini"), c.limits);
        ASSERT_FALSE(fetched.ok()) << c.url;
        EXPECT_EQ(fetched.fault(), c.fault) << c.url << ": " << fetched.failure().detail;
        EXPECT_NE(fetched.failure().detail.find(c.url), std::string::npos) << fetched.failure().detail;
        EXPECT_EQ(server.requests() - before, c.requests) << c.url;
        EXPECT_EQ(content(path("a.ini")), "old") << c.url;
        EXPECT_EQ(names(), std::set<std::string>{"a.ini"}) << c.url;
        // Into memory, the same failure.
        if (c.requests > 0) {
            const common::Result<std::string> bytes = common::download_url_to_bytes(c.url, c.limits);
            ASSERT_FALSE(bytes.ok()) << c.url;
            EXPECT_EQ(bytes.fault(), c.fault) << c.url;
        }
    }
}

TEST_F(DownloadTest, BytesComeStraightIntoMemory) {
    EXPECT_EQ(*common::download_url_to_bytes(server.url("/ok"), quick), "hello body\n");
    EXPECT_EQ(*common::download_url_to_bytes(server.url("/empty"), quick), "");
    EXPECT_EQ(*common::download_url_to_bytes(server.url("/big-unannounced"), quick), std::string(2000, 'b'));
    EXPECT_EQ(common::download_url_to_bytes("file:///etc/hostname", quick).fault(), Fault::Other);
}

// Cancelled from another thread, a slow download ends at once: the old file
// stays, nothing lies beside it, and the progress counted what came.
TEST_F(DownloadTest, ACancelledDownloadEndsAndLeavesTheOldFile) {
    write("setup.run", "old");
    common::ProgressCounter progress;
    std::optional<common::Status> result;
    std::thread download([&] {
        result = common::download_url_to_file(server.url("/slow-setup"), path("setup.run"),
                                              common::kSetupProgramLimits, &progress);
    });
    while (progress.done.load() < 3) std::this_thread::yield();
    EXPECT_EQ(progress.total.load(), 100000u);
    progress.cancelled = true;
    download.join();  // 100000 bytes at 50 a second would hold it for half an hour
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->fault(), Fault::Cancelled);
    EXPECT_EQ(content(path("setup.run")), "old");
    EXPECT_EQ(names(), std::set<std::string>{"setup.run"});
}

// A download whose process is killed leaves its temporary file; the sweep of
// dead writers' files takes it, and the target is as it was.
TEST_F(DownloadTest, AKilledDownloadLeavesATemporaryThatTheSweepTakes) {
    write("setup.run", "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        (void)common::download_url_to_file(server.url("/slow-setup"), path("setup.run"), common::kSetupProgramLimits);
        ::_exit(0);
    }
    std::string temporary;
    while (temporary.empty()) {
        for (const std::string& name : names())
            if (common::is_atomic_temporary_name(name) && content(path(name)).size() >= 3) temporary = name;
        std::this_thread::yield();
    }
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_EQ(names(), (std::set<std::string>{"setup.run", temporary}));
    EXPECT_EQ(common::remove_atomic_leftovers(dir.path().toStdString()), 1);
    EXPECT_EQ(names(), std::set<std::string>{"setup.run"});
    EXPECT_EQ(content(path("setup.run")), "old");
}

TEST_F(DownloadTest, AReadOnlyFileOrAFolderAtTheTargetIsKeptWithoutAnyRequest) {
    write("a.ini", "old");
    ASSERT_EQ(::chmod(path("a.ini").c_str(), 0444), 0);
    std::filesystem::create_directory(path("folder"));
    EXPECT_EQ(common::download_url_to_file(server.url("/ok"), path("a.ini"), quick).fault(), Fault::ReadOnly);
    EXPECT_EQ(common::download_url_to_file(server.url("/ok"), path("folder"), quick).fault(), Fault::Exists);
    EXPECT_EQ(common::download_url_to_file(server.url("/ok"), path("no/such/folder/a.ini"), quick).fault(),
              Fault::Missing);
    EXPECT_EQ(content(path("a.ini")), "old");
    EXPECT_TRUE(std::filesystem::is_directory(path("folder")));
    EXPECT_EQ(server.requests(), 0);
}

// The disk fills up during the download: the failure says so, and the old
// file stays with nothing beside it.
TEST_F(DownloadTest, AFullDiskIsToldAndChangesNothing) {
    testing_support::SmallDisk disk(256 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    const std::string target = disk.path() + "/setup.run";
    std::ofstream(target) << "old";
    ASSERT_TRUE(disk.fill(1024));
    const common::Status fetched = common::download_url_to_file(server.url("/big-unannounced"), target, quick);
    ASSERT_FALSE(fetched.ok());
    EXPECT_EQ(fetched.fault(), Fault::DiskFull) << fetched.failure().detail;
    EXPECT_EQ(content(target), "old");
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(disk.path())) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"setup.run", ".filler"}));
}

}  // namespace

// Other processes on the same file: a writer killed in the middle of its work
// loses nothing it reported as written, and two processes write one file at
// once and see each other's records.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "db_test_support.h"

namespace {

using rt::Database;

// A child process running the writer helper, with its report pipe.
class Writer {
public:
    explicit Writer(const std::vector<std::string>& args) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        std::vector<char*> argv;
        std::string program = RECORD_DB_WRITER;
        argv.push_back(program.data());
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork");
        if (pid_ == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        fd_ = fds[0];
    }
    ~Writer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        if (fd_ >= 0) ::close(fd_);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // The next number the child reported; -1 at the end of its output.
    long next() {
        std::string line;
        char c;
        for (;;) {
            const ssize_t n = ::read(fd_, &c, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return -1;
            if (c == '\n') return std::stol(line);
            line += c;
        }
    }
    // Reads reports until the child has reported at least `count` writes.
    long wait_for(long count) {
        long last = 0;
        while (last < count) {
            const long v = next();
            if (v < 0) break;
            last = v;
        }
        return last;
    }
    void kill() { ::kill(pid_, SIGKILL); }
    // The exit status, or -1 when killed by a signal.
    int wait() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Reports still in the pipe after the child ended.
    long drain() {
        long last = -1;
        for (long v; (v = next()) >= 0;) last = v;
        return last;
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
};

std::string integrity(const std::string& path) {
    sqlite3* raw = nullptr;
    std::string result = "cannot open";
    // Read-write: a read-only connection cannot roll back a journal left by
    // a killed writer.
    if (sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(raw);
    return result;
}

class OtherProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.file("主诉.edb");
        ASSERT_TRUE(Database::create(path, dbtest::pair_layout()));
    }
    dbtest::TempFolder dir;
    std::string path;
};

TEST_F(OtherProcesses, AWriterKilledWhileAddingLosesNothingItReported) {
    // Killed after different amounts of work, so the kill lands at different
    // points of a write.
    for (long kill_after : {3L, 25L, 60L}) {
        long reported = 0;
        {
            Writer writer({"forever", path});
            reported = writer.wait_for(kill_after);
            ASSERT_GE(reported, kill_after);
            writer.kill();
            EXPECT_EQ(writer.wait(), -1);
            reported = std::max(reported, writer.drain());
        }
        auto db = Database::open(path, "");
        ASSERT_TRUE(db) << "after a kill at " << kill_after;
        EXPECT_EQ(integrity(path), "ok");
        const int n = db->record_count();
        EXPECT_GE(n, reported);
        // Every record is whole and in its place: the values run 1 .. n.
        for (int i = 1; i <= n; ++i) {
            db->go_to(i);
            ASSERT_EQ(db->read_integer(2), i);
            ASSERT_EQ(db->read_text(1), "record " + std::to_string(i));
        }
        ASSERT_TRUE(db->remove_all());
    }
}

TEST_F(OtherProcesses, AWriterKilledWhilePurgingLeavesWholeRecordsNumberedWithoutGaps) {
    for (long kill_after : {10L, 40L}) {
        long reported = 0;
        {
            Writer writer({"churn", path});
            reported = writer.wait_for(kill_after);
            ASSERT_GE(reported, kill_after);
            writer.kill();
            writer.wait();
            reported = std::max(reported, writer.drain());
        }
        auto db = Database::open(path, "");
        ASSERT_TRUE(db);
        EXPECT_EQ(integrity(path), "ok");
        const int n = db->record_count();
        ASSERT_GE(n, 1);
        ASSERT_LE(n, 6);
        // The values rise by one from record to record and end with the last
        // value reported (or the one after it, written but not yet reported);
        // the first record may be marked, its purge not yet done.
        db->go_to(n);
        const int last = db->read_integer(2);
        EXPECT_TRUE(last == reported || last == reported + 1) << last << " " << reported;
        for (int i = 1; i <= n; ++i) {
            db->go_to(i);
            if (i > 1) {
                EXPECT_FALSE(db->is_deleted());
            }
            EXPECT_EQ(db->read_integer(2), last - (n - i));
        }
        ASSERT_TRUE(db->remove_all());
    }
}

TEST_F(OtherProcesses, TwoWritersAtOnceKeepEveryRecordAndTheReaderSeesThem) {
    auto db = Database::open(path, "");
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->add_record({std::string("mine"), int32_t{0}}));
    EXPECT_EQ(db->record_count(), 1);
    constexpr int kEach = 120;
    {
        Writer a({"add", path, "A", std::to_string(kEach)});
        Writer b({"add", path, "B", std::to_string(kEach)});
        // This process writes meanwhile too.
        for (int i = 1; i <= 20; ++i) ASSERT_TRUE(db->add_record({std::string("C"), int32_t{i}}));
        EXPECT_EQ(a.wait(), 0);
        EXPECT_EQ(b.wait(), 0);
    }
    // The open database sees the other processes' records.
    ASSERT_EQ(db->record_count(), 1 + 2 * kEach + 20);
    std::map<std::string, std::vector<int>> by_tag;
    for (int i = 1; i <= db->record_count(); ++i) {
        db->go_to(i);
        by_tag[db->read_text(1)].push_back(db->read_integer(2));
    }
    std::vector<int> expected(kEach), mine(20);
    for (int i = 0; i < kEach; ++i) expected[static_cast<std::size_t>(i)] = i + 1;
    for (int i = 0; i < 20; ++i) mine[static_cast<std::size_t>(i)] = i + 1;
    EXPECT_EQ(by_tag["A"], expected);
    EXPECT_EQ(by_tag["B"], expected);
    EXPECT_EQ(by_tag["C"], mine);
    EXPECT_EQ(by_tag["mine"], std::vector<int>{0});
    EXPECT_EQ(integrity(path), "ok");
}

TEST_F(OtherProcesses, AChangeByAnotherProcessIsSeenByTheNextRead) {
    auto db = Database::open(path, "");
    ASSERT_TRUE(db);
    std::vector<std::vector<rt::Value>> rows;
    for (int i = 1; i <= 300; ++i) rows.push_back({"r" + std::to_string(i), int32_t{i}});
    ASSERT_TRUE(db->add_records(rows));
    // Walking through the records lets this process know the ones ahead.
    for (int i = 1; i <= 100; ++i) {
        db->go_to(i);
        ASSERT_EQ(db->read_text(1), "r" + std::to_string(i));
    }
    for (const char* no : {"150", "100"}) {
        Writer other({"write", path, no, std::string("changed ") + no});
        EXPECT_EQ(other.next(), std::stol(no));
        EXPECT_EQ(other.wait(), 0);
    }
    EXPECT_EQ(db->read_text(1), "changed 100");
    for (int i = 101; i <= 150; ++i) {
        db->go_to(i);
        ASSERT_EQ(db->read_text(1), i == 150 ? "changed 150" : "r" + std::to_string(i));
    }
    db->go_to_first();
    EXPECT_TRUE(db->find([](const rt::RecordView& r) { return r.text(1) == "changed 150"; }));
    EXPECT_EQ(db->current_record_number(), 150);
}

}  // namespace

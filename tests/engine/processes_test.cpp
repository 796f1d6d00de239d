// Other processes on the same file: a writer killed in the middle of its work
// loses nothing it reported as written and tears no transaction over two
// files, two processes write one file at once and see each other's records,
// a process that holds a file sees every later commit, a creator killed at any
// moment leaves only whole files with their password, and a transaction over
// two files killed at any step of it leaves both files or neither and no
// journal once they are opened again.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "db_test_support.h"

namespace {

using engine::Database;

// A child process running the writer helper, with its report pipe and a pipe
// to its standard input.
class Writer {
public:
    explicit Writer(const std::vector<std::string>& args) {
        int fds[2];
        int input[2];
        if (::pipe(fds) != 0 || ::pipe(input) != 0) throw std::runtime_error("pipe");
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
            ::dup2(input[0], STDIN_FILENO);
            for (int fd : {fds[0], fds[1], input[0], input[1]}) ::close(fd);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        ::close(input[0]);
        fd_ = fds[0];
        input_ = input[1];
    }
    ~Writer() {
        close_input();
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        if (fd_ >= 0) ::close(fd_);
    }
    // Ends the child's standard input.
    void close_input() {
        if (input_ >= 0) ::close(input_);
        input_ = -1;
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
    // Lets the child report `count` writes (at least 2), then kills it at a
    // moment drawn from the time one write took, so that the kill falls on
    // any point of a write, whatever the speed of the machine.
    void kill_at_any_moment(long count, std::mt19937& random) {
        const long first = next();
        const auto start = std::chrono::steady_clock::now();
        const long last = wait_for(std::max(count, first + 1));
        const auto each = (std::chrono::steady_clock::now() - start) / std::max(1L, last - first);
        std::uniform_real_distribution<double> fraction(0.0, 1.0);
        std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::microseconds>(each * fraction(random)));
        kill();
    }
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
    int input_ = -1;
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

// The values of field 2 in record order, and whether any record is marked.
std::vector<int> values_of(Database& db, bool& any_marked) {
    std::vector<int> values;
    for (int i = 1; i <= db.record_count().value(); ++i) {
        db.go_to(i);
        values.push_back(db.read_integer(2).value());
        any_marked = any_marked || db.is_deleted().value();
    }
    return values;
}

// The number of records as a connection of its own counts them (the files of
// these tests have no purges, so every row is a record).
long counted_by_sqlite(const std::string& path) {
    sqlite3* raw = nullptr;
    long n = -1;
    if (sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(raw, 10000);
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(raw, "SELECT count(*) FROM records", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(raw);
    return n;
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
        auto db = dbtest::open(path, "");
        ASSERT_TRUE(db) << "after a kill at " << kill_after;
        EXPECT_EQ(integrity(path), "ok");
        const int n = db->record_count().value();
        EXPECT_GE(n, reported);
        // Every record is whole and in its place: the values run 1 .. n.
        for (int i = 1; i <= n; ++i) {
            db->go_to(i);
            ASSERT_EQ(db->read_integer(2).value(), i);
            ASSERT_EQ(db->read_text(1).value(), "record " + std::to_string(i));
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
        auto db = dbtest::open(path, "");
        ASSERT_TRUE(db);
        EXPECT_EQ(integrity(path), "ok");
        const int n = db->record_count().value();
        ASSERT_GE(n, 1);
        ASSERT_LE(n, 6);
        // The values rise by one from record to record and end with the last
        // value reported (or the one after it, written but not yet reported);
        // the first record may be marked, its purge not yet done.
        db->go_to(n);
        const int last = db->read_integer(2).value();
        EXPECT_TRUE(last == reported || last == reported + 1) << last << " " << reported;
        for (int i = 1; i <= n; ++i) {
            db->go_to(i);
            if (i > 1) {
                EXPECT_FALSE(db->is_deleted().value());
            }
            EXPECT_EQ(db->read_integer(2).value(), last - (n - i));
        }
        ASSERT_TRUE(db->remove_all());
    }
}

TEST_F(OtherProcesses, TwoWritersAtOnceKeepEveryRecordAndTheReaderSeesThem) {
    auto db = dbtest::open(path, "");
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->add_record({std::string("mine"), int32_t{0}}));
    EXPECT_EQ(db->record_count().value(), 1);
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
    ASSERT_EQ(db->record_count().value(), 1 + 2 * kEach + 20);
    std::map<std::string, std::vector<int>> by_tag;
    for (int i = 1; i <= db->record_count().value(); ++i) {
        db->go_to(i);
        by_tag[db->read_text(1).value()].push_back(db->read_integer(2).value());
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
    auto db = dbtest::open(path, "");
    ASSERT_TRUE(db);
    std::vector<std::vector<engine::Value>> rows;
    for (int i = 1; i <= 300; ++i) rows.push_back({"r" + std::to_string(i), int32_t{i}});
    ASSERT_TRUE(db->add_records(rows));
    // Walking through the records lets this process know the ones ahead.
    for (int i = 1; i <= 100; ++i) {
        db->go_to(i);
        ASSERT_EQ(db->read_text(1).value(), "r" + std::to_string(i));
    }
    for (const char* no : {"150", "100"}) {
        Writer other({"write", path, no, std::string("changed ") + no});
        EXPECT_EQ(other.next(), std::stol(no));
        EXPECT_EQ(other.wait(), 0);
    }
    EXPECT_EQ(db->read_text(1).value(), "changed 100");
    for (int i = 101; i <= 150; ++i) {
        db->go_to(i);
        ASSERT_EQ(db->read_text(1).value(), i == 150 ? "changed 150" : "r" + std::to_string(i));
    }
    db->go_to_first();
    EXPECT_TRUE(db->find([](const engine::RecordView& r) { return r.text(1) == "changed 150"; }).value());
    EXPECT_EQ(db->current_record_number().value(), 150);
}

// The two files of a transaction over both: a writer killed at any moment
// leaves both with the same records, none of them marked (every removal marks
// and purges in the same transaction).
TEST_F(OtherProcesses, AWriterKilledInTheMiddleOfTransactionsOverTwoFilesLeavesBothOrNeither) {
    const std::string patients = dir.file("个人信息.edb");
    const std::string cases = dir.file("病例信息.edb");
    ASSERT_TRUE(Database::create(patients, dbtest::pair_layout()));
    ASSERT_TRUE(Database::create(cases, dbtest::pair_layout()));
    std::mt19937 random(5);
    for (int round = 0; round < 20; ++round) {
        {
            Writer writer({"pairs", patients, cases});
            writer.kill_at_any_moment(2 + round % 4, random);
            writer.wait();
        }
        auto first = dbtest::open(patients, "");
        auto second = dbtest::open(cases, "");
        ASSERT_TRUE(first && second) << "round " << round;
        bool marked = false;
        const std::vector<int> in_first = values_of(*first, marked);
        ASSERT_EQ(values_of(*second, marked), in_first) << "round " << round;
        ASSERT_FALSE(marked) << "round " << round;
    }
    EXPECT_EQ(integrity(patients), "ok");
    EXPECT_EQ(integrity(cases), "ok");
}

// The names in a folder.
std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// A transaction over two files (twenty records each) cut off by kill -9 at
// each step of it in turn (every write, sync, truncation and deletion of a
// file, its super-journal's included), until one runs through: opened again,
// both files hold their first record and either all forty or none of the new
// ones, and nothing but the two files is left in the folder.
TEST_F(OtherProcesses, AKillAtAnyStepOfATransactionOverTwoFilesLeavesBothOrNeitherAndNoJournal) {
    const std::string patients = dir.file("个人信息.edb");
    const std::string cases = dir.file("病例信息.edb");
    std::filesystem::remove(path);
    int rolled_back = 0, committed = 0;
    for (long step = 1;; ++step) {
        ASSERT_LT(step, 1000) << "the transaction never got through";
        for (const std::string& file : {patients, cases}) {
            std::filesystem::remove(file);
            ASSERT_TRUE(Database::create(file, dbtest::pair_layout()));
            auto db = dbtest::open(file, "");
            ASSERT_TRUE(db && db->add_record({std::string("first"), int32_t{0}}));
        }
        Writer writer({"cut", patients, cases, std::to_string(step)});
        const int status = writer.wait();
        ASSERT_TRUE(status == -1 || status == 0) << "step " << step << ": " << status;
        {
            // Opened in either order: the first file of the transaction first,
            // or the other one.
            std::unique_ptr<Database> first, second;
            if (step % 2 == 0) first = dbtest::open(patients, "");
            second = dbtest::open(cases, "");
            if (step % 2 == 1) first = dbtest::open(patients, "");
            ASSERT_TRUE(first && second) << "step " << step;
            const int n = first->record_count().value();
            ASSERT_TRUE(n == 1 || n == 21) << "step " << step << ": " << n;
            ASSERT_EQ(second->record_count().value(), n) << "step " << step;
            (n == 1 ? rolled_back : committed) += 1;
            for (auto* db : {first.get(), second.get()}) {
                db->go_to(n);
                ASSERT_EQ(db->read_integer(2).value(), n == 1 ? 0 : 20) << "step " << step;
            }
        }
        EXPECT_EQ(integrity(patients), "ok") << "step " << step;
        EXPECT_EQ(integrity(cases), "ok") << "step " << step;
        ASSERT_EQ(names_in(dir.path()), (std::set<std::string>{"个人信息.edb", "病例信息.edb"})) << "step " << step;
        if (status == 0) break;
    }
    // Cut off before its commit and after it.
    EXPECT_GT(rolled_back, 0);
    EXPECT_GT(committed, 0);
}

// A process holds the file while a writer is killed in the middle of a commit
// and another one then commits a record: the holder counts it.
TEST_F(OtherProcesses, AHolderSeesEveryCommitAlsoAfterAWriterWasKilledInTheMiddle) {
    auto holder = dbtest::open(path, "");
    ASSERT_TRUE(holder);
    std::mt19937 random(7);
    for (int round = 0; round < 30; ++round) {
        holder->record_count().value();
        {
            Writer killed({"forever", path});
            killed.kill_at_any_moment(2 + round % 3, random);
            killed.wait();
        }
        holder->record_count().value();  // the file as the killed writer left it
        {
            Writer one({"add", path, "one", "1"});
            ASSERT_EQ(one.wait(), 0);
        }
        ASSERT_EQ(holder->record_count().value(), counted_by_sqlite(path)) << "round " << round;
    }
}

// A creator killed at any moment: after its leftovers are removed, the folder
// holds only whole files, each requiring the password.
TEST_F(OtherProcesses, ACreatorKilledAtAnyMomentLeavesOnlyWholeFilesWithThePassword) {
    std::mt19937 random(11);
    for (int round = 0; round < 15; ++round) {
        const std::string folder = dir.file("round" + std::to_string(round));
        std::filesystem::create_directory(folder);
        {
            Writer creator({"create", folder, "诊所密码"});
            creator.kill_at_any_moment(2 + round % 3, random);
            creator.wait();
        }
        Database::remove_creation_leftovers(folder);
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            ASSERT_TRUE(name.size() > 4 && name.substr(name.size() - 4) == ".edb" &&
                        std::all_of(name.begin(), name.end() - 4, [](char c) { return c >= '0' && c <= '9'; }))
                << "round " << round << ": " << name;
            auto db = dbtest::open(entry.path().string(), "诊所密码");
            ASSERT_TRUE(db) << "round " << round << ": " << name;
            ASSERT_TRUE(db->has_password().value()) << "round " << round << ": " << name;
        }
    }
}

TEST_F(OtherProcesses, TheChangeCounterMovesWithEveryWriteOfAnyProcessOnly) {
    auto db = dbtest::open(path, "");
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->add_records({{std::string("r1"), int32_t{1}}, {std::string("r2"), int32_t{2}}}));
    std::vector<uint32_t> seen{db->change_counter().value()};
    EXPECT_NE(seen.back(), 0u);
    // Reading changes nothing.
    db->go_to(2);
    EXPECT_EQ(db->read_text(1).value(), "r2");
    db->go_to_first();
    EXPECT_FALSE(db->find([](const engine::RecordView&) { return false; }).value());
    EXPECT_TRUE(db->scan({1}, [](int, const engine::RecordView&) { return false; }));
    EXPECT_EQ(db->change_counter().value(), seen.back());
    // Each write does, this process's and another's.
    const std::vector<std::function<bool()>> writes = {
        [&] { return db->add_record({std::string("r3"), int32_t{3}}).ok(); },
        [&] { return db->write(2, int32_t{9}).ok(); },
        [&] { return db->delete_current().ok(); },
        [&] { return db->purge().ok(); },
        [&] {
            Writer other({"write", path, "1", "changed"});
            return other.next() == 1 && other.wait() == 0;
        },
    };
    for (const auto& write : writes) {
        ASSERT_TRUE(write());
        const uint32_t now = db->change_counter().value();
        EXPECT_EQ(std::count(seen.begin(), seen.end(), now), 0);
        seen.push_back(now);
    }
}

}  // namespace

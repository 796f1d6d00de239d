// A second process for the engine's tests: it writes to a database file while
// the test watches, is killed by it, or writes beside it.
//
//   db_writer add <file> <tag> <count>   adds <count> records (tag, 1 .. count)
//   db_writer forever <file>             adds records (value 1, 2, ...) until killed
//   db_writer churn <file>               adds and purges until killed
//   db_writer write <file> <no> <text>   writes the text into field 1 of record <no>
//   db_writer pairs <file1> <file2>      until killed: adds record i to both files in
//                                        one transaction, and every third time
//                                        removes (marks and purges) record i-1 from
//                                        both in one transaction
//   db_writer hold <file> [password]     takes the file's write lock, reports 1 and
//                                        keeps it until its standard input ends
//   db_writer create <folder> <password> until killed: creates <folder>/<i>.edb
//                                        with the password, i = 1, 2, ...
//   db_writer cut <file1> <file2> <n>    adds 20 records to both files in one
//                                        transaction, killing itself (SIGKILL) at
//                                        the n-th write, sync, truncation or
//                                        deletion of a file from its start; reports
//                                        the steps it took when it got through
//   db_writer lock <file> writing|all    takes SQLite's lock of the file as any
//                                        SQLite program would (writing: others may
//                                        still read; all: neither read nor write),
//                                        reports 1 and keeps it until its standard
//                                        input ends
//
// After every write it reports on stdout the number it wrote, one per line,
// once the write has returned success. Layout of the files: field 1 text
// (width 50), field 2 integer.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/record_db.h"
#include "kill_vfs.h"

namespace {

void report(long value) {
    const std::string line = std::to_string(value) + "\n";
    if (::write(STDOUT_FILENO, line.data(), line.size()) < 0) std::_Exit(3);
}

}  // namespace

// One transaction over two files, cut off at its n-th step.
int cut_off(const char* first, const char* second, long n) {
    if (!killing_vfs::install()) return 1;
    auto a = engine::Database::open(first, "");
    auto b = engine::Database::open(second, "");
    if (!a || !b) return 1;
    engine::Database* both[] = {a->get(), b->get()};
    killing_vfs::kill_at(n);
    const common::Status added = engine::Database::in_one_transaction({both[0], both[1]}, [&]() -> common::Status {
        for (engine::Database* d : both)
            for (int32_t i = 1; i <= 20; ++i)
                if (common::Status done = d->add_record({"cut " + std::to_string(i), i}); !done) return done;
        return {};
    });
    if (!added) return 1;
    report(killing_vfs::steps());
    return 0;
}

// Holds the file's lock until standard input ends. Taking all of it first
// commits a change, so that whoever holds the file must read it again.
int hold_lock(const char* file, const std::string& what) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 1;
    sqlite3_busy_timeout(db, 10000);
    if (what == "all") {
        sqlite3_stmt* st = nullptr;
        int version = 0;
        if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            version = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        const std::string bump = "PRAGMA user_version=" + std::to_string(version + 1);
        if (sqlite3_exec(db, bump.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return 1;
    }
    if (sqlite3_exec(db, what == "all" ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return 1;
    report(1);
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    if (mode == "lock" && argc == 4) return hold_lock(argv[2], argv[3]);
    if (mode == "cut" && argc == 5) return cut_off(argv[2], argv[3], std::atol(argv[4]));
    if (mode == "create" && argc == 4) {
        const std::vector<engine::FieldDef> layout = {{"名称", engine::FieldType::Text, 50}, {"值", engine::FieldType::Integer, 20}};
        for (int i = 1;; ++i) {
            if (!engine::Database::create(std::string(argv[2]) + "/" + std::to_string(i) + ".edb", layout, argv[3]))
                return 1;
            report(i);
        }
    }
    auto opened = engine::Database::open(argv[2], mode == "hold" && argc == 4 ? argv[3] : "");
    if (!opened) return 1;
    std::unique_ptr<engine::Database> db = std::move(*opened);
    if (mode == "add" && argc == 5) {
        const int count = std::atoi(argv[4]);
        for (int i = 1; i <= count; ++i) {
            if (!db->add_record({std::string(argv[3]), int32_t{i}})) return 1;
            report(i);
        }
        return 0;
    }
    if (mode == "forever") {
        for (int32_t i = 1;; ++i) {
            if (!db->add_record({"record " + std::to_string(i), i})) return 1;
            report(i);
        }
    }
    if (mode == "churn") {
        // The values stay strictly increasing in record order; the first
        // record is removed whenever more than five exist.
        for (int32_t i = 1;; ++i) {
            if (!db->add_record({"record " + std::to_string(i), i})) return 1;
            report(i);
            const common::Result<int> count = db->record_count();
            if (!count) return 1;
            if (*count > 5) {
                db->go_to_first();
                if (!db->delete_current() || !db->purge()) return 1;
            }
        }
    }
    if (mode == "pairs" && argc == 4) {
        auto other = engine::Database::open(argv[3], "");
        if (!other) return 1;
        engine::Database* both[] = {db.get(), other->get()};
        for (int32_t i = 1;; ++i) {
            const common::Status added = engine::Database::in_one_transaction({both[0], both[1]}, [&]() -> common::Status {
                for (engine::Database* d : both)
                    if (common::Status done = d->add_record({"pair " + std::to_string(i), i}); !done) return done;
                return {};
            });
            if (!added) return 1;
            report(i);
            if (i % 3 != 0) continue;
            const common::Status removed = engine::Database::in_one_transaction({both[0], both[1]}, [&]() -> common::Status {
                for (engine::Database* d : both) {
                    if (common::Status done = d->delete_where([i](const engine::RecordView& r) { return r.integer(2) == i - 1; });
                        !done)
                        return done;
                    if (common::Status done = d->purge(); !done) return done;
                }
                return {};
            });
            if (!removed) return 1;
        }
    }
    if (mode == "hold") {
        return engine::Database::in_one_transaction({db.get()}, []() -> common::Status {
                   report(1);
                   char c;
                   while (::read(STDIN_FILENO, &c, 1) > 0) {
                   }
                   return common::Failure{common::Fault::Cancelled, "released"};
               })
                   ? 1
                   : 0;
    }
    if (mode == "write" && argc == 5) {
        db->go_to(std::atoi(argv[3]));
        if (!db->write(1, std::string(argv[4]))) return 1;
        const common::Result<int> number = db->current_record_number();
        if (!number) return 1;
        report(*number);
        return 0;
    }
    return 2;
}

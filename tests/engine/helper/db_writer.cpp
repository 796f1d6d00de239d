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
//
// After every write it reports on stdout the number it wrote, one per line,
// once the write has returned success. Layout of the files: field 1 text
// (width 50), field 2 integer.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/record_db.h"

namespace {

void report(long value) {
    const std::string line = std::to_string(value) + "\n";
    if (::write(STDOUT_FILENO, line.data(), line.size()) < 0) std::_Exit(3);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    if (mode == "create" && argc == 4) {
        const std::vector<engine::FieldDef> layout = {{"名称", engine::FieldType::Text, 50}, {"值", engine::FieldType::Integer, 20}};
        for (int i = 1;; ++i) {
            if (!engine::Database::create(std::string(argv[2]) + "/" + std::to_string(i) + ".edb", layout, argv[3]))
                return 1;
            report(i);
        }
    }
    auto db = engine::Database::open(argv[2], mode == "hold" && argc == 4 ? argv[3] : "");
    if (!db) return 1;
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
            if (db->record_count() > 5) {
                db->go_to_first();
                if (!db->delete_current() || !db->purge()) return 1;
            }
        }
    }
    if (mode == "pairs" && argc == 4) {
        auto other = engine::Database::open(argv[3], "");
        if (!other) return 1;
        engine::Database* both[] = {db.get(), other.get()};
        for (int32_t i = 1;; ++i) {
            const bool added = engine::Database::in_one_transaction({both[0], both[1]}, [&] {
                for (engine::Database* d : both)
                    if (!d->add_record({"pair " + std::to_string(i), i})) return false;
                return true;
            });
            if (!added) return 1;
            report(i);
            if (i % 3 != 0) continue;
            const bool removed = engine::Database::in_one_transaction({both[0], both[1]}, [&] {
                for (engine::Database* d : both)
                    if (!d->delete_where([i](const engine::RecordView& r) { return r.integer(2) == i - 1; }) ||
                        !d->purge())
                        return false;
                return true;
            });
            if (!removed) return 1;
        }
    }
    if (mode == "hold") {
        return engine::Database::in_one_transaction({db.get()}, [] {
                   report(1);
                   char c;
                   while (::read(STDIN_FILENO, &c, 1) > 0) {
                   }
                   return false;
               })
                   ? 1
                   : 0;
    }
    if (mode == "write" && argc == 5) {
        db->go_to(std::atoi(argv[3]));
        if (!db->write(1, std::string(argv[4]))) return 1;
        report(db->current_record_number());
        return 0;
    }
    return 2;
}

// A second process for the backup tests: another program writing case
// records while a backup runs. It opens the case database (病例信息.edb) with
// the password and, until it is killed, commits large transactions that
// rewrite many pages: fifty long records at once, and every third round the
// removal of the oldest and a purge. After every commit it writes one line
// on stdout.
//
//   case_writer <file> <password>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/datetime.h"
#include "engine/record_db.h"

namespace {

void report(long value) {
    const std::string line = std::to_string(value) + "\n";
    if (::write(STDOUT_FILENO, line.data(), line.size()) < 0) _exit(3);
}

std::vector<engine::Value> case_record(long round, int i) {
    const std::string text(1500 + (i * 37) % 900, static_cast<char>('a' + (round + i) % 26));
    std::vector<engine::Value> record = {"Z" + std::to_string(round) + "-" + std::to_string(i)};
    for (int field = 2; field <= 10; ++field) record.emplace_back(text);
    record.emplace_back(std::string("李医生"));
    record.emplace_back(common::DateTime::from_parts(2026, 3, 6, 9, 30, 0));
    record.emplace_back("key-" + std::to_string(i));
    record.emplace_back(int32_t{30});
    return record;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    auto db = engine::Database::open(argv[1], argv[2]);
    if (!db) return 1;
    for (long round = 1;; ++round) {
        std::vector<std::vector<engine::Value>> rows;
        for (int i = 0; i < 50; ++i) rows.push_back(case_record(round, i));
        if (!db->add_records(rows)) return 1;
        report(round);
        if (round % 3 == 0) {
            const std::string keep = "Z" + std::to_string(round);
            if (!db->delete_where([&](const engine::RecordView& r) { return r.text(1).substr(0, keep.size()) != keep; }) ||
                !db->purge())
                return 1;
            report(round);
        }
    }
}

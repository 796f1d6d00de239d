// A second process for the backup tests: another program writing patients and
// their case records while a backup runs. It opens the patient and the case
// database with the password and, until it is killed, commits large
// transactions over both files as the program's saves do: twenty patients,
// each with one long case record carrying his key, in one transaction; and
// every third round the removal of the oldest round's patients with their
// cases, and a purge, in one transaction. After every commit it writes one
// line on stdout. A consistent state of the two files never holds a case
// record whose patient is missing.
//
//   case_writer <patients file> <cases file> <password>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "engine/record_db.h"

namespace {

void report(long value) {
    const std::string line = std::to_string(value) + "\n";
    if (::write(STDOUT_FILENO, line.data(), line.size()) < 0) _exit(3);
}

std::string key_of(long round, int i) { return "key-" + std::to_string(round) + "-" + std::to_string(i); }

std::vector<engine::Value> patient(long round, int i) {
    return {"患者" + std::to_string(i), 0, 30, std::string("汉族"), 1, std::string("13800001111"), std::string(),
            std::string(), std::string(), key_of(round, i), std::string()};
}

std::vector<engine::Value> case_record(long round, int i) {
    const std::string text(1500 + (i * 37) % 900, static_cast<char>('a' + (round + i) % 26));
    std::vector<engine::Value> record = {"Z" + std::to_string(round) + "-" + std::to_string(i)};
    for (int field = 2; field <= 10; ++field) record.emplace_back(text);
    record.emplace_back(std::string("李医生"));
    record.emplace_back(common::DateTime::from_parts(2026, 3, 6, 9, 30, 0));
    record.emplace_back(key_of(round, i));
    record.emplace_back(int32_t{30});
    return record;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    auto opened_patients = engine::Database::open(argv[1], argv[3]);
    auto opened_cases = engine::Database::open(argv[2], argv[3]);
    if (!opened_patients || !opened_cases) return 1;
    const std::unique_ptr<engine::Database> patients = std::move(*opened_patients);
    const std::unique_ptr<engine::Database> cases = std::move(*opened_cases);
    const std::vector<engine::Database*> both = {patients.get(), cases.get()};
    for (long round = 1;; ++round) {
        std::vector<std::vector<engine::Value>> patient_rows, case_rows;
        for (int i = 0; i < 20; ++i) {
            patient_rows.push_back(patient(round, i));
            case_rows.push_back(case_record(round, i));
        }
        if (!engine::Database::in_one_transaction(both, [&]() -> common::Status {
                if (common::Status added = patients->add_records(patient_rows); !added) return added;
                return cases->add_records(case_rows);
            }))
            return 1;
        report(round);
        if (round % 3 != 0) continue;
        // The oldest round still on file goes, patients and cases together.
        const std::string oldest = "key-" + std::to_string(round - 2) + "-";
        const auto of_oldest = [&oldest](int field) {
            return [&oldest, field](const engine::RecordView& r) { return r.text(field).rfind(oldest, 0) == 0; };
        };
        if (!engine::Database::in_one_transaction(both, [&]() -> common::Status {
                if (common::Status done = patients->delete_where(of_oldest(10)); !done) return done;
                if (common::Status done = patients->purge(); !done) return done;
                if (common::Status done = cases->delete_where(of_oldest(13)); !done) return done;
                return cases->purge();
            }))
            return 1;
        report(round);
    }
}

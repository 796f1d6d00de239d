// The record-database engine against raw SQLite on the same rows:
//   - a full scan with find (a condition that never matches) against a raw
//     prepared-statement scan, on 100,000 patient and 300,000 case records;
//   - 1,000 durable additions one by one against raw inserts with the same
//     durability (synchronous=FULL, DELETE journal, one transaction each);
//   - reading every field of every record;
//   - one purge near the start of the case records;
//   - the engine's scan of one field over the case records (what the large
//     views use) against the raw scan of that column.
// The two large files are built once in a temporary folder and reused.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "records/records.h"
#include "engine/record_db.h"
#include "bench/support.h"

namespace {

namespace fs = std::filesystem;
using bench::phrase_text;

// Each count feeds both the generated files and the ratio labels printed at the end, which name
// 300,000 and 100,000 records and 1,000 adds as fixed text.
constexpr int kPatients = 100000;
constexpr int kCases = 300000;
constexpr int kAdds = 1000;
// The benchmarks rely on no generated value equalling this key, so each find and each scan has to
// visit every record before it can report no match.
const char* const kMissingKey = "没有这个病例号";

// The folder name is fixed rather than unique, so the two large files survive the process and
// later runs reuse them once the "ready" marker exists.
fs::path data_folder() { return fs::temp_directory_path() / "mervo-bench-record-db-v1"; }
std::string patients_path() { return (data_folder() / "个人信息.edb").string(); }
std::string cases_path() { return (data_folder() / "病例信息.edb").string(); }

// Worked example: for i = 5 the fixed prefix gets "5" (5 % 60) and then "1005"; for i = 65 it gets
// "5" and then "1065".
std::string patient_key(int i) { return "2026-3-6-9-30-" + std::to_string(i % 60) + std::to_string(1000 + i); }

std::vector<engine::Value> patient_values(int i) {
    // The order of these values has to follow records::patient_layout(), because build hands them
    // to add_records by position.
    return {"患者" + std::to_string(i), int32_t{i % 2}, int32_t{20 + i % 60}, std::string("汉族"),
            int32_t{i % 5}, "138" + std::to_string(10000000 + i), "3201021980010" + std::to_string(10000 + i),
            "江苏省南京市玄武区某某路" + std::to_string(i) + "号", std::string("教师"), patient_key(i),
            phrase_text(i, 4)};
}

std::vector<engine::Value> case_values(int i) {
    std::vector<engine::Value> v;
    v.emplace_back("No." + std::to_string(i));
    // Nine text fields, each built from a phrase of 3 to 8 parts, since (i + f) % 6 ranges over
    // 0..5.
    for (int f = 0; f < 9; ++f) v.emplace_back(phrase_text(i + f, 3 + (i + f) % 6));
    v.emplace_back(std::string("王医师"));
    // The second part stays within 1..12 and the third within 1..28, so each generated case gets a
    // usable calendar value.
    v.emplace_back(common::DateTime::from_parts(2020 + i % 6, 1 + i % 12, 1 + i % 28, 9, i % 60, 0));
    // Cases cycle through the patient keys every 100,000 records, so each patient key is shared by
    // up to three case records.
    v.emplace_back(patient_key(i % kPatients));
    v.emplace_back(int32_t{20 + i % 60});
    return v;
}

// Creates the file with the given layout, then adds `count` rows made by
// `values(1)`..`values(count)`; returns false at the first failure, leaving a partly filled file
// behind.
bool build(const std::string& path, const std::vector<engine::FieldDef>& layout, int count,
           std::vector<engine::Value> (*values)(int)) {
    if (!engine::Database::create(path, layout)) return false;
    auto db = bench::open_database(path, "");
    if (!db) return false;
    std::vector<std::vector<engine::Value>> batch;
    for (int i = 1; i <= count; ++i) {
        batch.push_back(values(i));
        // Rows are flushed in batches of 10,000, and a final partial batch is flushed as well; for
        // 300,000 cases this makes 30 calls to add_records.
        if (batch.size() == 10000 || i == count) {
            if (!db->add_records(batch)) return false;
            batch.clear();
        }
    }
    return true;
}

// Builds the two shared files at most once per process, and only when the ready marker from an
// earlier complete build is missing.
void ensure_data() {
    static bool done = false;
    if (done) return;
    // The flag is set before the build is tried, so a failing build does not retry; it exits the
    // process instead.
    done = true;
    const fs::path ready = data_folder() / "ready";
    if (fs::exists(ready)) return;
    // A leftover folder without the marker comes from an interrupted or failed build, so it is
    // wiped and built again from nothing.
    fs::remove_all(data_folder());
    fs::create_directories(data_folder());
    std::fprintf(stderr, "building %d patient and %d case records in %s ...\n", kPatients, kCases,
                 data_folder().c_str());
    if (!build(patients_path(), records::patient_layout(), kPatients, &patient_values) ||
        !build(cases_path(), records::case_record_layout(), kCases, &case_values)) {
        std::fprintf(stderr, "cannot build the benchmark files\n");
        std::exit(1);
    }
    std::ofstream(ready) << "ok\n";
}

// Keeps one engine connection per path open for the whole process, so the benchmarks share it and
// only the first call pays for opening.
engine::Database& database(const std::string& path) {
    static std::map<std::string, std::unique_ptr<engine::Database>> open;
    auto& db = open[path];
    if (!db) db = bench::open_database(path, "");
    if (!db) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        std::exit(1);
    }
    return *db;
}

// One raw SQLite connection per path, cached like the engine's; without SQLITE_OPEN_CREATE the
// file must already exist, so callers run ensure_data first.
sqlite3* raw_connection(const std::string& path) {
    static std::map<std::string, sqlite3*> open;
    sqlite3*& db = open[path];
    if (db == nullptr &&
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        std::exit(1);
    }
    // The read settings of the engine's own connections.
    sqlite3_exec(db, "PRAGMA mmap_size=268435456", nullptr, nullptr, nullptr);
    return db;
}

// Example: column_list(3) gives "c1,c2,c3", the column names used by the raw table for fields 1 to
// 3.
std::string column_list(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += (i > 1 ? ",c" : "c") + std::to_string(i);
    return s;
}

// ---- scans ------------------------------------------------------------------

void find_scan(benchmark::State& state, const std::string& path, int field) {
    ensure_data();
    engine::Database& db = database(path);
    for (auto _ : state) {
        // Rewinds before each find so that every iteration starts from the same position.
        db.go_to_first();
        const common::Result<bool> found =
            db.find([field](const engine::RecordView& r) { return r.text(field) == kMissingKey; });
        // A failed find marks the benchmark as errored, and the reporter then leaves its median
        // out of the ratios.
        if (!found.ok()) state.SkipWithError("find failed");
        benchmark::DoNotOptimize(found.ok() && *found);
    }
    // Items are iterations times the current record count, since each find walks the whole file.
    state.SetItemsProcessed(state.iterations() * db.record_count().value());
}

// The same rows with the same columns, stepped by one prepared statement.
void raw_scan(benchmark::State& state, const std::string& path, int fields, int field, bool all_columns) {
    ensure_data();
    sqlite3* db = raw_connection(path);
    // The all-columns form reads id and deleted before c1..cN, the same shape raw_read_all reads.
    const std::string sql = all_columns ? "SELECT id,deleted," + column_list(fields) + " FROM records ORDER BY id"
                                        : "SELECT c" + std::to_string(field) + " FROM records ORDER BY id";
    // Field numbers start at 1 and sit after id and deleted, so field k is result column k + 1;
    // for example, field 1 (c1) is column 2. The one-column query has only column 0.
    const int column = all_columns ? 1 + field : 0;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    const std::string_view key = kMissingKey;
    int64_t rows = 0;
    for (auto _ : state) {
        bool found = false;
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
            // A NULL column gives a null pointer and zero bytes; it becomes an empty view, which
            // can never equal the key.
            const std::string_view text(p == nullptr ? "" : p, static_cast<std::size_t>(sqlite3_column_bytes(st, column)));
            // Rows are counted as they are stepped, so the items figure is the real number of rows
            // read over all iterations.
            ++rows;
            if (text == key) {
                found = true;
                break;
            }
        }
        // Resetting rewinds the prepared statement, so the next iteration steps the whole table
        // again without preparing it again.
        sqlite3_reset(st);
        benchmark::DoNotOptimize(found);
    }
    sqlite3_finalize(st);
    state.SetItemsProcessed(rows);
}

// The engine's scan of the one tested field: what the large views use.
void field_scan(benchmark::State& state, const std::string& path, int field) {
    ensure_data();
    engine::Database& db = database(path);
    for (auto _ : state) {
        bool found = false;
        // The callback's result is the match test itself, which is false for every record here; a
        // false return from scan counts as an error.
        if (!db.scan({field}, [&](int, const engine::RecordView& r) { return found = r.text(field) == kMissingKey; }))
            state.SkipWithError("scan failed");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * db.record_count().value());
}

void BM_Find_Cases_Engine(benchmark::State& s) { find_scan(s, cases_path(), records::case_record::病例号); }
void BM_Scan_Cases_OneField_Engine(benchmark::State& s) { field_scan(s, cases_path(), records::case_record::病例号); }
void BM_Find_Cases_RawAllColumns(benchmark::State& s) {
    // The same column as the engine's find, but every column of each row is fetched, like the
    // engine's full-record scan.
    raw_scan(s, cases_path(), records::case_record::field_count, records::case_record::病例号, true);
}
void BM_Find_Cases_RawOneColumn(benchmark::State& s) {
    // Only the tested column is selected; this is the lower bound for the engine's one-field scan.
    raw_scan(s, cases_path(), records::case_record::field_count, records::case_record::病例号, false);
}
void BM_Find_Patients_Engine(benchmark::State& s) { find_scan(s, patients_path(), records::patient::手机号); }
void BM_Find_Patients_RawAllColumns(benchmark::State& s) {
    raw_scan(s, patients_path(), records::patient::field_count, records::patient::手机号, true);
}

// ---- durable additions -------------------------------------------------------

void BM_Add1000_Engine(benchmark::State& state) {
    const fs::path folder = data_folder() / "add-engine";
    for (auto _ : state) {
        // Setup is untimed, and each iteration starts from a freshly created empty file, so every
        // iteration measures the same 1,000 adds into an empty database.
        state.PauseTiming();
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string path = (folder / "病例信息.edb").string();
        if (!engine::Database::create(path, records::case_record_layout())) state.SkipWithError("create failed");
        auto db = bench::open_database(path, "");
        if (!db) state.SkipWithError("open failed");
        std::vector<std::vector<engine::Value>> rows;
        // The rows are generated before timing resumes, so only add_record is measured.
        for (int i = 1; i <= kAdds; ++i) rows.push_back(case_values(i));
        state.ResumeTiming();
        // One call per row, each committed on its own, the durability that the raw side mirrors.
        for (const auto& row : rows)
            if (!db->add_record(row)) state.SkipWithError("add failed");
    }
    state.SetItemsProcessed(state.iterations() * kAdds);
}

void BM_Add1000_RawSqlite(benchmark::State& state) {
    const fs::path folder = data_folder() / "add-raw";
    const int n = records::case_record::field_count;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(folder);
        fs::create_directories(folder);
        sqlite3* db = nullptr;
        sqlite3_open_v2((folder / "raw.db").c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        // DELETE journal and synchronous=FULL, so each commit syncs to disk like the engine's
        // adds.
        sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
        // The table shape the raw scans read: id, deleted, then one column per field, c1..cN.
        std::string create = "CREATE TABLE records(id INTEGER PRIMARY KEY,deleted INTEGER NOT NULL DEFAULT 0";
        for (int i = 1; i <= n; ++i) create += ",c" + std::to_string(i);
        create += ")";
        sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
        // The deleted flag is written as the literal 0, and the fields are bound to ?1..?N in
        // layout order.
        std::string insert = "INSERT INTO records(deleted," + column_list(n) + ") VALUES(0";
        for (int i = 1; i <= n; ++i) insert += ",?" + std::to_string(i);
        insert += ")";
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, insert.c_str(), -1, &st, nullptr);
        std::vector<std::vector<engine::Value>> rows;
        for (int i = 1; i <= kAdds; ++i) rows.push_back(case_values(i));
        const auto& layout = records::case_record_layout();
        state.ResumeTiming();
        for (const auto& row : rows) {
            // BEGIN and COMMIT around each single insert give one durable transaction per row
            // rather than one for the batch.
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            for (int i = 0; i < n; ++i) {
                const engine::Value& v = row[static_cast<std::size_t>(i)];
                // Integers are bound as int, date-times as their seconds, and every other type as
                // text; raw_read_all reads them back the same way.
                switch (layout[static_cast<std::size_t>(i)].type) {
                    case engine::FieldType::Integer:
                        sqlite3_bind_int(st, i + 1, std::get<int32_t>(v));
                        break;
                    case engine::FieldType::DateTime:
                        sqlite3_bind_int64(st, i + 1, std::get<common::DateTime>(v).seconds());
                        break;
                    default: {
                        const std::string& s = std::get<std::string>(v);
                        // SQLITE_STATIC is sound here because `rows` outlives sqlite3_step and the
                        // bindings are replaced for the next row before it is stepped.
                        sqlite3_bind_text(st, i + 1, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
                    }
                }
            }
            if (sqlite3_step(st) != SQLITE_DONE) state.SkipWithError("insert failed");
            sqlite3_reset(st);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
        // Finalizing and closing are kept out of the figure, so only the 1,000 transactions are
        // timed.
        state.PauseTiming();
        sqlite3_finalize(st);
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kAdds);
}

// ---- reading every field ------------------------------------------------------

void read_all(benchmark::State& state, const std::string& path) {
    ensure_data();
    engine::Database& db = database(path);
    // The field list is taken once; the records are then read by position.
    const auto fields = db.fields();
    int64_t cells = 0;
    for (auto _ : state) {
        const int n = db.record_count().value();
        // Records are numbered 1..n; the count is read each iteration, though nothing here changes
        // it.
        for (int i = 1; i <= n; ++i) {
            db.go_to(i);
            // Field numbers are 1-based for the read calls, and f - 1 indexes the field list.
            for (std::size_t f = 1; f <= fields.size(); ++f) {
                switch (fields[f - 1].type) {
                    case engine::FieldType::Integer:
                        benchmark::DoNotOptimize(db.read_integer(static_cast<int>(f)));
                        break;
                    case engine::FieldType::DateTime:
                        benchmark::DoNotOptimize(db.read_date_time(static_cast<int>(f)));
                        break;
                    default:
                        benchmark::DoNotOptimize(db.read_text(static_cast<int>(f)));
                }
                ++cells;
            }
        }
    }
    // Cells are summed over all iterations, so the items rate is fields read per second.
    state.SetItemsProcessed(cells);
}

// For comparison: one raw scan that takes every column of every row into the
// same values.
void raw_read_all(benchmark::State& state, const std::string& path, const std::vector<engine::FieldDef>& layout) {
    ensure_data();
    sqlite3* db = raw_connection(path);
    const int n = static_cast<int>(layout.size());
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, ("SELECT id,deleted," + column_list(n) + " FROM records ORDER BY id").c_str(), -1, &st,
                       nullptr);
    int64_t cells = 0;
    for (auto _ : state) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int f = 0; f < n; ++f) {
                switch (layout[static_cast<std::size_t>(f)].type) {
                    case engine::FieldType::Integer:
                        // Result columns 0 and 1 are id and deleted, so field f (0-based) is
                        // column 2 + f.
                        benchmark::DoNotOptimize(sqlite3_column_int(st, 2 + f));
                        break;
                    case engine::FieldType::DateTime:
                        // Date-times come back from the stored seconds, the form
                        // BM_Add1000_RawSqlite writes.
                        benchmark::DoNotOptimize(common::DateTime::from_seconds(sqlite3_column_int64(st, 2 + f)));
                        break;
                    default: {
                        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, 2 + f));
                        // Each text cell is copied into an owned std::string, so the raw side also
                        // pays for making a value per cell.
                        std::string text(p, static_cast<std::size_t>(sqlite3_column_bytes(st, 2 + f)));
                        benchmark::DoNotOptimize(text);
                    }
                }
                ++cells;
            }
        }
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    state.SetItemsProcessed(cells);
}

void BM_ReadAllFields_Cases_Engine(benchmark::State& s) { read_all(s, cases_path()); }
void BM_ReadAllFields_Cases_RawScan(benchmark::State& s) {
    raw_read_all(s, cases_path(), records::case_record_layout());
}
void BM_ReadAllFields_Patients_Engine(benchmark::State& s) { read_all(s, patients_path()); }

// ---- purge ---------------------------------------------------------------------

// Marks the first case record and purges, so 299,999 records are numbered
// again; a record is added back afterwards (not timed) to keep the size.
void BM_PurgeFirstOf300000_Engine(benchmark::State& state) {
    ensure_data();
    engine::Database& db = database(cases_path());
    for (auto _ : state) {
        // Marks the first record and purges it, so every later record is numbered again. The
        // shared cases file on disk changes with it, though its count stays at 300,000.
        db.go_to_first();
        if (!db.delete_current() || !db.purge()) state.SkipWithError("purge failed");
        state.PauseTiming();
        // The record added back goes on at the end, so repeated runs keep the count while the
        // generated rows slowly rotate in order.
        if (!db.add_record(case_values(1))) state.SkipWithError("add failed");
        state.ResumeTiming();
    }
}

// Five repetitions each; the ratios use the medians (the machine may be busy).
#define RECORD_DB_BENCHMARK(name, iterations)                                                   \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true) \
        ->Iterations(iterations)
// Iterations are fixed, so each of the five repetitions runs exactly this many times; only the
// aggregates, of which the median feeds the ratios, are printed.
RECORD_DB_BENCHMARK(BM_Find_Cases_Engine, 5);
RECORD_DB_BENCHMARK(BM_Find_Cases_RawAllColumns, 5);
RECORD_DB_BENCHMARK(BM_Find_Cases_RawOneColumn, 5);
RECORD_DB_BENCHMARK(BM_Scan_Cases_OneField_Engine, 5);
RECORD_DB_BENCHMARK(BM_Find_Patients_Engine, 10);
RECORD_DB_BENCHMARK(BM_Find_Patients_RawAllColumns, 10);
// A single iteration per repetition, since each one already builds a fresh file and makes 1,000
// durable adds.
RECORD_DB_BENCHMARK(BM_Add1000_Engine, 1);
RECORD_DB_BENCHMARK(BM_Add1000_RawSqlite, 1);
RECORD_DB_BENCHMARK(BM_ReadAllFields_Cases_Engine, 1);
RECORD_DB_BENCHMARK(BM_ReadAllFields_Cases_RawScan, 1);
RECORD_DB_BENCHMARK(BM_ReadAllFields_Patients_Engine, 2);
// One purge per repetition, since each purge renumbers nearly every case record.
RECORD_DB_BENCHMARK(BM_PurgeFirstOf300000_Engine, 1);

// Prints the figures as usual and then the ratios of engine to raw SQLite.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keeps the median real time of each benchmark that ran without error, keyed by its function
    // name, before printing as usual.
    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports)
            if (!run.error_occurred && run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                times_[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(reports);
    }
    // The ratios are printed after the normal table, once every median has been collected.
    void Finalize() override {
        ConsoleReporter::Finalize();
        // A goal of 2.0 is met when the engine takes at most twice the raw time; for example, 30
        // ms against 20 ms gives 1.50x, which is met.
        ratio("find over 300,000 case records / raw scan of all columns", "BM_Find_Cases_Engine",
              "BM_Find_Cases_RawAllColumns", 2.0);
        // A goal of 0 prints the ratio with no goal to check.
        ratio("find over 300,000 case records / raw scan of the one tested column", "BM_Find_Cases_Engine",
              "BM_Find_Cases_RawOneColumn", 0);
        ratio("scan of one field over 300,000 case records / raw scan of that column",
              "BM_Scan_Cases_OneField_Engine", "BM_Find_Cases_RawOneColumn", 0);
        ratio("find over 100,000 patient records / raw scan of all columns", "BM_Find_Patients_Engine",
              "BM_Find_Patients_RawAllColumns", 2.0);
        ratio("reading every field of 300,000 case records / one raw scan", "BM_ReadAllFields_Cases_Engine",
              "BM_ReadAllFields_Cases_RawScan", 0);
        ratio("1,000 durable adds / raw durable inserts", "BM_Add1000_Engine", "BM_Add1000_RawSqlite", 1.2);
    }

private:
    void ratio(const char* what, const std::string& engine, const std::string& raw, double goal) {
        const auto e = times_.find(engine);
        const auto r = times_.find(raw);
        // A missing side, from a filtered-out or errored benchmark, or a zero raw time prints
        // nothing for that ratio.
        if (e == times_.end() || r == times_.end() || r->second <= 0) return;
        const double value = e->second / r->second;
        if (goal <= 0)
            std::printf("ratio %-62s %.2fx\n", what, value);
        else
            std::printf("ratio %-62s %.2fx (goal %.1fx) %s\n", what, value, goal, value <= goal ? "met" : "NOT MET");
    }
    // Median adjusted real times, keyed by benchmark function name.
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    // Repetitions of the engine and of raw SQLite take turns, so a busy moment
    // of the machine does not fall on one side only.
    std::vector<char*> args(argv, argv + argc);
    // The flag's buffer has to live until Initialize has parsed it, because args stores only its
    // data pointer.
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    // The flag is inserted right after the program name, ahead of any flags given on the command
    // line.
    args.insert(args.begin() + 1, interleave.data());
    argc = static_cast<int>(args.size());
    argv = args.data();
    // Initialize parses the benchmark flags and removes them, updating argc.
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

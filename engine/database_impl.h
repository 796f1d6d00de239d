#pragma once
// The inside of one open database: its connection and prepared statements,
// and what it knows of the file (the record count, the rows read lately)
// while nothing has been committed since.
//
// File format. One SQLite database per file:
//   edb_meta(key, value)          format marker, version, password verifier
//   edb_fields(no, name, type, width)
//   records(id, deleted, c1 .. cn) the field values; an addition takes the
//                                  next id and ids are never changed, so the
//                                  order of ids is the order of the records
//   record_runs(first_no, first_id) where the ids have gaps left by purges
//   records_c<n>                  the index of field n, where one is kept
// Record numbers are 1 .. N without gap. Between gaps the ids run on without
// gap too, so record number no has the id no + (first_id - first_no) of the
// last run with first_no <= no (no runs: the id is the number). An addition
// only appends a record; a purge deletes the marked records and writes the
// runs again, so it costs little however many records follow. A scan runs
// over records in id order and counts the numbers as it goes.
//
// Field values: type 3 as INTEGER, type 8 as INTEGER seconds since 1899-12-30
// (exact, so equal visits compare equal), types 10 and 12 as TEXT (UTF-8;
// type 10 cut to its width in GBK bytes on write).
//
// What a connection read lately (the record count, rows read ahead) is kept
// with the file change counter (header bytes 24..27) read under the same read
// lock as the values. Every commit raises the counter, and a commit that was
// cut off is rolled back before anybody reads under a lock, so committed
// states carry rising counters: an unlocked look at the counter that finds the
// kept value shows that no commit has completed since.
//
// Column names are c1 .. cn and table names are fixed: no SQL text is ever built
// from a field name or any other input.
#include <sqlite3.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "engine/record_db.h"
#include "engine/sqlite_support.h"

namespace engine {

// A file by its device and inode: the same file under two paths is one.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    auto operator<=>(const FileId&) const = default;
};

namespace detail {
// The files open in this process (an opening of a file open already fails).
std::mutex& open_files_mutex();
std::set<FileId>& open_files();
}  // namespace detail

inline constexpr int kFirstColumn = 2;  // row statements give id, deleted, c1 .. cn

struct Database::Impl {
    std::string path;
    std::vector<FieldDef> fields;
    sqlite3* own_db = nullptr;     // the file's own connection
    sqlite3* db = nullptr;         // the connection in use: own_db, or the one of a transaction over several files
    std::string schema = "main";   // the file's name on db
    sqlite3_file* file = nullptr;  // SQLite's own handle of the file, on own_db
    FileId id;
    bool registered = false;
    // Inside in_one_transaction: no other process writes meanwhile, so what is
    // known stays true until this connection changes it.
    bool in_transaction = false;

    struct Statements {
        detail::Statement count;      // number of records
        detail::Statement rows;       // ?2 records from number ?1 on, in order
        detail::Statement scan;       // the fields of the records from number ?1 on, in order
        detail::Statement scan_all;   // every record, in order
        detail::Statement insert;     // append values
        detail::Statement number;     // the record number of id ?1
        detail::Statement overwrite;  // all values of record ?n+1
        detail::Statement mark;       // mark record number ?1
        detail::Statement mark_id;    // mark record id ?1
        detail::Statement runs;       // every run, in order
        std::vector<detail::Statement> write;  // one field of a record, prepared on first use
        std::map<std::vector<int>, detail::Statement> fields_scan;  // the given fields of every record
        std::map<std::vector<int>, detail::Statement> fields_of_id;  // the given fields of record id ?1
        // The given fields and then the looked-up field of every record.
        std::map<std::pair<std::vector<int>, int>, detail::Statement> fields_and_key;
        std::map<int, detail::Statement> equal_ids;    // the ids whose field n equals ?1, in order
        std::map<int, detail::Statement> between_ids;  // the ids whose field n lies from ?1 to ?2
        std::map<int, detail::Statement> find_equal;   // the first id from record number ?2 on whose field n equals ?1
    };
    Statements st;
    Statements own_st;  // the statements of own_db, kept during a transaction on another connection

    // What is known of the file, valid while its change counter reads as
    // `version` (read under the lock of the read that gave the values).
    bool version_known = false;
    uint32_t version = 0;
    int count = -1;       // -1: not known
    int current = 0;      // the current record number as last set
    // Records read lately: numbers first_cached .. first_cached + size - 1.
    // Reading record after record reads ahead, in growing steps, so that a
    // walk through all records costs few read transactions.
    struct Row {
        bool deleted = false;
        std::vector<Value> values;
    };
    std::vector<Row> cached;
    int first_cached = 0;
    int read_ahead = 1;
    const Row* row = nullptr;  // the current record's, after load_row

    ~Impl();

    // A table of this file, qualified by its schema name (a fixed name).
    std::string table(const char* name) const { return schema + "." + name; }
    // The failure of an operation on this file (logged once, here).
    common::Failure fail(int result_code, const std::string& what) const;

    // ---- what is known (row_cache.cpp) ----
    void forget();
    // The change counter in the file header; false when it cannot be read.
    bool read_counter(uint32_t& out) const;
    // Drops what is known when a commit may have completed since it was read.
    void refresh();
    // Called during a read, while its statement holds the read lock: the
    // values read now belong to the counter read now.
    void note_version();
    // The number of records into n; SQLITE_OK or the failing result code.
    int records(int& n);
    // The current record number, kept within 1 .. record count (0 when there
    // is no record); another process may have added or removed records.
    int position(int& no);
    // Makes row the current record's (null when there is no record).
    int load_row();
    // The value of a field of the current record into *out (null for a bad
    // field number or no record).
    int cell(int field, const Value*& out);

    // ---- statements (record_db.cpp) ----
    bool values_fit(const std::vector<Value>& values) const;
    // Appends one record inside the caller's write transaction.
    int append(const std::vector<Value>& values);
    // The number of the record with this id.
    int number_of(sqlite3_int64 record_id, int& number);
    // The statement that writes one field, prepared on first use.
    int write_statement(int field, sqlite3_stmt*& out);
    int prepare_statements();
    // Works through another connection on which this file is attached under
    // the schema name; fails when the statements cannot be prepared there.
    int join(sqlite3* other, const std::string& name);
    // Back to the own connection; the statements on the other one are gone.
    void leave();
};

}  // namespace engine

#pragma once
// The record-database engine. Each .edb file is one SQLite database. Record
// numbers are 1-based positions in insertion order; delete only marks, purge
// removes the marked records and numbers the rest again from 1. Every write is
// one durable transaction. No SQL text is ever built from input: conditions
// for find and delete are C++ callables over the fields of one record.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/datetime.h"

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

enum class FieldType : int { Integer = 3, DateTime = 8, Text = 10, Memo = 12 };

struct FieldDef {
    std::string name;
    FieldType type = FieldType::Text;
    int width = 20;  // GBK bytes; counts only for Text (1 .. 1024)
};

// A field value: an integer (type 3), a date-time (type 8) or a text (10, 12).
using Value = std::variant<int32_t, common::DateTime, std::string>;

// Read access to the fields of one record during find and delete-by-condition.
// Field numbers are 1-based. A field of another type reads as 0, the null
// date or the empty text. A text stays valid until the condition returns.
class RecordView {
public:
    virtual ~RecordView() = default;
    virtual int field_count() const = 0;
    virtual int32_t integer(int field) const = 0;
    virtual common::DateTime date_time(int field) const = 0;
    virtual std::string_view text(int field) const = 0;
    // The type of a field; views that serve only texts need not override it.
    // A bad field number gives Text.
    virtual FieldType field_type(int field) const;
    Value value(int field) const;  // by the field's type
};

// A condition must not operate on the database it is given to.
using Condition = std::function<bool(const RecordView&)>;

// One open database file, used by one thread at a time. Other processes may
// hold and write the same file: every operation sees their committed writes.
class Database {
public:
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Creates the file with its layout and, when one is given, the password
    // (the empty password: none); it is not opened. The file appears under its
    // name only complete: a process killed meanwhile leaves either nothing or
    // the whole file. Fails when anything exists at the path (another process
    // may have created it meanwhile) or the layout is invalid.
    static bool create(const std::string& path, const std::vector<FieldDef>& fields,
                       const std::string& password = std::string());
    // Removes from the folder what creations of processes that no longer run
    // left behind (temporary files). A creation still running keeps its own.
    static void remove_creation_leftovers(const std::string& folder);
    // Opens for reading and writing, shared with other processes. Fails (null)
    // when the file is missing or not a database of this engine, when this
    // user cannot write the file or create files in its folder, when the
    // password does not match, or when the same file is already open in this
    // process. A file without a password opens with any password.
    static std::unique_ptr<Database> open(const std::string& path, const std::string& password);

    // Runs the work as one transaction over the databases (distinct, open in
    // this process): every write the work makes through them is committed
    // together when the work returns true, in every file or in none, also when
    // the process is killed in the middle; when the work returns false or a
    // file fails, none of it stays. Meanwhile the files are locked against the
    // writes of other processes, and the writes of the work are not committed
    // one by one: a batch of many writes costs about one. When a database
    // could not take part (its file is gone, or another process holds it
    // longer than the busy timeout), *failed names it; otherwise it is null.
    // Transactions do not nest.
    static bool in_one_transaction(const std::vector<Database*>& databases, const std::function<bool()>& work,
                                   Database** failed = nullptr);

    const std::string& path() const;
    const std::vector<FieldDef>& fields() const;

    int record_count();  // 0 also when the file cannot be read
    // The number of records, or nothing when the file cannot be read (held by
    // another program beyond the busy timeout, or damaged).
    std::optional<int> checked_record_count();
    void go_to_first();
    int current_record_number();  // 0 when the database holds no record
    void go_to(int record_number);  // clamped to 1 .. record count
    bool add_record(const std::vector<Value>& values);  // the new record becomes current
    // Appends all rows in one transaction: all of them or none.
    bool add_records(const std::vector<std::vector<Value>>& rows);
    bool overwrite_record(const std::vector<Value>& values);
    // Reads a field of the current record; a bad field number or no current
    // record gives 0, the null date or the empty text.
    Value read(int field);
    int32_t read_integer(int field);
    common::DateTime read_date_time(int field);
    std::string read_text(int field);
    bool write(int field, const Value& value);
    // Tests the current record first, then the following ones; the first match
    // becomes current. False (and the current record stays) when none matches.
    bool find(const Condition& condition);
    // Visits the records from the first to the last in record order with each
    // one's record number and a view that serves only `fields` (any other field
    // reads as 0, the null date or the empty text); the visit returns true to
    // stop. Reading only the fields wanted makes a walk over many records much
    // cheaper than find. The current record stays; the visit must not operate
    // on this database. False when the records cannot be read.
    using ScanVisit = std::function<bool(int record_number, const RecordView& record)>;
    bool scan(const std::vector<int>& fields, const ScanVisit& visit);
    // A number that changes with every write committed to the file, by this
    // or any other process: while it stays the same, so do the records. 0 when
    // it cannot be read.
    uint32_t change_counter();
    bool delete_current();
    bool delete_where(const Condition& condition);
    bool is_deleted();  // the current record is marked
    bool purge();  // the first record becomes current
    bool remove_all();
    bool set_password(const std::string& password);
    bool has_password();  // false also when it cannot be read

private:
    struct Impl;
    explicit Database(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The databases of the process under their aliases, and which one is current.
// Aliases compare without regard to case.
class DatabaseSet {
public:
    // Opens the file under the alias and makes it current; fails as
    // Database::open does and when the alias is open already.
    bool open(const std::string& path, const std::string& alias, const std::string& password);
    bool set_current(const std::string& alias);
    void close(const std::string& alias);  // closing the current one leaves none current
    void close_all();
    Database* current();                   // null when none is current
    Database* get(const std::string& alias);  // null when no such alias is open

private:
    std::map<std::string, std::unique_ptr<Database>> open_;  // keyed by folded alias
    std::string current_;
};

// The process-wide set that the windows share.
DatabaseSet& databases();

}  // namespace engine

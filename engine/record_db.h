#pragma once
// The record-database engine. Each .edb file is one SQLite database. Record
// numbers are 1-based positions in insertion order; delete only marks, purge
// removes the marked records and numbers the rest again from 1. Every write is
// one durable transaction. No SQL text is ever built from input: conditions
// for find and delete are C++ callables over the fields of one record, and
// the look-ups by index bind their values.
//
// Every operation that touches the file returns a result: a read that could
// not be made (the file held by another program beyond the busy timeout,
// unreadable, damaged) is a failure with its cause, never "no record" or "no
// match". Each failure is logged once, under "mervo.engine", with the file and
// SQLite's own words; callers tell the user (common::fault_text) without
// logging it again.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/datetime.h"
#include "common/result.h"

namespace engine {

enum class FieldType : int { Integer = 3, DateTime = 8, Text = 10, Memo = 12 };

struct FieldDef {
    std::string name;
    FieldType type = FieldType::Text;
    int width = 20;  // GBK bytes; counts only for Text (1 .. 1024)
    // The file keeps an index of the field, for the look-ups by value
    // (find_equal, scan_equal, scan_between). Made when the file is created;
    // a file without it gets it from index_field.
    bool indexed = false;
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

// The values of one record, read at once. A text or memo field reports its
// type as Text.
class Record final : public RecordView {
public:
    Record() = default;
    Record(std::vector<Value> values, bool deleted) : values_(std::move(values)), deleted_(deleted) {}
    int field_count() const override;
    FieldType field_type(int field) const override;
    int32_t integer(int field) const override;
    common::DateTime date_time(int field) const override;
    std::string_view text(int field) const override;
    std::string text_copy(int field) const { return std::string(text(field)); }
    bool deleted() const { return deleted_; }
    const std::vector<Value>& values() const { return values_; }

private:
    const Value* cell(int field) const;
    std::vector<Value> values_;
    bool deleted_ = false;
};

// A condition must not operate on the database it is given to.
using Condition = std::function<bool(const RecordView&)>;

// How long a connection waits for another process that holds its file before
// the operation fails as busy; for the connections opened from now on (ten
// seconds unless set; tests shorten it).
void set_busy_timeout(std::chrono::milliseconds timeout);

// One open database file, used by one thread at a time. Other processes may
// hold and write the same file: every operation sees their committed writes.
class Database {
public:
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Creates the file with its layout, the indexes of its indexed fields and,
    // when one is given, the password (the empty password: none); it is not
    // opened. The file appears under its name only complete: a process killed
    // meanwhile leaves either nothing or the whole file (and a temporary that
    // remove_creation_leftovers takes away). Fails when anything exists at the
    // path (Fault::Exists: another process may have created it meanwhile) or
    // the layout is invalid.
    static common::Status create(const std::string& path, const std::vector<FieldDef>& fields,
                                 const std::string& password = std::string());
    // Removes from the folder what creations of processes that no longer run
    // left behind (temporary files). A creation still running keeps its own.
    static void remove_creation_leftovers(const std::string& folder);
    // Opens for reading and writing, shared with other processes. A journal
    // that a writer killed in the middle of a commit left is rolled back, and
    // what a killed transaction over several files left beside the file is
    // removed. Fails with its cause: the file is missing (Missing), is no
    // database of this engine or has lost its end (Damaged), this user cannot
    // write it or make files in its folder (ReadOnly), the password does not
    // match (WrongPassword), another program holds it beyond the busy timeout
    // (Busy), or it is open in this process already (Other). A file without a
    // password opens with any password.
    static common::Result<std::unique_ptr<Database>> open(const std::string& path, const std::string& password);

    // Runs the work as one transaction over the databases (distinct, open in
    // this process): every write the work makes through them is committed
    // together when the work succeeds, in every file or in none, also when the
    // process is killed in the middle; when the work fails (or throws) or a
    // file fails, none of it stays and the work's own failure (or the file's)
    // is returned. Meanwhile the files are locked against the writes of other
    // processes, and the writes of the work are not committed one by one: a
    // batch of many writes costs about one. When a database could not take
    // part (its file is gone, or another process holds it longer than the
    // busy timeout), *failed names it; otherwise it is null. Transactions do
    // not nest. Whatever happens, the databases afterwards work on their own
    // again.
    static common::Status in_one_transaction(const std::vector<Database*>& databases,
                                             const std::function<common::Status()>& work,
                                             Database** failed = nullptr);

    const std::string& path() const;
    const std::vector<FieldDef>& fields() const;

    common::Result<int> record_count();
    // Moves the current record, limited to 1 .. record count; the first record.
    void go_to_first();
    void go_to(int record_number);
    // The current record's number; 0 when the database holds no record.
    common::Result<int> current_record_number();

    common::Status add_record(const std::vector<Value>& values);  // the new record becomes current
    // Appends all rows in one transaction: all of them or none.
    common::Status add_records(const std::vector<std::vector<Value>>& rows);
    common::Status overwrite_record(const std::vector<Value>& values);
    // Reads a field of the current record; a bad field number or no current
    // record gives 0, the null date or the empty text.
    common::Result<Value> read(int field);
    common::Result<int32_t> read_integer(int field);
    common::Result<common::DateTime> read_date_time(int field);
    common::Result<std::string> read_text(int field);
    // Every field of the current record at once (empty values when there is
    // no record).
    common::Result<Record> current_record();
    common::Status write(int field, const Value& value);
    // Tests the current record first, then the following ones; the first match
    // becomes current. False (and the current record stays) when none matches.
    common::Result<bool> find(const Condition& condition);
    // Visits the records from the first to the last in record order with each
    // one's record number and a view that serves only `fields` (any other field
    // reads as 0, the null date or the empty text); the visit returns true to
    // stop. Reading only the fields wanted makes a walk over many records much
    // cheaper than find. The current record stays; the visit must not operate
    // on this database.
    using ScanVisit = std::function<bool(int record_number, const RecordView& record)>;
    common::Status scan(const std::vector<int>& fields, const ScanVisit& visit);

    // ---- look-ups by the value of one field, through its index ----
    // Gives the file the index of the field unless it has it (the records stay
    // as they are). Files made with the field indexed have it already.
    common::Status index_field(int field);
    // As find with the condition "field equals value" (texts byte for byte):
    // from the current record on, the first record whose field holds the
    // value becomes current; false (the current record stays) when none does.
    common::Result<bool> find_equal(int field, const Value& value);
    // As scan, over only the records whose field equals the value, or lies
    // from low to high (both included), in record order with their numbers.
    // With the field's index the cost grows with the records visited, not with
    // the file.
    common::Status scan_equal(int field, const Value& value, const std::vector<int>& fields, const ScanVisit& visit);
    common::Status scan_between(int field, const Value& low, const Value& high, const std::vector<int>& fields,
                                const ScanVisit& visit);

    // A number that changes with every write committed to the file, by this
    // or any other process: while it stays the same, so do the records.
    common::Result<uint32_t> change_counter();
    common::Status delete_current();
    common::Status delete_where(const Condition& condition);
    common::Result<bool> is_deleted();  // the current record is marked
    common::Status purge();  // the first record becomes current
    common::Status remove_all();
    common::Status set_password(const std::string& password);
    common::Result<bool> has_password();

    struct Impl;

private:
    explicit Database(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The databases of the process under their aliases, and which one is current.
// Aliases compare without regard to case.
class DatabaseSet {
public:
    // Opens the file under the alias and makes it current; fails as
    // Database::open does, and (Fault::Other) when the alias is open already.
    common::Status open(const std::string& path, const std::string& alias, const std::string& password);
    bool set_current(const std::string& alias);  // false when no database of that alias is open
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

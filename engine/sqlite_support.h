#pragma once
// The engine's small tools over SQLite: statements that finalize and reset
// themselves, write and read transactions, the SQL texts made from field
// numbers only, values bound and read by field type, the view of a row during
// a scan, and the failures made from SQLite's result codes (logged once, when
// they are made).
#include <sqlite3.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "engine/record_db.h"

namespace engine::detail {

inline constexpr int kMaxTextWidth = 1024;

class Statement {
public:
    Statement() = default;
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}
    Statement& operator=(Statement&& other) noexcept {
        std::swap(stmt_, other.stmt_);
        return *this;
    }
    // SQLITE_OK or the result code of the preparation.
    int prepare(sqlite3* db, const std::string& sql);
    sqlite3_stmt* get() const { return stmt_; }
    explicit operator bool() const { return stmt_ != nullptr; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Resets a statement when the scope ends, ending its read transaction.
class Use {
public:
    explicit Use(sqlite3_stmt* stmt) : stmt_(stmt) {}
    ~Use() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

private:
    sqlite3_stmt* stmt_;
};

// Runs SQL text that gives no row; SQLITE_OK or the failing result code.
int exec(sqlite3* db, const char* sql);
inline int exec(sqlite3* db, const std::string& sql) { return exec(db, sql.c_str()); }
// Runs a statement that gives no row, once; SQLITE_OK or the failing code.
int run(sqlite3_stmt* stmt);

// One write transaction; rolled back unless committed. Inside a transaction
// that is open already (one over several databases) it is a savepoint of it:
// its changes are undone when it fails and go with the outer one otherwise.
class WriteTransaction {
public:
    explicit WriteTransaction(sqlite3* db);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    int begun() const { return begun_; }  // SQLITE_OK when the transaction is open
    int commit();

private:
    sqlite3* db_;
    bool nested_;
    int begun_;
    bool open_;
};

// One read transaction over several statements, so that they see one state of
// the file; nothing when a transaction is open already.
class ReadTransaction {
public:
    explicit ReadTransaction(sqlite3* db);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;
    int begun() const { return begun_; }

private:
    sqlite3* db_;
    bool own_;
    int begun_;
};

// ---- SQL texts, made from numbers and fixed names only ----

// The column list "c1,c2,...,cn", or with assign "c1=?1,c2=?2,...,cn=?n".
std::string columns(std::size_t n, bool assign = false);
// The parameter list "?1,?2,...,?n".
std::string parameters(std::size_t n);
// The id of the record whose number is parameter ?p; runs is the qualified
// name of the table of runs.
std::string id_of(const std::string& runs, int p);
const char* column_type(FieldType type);

// ---- values ----

bool valid_layout(const std::vector<FieldDef>& fields);
bool value_fits(FieldType type, const Value& value);
Value empty_value(FieldType type);
// Binds the value of one field; the text stays owned by the caller (or by
// storage) until the statement is reset. A text field's text as bound (cut
// to the field's width) goes to *bound_text when given.
int bind_value(sqlite3_stmt* stmt, int index, const FieldDef& field, const Value& value, std::string& storage,
               std::string_view* bound_text = nullptr);
// The text's bytes where they lie: sqlite3_column_text would first copy a
// text that lies in a page into a buffer of its own to end it with a zero.
std::string_view column_text(sqlite3_stmt* stmt, int column);
Value column_value(sqlite3_stmt* stmt, int column, FieldType type);

// The view of one row during a scan: each field is read from its column of
// the statement; a field the statement does not serve reads as empty.
class ScanView final : public RecordView {
public:
    // Every field, in order, from the statement's column first_column on.
    ScanView(sqlite3_stmt* stmt, const std::vector<FieldDef>& fields, int first_column);
    // The fields in `served` order, after the row id in column 0.
    ScanView(sqlite3_stmt* stmt, const std::vector<FieldDef>& fields, const std::vector<int>& served);
    int field_count() const override { return static_cast<int>(fields_.size()); }
    FieldType field_type(int field) const override;
    int32_t integer(int field) const override;
    common::DateTime date_time(int field) const override;
    std::string_view text(int field) const override;

private:
    bool has(int field) const { return field >= 1 && field <= static_cast<int>(fields_.size()); }
    bool is(int field, FieldType type) const;  // served and of the type
    int column(int field) const { return column_[static_cast<std::size_t>(field)]; }

    sqlite3_stmt* stmt_;
    const std::vector<FieldDef>& fields_;
    std::vector<int> column_;  // by field number: the statement's column, -1 when not served
};

// The served fields of a scan: the valid field numbers, sorted, each once.
std::vector<int> served_fields(const std::vector<FieldDef>& fields, const std::vector<int>& wanted);

// ---- failures ----

// The fault of a SQLite result code; for I/O and opening failures the
// system's error number decides where it tells more.
common::Fault fault_of(int result_code, int system_errno);
// A failure of an operation on the file at path, with SQLite's words (and the
// system's), logged once here.
common::Failure failure(sqlite3* db, int result_code, const std::string& what, const std::string& path);
// A failure with a fault and detail of its own, about the file (when one),
// logged once here.
common::Failure failure(common::Fault fault, const std::string& detail, const std::string& file = std::string());

}  // namespace engine::detail

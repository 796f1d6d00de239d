/*
 * Holds the engine's helpers around SQLite. Statement owns a prepared statement, and Use resets it
 * when a step's scope ends. WriteTransaction and ReadTransaction call sqlite3_get_autocommit to
 * decide whether to open their own transaction or work inside one that is already open. The text
 * builders produce SQL from field numbers, the value functions map each FieldType to a column
 * type, a binding and a Value alternative, and ScanView maps field numbers to statement columns.
 * fault_of and failure turn result codes into common::Fault values and logged failures.
 */
#include "engine/sqlite_support.h"

#include <algorithm>
#include <cstring>

#include "common/text.h"
#include "engine/log.h"

namespace engine {
namespace detail {

// Any earlier statement is finalized first, so preparing again replaces it; after a failure stmt_
// stays null and operator bool gives false.
int Statement::prepare(sqlite3* db, const std::string& sql) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    const int rc = sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                      &stmt_, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
    return rc;
}

int exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// The statement is reset as soon as this returns, so it can run again. SQLITE_ROW is not mapped
// and comes back as a failure code.
int run(sqlite3_stmt* stmt) {
    Use use(stmt);
    const int rc = sqlite3_step(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Autocommit 0 means a transaction is open, so this one becomes a savepoint of it. begun_ reads
// nested_, which works because the members are declared in this order. BEGIN IMMEDIATE takes the
// write lock at once, so a busy file fails here rather than at the first write.
WriteTransaction::WriteTransaction(sqlite3* db)
    : db_(db), nested_(sqlite3_get_autocommit(db) == 0),
      begun_(exec(db, nested_ ? "SAVEPOINT edb_write" : "BEGIN IMMEDIATE")), open_(begun_ == SQLITE_OK) {}

WriteTransaction::~WriteTransaction() {
    if (!open_) return;
    if (nested_) {
        // ROLLBACK TO undoes the savepoint's changes but leaves it open; RELEASE then removes it
        // without ending the outer transaction.
        exec(db_, "ROLLBACK TO edb_write");
        exec(db_, "RELEASE edb_write");
    } else if (sqlite3_get_autocommit(db_) == 0) {  // SQLite may have rolled back itself (a full disk)
        exec(db_, "ROLLBACK");
    }
}

int WriteTransaction::commit() {
    // If begin failed, its code comes back; if it succeeded and the transaction is no longer open
    // (already committed), the call is SQLITE_MISUSE.
    if (!open_) return begun_ == SQLITE_OK ? SQLITE_MISUSE : begun_;
    const int rc = exec(db_, nested_ ? "RELEASE edb_write" : "COMMIT");
    if (rc != SQLITE_OK) return rc;  // the destructor rolls back
    open_ = false;
    return SQLITE_OK;
}

ReadTransaction::ReadTransaction(sqlite3* db)
    : db_(db), own_(sqlite3_get_autocommit(db) != 0), begun_(own_ ? exec(db, "BEGIN") : SQLITE_OK) {}

ReadTransaction::~ReadTransaction() {
    if (own_ && begun_ == SQLITE_OK && sqlite3_get_autocommit(db_) == 0) exec(db_, "COMMIT");
}

// ---- SQL texts ----

std::string columns(std::size_t n, bool assign) {
    // columns(3, true) gives "c1=?1,c2=?2,c3=?3", and n of 0 gives the empty text.
    std::string s;
    for (std::size_t i = 1; i <= n; ++i) {
        if (i > 1) s += ',';
        s += 'c' + std::to_string(i);
        if (assign) s += "=?" + std::to_string(i);
    }
    return s;
}

std::string parameters(std::size_t n) {
    std::string s;
    for (std::size_t i = 1; i <= n; ++i) {
        if (i > 1) s += ',';
        s += '?' + std::to_string(i);
    }
    return s;
}

// Takes the run with the greatest first_no not above the number and adds its offset first_id -
// first_no: a run (5, 12) maps number 7 to id 14. With no such run the offset is 0 and the id
// equals the number.
std::string id_of(const std::string& runs, int p) {
    const std::string no = "?" + std::to_string(p);
    return "(" + no + "+coalesce((SELECT first_id-first_no FROM " + runs + " WHERE first_no<=" + no +
           " ORDER BY first_no DESC LIMIT 1),0))";
}

const char* column_type(FieldType type) {
    switch (type) {
        case FieldType::Integer:
        case FieldType::DateTime:
            return " INTEGER NOT NULL DEFAULT 0";
        case FieldType::Text:
        case FieldType::Memo:
            break;
    }
    return " TEXT NOT NULL DEFAULT ''";
}

// ---- values ----

bool valid_layout(const std::vector<FieldDef>& fields) {
    // A layout needs 1 to 1000 fields, each with a name; only Text has a width, which must be 1 to
    // kMaxTextWidth, and any other FieldType value is refused.
    if (fields.empty() || fields.size() > 1000) return false;
    for (const FieldDef& f : fields) {
        if (f.name.empty()) return false;
        switch (f.type) {
            case FieldType::Integer:
            case FieldType::DateTime:
            case FieldType::Memo:
                break;
            case FieldType::Text:
                if (f.width < 1 || f.width > kMaxTextWidth) return false;
                break;
            default:
                return false;
        }
    }
    return true;
}

bool value_fits(FieldType type, const Value& value) {
    switch (type) {
        case FieldType::Integer:
            return std::holds_alternative<int32_t>(value);
        case FieldType::DateTime:
            return std::holds_alternative<common::DateTime>(value);
        case FieldType::Text:
        case FieldType::Memo:
            return std::holds_alternative<std::string>(value);
    }
    return false;
}

Value empty_value(FieldType type) {
    switch (type) {
        case FieldType::Integer:
            return int32_t{0};
        case FieldType::DateTime:
            return common::DateTime();
        case FieldType::Text:
        case FieldType::Memo:
            break;
    }
    return std::string();
}

namespace {

// A text cut to the field's width in GBK bytes; the text itself when it fits.
// A character takes at most twice as many GBK (GB18030) bytes as UTF-8 bytes,
// which spares the measuring of short texts.
std::string_view fitted_text(const FieldDef& field, const std::string& text, std::string& storage) {
    // Memo is never cut. With width 20, a 10-byte UTF-8 text is at most 20 GBK bytes and is taken
    // without measuring.
    if (field.type != FieldType::Text) return text;
    const auto width = static_cast<std::size_t>(field.width);
    if (text.size() * 2 <= width || common::text_byte_length(text) <= width) return text;
    storage = common::cut_to_byte_width(text, width);
    return storage;
}

}  // namespace

int bind_value(sqlite3_stmt* stmt, int index, const FieldDef& field, const Value& value, std::string& storage,
               std::string_view* bound_text) {
    // value must hold the alternative that value_fits accepts for the type, because std::get
    // throws otherwise. A DateTime is bound as its seconds.
    switch (field.type) {
        case FieldType::Integer:
            return sqlite3_bind_int(stmt, index, std::get<int32_t>(value));
        case FieldType::DateTime:
            return sqlite3_bind_int64(stmt, index, std::get<common::DateTime>(value).seconds());
        case FieldType::Text:
        case FieldType::Memo:
            break;
    }
    const std::string_view text = fitted_text(field, std::get<std::string>(value), storage);
    if (bound_text != nullptr) *bound_text = text;
    return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

std::string_view column_text(sqlite3_stmt* stmt, int column) {
    // The blob call returns a text's bytes unconverted and must come before sqlite3_column_bytes.
    // The view lasts only until the next step or reset.
    const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, column));
    if (p == nullptr) return {};
    return std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
}

Value column_value(sqlite3_stmt* stmt, int column, FieldType type) {
    switch (type) {
        case FieldType::Integer:
            return int32_t{sqlite3_column_int(stmt, column)};
        case FieldType::DateTime:
            return common::DateTime::from_seconds(sqlite3_column_int64(stmt, column));
        case FieldType::Text:
        case FieldType::Memo:
            break;
    }
    // The copy lets the Value outlive the step that read it.
    return std::string(column_text(stmt, column));
}

// ---- the view of a row ----

ScanView::ScanView(sqlite3_stmt* stmt, const std::vector<FieldDef>& fields, int first_column)
    : stmt_(stmt), fields_(fields), column_(fields.size() + 1, -1) {
    // column_ is indexed by field number, and entry 0 is unused; with first_column 2, field 1
    // reads column 2.
    for (std::size_t field = 1; field <= fields.size(); ++field)
        column_[field] = first_column + static_cast<int>(field) - 1;
}

ScanView::ScanView(sqlite3_stmt* stmt, const std::vector<FieldDef>& fields, const std::vector<int>& served)
    : stmt_(stmt), fields_(fields), column_(fields.size() + 1, -1) {
    // served[i] reads column i + 1 because column 0 holds the row id. The numbers must lie in
    // 1..fields.size(), as served_fields gives them, and fields not listed keep -1.
    for (std::size_t i = 0; i < served.size(); ++i)
        column_[static_cast<std::size_t>(served[i])] = 1 + static_cast<int>(i);
}

FieldType ScanView::field_type(int field) const {
    return has(field) ? fields_[static_cast<std::size_t>(field - 1)].type : FieldType::Text;
}

int32_t ScanView::integer(int field) const {
    // A field out of range, not served or of another type reads as 0; the same rule gives
    // date_time a default DateTime and text an empty view.
    return is(field, FieldType::Integer) ? sqlite3_column_int(stmt_, column(field)) : 0;
}

common::DateTime ScanView::date_time(int field) const {
    return is(field, FieldType::DateTime) ? common::DateTime::from_seconds(sqlite3_column_int64(stmt_, column(field)))
                                          : common::DateTime();
}

std::string_view ScanView::text(int field) const {
    if (!is(field, FieldType::Text) && !is(field, FieldType::Memo)) return {};
    return column_text(stmt_, column(field));
}

bool ScanView::is(int field, FieldType type) const {
    return has(field) && column(field) >= 0 && fields_[static_cast<std::size_t>(field - 1)].type == type;
}

std::vector<int> served_fields(const std::vector<FieldDef>& fields, const std::vector<int>& wanted) {
    // With three fields, wanted {3, 0, 1, 3} gives {1, 3}.
    std::vector<int> served;
    for (int field : wanted)
        if (field >= 1 && field <= static_cast<int>(fields.size())) served.push_back(field);
    std::sort(served.begin(), served.end());
    served.erase(std::unique(served.begin(), served.end()), served.end());
    return served;
}

// ---- failures ----

common::Fault fault_of(int result_code, int system_errno) {
    // Extended codes keep their primary code in the low byte, so masking lets every variant fall
    // into its primary case.
    switch (result_code & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return common::Fault::Busy;
        case SQLITE_FULL:
            return common::Fault::DiskFull;
        case SQLITE_READONLY:
            // A file removed or replaced while it is open.
            if (result_code == SQLITE_READONLY_DBMOVED) return common::Fault::Missing;
            return common::Fault::ReadOnly;
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return common::Fault::ReadOnly;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_FORMAT:
            return common::Fault::Damaged;
        case SQLITE_TOOBIG:
            return common::Fault::TooLarge;
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN: {
            // The error number decides only when it is set and maps to a specific fault; otherwise
            // a failed open counts as Missing and any other I/O error as Unreadable.
            const common::Fault by_errno = system_errno != 0 ? common::fault_from_errno(system_errno)
                                                             : common::Fault::Other;
            if (by_errno != common::Fault::Other) return by_errno;
            return (result_code & 0xff) == SQLITE_CANTOPEN ? common::Fault::Missing : common::Fault::Unreadable;
        }
        default:
            return common::Fault::Other;
    }
}

common::Failure failure(sqlite3* db, int result_code, const std::string& what, const std::string& path) {
    const int system_errno = db != nullptr ? sqlite3_system_errno(db) : 0;
    std::string detail = what + " " + path + ": ";
    // The connection's own message when it belongs to this result, else the
    // code's general text.
    if (db != nullptr && sqlite3_extended_errcode(db) == result_code)
        detail += sqlite3_errmsg(db);
    else
        detail += sqlite3_errstr(result_code);
    detail += " (SQLite " + std::to_string(result_code);
    const int primary = result_code & 0xff;
    // The system's text is added for full disks too, but only I/O and open failures pass the error
    // number to fault_of.
    if (system_errno != 0 && (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN || primary == SQLITE_FULL))
        detail += ", " + std::string(std::strerror(system_errno));
    detail += ")";
    return failure(fault_of(result_code, primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN ? system_errno : 0),
                   detail, path);
}

common::Failure failure(common::Fault fault, const std::string& detail, const std::string& file) {
    qCWarning(lcEngine).noquote() << QString::fromStdString(detail);
    return common::Failure{fault, detail, file};
}

}  // namespace detail
}  // namespace engine

#include "engine/record_db.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <utility>

#include "common/files.h"
#include "common/text.h"

// File format. One SQLite database per file:
//   edb_meta(key, value)          format marker, version, password verifier
//   edb_fields(no, name, type, width)
//   records(id, deleted, c1 .. cn) the field values; an addition takes the
//                                  next id and ids are never changed, so the
//                                  order of ids is the order of the records
//   record_runs(first_no, first_id) where the ids have gaps left by purges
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
// The password is kept only as a verifier: PBKDF2-HMAC-SHA256 of it with a
// random salt. A file without a verifier opens with any password. A new file
// is built whole in memory, verifier included, written into an unnamed file
// of its folder and only then linked under its name.
//
// Every write is one transaction, committed with journal_mode=DELETE and
// synchronous=FULL before the call returns; other processes wait for each
// other through the busy timeout. A transaction over several files is made on
// one connection that has the other files attached: SQLite then commits all
// of them through one super-journal, so a crash leaves all or none.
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

namespace engine {
namespace {

constexpr int kApplicationId = 0x4D455242;  // "MERB"
constexpr int kFormatVersion = 1;
constexpr int kBusyTimeoutMs = 10000;
constexpr int kKdfIterations = 20000;
constexpr int kSaltBytes = 16;
constexpr int kVerifierBytes = 32;
constexpr int kMaxTextWidth = 1024;
constexpr int kFirstColumn = 2;  // row statements give id, deleted, c1 .. cn

// ---- small SQLite helpers ------------------------------------------------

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
    bool prepare(sqlite3* db, const std::string& sql) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        return sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                  &stmt_, nullptr) == SQLITE_OK;
    }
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

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// One write transaction; rolled back unless committed. Inside a transaction
// that is open already (one over several databases) it is a savepoint of it:
// its changes are undone when it fails and go with the outer one otherwise.
class WriteTransaction {
public:
    explicit WriteTransaction(sqlite3* db)
        : db_(db), nested_(sqlite3_get_autocommit(db) == 0),
          open_(exec(db, nested_ ? "SAVEPOINT edb_write" : "BEGIN IMMEDIATE")) {}
    ~WriteTransaction() {
        if (!open_) return;
        if (nested_) {
            exec(db_, "ROLLBACK TO edb_write");
            exec(db_, "RELEASE edb_write");
        } else {
            exec(db_, "ROLLBACK");
        }
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    bool ok() const { return open_; }
    bool commit() {
        if (!open_) return false;
        if (!exec(db_, nested_ ? "RELEASE edb_write" : "COMMIT")) return false;  // the destructor rolls back
        open_ = false;
        return true;
    }

private:
    sqlite3* db_;
    bool nested_;
    bool open_;
};

// Runs a statement that gives no row, once.
bool run(sqlite3_stmt* stmt) {
    Use use(stmt);
    return sqlite3_step(stmt) == SQLITE_DONE;
}

// The column list "c1,c2,...,cn", or with assign "c1=?1,c2=?2,...,cn=?n".
std::string columns(std::size_t n, bool assign = false) {
    std::string s;
    for (std::size_t i = 1; i <= n; ++i) {
        if (i > 1) s += ',';
        s += 'c' + std::to_string(i);
        if (assign) s += "=?" + std::to_string(i);
    }
    return s;
}

// The id of the record whose number is parameter ?p; runs is the qualified
// name of the table of runs.
std::string id_of(const std::string& runs, int p) {
    const std::string no = "?" + std::to_string(p);
    return "(" + no + "+coalesce((SELECT first_id-first_no FROM " + runs + " WHERE first_no<=" + no +
           " ORDER BY first_no DESC LIMIT 1),0))";
}

// The parameter list "?1,?2,...,?n".
std::string parameters(std::size_t n) {
    std::string s;
    for (std::size_t i = 1; i <= n; ++i) {
        if (i > 1) s += ',';
        s += '?' + std::to_string(i);
    }
    return s;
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

bool valid_layout(const std::vector<FieldDef>& fields) {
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

// A text cut to the field's width in GBK bytes; the text itself when it fits.
// A character takes at most twice as many GBK (GB18030) bytes as UTF-8 bytes,
// which spares the measuring of short texts.
std::string_view fitted_text(const FieldDef& field, const std::string& text, std::string& storage) {
    if (field.type != FieldType::Text) return text;
    const auto width = static_cast<std::size_t>(field.width);
    if (text.size() * 2 <= width || common::text_byte_length(text) <= width) return text;
    storage = common::cut_to_byte_width(text, width);
    return storage;
}

// Binds the value of one field; the text stays owned by the caller until the
// statement is reset. A text field's text as bound (cut to the field's width)
// goes to *bound_text when given.
bool bind_value(sqlite3_stmt* stmt, int index, const FieldDef& field, const Value& value, std::string& storage,
                std::string_view* bound_text = nullptr) {
    switch (field.type) {
        case FieldType::Integer:
            return sqlite3_bind_int(stmt, index, std::get<int32_t>(value)) == SQLITE_OK;
        case FieldType::DateTime:
            return sqlite3_bind_int64(stmt, index, std::get<common::DateTime>(value).seconds()) == SQLITE_OK;
        case FieldType::Text:
        case FieldType::Memo:
            break;
    }
    const std::string_view text = fitted_text(field, std::get<std::string>(value), storage);
    if (bound_text != nullptr) *bound_text = text;
    return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8) == SQLITE_OK;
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

// The text's bytes where they lie: sqlite3_column_text would first copy a
// text that lies in a page into a buffer of its own to end it with a zero.
std::string_view column_text(sqlite3_stmt* stmt, int column) {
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
    return std::string(column_text(stmt, column));
}

// ---- the password verifier -------------------------------------------------

bool derive(const std::string& password, const std::string& salt, int iterations, std::string& out) {
    out.assign(kVerifierBytes, '\0');
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                             reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                             iterations, EVP_sha256(), kVerifierBytes,
                             reinterpret_cast<unsigned char*>(out.data())) == 1;
}

// ---- files open in this process ------------------------------------------

struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    auto operator<=>(const FileId&) const = default;
};

// Never destroyed: databases held in static objects close after the end of
// main and must still find the set.
std::mutex& open_files_mutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::set<FileId>& open_files() {
    static auto* files = new std::set<FileId>;
    return *files;
}

// ---- the view of one row during a scan -------------------------------------

// The view of one row during a scan: each field is read from its column of
// the statement; a field the statement does not serve reads as empty.
class ScanView final : public RecordView {
public:
    // Every field, in order, from the statement's column first_column on.
    ScanView(sqlite3_stmt* stmt, const std::vector<FieldDef>& fields, int first_column)
        : stmt_(stmt), fields_(fields), column_(fields.size() + 1, -1) {
        for (std::size_t field = 1; field <= fields.size(); ++field)
            column_[field] = first_column + static_cast<int>(field) - 1;
    }
    // The fields in `served` order, after the row id in column 0.
    ScanView(sqlite3_stmt* stmt, const std::vector<FieldDef>& fields, const std::vector<int>& served)
        : stmt_(stmt), fields_(fields), column_(fields.size() + 1, -1) {
        for (std::size_t i = 0; i < served.size(); ++i)
            column_[static_cast<std::size_t>(served[i])] = 1 + static_cast<int>(i);
    }
    int field_count() const override { return static_cast<int>(fields_.size()); }
    FieldType field_type(int field) const override {
        return has(field) ? fields_[static_cast<std::size_t>(field - 1)].type : FieldType::Text;
    }
    int32_t integer(int field) const override {
        return is(field, FieldType::Integer) ? sqlite3_column_int(stmt_, column(field)) : 0;
    }
    common::DateTime date_time(int field) const override {
        return is(field, FieldType::DateTime)
                   ? common::DateTime::from_seconds(sqlite3_column_int64(stmt_, column(field)))
                   : common::DateTime();
    }
    std::string_view text(int field) const override {
        if (!is(field, FieldType::Text) && !is(field, FieldType::Memo)) return {};
        return column_text(stmt_, column(field));
    }

private:
    bool has(int field) const { return field >= 1 && field <= static_cast<int>(fields_.size()); }
    // Served and of the type.
    bool is(int field, FieldType type) const {
        return has(field) && column(field) >= 0 && fields_[static_cast<std::size_t>(field - 1)].type == type;
    }
    int column(int field) const { return column_[static_cast<std::size_t>(field)]; }

    sqlite3_stmt* stmt_;
    const std::vector<FieldDef>& fields_;
    std::vector<int> column_;  // by field number: the statement's column, -1 when not served
};

}  // namespace

FieldType RecordView::field_type(int) const { return FieldType::Text; }

Value RecordView::value(int field) const {
    switch (field_type(field)) {
        case FieldType::Integer:
            return integer(field);
        case FieldType::DateTime:
            return date_time(field);
        case FieldType::Text:
        case FieldType::Memo:
            break;
    }
    return std::string(text(field));
}

// ---- Database --------------------------------------------------------------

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
        Statement count;      // number of records
        Statement rows;       // ?2 records from number ?1 on, in order
        Statement scan;       // the fields of the records from number ?1 on, in order
        Statement scan_all;   // every record, in order
        Statement insert;     // append values
        Statement number;     // the record number of id ?1
        Statement overwrite;  // all values of record ?n+1
        Statement mark;       // mark record number ?1
        Statement mark_id;    // mark record id ?1
        std::vector<Statement> write;  // one field of a record, prepared on first use
        std::map<std::vector<int>, Statement> fields_scan;  // the given fields of every record, prepared on first use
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

    ~Impl() {
        st = {};
        own_st = {};
        if (own_db != nullptr) sqlite3_close_v2(own_db);
        if (registered) {
            std::lock_guard lock(open_files_mutex());
            open_files().erase(id);
        }
    }

    // A table of this file, qualified by its schema name (a fixed name).
    std::string table(const char* name) const { return schema + "." + name; }

    void forget() {
        count = -1;
        cached.clear();
        row = nullptr;
    }

    // The change counter in the file header; false when it cannot be read.
    bool read_counter(uint32_t& out) const {
        unsigned char b[4];
        if (file == nullptr || file->pMethods == nullptr || file->pMethods->xRead(file, b, sizeof b, 24) != SQLITE_OK)
            return false;
        out = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
        return true;
    }

    // Drops what is known when a commit may have completed since it was read:
    // the counter no longer reads as it did under the lock of that read.
    void refresh() {
        if (in_transaction) return;
        uint32_t c = 0;
        if (!version_known || !read_counter(c) || c != version) {
            forget();
            version_known = false;
        }
    }

    // Called during a read, while its statement holds the read lock: the
    // values read now belong to the counter read now; what was known of
    // another state is dropped. (When the counter cannot be read, the values
    // serve the read at hand only: the next refresh drops them.)
    void note_version() {
        if (in_transaction) return;
        uint32_t c = 0;
        if (!read_counter(c)) {
            forget();
            version_known = false;
            return;
        }
        if (!version_known || c != version) {
            forget();
            version = c;
            version_known = true;
        }
    }

    // The number of records; -1 when it cannot be read.
    int records() {
        refresh();
        if (count >= 0) return count;
        sqlite3_stmt* s = st.count.get();
        Use use(s);
        if (sqlite3_step(s) != SQLITE_ROW) return -1;
        note_version();
        const sqlite3_int64 n = sqlite3_column_int64(s, 0);
        count = static_cast<int>(std::clamp<sqlite3_int64>(n, 0, INT_MAX));
        return count;
    }

    // The current record number, kept within 1 .. record count (0 when there
    // is no record); another process may have added or removed records.
    int position() {
        const int n = records();
        if (n < 0) return 0;
        current = n == 0 ? 0 : std::clamp(current, 1, n);
        return current;
    }

    bool load_row() {
        const int no = position();
        if (no == 0) return false;
        const int end = first_cached + static_cast<int>(cached.size());
        if (no >= first_cached && no < end) {
            row = &cached[static_cast<std::size_t>(no - first_cached)];
            return true;
        }
        // Walking forwards or backwards reads ahead in that direction.
        constexpr int kMaxReadAhead = 256;
        const bool forwards = !cached.empty() && no == end;
        const bool backwards = !cached.empty() && no == first_cached - 1;
        read_ahead = forwards || backwards ? std::min(read_ahead * 4, kMaxReadAhead) : 1;
        const int first = backwards ? std::max(1, no - read_ahead + 1) : no;
        const int last = backwards ? no : static_cast<int>(std::min<int64_t>(int64_t{no} + read_ahead - 1, INT_MAX));
        cached.clear();
        row = nullptr;
        sqlite3_stmt* s = st.rows.get();
        Use use(s);
        sqlite3_bind_int(s, 1, first);
        sqlite3_bind_int(s, 2, last - first + 1);
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            if (cached.empty()) note_version();  // drops nothing read now: the rows come after it
            Row& r = cached.emplace_back();
            r.deleted = sqlite3_column_int(s, 1) != 0;
            r.values.reserve(fields.size());
            for (std::size_t i = 0; i < fields.size(); ++i)
                r.values.push_back(column_value(s, kFirstColumn + static_cast<int>(i), fields[i].type));
        }
        first_cached = first;
        if (rc != SQLITE_DONE || no - first >= static_cast<int>(cached.size())) {
            cached.clear();
            return false;
        }
        row = &cached[static_cast<std::size_t>(no - first)];
        return true;
    }

    const Value* cell(int field) {
        if (field < 1 || field > static_cast<int>(fields.size()) || !load_row()) return nullptr;
        return &row->values[static_cast<std::size_t>(field - 1)];
    }

    bool values_fit(const std::vector<Value>& values) const {
        if (values.size() != fields.size()) return false;
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (!value_fits(fields[i].type, values[i])) return false;
        return true;
    }

    // Appends one record inside the caller's write transaction.
    bool append(const std::vector<Value>& values) {
        sqlite3_stmt* s = st.insert.get();
        Use use(s);
        std::vector<std::string> storage(fields.size());
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (!bind_value(s, static_cast<int>(i) + 1, fields[i], values[i], storage[i])) return false;
        return sqlite3_step(s) == SQLITE_DONE;
    }

    // The number of the record with this id; 0 when it cannot be read.
    int number_of(sqlite3_int64 record_id) {
        sqlite3_stmt* s = st.number.get();
        Use use(s);
        sqlite3_bind_int64(s, 1, record_id);
        if (sqlite3_step(s) != SQLITE_ROW) return 0;
        return static_cast<int>(std::clamp<sqlite3_int64>(sqlite3_column_int64(s, 0), 0, INT_MAX));
    }

    // The statement that writes one field, prepared on first use.
    sqlite3_stmt* write_statement(int field) {
        Statement& s = st.write[static_cast<std::size_t>(field - 1)];
        if (!s && !s.prepare(db, "UPDATE " + table("records") + " SET c" + std::to_string(field) +
                                     "=?1 WHERE id=" + id_of(table("record_runs"), 2)))
            return nullptr;
        return s.get();
    }

    bool prepare_statements() {
        const std::size_t n = fields.size();
        const std::string cols = columns(n);
        const std::string records = table("records");
        const std::string runs = table("record_runs");
        st.write.clear();
        st.write.resize(n);
        return st.count.prepare(db, "SELECT coalesce((SELECT max(id) FROM " + records + "),0)-coalesce((SELECT "
                                        "first_id-first_no FROM " + runs + " ORDER BY first_no DESC LIMIT 1),0)") &&
               st.rows.prepare(db, "SELECT id,deleted," + cols + " FROM " + records + " WHERE id>=" +
                                       id_of(runs, 1) + " ORDER BY id LIMIT ?2") &&
               st.scan.prepare(db, "SELECT " + cols + " FROM " + records + " WHERE id>=" + id_of(runs, 1) +
                                       " ORDER BY id") &&
               st.scan_all.prepare(db, "SELECT id,deleted," + cols + " FROM " + records + " ORDER BY id") &&
               st.insert.prepare(db, "INSERT INTO " + records + "(deleted," + cols + ") VALUES(0," +
                                         parameters(n) + ")") &&
               st.number.prepare(db, "SELECT ?1-coalesce((SELECT first_id-first_no FROM " + runs +
                                         " WHERE first_id<=?1 ORDER BY first_no DESC LIMIT 1),0)") &&
               st.overwrite.prepare(db, "UPDATE " + records + " SET " + columns(n, true) + " WHERE id=" +
                                            id_of(runs, static_cast<int>(n) + 1)) &&
               st.mark.prepare(db, "UPDATE " + records + " SET deleted=1 WHERE id=" + id_of(runs, 1)) &&
               st.mark_id.prepare(db, "UPDATE " + records + " SET deleted=1 WHERE id=?1");
    }

    // Works through another connection on which this file is attached under
    // the schema name; false when the statements cannot be prepared there.
    bool join(sqlite3* other, const std::string& name) {
        own_st = std::move(st);
        st = {};
        db = other;
        schema = name;
        return prepare_statements();
    }

    // Back to the own connection; the statements on the other one are gone.
    void leave() {
        st = std::move(own_st);
        own_st = {};
        db = own_db;
        schema = "main";
    }
};

namespace {

// Opens a connection with the settings every connection of the engine uses.
sqlite3* connect(const std::string& path, int flags) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    return db;
}

// journal_mode=DELETE and synchronous=FULL: every commit is on the disk when it
// returns, and the file alone is complete whenever no write is running.
bool set_durability(sqlite3* db) {
    Statement st;
    if (!st.prepare(db, "PRAGMA journal_mode=DELETE")) return false;
    Use use(st.get());
    if (sqlite3_step(st.get()) != SQLITE_ROW || column_text(st.get(), 0) != "delete") return false;
    // Reads through a shared read-only mapping: it follows every process's
    // writes, and the change counter of the header reads without a system call.
    return exec(db, "PRAGMA synchronous=FULL") && exec(db, "PRAGMA temp_store=MEMORY") &&
           exec(db, "PRAGMA mmap_size=268435456");
}

bool build_schema(sqlite3* db, const std::vector<FieldDef>& fields) {
    std::string records = "CREATE TABLE records(id INTEGER PRIMARY KEY,deleted INTEGER NOT NULL DEFAULT 0";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        records += ",c" + std::to_string(i + 1);
        records += column_type(fields[i].type);
    }
    records += ") STRICT";
    WriteTransaction tx(db);
    if (!tx.ok()) return false;
    if (!exec(db, ("PRAGMA application_id=" + std::to_string(kApplicationId)).c_str()) ||
        !exec(db, "CREATE TABLE edb_meta(key TEXT PRIMARY KEY NOT NULL,value ANY) STRICT") ||
        !exec(db,
              "CREATE TABLE edb_fields(no INTEGER PRIMARY KEY,name TEXT NOT NULL,type INTEGER NOT NULL,"
              "width INTEGER NOT NULL) STRICT") ||
        !exec(db, records.c_str()) || !exec(db, "CREATE INDEX records_marked ON records(id) WHERE deleted<>0") ||
        !exec(db, "CREATE TABLE record_runs(first_no INTEGER PRIMARY KEY,first_id INTEGER NOT NULL) STRICT"))
        return false;
    Statement meta;
    if (!meta.prepare(db, "INSERT INTO edb_meta(key,value) VALUES('format',?1)")) return false;
    sqlite3_bind_int(meta.get(), 1, kFormatVersion);
    if (!run(meta.get())) return false;
    Statement field;
    if (!field.prepare(db, "INSERT INTO edb_fields(no,name,type,width) VALUES(?1,?2,?3,?4)")) return false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        sqlite3_stmt* st = field.get();
        sqlite3_bind_int(st, 1, static_cast<int>(i + 1));
        sqlite3_bind_text64(st, 2, fields[i].name.data(), fields[i].name.size(), SQLITE_STATIC, SQLITE_UTF8);
        sqlite3_bind_int(st, 3, static_cast<int>(fields[i].type));
        sqlite3_bind_int(st, 4, fields[i].type == FieldType::Text ? fields[i].width : 20);
        if (!run(st)) return false;
    }
    return tx.commit();
}

// Reads the layout stored in the file; false when the file is not one of ours.
bool read_layout(sqlite3* db, std::vector<FieldDef>& fields) {
    Statement app;
    if (!app.prepare(db, "PRAGMA application_id")) return false;
    {
        Use use(app.get());
        if (sqlite3_step(app.get()) != SQLITE_ROW || sqlite3_column_int(app.get(), 0) != kApplicationId)
            return false;
    }
    Statement format;
    if (!format.prepare(db, "SELECT value FROM edb_meta WHERE key='format'")) return false;
    {
        Use use(format.get());
        if (sqlite3_step(format.get()) != SQLITE_ROW || sqlite3_column_int(format.get(), 0) != kFormatVersion)
            return false;
    }
    Statement st;
    if (!st.prepare(db, "SELECT no,name,type,width FROM edb_fields ORDER BY no")) return false;
    Use use(st.get());
    int expected = 1;
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        if (sqlite3_column_int(st.get(), 0) != expected++) return false;
        FieldDef f;
        f.name = std::string(column_text(st.get(), 1));
        f.type = static_cast<FieldType>(sqlite3_column_int(st.get(), 2));
        f.width = sqlite3_column_int(st.get(), 3);
        fields.push_back(std::move(f));
    }
    return rc == SQLITE_DONE && valid_layout(fields);
}

// True when the password opens the file: it has no verifier, or the verifier
// derived from this password matches.
bool password_matches(sqlite3* db, const std::string& password) {
    Statement st;
    if (!st.prepare(db,
                    "SELECT (SELECT value FROM edb_meta WHERE key='salt'),"
                    "(SELECT value FROM edb_meta WHERE key='verifier'),"
                    "(SELECT value FROM edb_meta WHERE key='iterations')"))
        return false;
    Use use(st.get());
    if (sqlite3_step(st.get()) != SQLITE_ROW) return false;
    if (sqlite3_column_type(st.get(), 1) == SQLITE_NULL) return true;  // no password
    if (sqlite3_column_type(st.get(), 0) != SQLITE_BLOB || sqlite3_column_type(st.get(), 1) != SQLITE_BLOB)
        return false;
    const auto blob = [&](int col) {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(st.get(), col));
        return std::string(p == nullptr ? "" : p, static_cast<std::size_t>(sqlite3_column_bytes(st.get(), col)));
    };
    const std::string salt = blob(0);
    const std::string stored = blob(1);
    const int iterations = sqlite3_column_int(st.get(), 2);
    if (iterations < 1 || stored.size() != kVerifierBytes) return false;
    std::string derived;
    if (!derive(password, salt, iterations, derived)) return false;
    return CRYPTO_memcmp(derived.data(), stored.data(), kVerifierBytes) == 0;
}

// A file shorter than the pages its header counts has lost its end.
bool size_is_whole(sqlite3* db, sqlite3_file* file) {
    Statement st;
    if (!st.prepare(db, "SELECT page_count*page_size FROM pragma_page_count(),pragma_page_size()")) return false;
    if (!exec(db, "BEGIN")) return false;
    bool ok = false;
    {
        Use use(st.get());
        sqlite3_int64 size = 0;
        if (sqlite3_step(st.get()) == SQLITE_ROW && file->pMethods != nullptr &&
            file->pMethods->xFileSize(file, &size) == SQLITE_OK)
            ok = size >= sqlite3_column_int64(st.get(), 0);
    }
    exec(db, "COMMIT");
    return ok;
}

// Stores the verifier of the password in the meta table of the schema.
bool write_verifier(sqlite3* db, const std::string& meta, const std::string& password) {
    std::string salt(kSaltBytes, '\0');
    std::string verifier;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1 ||
        !derive(password, salt, kKdfIterations, verifier))
        return false;
    Statement st;
    if (!st.prepare(db, "INSERT OR REPLACE INTO " + meta +
                            "(key,value) VALUES('salt',?1),('verifier',?2),('iterations',?3)"))
        return false;
    sqlite3_bind_blob(st.get(), 1, salt.data(), kSaltBytes, SQLITE_STATIC);
    sqlite3_bind_blob(st.get(), 2, verifier.data(), kVerifierBytes, SQLITE_STATIC);
    sqlite3_bind_int(st.get(), 3, kKdfIterations);
    return run(st.get());
}

// The bytes of a new file: the layout and, when one is given, the password.
bool build_image(const std::vector<FieldDef>& fields, const std::string& password, std::string& image) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return false;
    }
    bool ok = build_schema(db, fields) && (password.empty() || write_verifier(db, "main.edb_meta", password));
    if (ok) {
        sqlite3_int64 size = 0;
        unsigned char* bytes = sqlite3_serialize(db, "main", &size, 0);
        ok = bytes != nullptr && size > 0;
        if (ok) image.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
        sqlite3_free(bytes);
    }
    sqlite3_close_v2(db);
    return ok;
}

// Writes the bytes and makes them durable.
bool write_durably(int fd, const std::string& bytes) {
    return common::write_all(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
}

constexpr const char* kCreationPrefix = ".edb-create-";

// Puts the bytes under the path, never replacing anything there; the name
// appears only once the whole file is on the disk. On file systems that know
// unnamed files the bytes are written into one and linked under the name, so
// a crash leaves nothing; elsewhere into a temporary file named after the
// process (kCreationPrefix + pid + "-" + random), which a crash may leave for
// remove_creation_leftovers.
bool place_image(const std::string& path, const std::string& image) {
    const std::string folder = common::folder_of(path);
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);  // 0666 less the umask
    if (fd >= 0) {
        bool written = write_durably(fd, image);
        bool placed = false;
        int error = 0;
        if (written) {
            char proc[64];
            std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
            placed = ::linkat(AT_FDCWD, proc, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
            if (!placed && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0)  // no /proc
                placed = ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
            error = placed ? 0 : errno;
        }
        ::close(fd);
        if (placed) return common::sync_folder(folder);
        if (!written || error == EEXIST || error == ENOENT || error == EACCES) return false;
        // Linking unnamed files refused: as on other file systems.
    } else if (errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == EROFS) {
        return false;
    }

    std::string temp;
    for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
        unsigned char random[8];
        if (RAND_bytes(random, sizeof random) != 1) return false;
        char name[80];
        std::snprintf(name, sizeof name, "/%s%ld-%02x%02x%02x%02x%02x%02x%02x%02x", kCreationPrefix,
                      static_cast<long>(::getpid()), random[0], random[1], random[2], random[3], random[4],
                      random[5], random[6], random[7]);
        temp = folder + name;
        fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    const bool written = write_durably(fd, image);
    ::close(fd);
    bool placed = false;
    if (written) {
        struct stat info {};
        if (::link(temp.c_str(), path.c_str()) == 0) {
            placed = true;
        } else if (errno != EEXIST && ::lstat(path.c_str(), &info) != 0 && errno == ENOENT) {
            // File systems without hard links.
            placed = ::rename(temp.c_str(), path.c_str()) == 0;
        }
    }
    ::unlink(temp.c_str());
    return placed && common::sync_folder(folder);
}

// The process id in the name of a temporary creation file; 0 for any other name.
long creation_process(const char* name) {
    const std::size_t prefix = std::strlen(kCreationPrefix);
    if (std::strncmp(name, kCreationPrefix, prefix) != 0) return 0;
    long pid = 0;
    const char* p = name + prefix;
    for (; *p >= '0' && *p <= '9' && pid < 100000000; ++p) pid = pid * 10 + (*p - '0');
    return *p == '-' ? pid : 0;
}

// True when the user cannot change the file or make files (the journal) in
// its folder.
bool read_only_for_this_user(sqlite3* db, const std::string& path) {
    return sqlite3_db_readonly(db, "main") != 0 ||
           ::faccessat(AT_FDCWD, common::folder_of(path).c_str(), W_OK | X_OK, AT_EACCESS) != 0;
}

}  // namespace

Database::Database(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Database::~Database() = default;

bool Database::create(const std::string& path, const std::vector<FieldDef>& fields, const std::string& password) {
    if (path.empty() || !valid_layout(fields)) return false;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 || errno != ENOENT) return false;
    std::string image;
    return build_image(fields, password, image) && place_image(path, image);
}

void Database::remove_creation_leftovers(const std::string& folder) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return;
    const int fd = ::dirfd(dir);
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(dir)) {
        const long pid = creation_process(entry->d_name);
        if (pid <= 0 || pid == self) continue;
        // A creation takes moments: a file of a process that is gone, or an
        // old one (its process id may serve another program by now), is left over.
        struct stat info {};
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
        const bool gone = ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
        const bool old = std::time(nullptr) - info.st_mtime > 3600;
        if (gone || old) ::unlinkat(fd, entry->d_name, 0);
    }
    ::closedir(dir);
}

std::unique_ptr<Database> Database::open(const std::string& path, const std::string& password) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;

    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->id = FileId{info.st_dev, info.st_ino};
    {
        std::lock_guard lock(open_files_mutex());
        if (!open_files().insert(impl->id).second) return nullptr;  // already open in this process
        impl->registered = true;
    }

    // Nothing is written before the password has been checked: a file that
    // does not open stays as it was. A file this user can only read is
    // refused here rather than at its first write.
    impl->own_db = impl->db = connect(path, SQLITE_OPEN_READWRITE);
    if (impl->db == nullptr || read_only_for_this_user(impl->db, path) ||
        sqlite3_file_control(impl->db, "main", SQLITE_FCNTL_FILE_POINTER, &impl->file) != SQLITE_OK ||
        impl->file == nullptr || !size_is_whole(impl->db, impl->file) || !read_layout(impl->db, impl->fields) ||
        !password_matches(impl->db, password) || !set_durability(impl->db) || !impl->prepare_statements())
        return nullptr;
    impl->current = 1;  // the first record, when there is one
    if (impl->records() < 0) return nullptr;
    return std::unique_ptr<Database>(new Database(std::move(impl)));
}

const std::string& Database::path() const { return impl_->path; }
const std::vector<FieldDef>& Database::fields() const { return impl_->fields; }

int Database::record_count() { return std::max(impl_->records(), 0); }

std::optional<int> Database::checked_record_count() {
    const int n = impl_->records();
    if (n < 0) return std::nullopt;
    return n;
}

void Database::go_to_first() { go_to(1); }

int Database::current_record_number() { return impl_->position(); }

void Database::go_to(int record_number) {
    const int n = impl_->records();
    if (n < 0) return;
    impl_->current = n == 0 ? 0 : std::clamp(record_number, 1, n);
}

bool Database::add_record(const std::vector<Value>& values) { return add_records({values}); }

bool Database::add_records(const std::vector<std::vector<Value>>& rows) {
    Impl& d = *impl_;
    for (const auto& values : rows)
        if (!d.values_fit(values)) return false;
    bool ok = false;
    int last = 0;
    {
        WriteTransaction tx(d.db);
        if (tx.ok()) {
            ok = std::all_of(rows.begin(), rows.end(), [&](const auto& values) { return d.append(values); });
            if (ok && !rows.empty()) last = d.number_of(sqlite3_last_insert_rowid(d.db));
            ok = ok && tx.commit();
        }
    }
    d.forget();
    if (ok && last > 0) d.current = last;
    return ok;
}

bool Database::overwrite_record(const std::vector<Value>& values) {
    Impl& d = *impl_;
    if (!d.values_fit(values)) return false;
    const int no = d.position();
    if (no == 0) return false;
    sqlite3_stmt* st = d.st.overwrite.get();
    bool ok = false;
    {
        Use use(st);
        std::vector<std::string> storage(d.fields.size());
        ok = true;
        for (std::size_t i = 0; ok && i < d.fields.size(); ++i)
            ok = bind_value(st, static_cast<int>(i) + 1, d.fields[i], values[i], storage[i]);
        ok = ok && sqlite3_bind_int(st, static_cast<int>(d.fields.size()) + 1, no) == SQLITE_OK &&
             sqlite3_step(st) == SQLITE_DONE && sqlite3_changes(d.db) == 1;
    }
    d.forget();
    return ok;
}

Value Database::read(int field) {
    const Value* v = impl_->cell(field);
    if (v != nullptr) return *v;
    if (field >= 1 && field <= static_cast<int>(impl_->fields.size()))
        return empty_value(impl_->fields[static_cast<std::size_t>(field - 1)].type);
    return int32_t{0};
}

int32_t Database::read_integer(int field) {
    const Value* v = impl_->cell(field);
    const auto* i = v == nullptr ? nullptr : std::get_if<int32_t>(v);
    return i == nullptr ? 0 : *i;
}

common::DateTime Database::read_date_time(int field) {
    const Value* v = impl_->cell(field);
    const auto* t = v == nullptr ? nullptr : std::get_if<common::DateTime>(v);
    return t == nullptr ? common::DateTime() : *t;
}

std::string Database::read_text(int field) {
    const Value* v = impl_->cell(field);
    const auto* s = v == nullptr ? nullptr : std::get_if<std::string>(v);
    return s == nullptr ? std::string() : *s;
}

bool Database::write(int field, const Value& value) {
    Impl& d = *impl_;
    if (field < 1 || field > static_cast<int>(d.fields.size())) return false;
    const FieldDef& def = d.fields[static_cast<std::size_t>(field - 1)];
    if (!value_fits(def.type, value)) return false;
    const int no = d.position();
    if (no == 0) return false;
    sqlite3_stmt* st = d.write_statement(field);
    if (st == nullptr) return false;
    bool ok = false;
    std::string storage;
    std::string_view bound_text;
    {
        Use use(st);
        ok = bind_value(st, 1, def, value, storage, &bound_text) && sqlite3_bind_int(st, 2, no) == SQLITE_OK &&
             sqlite3_step(st) == SQLITE_DONE && sqlite3_changes(d.db) == 1;
    }
    // A record read lately takes the value as stored, so that a batch of
    // writes in one transaction keeps reading ahead.
    const int index = no - d.first_cached;
    if (ok && index >= 0 && index < static_cast<int>(d.cached.size())) {
        Value& cell = d.cached[static_cast<std::size_t>(index)].values[static_cast<std::size_t>(field - 1)];
        if (def.type == FieldType::Text || def.type == FieldType::Memo)
            cell = std::string(bound_text);
        else
            cell = value;
    } else if (!ok) {
        d.forget();
    }
    return ok;
}

bool Database::find(const Condition& condition) {
    Impl& d = *impl_;
    if (!condition) return false;
    const int from = d.position();
    if (from == 0) return false;
    sqlite3_stmt* st = d.st.scan.get();
    int found = 0;
    {
        Use use(st);
        sqlite3_bind_int(st, 1, from);
        const ScanView view(st, d.fields, 0);
        int no = from;
        while (sqlite3_step(st) == SQLITE_ROW) {
            if (condition(view)) {
                found = no;
                break;
            }
            ++no;
        }
    }
    if (found == 0) return false;
    d.current = found;
    return true;
}

bool Database::scan(const std::vector<int>& fields, const ScanVisit& visit) {
    Impl& d = *impl_;
    if (!visit) return false;
    std::vector<int> served;
    for (int field : fields)
        if (field >= 1 && field <= static_cast<int>(d.fields.size())) served.push_back(field);
    std::sort(served.begin(), served.end());
    served.erase(std::unique(served.begin(), served.end()), served.end());
    auto it = d.st.fields_scan.find(served);
    if (it == d.st.fields_scan.end()) {
        // Column names are made from field numbers only.
        std::string cols = "id";
        for (int field : served) cols += ",c" + std::to_string(field);
        Statement st;
        if (!st.prepare(d.db, "SELECT " + cols + " FROM " + d.table("records") + " ORDER BY id")) return false;
        it = d.st.fields_scan.emplace(served, std::move(st)).first;
    }
    sqlite3_stmt* st = it->second.get();
    Use use(st);
    const ScanView view(st, d.fields, served);
    int number = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        if (visit(++number, view)) return true;
    return rc == SQLITE_DONE;
}

uint32_t Database::change_counter() {
    uint32_t counter = 0;
    return impl_->read_counter(counter) ? counter : 0;
}

bool Database::delete_current() {
    Impl& d = *impl_;
    const int no = d.position();
    if (no == 0) return false;
    sqlite3_stmt* st = d.st.mark.get();
    bool ok = false;
    {
        Use use(st);
        ok = sqlite3_bind_int(st, 1, no) == SQLITE_OK && sqlite3_step(st) == SQLITE_DONE &&
             sqlite3_changes(d.db) == 1;
    }
    d.forget();
    return ok;
}

bool Database::delete_where(const Condition& condition) {
    Impl& d = *impl_;
    if (!condition) return false;
    bool ok = false;
    {
        WriteTransaction tx(d.db);
        if (tx.ok()) {
            std::vector<sqlite3_int64> ids;
            sqlite3_stmt* scan = d.st.scan_all.get();
            int rc;
            {
                Use use(scan);
                const ScanView view(scan, d.fields, kFirstColumn);
                while ((rc = sqlite3_step(scan)) == SQLITE_ROW)
                    if (condition(view)) ids.push_back(sqlite3_column_int64(scan, 0));
            }
            ok = rc == SQLITE_DONE;
            sqlite3_stmt* mark = d.st.mark_id.get();
            for (std::size_t i = 0; ok && i < ids.size(); ++i) {
                Use use(mark);
                ok = sqlite3_bind_int64(mark, 1, ids[i]) == SQLITE_OK && sqlite3_step(mark) == SQLITE_DONE;
            }
            ok = ok && tx.commit();
        }
    }
    d.forget();
    return ok;
}

bool Database::is_deleted() { return impl_->load_row() && impl_->row->deleted; }

namespace {

struct IdRange {
    sqlite3_int64 first, last;  // ids, inclusive
};

// Reads the column of every row of a statement.
bool read_ids(sqlite3* db, const std::string& sql, std::vector<sqlite3_int64>& out, int columns_per_row = 1) {
    Statement st;
    if (!st.prepare(db, sql)) return false;
    Use use(st.get());
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW)
        for (int c = 0; c < columns_per_row; ++c) out.push_back(sqlite3_column_int64(st.get(), c));
    return rc == SQLITE_DONE;
}

}  // namespace

bool Database::purge() {
    Impl& d = *impl_;
    bool ok = false;
    {
        WriteTransaction tx(d.db);
        std::vector<sqlite3_int64> marked, max_id, runs;
        const std::string records = d.table("records");
        const std::string record_runs = d.table("record_runs");
        ok = tx.ok() && read_ids(d.db, "SELECT id FROM " + records + " WHERE deleted<>0 ORDER BY id", marked) &&
             read_ids(d.db, "SELECT coalesce(max(id),0) FROM " + records, max_id) &&
             read_ids(d.db, "SELECT first_no,first_id FROM " + record_runs + " ORDER BY first_no", runs, 2);
        if (ok && !marked.empty()) {
            // The ids of the records in order, as ranges without gap.
            std::vector<IdRange> ranges;
            if (runs.empty()) runs = {1, 1};
            for (std::size_t i = 0; i < runs.size(); i += 2) {
                const bool last = i + 2 >= runs.size();
                const sqlite3_int64 end = last ? max_id[0] : runs[i + 1] + (runs[i + 2] - runs[i]) - 1;
                if (end >= runs[i + 1]) ranges.push_back({runs[i + 1], end});
            }
            // Without the marked ids.
            std::vector<IdRange> kept;
            std::size_t m = 0;
            for (IdRange r : ranges) {
                while (m < marked.size() && marked[m] < r.first) ++m;
                for (; m < marked.size() && marked[m] <= r.last; ++m) {
                    if (marked[m] > r.first) kept.push_back({r.first, marked[m] - 1});
                    r.first = marked[m] + 1;
                }
                if (r.first <= r.last) kept.push_back(r);
            }
            // The runs again, numbered from 1; a run that goes on where the
            // one before it ended is part of it.
            Statement insert;
            ok = exec(d.db, ("DELETE FROM " + record_runs).c_str()) &&
                 insert.prepare(d.db, "INSERT INTO " + record_runs + "(first_no,first_id) VALUES(?1,?2)");
            sqlite3_int64 no = 1;
            for (std::size_t i = 0; ok && i < kept.size(); ++i) {
                if (i == 0 || kept[i].first != kept[i - 1].last + 1) {
                    sqlite3_bind_int64(insert.get(), 1, no);
                    sqlite3_bind_int64(insert.get(), 2, kept[i].first);
                    ok = run(insert.get());
                }
                no += kept[i].last - kept[i].first + 1;
            }
            ok = ok && exec(d.db, ("DELETE FROM " + records + " WHERE deleted<>0").c_str());
        }
        ok = ok && tx.commit();
    }
    d.forget();
    if (ok) d.current = 1;
    return ok;
}

bool Database::remove_all() {
    Impl& d = *impl_;
    bool ok = false;
    {
        WriteTransaction tx(d.db);
        ok = tx.ok() && exec(d.db, ("DELETE FROM " + d.table("record_runs")).c_str()) &&
             exec(d.db, ("DELETE FROM " + d.table("records")).c_str()) && tx.commit();
    }
    d.forget();
    if (ok) d.current = 0;
    return ok;
}

bool Database::set_password(const std::string& password) {
    Impl& d = *impl_;
    const bool ok = write_verifier(d.db, d.table("edb_meta"), password);
    d.forget();
    return ok;
}

bool Database::has_password() {
    Impl& d = *impl_;
    Statement st;
    if (!st.prepare(d.db, "SELECT 1 FROM " + d.table("edb_meta") + " WHERE key='verifier'")) return false;
    Use use(st.get());
    return sqlite3_step(st.get()) == SQLITE_ROW;
}

// ---- transactions over several databases -------------------------------------

namespace {

// The write lock of one file of a transaction (BEGIN takes none): a statement
// that writes nothing still takes it, waiting through the busy timeout while
// another process holds the file.
bool lock_for_writing(sqlite3* db, const std::string& meta) {
    return exec(db, ("UPDATE " + meta + " SET value=value WHERE 0").c_str());
}

}  // namespace

bool Database::in_one_transaction(const std::vector<Database*>& databases, const std::function<bool()>& work,
                                  Database** failed) {
    if (failed != nullptr) *failed = nullptr;
    if (databases.empty() || !work) return false;
    for (std::size_t i = 0; i < databases.size(); ++i) {
        if (databases[i] == nullptr || databases[i]->impl_->in_transaction) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (databases[j] == databases[i]) return false;
    }
    Impl& host = *databases[0]->impl_;
    sqlite3* db = host.db;
    Database* culprit = nullptr;
    bool ok = true;

    // The other files join the first one's connection. The path is bound, never
    // spliced; the file found there must be the one this process has open.
    struct Joined {
        Impl* guest;
        std::string schema;
        bool switched;  // works through db
    };
    std::vector<Joined> joined;
    for (std::size_t i = 1; ok && i < databases.size(); ++i) {
        Impl& guest = *databases[i]->impl_;
        const std::string schema = "joint" + std::to_string(i);
        const std::string path = guest.path.front() == '/' ? guest.path : "./" + guest.path;
        struct stat info {};
        Statement attach;
        ok = ::stat(path.c_str(), &info) == 0 && FileId{info.st_dev, info.st_ino} == guest.id &&
             attach.prepare(db, "ATTACH DATABASE ?1 AS " + schema) &&
             sqlite3_bind_text(attach.get(), 1, path.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK && run(attach.get());
        if (ok) {
            joined.push_back({&guest, schema, false});
            ok = exec(db, ("PRAGMA " + schema + ".journal_mode=DELETE").c_str()) &&
                 exec(db, ("PRAGMA " + schema + ".synchronous=FULL").c_str());
            joined.back().switched = ok;
            ok = ok && guest.join(db, schema);
        }
        if (!ok) culprit = databases[i];
    }
    for (Database* d : databases) {
        d->impl_->in_transaction = true;
        d->impl_->forget();
    }

    // The write locks file by file, in the order given, so that a file held
    // by another process is known; then the work and the commit of all files.
    const bool begun = ok && exec(db, "BEGIN");
    ok = begun;
    for (std::size_t i = 0; ok && i < databases.size(); ++i) {
        ok = lock_for_writing(db, databases[i]->impl_->table("edb_meta"));
        if (!ok) culprit = databases[i];
    }
    ok = ok && work() && exec(db, "COMMIT");
    if (begun && sqlite3_get_autocommit(db) == 0) exec(db, "ROLLBACK");

    for (const Joined& j : joined) {
        if (j.switched) j.guest->leave();
        exec(db, ("DETACH DATABASE " + j.schema).c_str());
    }
    for (Database* d : databases) {
        Impl& impl = *d->impl_;
        impl.in_transaction = false;
        impl.forget();
        impl.version_known = false;
    }
    if (!ok && failed != nullptr) *failed = culprit;
    return ok;
}

// ---- DatabaseSet -----------------------------------------------------------

namespace {
// Aliases compare without regard to case (Latin letters; the aliases in use
// are "数据1" .. "数据11").
std::string fold(const std::string& alias) {
    std::string s = alias;
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}
}  // namespace

bool DatabaseSet::open(const std::string& path, const std::string& alias, const std::string& password) {
    if (alias.empty()) return false;
    const std::string key = fold(alias);
    if (open_.count(key) != 0) return false;
    std::unique_ptr<Database> db = Database::open(path, password);
    if (!db) return false;
    open_.emplace(key, std::move(db));
    current_ = key;
    return true;
}

bool DatabaseSet::set_current(const std::string& alias) {
    const std::string key = fold(alias);
    if (open_.count(key) == 0) return false;
    current_ = key;
    return true;
}

void DatabaseSet::close(const std::string& alias) {
    const std::string key = fold(alias);
    open_.erase(key);
    if (current_ == key) current_.clear();
}

void DatabaseSet::close_all() {
    open_.clear();
    current_.clear();
}

Database* DatabaseSet::current() { return current_.empty() ? nullptr : get(current_); }

Database* DatabaseSet::get(const std::string& alias) {
    const auto it = open_.find(fold(alias));
    return it == open_.end() ? nullptr : it->second.get();
}

DatabaseSet& databases() {
    static DatabaseSet set;
    return set;
}

}  // namespace engine

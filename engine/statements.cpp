// The prepared statements of an open database, on its own connection or on
// the connection of a transaction over several files, and the files open in
// this process.
#include <algorithm>
#include <climits>
#include <mutex>
#include <set>

#include "engine/database_impl.h"

namespace engine {

using detail::columns;
using detail::id_of;
using detail::parameters;
using detail::Use;

namespace detail {

// Never destroyed: databases held in static objects close after the end of
// main and must still find the set.
std::mutex& open_files_mutex() {
    static auto* m = new std::mutex;
    return *m;
}
// Guarded by open_files_mutex(); ~Impl erases a registered database's FileId from this set while
// holding that lock.
std::set<FileId>& open_files() {
    static auto* files = new std::set<FileId>;
    return *files;
}

}  // namespace detail

// The statements on both sides are finalized before own_db is closed, so that no prepared
// statement outlives its connection. Only own_db is closed: db may be another file's connection
// during a joint transaction.
Database::Impl::~Impl() {
    st = {};
    own_st = {};
    if (own_db != nullptr) sqlite3_close_v2(own_db);
    if (registered) {
        std::lock_guard lock(detail::open_files_mutex());
        detail::open_files().erase(id);
    }
}

// Reports the error through db, the connection in use now, which during a joint transaction is the
// first file's connection.
common::Failure Database::Impl::fail(int result_code, const std::string& what) const {
    return detail::failure(db, result_code, what, path);
}

// A count that differs from the number of fields fails before any value's type is checked.
bool Database::Impl::values_fit(const std::vector<Value>& values) const {
    if (values.size() != fields.size()) return false;
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (!detail::value_fits(fields[i].type, values[i])) return false;
    return true;
}

int Database::Impl::append(const std::vector<Value>& values) {
    sqlite3_stmt* s = st.insert.get();
    Use use(s);
    // Each bound value gets a string in storage that lives until sqlite3_step has run.
    std::vector<std::string> storage(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (const int rc = detail::bind_value(s, static_cast<int>(i) + 1, fields[i], values[i], storage[i]);
            rc != SQLITE_OK)
            return rc;
    const int rc = sqlite3_step(s);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int Database::Impl::number_of(sqlite3_int64 record_id, int& number) {
    sqlite3_stmt* s = st.number.get();
    Use use(s);
    sqlite3_bind_int64(s, 1, record_id);
    const int rc = sqlite3_step(s);
    // A SELECT without FROM yields a row, so SQLITE_DONE here is reported as SQLITE_CORRUPT.
    // Example: if the last run with first_id<=15 has first_no 5 and first_id 12, id 15 gives
    // 15-(12-5)=8.
    if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_CORRUPT : rc;
    // The result is clamped to 0..INT_MAX before it is narrowed to int.
    number = static_cast<int>(std::clamp<sqlite3_int64>(sqlite3_column_int64(s, 0), 0, INT_MAX));
    return SQLITE_OK;
}

int Database::Impl::write_statement(int field, sqlite3_stmt*& out) {
    // Write statements are prepared on first use, one per field. Field is 1-based (field 1 uses
    // slot 0 and column c1), and st.write must already have been sized by prepare_statements.
    detail::Statement& s = st.write[static_cast<std::size_t>(field - 1)];
    if (!s) {
        if (const int rc = s.prepare(db, "UPDATE " + table("records") + " SET c" + std::to_string(field) +
                                             "=?1 WHERE id=" + id_of(table("record_runs"), 2));
            rc != SQLITE_OK)
            return rc;
    }
    out = s.get();
    return SQLITE_OK;
}

int Database::Impl::prepare_statements() {
    const std::size_t n = fields.size();
    const std::string cols = columns(n);
    const std::string records = table("records");
    const std::string runs = table("record_runs");
    // Clearing drops write statements prepared for an earlier connection or schema, so they are
    // prepared again on demand against db.
    st.write.clear();
    st.write.resize(n);
    const std::pair<detail::Statement*, std::string> statements[] = {
        {&st.count, "SELECT coalesce((SELECT max(id) FROM " + records + "),0)-coalesce((SELECT first_id-first_no FROM " +
                        runs + " ORDER BY first_no DESC LIMIT 1),0)"},
        {&st.rows, "SELECT id,deleted," + cols + " FROM " + records + " WHERE id>=" + id_of(runs, 1) +
                       " ORDER BY id LIMIT ?2"},
        {&st.scan, "SELECT " + cols + " FROM " + records + " WHERE id>=" + id_of(runs, 1) + " ORDER BY id"},
        {&st.scan_all, "SELECT id,deleted," + cols + " FROM " + records + " ORDER BY id"},
        {&st.insert, "INSERT INTO " + records + "(deleted," + cols + ") VALUES(0," + parameters(n) + ")"},
        {&st.number, "SELECT ?1-coalesce((SELECT first_id-first_no FROM " + runs +
                         " WHERE first_id<=?1 ORDER BY first_no DESC LIMIT 1),0)"},
        {&st.overwrite,
         "UPDATE " + records + " SET " + columns(n, true) + " WHERE id=" + id_of(runs, static_cast<int>(n) + 1)},
        {&st.mark, "UPDATE " + records + " SET deleted=1 WHERE id=" + id_of(runs, 1)},
        {&st.mark_id, "UPDATE " + records + " SET deleted=1 WHERE id=?1"},
        {&st.runs, "SELECT first_no,first_id FROM " + runs + " ORDER BY first_no"},
    };
    // Preparation stops at the first failure, leaving the statements after it unprepared.
    for (const auto& [statement, sql] : statements)
        if (const int rc = statement->prepare(db, sql); rc != SQLITE_OK) return rc;
    return SQLITE_OK;
}

int Database::Impl::join(sqlite3* other, const std::string& name) {
    // The file's own statements are moved aside, not finalized, so that leave can restore them.
    // schema is set before preparing, since the SQL is built from table().
    own_st = std::move(st);
    st = {};
    db = other;
    schema = name;
    return prepare_statements();
}

void Database::Impl::leave() {
    // Assigning over st finalizes the statements prepared on the joined connection; Joint calls
    // this before detaching the schema.
    st = std::move(own_st);
    own_st = {};
    db = own_db;
    schema = "main";
}

}  // namespace engine

// Look-ups by the value of one field through its index: the records whose
// field equals a value or lies in a range are found by the index, and only
// they are read. No SQL text is built from the value: it is bound.
#include <algorithm>
#include <climits>

#include "engine/database_file.h"
#include "engine/database_impl.h"

namespace engine {

using detail::Statement;
using detail::Use;

namespace {

// Numbers records by their ids: number = id - (first_id - first_no) of the
// last run whose first id is not above the id (no runs: the id is the number).
class Numbering {
public:
    int load(sqlite3_stmt* runs) {
        Use use(runs);
        int rc;
        while ((rc = sqlite3_step(runs)) == SQLITE_ROW)
            runs_.push_back({sqlite3_column_int64(runs, 0), sqlite3_column_int64(runs, 1)});
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
    int number(sqlite3_int64 id) const {
        const auto after = std::upper_bound(runs_.begin(), runs_.end(), id,
                                            [](sqlite3_int64 v, const Run& r) { return v < r.first_id; });
        const sqlite3_int64 offset = after == runs_.begin() ? 0 : std::prev(after)->first_id - std::prev(after)->first_no;
        return static_cast<int>(std::clamp<sqlite3_int64>(id - offset, 0, INT_MAX));
    }

private:
    struct Run {
        sqlite3_int64 first_no, first_id;
    };
    std::vector<Run> runs_;
};

// The statement of a map, prepared on first use.
template <typename Key>
int cached_statement(std::map<Key, Statement>& map, const Key& key, sqlite3* db, const std::string& sql,
                     sqlite3_stmt*& out) {
    auto it = map.find(key);
    if (it == map.end()) {
        Statement st;
        if (const int rc = st.prepare(db, sql); rc != SQLITE_OK) return rc;
        it = map.emplace(key, std::move(st)).first;
    }
    out = it->second.get();
    return SQLITE_OK;
}

std::string column_list(const std::vector<int>& served) {
    std::string cols = "id";
    for (int field : served) cols += ",c" + std::to_string(field);
    return cols;
}

}  // namespace

common::Status Database::index_field(int field) {
    Impl& d = *impl_;
    if (field < 1 || field > static_cast<int>(d.fields.size()))
        return detail::failure(common::Fault::Other, "cannot index field " + std::to_string(field) + " of " + path(), path());
    // A file that has the index is only read: opening it never waits for a
    // writer of another process.
    Statement st;
    int rc = st.prepare(d.db, "SELECT 1 FROM " + d.table("sqlite_schema") + " WHERE type='index' AND name=?1");
    const std::string name = "records_c" + std::to_string(field);
    if (rc == SQLITE_OK) rc = sqlite3_bind_text(st.get(), 1, name.c_str(), -1, SQLITE_TRANSIENT);
    if (rc == SQLITE_OK) {
        Use use(st.get());
        rc = sqlite3_step(st.get());
    }
    if (rc == SQLITE_ROW) return {};
    if (rc == SQLITE_DONE) rc = detail::create_index(d.db, d.schema, field);
    d.forget();
    if (rc != SQLITE_OK) return d.fail(rc, "cannot index a field of");
    return {};
}

common::Result<bool> Database::find_equal(int field, const Value& value) {
    Impl& d = *impl_;
    if (field < 1 || field > static_cast<int>(d.fields.size()) ||
        !detail::value_fits(d.fields[static_cast<std::size_t>(field - 1)].type, value))
        return false;
    detail::ReadTransaction read(d.db);
    int from = 0;
    int rc = read.begun();
    if (rc == SQLITE_OK) rc = d.position(from);
    if (rc != SQLITE_OK) return d.fail(rc, "cannot search the records of");
    if (from == 0) return false;
    sqlite3_stmt* st = nullptr;
    rc = cached_statement(d.st.find_equal, field, d.db,
                          "SELECT id FROM " + d.table("records") + " WHERE c" + std::to_string(field) +
                              "=?1 AND id>=" + detail::id_of(d.table("record_runs"), 2) + " ORDER BY id LIMIT 1",
                          st);
    sqlite3_int64 id = 0;
    if (rc == SQLITE_OK) {
        Use use(st);
        std::string storage;
        // Bound as given, not cut to the field's width: a longer text matches
        // no stored one, as in find.
        FieldDef as_given = d.fields[static_cast<std::size_t>(field - 1)];
        as_given.type = as_given.type == FieldType::Text ? FieldType::Memo : as_given.type;
        rc = detail::bind_value(st, 1, as_given, value, storage);
        if (rc == SQLITE_OK) rc = sqlite3_bind_int(st, 2, from);
        if (rc == SQLITE_OK) rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) id = sqlite3_column_int64(st, 0);
        if (rc == SQLITE_ROW || rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    int number = 0;
    if (rc == SQLITE_OK && id != 0) rc = d.number_of(id, number);
    if (rc != SQLITE_OK) return d.fail(rc, "cannot search the records of");
    if (number == 0) return false;
    d.current = number;
    return true;
}

namespace {

// The value of a field's column against a range of values of its type.
class Range {
public:
    Range(FieldType type, const Value& low, const Value& high) : type_(type), low_(low), high_(high) {}
    bool contains(sqlite3_stmt* stmt, int column) const {
        switch (type_) {
            case FieldType::Integer:
                return in(sqlite3_column_int64(stmt, column), std::get<int32_t>(low_), std::get<int32_t>(high_));
            case FieldType::DateTime:
                return in(sqlite3_column_int64(stmt, column), std::get<common::DateTime>(low_).seconds(),
                          std::get<common::DateTime>(high_).seconds());
            case FieldType::Text:
            case FieldType::Memo:
                break;
        }
        // Byte for byte, as SQLite's own comparison of texts.
        const std::string_view text = detail::column_text(stmt, column);
        return text.compare(std::get<std::string>(low_)) >= 0 && text.compare(std::get<std::string>(high_)) <= 0;
    }

private:
    static bool in(int64_t v, int64_t low, int64_t high) { return v >= low && v <= high; }
    FieldType type_;
    const Value& low_;
    const Value& high_;
};

// The records whose field lies in the range, in record order: found through
// the index, and read one by one by their ids, while they are few against the
// file; once they are many, in one pass over the file that tests each record.
common::Status visit_range(Database::Impl& d, int field, const Value& low, const Value& high,
                           const std::vector<int>& fields, const Database::ScanVisit& visit) {
    FieldDef as_given = d.fields[static_cast<std::size_t>(field - 1)];
    const Range range(as_given.type, low, high);
    // Bound as given, not cut to the field's width: a longer text matches no
    // stored one.
    as_given.type = as_given.type == FieldType::Text ? FieldType::Memo : as_given.type;
    const bool equal = low == high;
    const std::string column = "c" + std::to_string(field);
    const std::vector<int> served = detail::served_fields(d.fields, fields);
    int count = 0;
    Numbering numbering;
    int rc = d.records(count);
    if (rc == SQLITE_OK) rc = numbering.load(d.st.runs.get());
    if (rc != SQLITE_OK) return d.fail(rc, "cannot read the records of");

    // The ids, up to an eighth of the file.
    const std::size_t few = static_cast<std::size_t>(count) / 8 + 1;
    sqlite3_stmt* st = nullptr;
    rc = equal ? cached_statement(d.st.equal_ids, field, d.db,
                                  "SELECT id FROM " + d.table("records") + " WHERE " + column + "=?1 ORDER BY id", st)
               : cached_statement(d.st.between_ids, field, d.db,
                                  "SELECT id FROM " + d.table("records") + " WHERE " + column + " BETWEEN ?1 AND ?2",
                                  st);
    std::vector<sqlite3_int64> ids;
    if (rc == SQLITE_OK) {
        Use use(st);
        std::string low_storage, high_storage;
        rc = detail::bind_value(st, 1, as_given, low, low_storage);
        if (rc == SQLITE_OK && !equal) rc = detail::bind_value(st, 2, as_given, high, high_storage);
        while (rc == SQLITE_OK && ids.size() <= few) {
            rc = sqlite3_step(st);
            if (rc == SQLITE_ROW) {
                ids.push_back(sqlite3_column_int64(st, 0));
                rc = SQLITE_OK;
            }
        }
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    if (rc != SQLITE_OK) return d.fail(rc, "cannot read the records of");

    if (ids.size() > few) {
        // Many: one pass over the file, in record order.
        rc = cached_statement(d.st.fields_and_key, std::pair{served, field}, d.db,
                              "SELECT " + column_list(served) + "," + column + " FROM " + d.table("records") +
                                  " ORDER BY id",
                              st);
        if (rc != SQLITE_OK) return d.fail(rc, "cannot read the records of");
        const int key_column = 1 + static_cast<int>(served.size());
        const detail::ScanView view(st, d.fields, served);
        Use use(st);
        int number = 0;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            ++number;
            if (range.contains(st, key_column) && visit(number, view)) return {};
        }
        if (rc != SQLITE_DONE) return d.fail(rc, "cannot read the records of");
        return {};
    }

    // Few: each by its id.
    if (!std::is_sorted(ids.begin(), ids.end())) std::sort(ids.begin(), ids.end());
    rc = cached_statement(d.st.fields_of_id, served, d.db,
                          "SELECT " + column_list(served) + " FROM " + d.table("records") + " WHERE id=?1", st);
    if (rc != SQLITE_OK) return d.fail(rc, "cannot read the records of");
    const detail::ScanView view(st, d.fields, served);
    for (sqlite3_int64 id : ids) {
        Use use(st);
        sqlite3_bind_int64(st, 1, id);
        rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) continue;  // gone meanwhile: only within a transaction of this connection
        if (rc != SQLITE_ROW) return d.fail(rc, "cannot read the records of");
        if (visit(numbering.number(id), view)) return {};
    }
    return {};
}

}  // namespace

common::Status Database::scan_equal(int field, const Value& value, const std::vector<int>& fields,
                                    const ScanVisit& visit) {
    return scan_between(field, value, value, fields, visit);
}

common::Status Database::scan_between(int field, const Value& low, const Value& high, const std::vector<int>& fields,
                                      const ScanVisit& visit) {
    Impl& d = *impl_;
    if (!visit) return detail::failure(common::Fault::Other, "a scan of " + path() + " without a visit", path());
    if (field < 1 || field > static_cast<int>(d.fields.size())) return {};
    const FieldType type = d.fields[static_cast<std::size_t>(field - 1)].type;
    if (!detail::value_fits(type, low) || !detail::value_fits(type, high)) return {};
    // The ids, the numbering and the rows: one state of the file.
    detail::ReadTransaction read(d.db);
    if (read.begun() != SQLITE_OK) return d.fail(read.begun(), "cannot read the records of");
    return visit_range(d, field, low, high, fields, visit);
}

}  // namespace engine

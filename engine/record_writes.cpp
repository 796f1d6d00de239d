// The writes of a database: add, overwrite, write one field, mark, purge,
// remove all and the password. Each is one transaction of its own, or a
// savepoint of a transaction over several files.
#include <algorithm>

#include "engine/database_impl.h"
#include "engine/password.h"

namespace engine {

using detail::exec;
using detail::Statement;
using detail::Use;
using detail::WriteTransaction;

namespace {

// Builds the Fault::Other failure shared by every write whose values do not fit the layout.
common::Failure misfit(const Database& db, const char* what) {
    return detail::failure(common::Fault::Other, std::string(what) + " " + db.path() + ": values that do not fit the layout", db.path());
}

// A statement of one row that must change exactly one record.
int step_one_change(sqlite3* db, sqlite3_stmt* st) {
    const int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE) return rc;
    // SQLITE_DONE with a change count other than one means no row matched, for example a record
    // number past the end; this is reported as SQLITE_NOTFOUND.
    return sqlite3_changes(db) == 1 ? SQLITE_OK : SQLITE_NOTFOUND;
}

}  // namespace

// A single row goes through the batch path, so it gets the same checks, transaction and
// current-record update.
common::Status Database::add_record(const std::vector<Value>& values) { return add_records({values}); }

// Every row is checked before the transaction begins, so one misfit row writes nothing at all.
// With an empty batch the commit carries no rows, last stays 0 and the current record does not
// move.
common::Status Database::add_records(const std::vector<std::vector<Value>>& rows) {
    Impl& d = *impl_;
    for (const auto& values : rows)
        if (!d.values_fit(values)) return misfit(*this, "cannot add to");
    int rc = SQLITE_OK;
    int last = 0;
    {
        WriteTransaction tx(d.db);
        rc = tx.begun();
        for (std::size_t i = 0; rc == SQLITE_OK && i < rows.size(); ++i) rc = d.append(rows[i]);
        // The last insert rowid is read after the final append and converted to a record number;
        // that record becomes current only after the commit succeeds.
        if (rc == SQLITE_OK && !rows.empty()) rc = d.number_of(sqlite3_last_insert_rowid(d.db), last);
        if (rc == SQLITE_OK) rc = tx.commit();
    }
    // Cached rows are dropped after a failure as well as after success, since either may have
    // changed the file.
    d.forget();
    if (rc != SQLITE_OK) return d.fail(rc, "cannot add records to");
    if (last > 0) d.current = last;
    return {};
}

// Without a current record (position 0) the write fails as SQLITE_NOTFOUND and nothing is bound.
common::Status Database::overwrite_record(const std::vector<Value>& values) {
    Impl& d = *impl_;
    if (!d.values_fit(values)) return misfit(*this, "cannot overwrite a record of");
    int no = 0;
    int rc = d.position(no);
    if (rc == SQLITE_OK && no == 0) rc = SQLITE_NOTFOUND;
    if (rc == SQLITE_OK) {
        sqlite3_stmt* st = d.st.overwrite.get();
        Use use(st);
        // Sized once and never resized, so each storage[i] keeps the text bound at i alive, in
        // place, until the step runs.
        std::vector<std::string> storage(d.fields.size());
        for (std::size_t i = 0; rc == SQLITE_OK && i < d.fields.size(); ++i)
            rc = detail::bind_value(st, static_cast<int>(i) + 1, d.fields[i], values[i], storage[i]);
        // The fields take parameters 1..n and the record number takes n+1; with three fields it is
        // parameter 4.
        if (rc == SQLITE_OK) rc = sqlite3_bind_int(st, static_cast<int>(d.fields.size()) + 1, no);
        if (rc == SQLITE_OK) rc = step_one_change(d.db, st);
    }
    d.forget();
    if (rc != SQLITE_OK) return d.fail(rc, "cannot overwrite a record of");
    return {};
}

// The field number and the value's type are checked before the file is touched, so those failures
// change nothing.
common::Status Database::write(int field, const Value& value) {
    Impl& d = *impl_;
    if (field < 1 || field > static_cast<int>(d.fields.size()))
        return detail::failure(common::Fault::Other, "cannot write field " + std::to_string(field) + " of " + path(), path());
    const FieldDef& def = d.fields[static_cast<std::size_t>(field - 1)];
    if (!detail::value_fits(def.type, value)) return misfit(*this, "cannot write a field of");
    int no = 0;
    int rc = d.position(no);
    if (rc == SQLITE_OK && no == 0) rc = SQLITE_NOTFOUND;
    sqlite3_stmt* st = nullptr;
    if (rc == SQLITE_OK) rc = d.write_statement(field, st);
    std::string storage;
    std::string_view bound_text;
    if (rc == SQLITE_OK) {
        Use use(st);
        rc = detail::bind_value(st, 1, def, value, storage, &bound_text);
        if (rc == SQLITE_OK) rc = sqlite3_bind_int(st, 2, no);
        if (rc == SQLITE_OK) rc = step_one_change(d.db, st);
    }
    if (rc != SQLITE_OK) {
        d.forget();
        return d.fail(rc, "cannot write a field of");
    }
    // A record read lately takes the value as stored, so that a batch of
    // writes in one transaction keeps reading ahead.
    const int index = no - d.first_cached;
    if (index >= 0 && index < static_cast<int>(d.cached.size())) {
        Value& cell = d.cached[static_cast<std::size_t>(index)].values[static_cast<std::size_t>(field - 1)];
        if (def.type == FieldType::Text || def.type == FieldType::Memo)
            cell = std::string(bound_text);
        else
            cell = value;
    }
    return {};
}

// Marks rather than removes; the record keeps its number until purge.
common::Status Database::delete_current() {
    Impl& d = *impl_;
    int no = 0;
    int rc = d.position(no);
    if (rc == SQLITE_OK && no == 0) rc = SQLITE_NOTFOUND;
    if (rc == SQLITE_OK) {
        sqlite3_stmt* st = d.st.mark.get();
        Use use(st);
        rc = sqlite3_bind_int(st, 1, no);
        if (rc == SQLITE_OK) rc = step_one_change(d.db, st);
    }
    d.forget();
    if (rc != SQLITE_OK) return d.fail(rc, "cannot mark a record of");
    return {};
}

// The ids are gathered over the whole scan first and marked only afterwards, so the scan never
// steps over rows it is changing; all of it commits as one transaction or not at all.
common::Status Database::delete_where(const Condition& condition) {
    Impl& d = *impl_;
    if (!condition)
        return detail::failure(common::Fault::Other, "a deletion from " + path() + " without a condition", path());
    int rc = SQLITE_OK;
    {
        WriteTransaction tx(d.db);
        rc = tx.begun();
        std::vector<sqlite3_int64> ids;
        if (rc == SQLITE_OK) {
            sqlite3_stmt* scan = d.st.scan_all.get();
            Use use(scan);
            const detail::ScanView view(scan, d.fields, kFirstColumn);
            while ((rc = sqlite3_step(scan)) == SQLITE_ROW)
                if (condition(view)) ids.push_back(sqlite3_column_int64(scan, 0));
            // Only a finished scan may lead on to the marking.
            if (rc == SQLITE_DONE) rc = SQLITE_OK;
        }
        sqlite3_stmt* mark = d.st.mark_id.get();
        for (std::size_t i = 0; rc == SQLITE_OK && i < ids.size(); ++i) {
            Use use(mark);
            rc = sqlite3_bind_int64(mark, 1, ids[i]);
            if (rc == SQLITE_OK) rc = detail::run(mark);
        }
        if (rc == SQLITE_OK) rc = tx.commit();
    }
    d.forget();
    if (rc != SQLITE_OK) return d.fail(rc, "cannot mark records of");
    return {};
}

namespace {

struct IdRange {
    sqlite3_int64 first, last;  // ids, inclusive
};

// Reads the columns of every row of a statement.
int read_ids(sqlite3* db, const std::string& sql, std::vector<sqlite3_int64>& out, int columns_per_row = 1) {
    Statement st;
    if (const int rc = st.prepare(db, sql); rc != SQLITE_OK) return rc;
    Use use(st.get());
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW)
        for (int c = 0; c < columns_per_row; ++c) out.push_back(sqlite3_column_int64(st.get(), c));
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Writes the runs of the ids kept after the purge of the marked ones: the
// ids of the records in order as ranges without gap, numbered from 1.
int write_runs(sqlite3* db, const std::string& record_runs, std::vector<sqlite3_int64> runs,
               const std::vector<sqlite3_int64>& marked, sqlite3_int64 max_id) {
    std::vector<IdRange> ranges;
    // The runs are (first_no, first_id) pairs in first_no order. With no runs, ids from 1 are
    // taken to be numbered from 1.
    if (runs.empty()) runs = {1, 1};
    for (std::size_t i = 0; i < runs.size(); i += 2) {
        const bool last = i + 2 >= runs.size();
        // A run covers as many ids as the numbers before the next run, and the last run goes up to
        // max_id: runs {1,1, 4,10} with max_id 12 give [1,3] and [10,12]. A range that would end
        // before it starts is dropped.
        const sqlite3_int64 end = last ? max_id : runs[i + 1] + (runs[i + 2] - runs[i]) - 1;
        if (end >= runs[i + 1]) ranges.push_back({runs[i + 1], end});
    }
    // Without the marked ids.
    std::vector<IdRange> kept;
    std::size_t m = 0;
    // marked is ascending, so a single index m walks through all the ranges. For example, [10,12]
    // with 11 marked splits into [10,10] and [12,12].
    for (IdRange r : ranges) {
        while (m < marked.size() && marked[m] < r.first) ++m;
        for (; m < marked.size() && marked[m] <= r.last; ++m) {
            if (marked[m] > r.first) kept.push_back({r.first, marked[m] - 1});
            r.first = marked[m] + 1;
        }
        if (r.first <= r.last) kept.push_back(r);
    }
    // The runs again, numbered from 1; a run that goes on where the one
    // before it ended is part of it.
    if (const int rc = exec(db, "DELETE FROM " + record_runs); rc != SQLITE_OK) return rc;
    Statement insert;
    if (const int rc = insert.prepare(db, "INSERT INTO " + record_runs + "(first_no,first_id) VALUES(?1,?2)");
        rc != SQLITE_OK)
        return rc;
    sqlite3_int64 no = 1;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // A range that continues right where the previous one ended adds no row. Kept ranges
        // [1,3], [10,10] and [12,12] give the runs (1,1), (4,10) and (5,12); no grows by each
        // range's length even when a range is merged.
        if (i == 0 || kept[i].first != kept[i - 1].last + 1) {
            sqlite3_bind_int64(insert.get(), 1, no);
            sqlite3_bind_int64(insert.get(), 2, kept[i].first);
            if (const int rc = detail::run(insert.get()); rc != SQLITE_OK) return rc;
        }
        no += kept[i].last - kept[i].first + 1;
    }
    return SQLITE_OK;
}

}  // namespace

common::Status Database::purge() {
    Impl& d = *impl_;
    int rc = SQLITE_OK;
    {
        WriteTransaction tx(d.db);
        std::vector<sqlite3_int64> marked, max_id, runs;
        const std::string records = d.table("records");
        const std::string record_runs = d.table("record_runs");
        rc = tx.begun();
        // Every read runs inside the transaction, so the runs are worked out from the same state
        // that is then deleted.
        if (rc == SQLITE_OK) rc = read_ids(d.db, "SELECT id FROM " + records + " WHERE deleted<>0 ORDER BY id", marked);
        // coalesce gives 0 for an empty table, so max_id always holds the one value at(0) takes.
        if (rc == SQLITE_OK) rc = read_ids(d.db, "SELECT coalesce(max(id),0) FROM " + records, max_id);
        if (rc == SQLITE_OK)
            rc = read_ids(d.db, "SELECT first_no,first_id FROM " + record_runs + " ORDER BY first_no", runs, 2);
        // The runs are rewritten before the marked rows are deleted; when nothing is marked only
        // the empty commit runs, yet the current record still goes back to 1.
        if (rc == SQLITE_OK && !marked.empty()) {
            rc = write_runs(d.db, record_runs, std::move(runs), marked, max_id.at(0));
            if (rc == SQLITE_OK) rc = exec(d.db, "DELETE FROM " + records + " WHERE deleted<>0");
        }
        if (rc == SQLITE_OK) rc = tx.commit();
    }
    d.forget();
    if (rc != SQLITE_OK) return d.fail(rc, "cannot purge");
    d.current = 1;
    return {};
}

// Both the runs and the records are emptied in one transaction, so numbering starts afresh, and
// the current record becomes 0 for "no record".
common::Status Database::remove_all() {
    Impl& d = *impl_;
    int rc = SQLITE_OK;
    {
        WriteTransaction tx(d.db);
        rc = tx.begun();
        if (rc == SQLITE_OK) rc = exec(d.db, "DELETE FROM " + d.table("record_runs"));
        if (rc == SQLITE_OK) rc = exec(d.db, "DELETE FROM " + d.table("records"));
        if (rc == SQLITE_OK) rc = tx.commit();
    }
    d.forget();
    if (rc != SQLITE_OK) return d.fail(rc, "cannot remove the records of");
    d.current = 0;
    return {};
}

common::Status Database::set_password(const std::string& password) {
    Impl& d = *impl_;
    // The verifier goes into the qualified meta table of this connection; cached rows are dropped
    // whether it succeeds or not.
    const int rc = detail::write_verifier(d.db, d.table("edb_meta"), password);
    d.forget();
    if (rc != SQLITE_OK) return d.fail(rc, "cannot set the password of");
    return {};
}

}  // namespace engine

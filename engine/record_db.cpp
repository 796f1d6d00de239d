// Opening a database, and the reads of its records: the count, the current
// record, its fields, find from the current record and the scan of all.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "engine/database_file.h"
#include "engine/database_impl.h"
#include "engine/leftovers.h"
#include "engine/password.h"

namespace engine {

using detail::failure;
using detail::Use;

// ---- the views of a record ----

FieldType RecordView::field_type(int) const { return FieldType::Text; }

// Dispatches on field_type(), so a view that keeps the default field_type() always gets a string
// here, and a Memo field comes back as text just like a Text field.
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

// Maps a 1-based field number onto values_: with three values, field 3 gives index 2, while field
// 0 or 4 gives null, which every accessor below turns into 0, the null date or the empty text.
const Value* Record::cell(int field) const {
    return field >= 1 && field <= static_cast<int>(values_.size()) ? &values_[static_cast<std::size_t>(field - 1)]
                                                                    : nullptr;
}

int Record::field_count() const { return static_cast<int>(values_.size()); }

// The type comes from the alternative the cell holds, not from the file's layout, so a Memo field
// reports Text and a bad field number also reports Text.
FieldType Record::field_type(int field) const {
    const Value* v = cell(field);
    if (v != nullptr && std::holds_alternative<int32_t>(*v)) return FieldType::Integer;
    if (v != nullptr && std::holds_alternative<common::DateTime>(*v)) return FieldType::DateTime;
    return FieldType::Text;
}

int32_t Record::integer(int field) const {
    const Value* v = cell(field);
    const auto* i = v == nullptr ? nullptr : std::get_if<int32_t>(v);
    return i == nullptr ? 0 : *i;
}

common::DateTime Record::date_time(int field) const {
    const Value* v = cell(field);
    const auto* t = v == nullptr ? nullptr : std::get_if<common::DateTime>(v);
    return t == nullptr ? common::DateTime() : *t;
}

// The view points into values_, so it stays valid only as long as this Record lives unchanged.
std::string_view Record::text(int field) const {
    const Value* v = cell(field);
    const auto* s = v == nullptr ? nullptr : std::get_if<std::string>(v);
    return s == nullptr ? std::string_view() : std::string_view(*s);
}

// ---- opening ----

Database::Database(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Database::~Database() = default;

common::Status Database::create(const std::string& path, const std::vector<FieldDef>& fields,
                                const std::string& password) {
    return detail::create_file(path, fields, password);
}

// The checks run in this order: path, stat, regular file, the in-process registry, then SQLite.
// Each failure returns early, so a refused file never reaches the connection steps.
common::Result<std::unique_ptr<Database>> Database::open(const std::string& path, const std::string& password) {
    struct stat info {};
    if (path.empty()) return failure(common::Fault::Missing, "cannot open a database without a path");
    if (::stat(path.c_str(), &info) != 0) {
        // The errno of stat picks the fault, so a missing path fails as that fault; the cause's
        // fault and detail are reused with the path added.
        const common::Failure cause = common::failure_from_errno(errno, "cannot open " + path);
        return failure(cause.fault, cause.detail, path);
    }
    if (!S_ISREG(info.st_mode)) return failure(common::Fault::Other, "cannot open " + path + ": not a file", path);

    auto impl = std::make_unique<Impl>();
    impl->path = path;
    // The file is identified by device and inode rather than by its path text, so two different
    // spellings of one file still count as the same open file.
    impl->id = FileId{info.st_dev, info.st_ino};
    {
        // The registry is shared by the whole process, hence the lock; insert().second is false
        // when the id is present, which refuses a second open in this process.
        std::lock_guard lock(detail::open_files_mutex());
        if (!detail::open_files().insert(impl->id).second)
            return failure(common::Fault::Other, "cannot open " + path + ": it is open in this process already", path);
        impl->registered = true;
    }

    // Nothing is written before the password has been checked: a file that
    // does not open stays as it was. A file this user can only read is
    // refused here rather than at its first write. The first read rolls back
    // what a writer killed in the middle of a commit left.
    const auto fail = [&](int rc, const char* what) -> common::Failure {
        return failure(impl->own_db, rc, what, path);
    };
    if (const int rc = detail::connect(path, SQLITE_OPEN_READWRITE, &impl->own_db); rc != SQLITE_OK)
        return fail(rc, "cannot open");
    impl->db = impl->own_db;
    if (detail::read_only_for_this_user(impl->db, path))
        return failure(common::Fault::ReadOnly, "cannot open " + path + ": this user cannot write it or its folder", path);
    // This fetches SQLite's file handle of the main database; a call that succeeds yet gives no
    // handle is reported as SQLITE_CANTOPEN, so the failure still carries a code.
    if (const int rc = sqlite3_file_control(impl->db, "main", SQLITE_FCNTL_FILE_POINTER, &impl->file);
        rc != SQLITE_OK || impl->file == nullptr)
        return fail(rc == SQLITE_OK ? SQLITE_CANTOPEN : rc, "cannot open");
    if (const int rc = detail::check_size_is_whole(impl->db, impl->file); rc != SQLITE_OK)
        return fail(rc, "cannot open");
    if (const int rc = detail::read_layout(impl->db, impl->fields); rc != SQLITE_OK)
        return fail(rc, "cannot open");
    bool matches = false;
    if (const int rc = detail::check_password(impl->db, password, matches); rc != SQLITE_OK)
        return fail(rc, "cannot open");
    if (!matches) return failure(common::Fault::WrongPassword, "cannot open " + path + ": the password does not match", path);
    if (const int rc = detail::set_durability(impl->db); rc != SQLITE_OK) return fail(rc, "cannot open");
    if (const int rc = impl->prepare_statements(); rc != SQLITE_OK) return fail(rc, "cannot open");
    detail::remove_leftovers_of_killed_writers(impl->db, path);
    // This is set even for an empty file; go_to and the reads limit it later.
    impl->current = 1;  // the first record, when there is one
    int count = 0;
    // The count itself is discarded; it is read here so that a file whose records cannot be
    // counted fails at open, not at first use.
    if (const int rc = impl->records(count); rc != SQLITE_OK) return fail(rc, "cannot count the records of");
    // Built with new because the constructor is private to Database.
    return std::unique_ptr<Database>(new Database(std::move(impl)));
}

const std::string& Database::path() const { return impl_->path; }
const std::vector<FieldDef>& Database::fields() const { return impl_->fields; }

// ---- reads ----

common::Result<int> Database::record_count() {
    int n = 0;
    if (const int rc = impl_->records(n); rc != SQLITE_OK) return impl_->fail(rc, "cannot count the records of");
    return n;
}

void Database::go_to_first() { go_to(1); }

// For example, with 5 records go_to(9) gives 5 and go_to(-2) gives 1; with none the current record
// is 0.
void Database::go_to(int record_number) {
    // Limited now when the count can be read; otherwise the next operation
    // limits it (or fails itself).
    int n = 0;
    if (impl_->records(n) != SQLITE_OK) {
        impl_->current = std::max(record_number, 1);
        return;
    }
    impl_->current = n == 0 ? 0 : std::clamp(record_number, 1, n);
}

common::Result<int> Database::current_record_number() {
    int no = 0;
    if (const int rc = impl_->position(no); rc != SQLITE_OK) return impl_->fail(rc, "cannot count the records of");
    return no;
}

// A missing cell is either no current record or a bad field number. A field within the layout
// gives that type's empty value; any other number gives the integer 0, so with two fields read(3)
// returns int32 0.
common::Result<Value> Database::read(int field) {
    const Value* v = nullptr;
    if (const int rc = impl_->cell(field, v); rc != SQLITE_OK) return impl_->fail(rc, "cannot read a record of");
    if (v != nullptr) return *v;
    if (field >= 1 && field <= static_cast<int>(impl_->fields.size()))
        return detail::empty_value(impl_->fields[static_cast<std::size_t>(field - 1)].type);
    return Value(int32_t{0});
}

// Only a failed read is a failure; a value of another type reads as 0, just as a missing one does.
common::Result<int32_t> Database::read_integer(int field) {
    const Value* v = nullptr;
    if (const int rc = impl_->cell(field, v); rc != SQLITE_OK) return impl_->fail(rc, "cannot read a record of");
    const auto* i = v == nullptr ? nullptr : std::get_if<int32_t>(v);
    return i == nullptr ? 0 : *i;
}

common::Result<common::DateTime> Database::read_date_time(int field) {
    const Value* v = nullptr;
    if (const int rc = impl_->cell(field, v); rc != SQLITE_OK) return impl_->fail(rc, "cannot read a record of");
    const auto* t = v == nullptr ? nullptr : std::get_if<common::DateTime>(v);
    return t == nullptr ? common::DateTime() : *t;
}

common::Result<std::string> Database::read_text(int field) {
    const Value* v = nullptr;
    if (const int rc = impl_->cell(field, v); rc != SQLITE_OK) return impl_->fail(rc, "cannot read a record of");
    const auto* s = v == nullptr ? nullptr : std::get_if<std::string>(v);
    return s == nullptr ? std::string() : *s;
}

// The loaded row is copied into the Record, so it stays valid after the current record moves; with
// no row, the values follow the layout and the record is unmarked.
common::Result<Record> Database::current_record() {
    Impl& d = *impl_;
    if (const int rc = d.load_row(); rc != SQLITE_OK) return d.fail(rc, "cannot read a record of");
    if (d.row != nullptr) return Record(d.row->values, d.row->deleted);
    std::vector<Value> empty;
    empty.reserve(d.fields.size());
    for (const FieldDef& f : d.fields) empty.push_back(detail::empty_value(f.type));
    return Record(std::move(empty), false);
}

common::Result<bool> Database::is_deleted() {
    Impl& d = *impl_;
    if (const int rc = d.load_row(); rc != SQLITE_OK) return d.fail(rc, "cannot read a record of");
    return d.row != nullptr && d.row->deleted;
}

// A null condition or an empty file (position 0) answers false without stepping the scan.
common::Result<bool> Database::find(const Condition& condition) {
    Impl& d = *impl_;
    if (!condition) return false;
    int from = 0;
    if (const int rc = d.position(from); rc != SQLITE_OK) return d.fail(rc, "cannot search the records of");
    if (from == 0) return false;
    sqlite3_stmt* st = d.st.scan.get();
    int found = 0;
    int rc;
    {
        Use use(st);
        // The scan starts at the current record, and no counts the rows from there: with from = 4,
        // a match on the third row makes record 6 current.
        sqlite3_bind_int(st, 1, from);
        const detail::ScanView view(st, d.fields, 0);
        int no = from;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (condition(view)) {
                found = no;
                break;
            }
            ++no;
        }
    }
    // On a match rc is still SQLITE_ROW, so the match is tested first; without one, anything but
    // SQLITE_DONE is a read failure and never "no match".
    if (found == 0 && rc != SQLITE_DONE) return d.fail(rc, "cannot search the records of");
    if (found == 0) return false;
    d.current = found;
    return true;
}

common::Status Database::scan(const std::vector<int>& fields, const ScanVisit& visit) {
    Impl& d = *impl_;
    if (!visit) return failure(common::Fault::Other, "a scan of " + path() + " without a visit", path());
    // Prepared statements are cached per served-field list, so repeated scans over the same fields
    // prepare only once.
    const std::vector<int> served = detail::served_fields(d.fields, fields);
    auto it = d.st.fields_scan.find(served);
    if (it == d.st.fields_scan.end()) {
        // Column names are made from field numbers only.
        std::string cols = "id";
        // Column names come only from integers, so no caller text reaches the SQL.
        for (int field : served) cols += ",c" + std::to_string(field);
        detail::Statement st;
        if (const int rc = st.prepare(d.db, "SELECT " + cols + " FROM " + d.table("records") + " ORDER BY id");
            rc != SQLITE_OK)
            return d.fail(rc, "cannot read the records of");
        it = d.st.fields_scan.emplace(served, std::move(st)).first;
    }
    sqlite3_stmt* st = it->second.get();
    Use use(st);
    const detail::ScanView view(st, d.fields, served);
    int number = 0;
    int rc;
    // number counts rows in id order from 1, which gives the record numbers; a visit that returns
    // true ends the scan as a success.
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        if (visit(++number, view)) return {};
    if (rc != SQLITE_DONE) return d.fail(rc, "cannot read the records of");
    return {};
}

common::Result<uint32_t> Database::change_counter() {
    uint32_t counter = 0;
    // read_counter reports only success or failure, so every failure here is Unreadable.
    if (!impl_->read_counter(counter)) return failure(common::Fault::Unreadable, "cannot read the header of " + path(), path());
    return counter;
}

common::Result<bool> Database::has_password() {
    Impl& d = *impl_;
    detail::Statement st;
    // Prepared on each call rather than cached; the presence of a row keyed 'verifier' is the
    // whole answer.
    if (const int rc = st.prepare(d.db, "SELECT 1 FROM " + d.table("edb_meta") + " WHERE key='verifier'");
        rc != SQLITE_OK)
        return d.fail(rc, "cannot read the password of");
    Use use(st.get());
    const int rc = sqlite3_step(st.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return d.fail(rc, "cannot read the password of");
}

}  // namespace engine

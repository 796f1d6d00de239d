// What an open database knows of its file between reads: the record count,
// the current record and the rows read lately, kept while the file's change
// counter shows that nothing has been committed since.
#include <algorithm>
#include <climits>

#include "engine/database_impl.h"

namespace engine {

using detail::Use;

void Database::Impl::forget() {
    count = -1;
    cached.clear();
    row = nullptr;
}

bool Database::Impl::read_counter(uint32_t& out) const {
    unsigned char b[4];
    if (file == nullptr || file->pMethods == nullptr || file->pMethods->xRead(file, b, sizeof b, 24) != SQLITE_OK)
        return false;
    out = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    return true;
}

void Database::Impl::refresh() {
    if (in_transaction) return;
    uint32_t c = 0;
    if (!version_known || !read_counter(c) || c != version) {
        forget();
        version_known = false;
    }
}

// (When the counter cannot be read, the values serve the read at hand only:
// the next refresh drops them.)
void Database::Impl::note_version() {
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

int Database::Impl::records(int& n) {
    refresh();
    if (count >= 0) {
        n = count;
        return SQLITE_OK;
    }
    sqlite3_stmt* s = st.count.get();
    Use use(s);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_CORRUPT : rc;
    note_version();
    count = static_cast<int>(std::clamp<sqlite3_int64>(sqlite3_column_int64(s, 0), 0, INT_MAX));
    n = count;
    return SQLITE_OK;
}

int Database::Impl::position(int& no) {
    int n = 0;
    if (const int rc = records(n); rc != SQLITE_OK) return rc;
    current = n == 0 ? 0 : std::clamp(current, 1, n);
    no = current;
    return SQLITE_OK;
}

int Database::Impl::load_row() {
    row = nullptr;
    int no = 0;
    if (const int rc = position(no); rc != SQLITE_OK || no == 0) return rc;
    const int end = first_cached + static_cast<int>(cached.size());
    if (no >= first_cached && no < end) {
        row = &cached[static_cast<std::size_t>(no - first_cached)];
        return SQLITE_OK;
    }
    // Walking forwards or backwards reads ahead in that direction.
    constexpr int kMaxReadAhead = 256;
    const bool forwards = !cached.empty() && no == end;
    const bool backwards = !cached.empty() && no == first_cached - 1;
    read_ahead = forwards || backwards ? std::min(read_ahead * 4, kMaxReadAhead) : 1;
    const int first = backwards ? std::max(1, no - read_ahead + 1) : no;
    const int last = backwards ? no : static_cast<int>(std::min<int64_t>(int64_t{no} + read_ahead - 1, INT_MAX));
    cached.clear();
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
            r.values.push_back(detail::column_value(s, kFirstColumn + static_cast<int>(i), fields[i].type));
    }
    first_cached = first;
    if (rc != SQLITE_DONE) {
        cached.clear();
        return rc;
    }
    // Another process removed the record between the count and the rows: it
    // is not there to read.
    if (no - first >= static_cast<int>(cached.size())) {
        forget();
        return SQLITE_OK;
    }
    row = &cached[static_cast<std::size_t>(no - first)];
    return SQLITE_OK;
}

int Database::Impl::cell(int field, const Value*& out) {
    out = nullptr;
    if (field < 1 || field > static_cast<int>(fields.size())) return SQLITE_OK;
    if (const int rc = load_row(); rc != SQLITE_OK || row == nullptr) return rc;
    out = &row->values[static_cast<std::size_t>(field - 1)];
    return SQLITE_OK;
}

}  // namespace engine

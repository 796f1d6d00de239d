/*
 * Makes new database files, opens connections with the engine's shared settings, and runs the
 * tests an opening makes of a file. create_file builds the whole schema in an in-memory database,
 * serializes it and places the bytes under the path through an AtomicFile, refusing any name
 * already taken. For an opening, connect applies the busy timeout and defensive options, and
 * set_durability forces the rollback journal with full sync. read_layout accepts only files
 * carrying this application id, format version and gap-free field numbers, and check_size_is_whole
 * rejects a file shorter than its header's page count. The busy timeout is process-wide and is
 * read by each later connect.
 */
#include "engine/database_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "common/atomic_file.h"
#include "common/files.h"
#include "engine/password.h"
#include "engine/sqlite_support.h"

namespace engine {

namespace {
constexpr int kDefaultBusyTimeoutMs = 10000;
// Atomic because any thread may change it while another opens a connection; only connections made
// afterwards see a new value.
std::atomic<int> busy_timeout{kDefaultBusyTimeoutMs};
}  // namespace

void set_busy_timeout(std::chrono::milliseconds timeout) {
    // A negative duration clamps to 0.
    busy_timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, timeout.count()));
}

namespace detail {

int busy_timeout_ms() { return busy_timeout.load(); }

namespace {

// Written by build_schema into the header's application_id; read_layout turns away any file whose
// id differs.
constexpr int kApplicationId = 0x4D455242;  // "MERB"
constexpr int kFormatVersion = 1;

// Every step runs inside one write transaction and returns the first failing code, so only a full
// run reaches the commit.
int build_schema(sqlite3* db, const std::vector<FieldDef>& fields) {
    // Field i (0-based) becomes column c(i+1): three fields give id, deleted, c1, c2, c3, so
    // values start at the third column.
    std::string records = "CREATE TABLE records(id INTEGER PRIMARY KEY,deleted INTEGER NOT NULL DEFAULT 0";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        records += ",c" + std::to_string(i + 1);
        records += column_type(fields[i].type);
    }
    records += ") STRICT";
    WriteTransaction tx(db);
    if (tx.begun() != SQLITE_OK) return tx.begun();
    for (const std::string& sql : {
             "PRAGMA application_id=" + std::to_string(kApplicationId),
             std::string("CREATE TABLE edb_meta(key TEXT PRIMARY KEY NOT NULL,value ANY) STRICT"),
             std::string("CREATE TABLE edb_fields(no INTEGER PRIMARY KEY,name TEXT NOT NULL,type INTEGER NOT NULL,"
                         "width INTEGER NOT NULL) STRICT"),
             records,
             std::string("CREATE INDEX records_marked ON records(id) WHERE deleted<>0"),
             std::string("CREATE TABLE record_runs(first_no INTEGER PRIMARY KEY,first_id INTEGER NOT NULL) STRICT"),
         })
        if (const int rc = exec(db, sql); rc != SQLITE_OK) return rc;
    // Indexes use the same 1-based numbering as the columns.
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].indexed)
            if (const int rc = create_index(db, "main", static_cast<int>(i + 1)); rc != SQLITE_OK) return rc;
    Statement meta;
    if (const int rc = meta.prepare(db, "INSERT INTO edb_meta(key,value) VALUES('format',?1)"); rc != SQLITE_OK)
        return rc;
    sqlite3_bind_int(meta.get(), 1, kFormatVersion);
    if (const int rc = run(meta.get()); rc != SQLITE_OK) return rc;
    Statement field;
    if (const int rc = field.prepare(db, "INSERT INTO edb_fields(no,name,type,width) VALUES(?1,?2,?3,?4)");
        rc != SQLITE_OK)
        return rc;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        sqlite3_stmt* st = field.get();
        sqlite3_bind_int(st, 1, static_cast<int>(i + 1));
        sqlite3_bind_text64(st, 2, fields[i].name.data(), fields[i].name.size(), SQLITE_STATIC, SQLITE_UTF8);
        sqlite3_bind_int(st, 3, static_cast<int>(fields[i].type));
        // Only text fields keep their own width; every other type is stored with width 20.
        sqlite3_bind_int(st, 4, fields[i].type == FieldType::Text ? fields[i].width : 20);
        if (const int rc = run(st); rc != SQLITE_OK) return rc;
    }
    return tx.commit();
}

// The bytes of a new file: the layout and, when one is given, the password.
int build_image(const std::vector<FieldDef>& fields, const std::string& password, std::string& image) {
    sqlite3* db = nullptr;
    // The file is built in memory and only its serialized bytes reach the disk, so a failure here
    // leaves nothing on disk.
    int rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc == SQLITE_OK) rc = build_schema(db, fields);
    // An empty password writes no verifier.
    if (rc == SQLITE_OK && !password.empty()) rc = write_verifier(db, "main.edb_meta", password);
    if (rc == SQLITE_OK) {
        sqlite3_int64 size = 0;
        // With flags 0 SQLite returns its own allocated copy, which must be freed with
        // sqlite3_free; a null or empty copy counts as out of memory.
        unsigned char* bytes = sqlite3_serialize(db, "main", &size, 0);
        if (bytes != nullptr && size > 0)
            image.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
        else
            rc = SQLITE_NOMEM;
        sqlite3_free(bytes);
    }
    sqlite3_close_v2(db);
    return rc;
}

}  // namespace

common::Status create_file(const std::string& path, const std::vector<FieldDef>& fields,
                           const std::string& password) {
    if (path.empty() || !valid_layout(fields))
        return failure(common::Fault::Other, "cannot create " + path + ": no valid path and layout", path);
    struct stat info {};
    // lstat, not stat, so a dangling symbolic link also counts as an existing name.
    if (::lstat(path.c_str(), &info) == 0)
        return failure(common::Fault::Exists, "cannot create " + path + ": something of that name exists", path);
    // Any error other than a missing name, such as a folder without search permission, is reported
    // from its errno.
    if (errno != ENOENT) {
        const common::Failure cause = common::failure_from_errno(errno, "cannot create " + path);
        return failure(cause.fault, cause.detail, path);
    }
    std::string image;
    if (const int rc = build_image(fields, password, image); rc != SQLITE_OK)
        return failure(nullptr, rc, "cannot build the new file", path);
    // The whole file goes under its name in one step, or nothing does.
    common::Result<common::AtomicFile> file = common::AtomicFile::begin(path, common::AtomicFile::Placing::CreateNew);
    if (!file) return failure(file.fault(), file.failure().detail, path);
    if (common::Status written = file->write(image); !written) return failure(written.fault(), written.failure().detail, path);
    if (common::Status placed = file->commit(); !placed) return failure(placed.fault(), placed.failure().detail, path);
    return {};
}

int connect(const std::string& path, int flags, sqlite3** out) {
    *out = nullptr;
    // NOMUTEX means the connection must be used by one thread at a time; EXRESCODE returns
    // extended result codes. On failure *out may still hold a handle the caller closes.
    const int rc = sqlite3_open_v2(path.c_str(), out, flags | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr);
    if (rc != SQLITE_OK) return rc;
    sqlite3_busy_timeout(*out, busy_timeout_ms());
    sqlite3_db_config(*out, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(*out, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    return SQLITE_OK;
}

int set_durability(sqlite3* db) {
    {
        Statement st;
        if (const int rc = st.prepare(db, "PRAGMA journal_mode=DELETE"); rc != SQLITE_OK) return rc;
        Use use(st.get());
        if (const int rc = sqlite3_step(st.get()); rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_ERROR : rc;
        if (column_text(st.get(), 0) != "delete") return SQLITE_ERROR;
    }
    // Reads through a shared read-only mapping: it follows every process's
    // writes, and the change counter of the header reads without a system call.
    for (const char* sql :
         {"PRAGMA synchronous=FULL", "PRAGMA temp_store=MEMORY", "PRAGMA mmap_size=268435456"})
        if (const int rc = exec(db, sql); rc != SQLITE_OK) return rc;
    return SQLITE_OK;
}

namespace {

// The one value of a statement into *value; SQLITE_OK, SQLITE_NOTADB when it
// gives no row, or the failing result code.
int single_integer(sqlite3* db, const char* sql, int& value) {
    Statement st;
    if (const int rc = st.prepare(db, sql); rc != SQLITE_OK) return rc;
    Use use(st.get());
    const int rc = sqlite3_step(st.get());
    // A missing row means the statement found nothing this engine wrote, so it reads as a foreign
    // file.
    if (rc == SQLITE_DONE) return SQLITE_NOTADB;
    if (rc != SQLITE_ROW) return rc;
    value = sqlite3_column_int(st.get(), 0);
    return SQLITE_OK;
}

// A preparation that fails for a missing table is a file of another kind.
int not_ours(int rc) { return rc == SQLITE_ERROR ? SQLITE_NOTADB : rc; }

}  // namespace

int read_layout(sqlite3* db, std::vector<FieldDef>& fields) {
    int value = 0;
    if (const int rc = single_integer(db, "PRAGMA application_id", value); rc != SQLITE_OK) return rc;
    // The application id is checked before any table is read, so a foreign SQLite file fails here
    // without touching its tables.
    if (value != kApplicationId) return SQLITE_NOTADB;
    if (const int rc = single_integer(db, "SELECT value FROM edb_meta WHERE key='format'", value); rc != SQLITE_OK)
        return not_ours(rc);
    if (value != kFormatVersion) return SQLITE_NOTADB;
    Statement st;
    if (const int rc = st.prepare(db, "SELECT no,name,type,width FROM edb_fields ORDER BY no"); rc != SQLITE_OK)
        return not_ours(rc);
    Use use(st.get());
    int expected = 1;
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        // Field numbers must run 1, 2, 3 without gap: rows numbered 1 and 3 fail on the second
        // row, where 2 was expected.
        if (sqlite3_column_int(st.get(), 0) != expected++) return SQLITE_NOTADB;
        FieldDef f;
        f.name = std::string(column_text(st.get(), 1));
        f.type = static_cast<FieldType>(sqlite3_column_int(st.get(), 2));
        f.width = sqlite3_column_int(st.get(), 3);
        fields.push_back(std::move(f));
    }
    if (rc != SQLITE_DONE) return rc;
    return valid_layout(fields) ? SQLITE_OK : SQLITE_NOTADB;
}

int check_size_is_whole(sqlite3* db, sqlite3_file* file) {
    Statement st;
    if (const int rc = st.prepare(db, "SELECT page_count*page_size FROM pragma_page_count(),pragma_page_size()");
        rc != SQLITE_OK)
        return rc;
    // The page count is read inside a read transaction, so no commit can change it while the size
    // is compared.
    ReadTransaction read(db);
    if (read.begun() != SQLITE_OK) return read.begun();
    Use use(st.get());
    const int rc = sqlite3_step(st.get());
    if (rc != SQLITE_ROW) return rc == SQLITE_DONE ? SQLITE_CORRUPT : rc;
    sqlite3_int64 size = 0;
    if (file->pMethods == nullptr) return SQLITE_CANTOPEN;
    if (const int size_rc = file->pMethods->xFileSize(file, &size); size_rc != SQLITE_OK) return size_rc;
    // A longer file passes; a shorter one has lost pages. Ten pages of 4096 bytes need at least
    // 40960 bytes.
    return size >= sqlite3_column_int64(st.get(), 0) ? SQLITE_OK : SQLITE_CORRUPT;
}

bool read_only_for_this_user(sqlite3* db, const std::string& path) {
    // Read-only also when the effective user cannot write and search the folder, where the
    // DELETE-mode journal must be created beside the file.
    return sqlite3_db_readonly(db, "main") != 0 ||
           ::faccessat(AT_FDCWD, common::folder_of(path).c_str(), W_OK | X_OK, AT_EACCESS) != 0;
}

int create_index(sqlite3* db, const std::string& schema, int field) {
    const std::string column = "c" + std::to_string(field);
    // The SQL uses only the schema name and the field number; IF NOT EXISTS turns a repeated call
    // into a no-op.
    return exec(db, "CREATE INDEX IF NOT EXISTS " + schema + ".records_" + column + " ON records(" + column + ")");
}

}  // namespace detail
}  // namespace engine

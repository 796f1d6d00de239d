#include "archive/db_snapshot.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "common/files.h"

namespace archive {

namespace {

constexpr char kHeader[] = "SQLite format 3";  // 16 bytes with its terminating zero

struct Connection {
    sqlite3* db = nullptr;
    ~Connection() {
        if (db) sqlite3_close_v2(db);
    }
};

bool open_connection(const std::string& path, int flags, Connection& connection, std::string& error) {
    if (sqlite3_open_v2(path.c_str(), &connection.db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        error = "cannot open " + path + ": " + (connection.db ? sqlite3_errmsg(connection.db) : "out of memory");
        return false;
    }
    sqlite3_extended_result_codes(connection.db, 1);
    return true;
}

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

}  // namespace

bool looks_like_database(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char head[sizeof kHeader] = {};
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    return n == static_cast<ssize_t>(sizeof head) && std::memcmp(head, kHeader, sizeof head) == 0;
}

namespace {

// Copies the file of a database in rollback-journal mode, byte for byte,
// while a read transaction of the connection keeps every writer from
// changing it. The bytes are read through the connection's own file handle:
// opening and closing another descriptor of the file would drop the
// process's locks on it.
bool copy_under_read_lock(sqlite3* db, const std::string& source, const std::string& target, std::string& error,
                          std::chrono::steady_clock::time_point deadline) {
    // A deferred transaction takes the shared lock with its first read and
    // keeps it until it ends; a writer that holds the file makes the read
    // report busy, and it is tried again.
    for (;;) {
        if (!exec(db, "BEGIN")) {
            error = std::string("cannot read ") + source + ": " + sqlite3_errmsg(db);
            return false;
        }
        sqlite3_stmt* read = nullptr;
        int rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema", -1, &read, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(read);
        sqlite3_finalize(read);
        if (rc == SQLITE_ROW) break;
        exec(db, "ROLLBACK");
        if ((rc & 0xFF) != SQLITE_BUSY && (rc & 0xFF) != SQLITE_LOCKED) {
            error = std::string("cannot read ") + source + ": " + sqlite3_errstr(rc);
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            error = "the database stays locked by another writer: " + source;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    bool ok = false;
    sqlite3_file* file = nullptr;
    sqlite3_int64 size = 0;
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        error = "cannot write the copy: " + target;
    } else if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr ||
               file->pMethods == nullptr || file->pMethods->xFileSize(file, &size) != SQLITE_OK) {
        error = "cannot read " + source;
    } else {
        constexpr int kChunk = 1 << 20;
        std::vector<char> buffer(kChunk);
        ok = true;
        for (sqlite3_int64 offset = 0; ok && offset < size; offset += kChunk) {
            const int amount = static_cast<int>(std::min<sqlite3_int64>(kChunk, size - offset));
            if (file->pMethods->xRead(file, buffer.data(), amount, offset) != SQLITE_OK) {
                error = "cannot read " + source;
                ok = false;
                break;
            }
            if (!common::write_all(out, buffer.data(), static_cast<std::size_t>(amount))) {
                error = "cannot write the copy: " + target;
                ok = false;
            }
        }
    }
    if (out >= 0 && ::close(out) != 0 && ok) {
        error = "cannot write the copy: " + target;
        ok = false;
    }
    exec(db, "COMMIT");
    return ok;
}

// Copies a database in write-ahead-log mode through SQLite's online backup,
// all pages in one step under one read lock.
bool copy_by_backup(sqlite3* from, const std::string& source, const std::string& target, std::string& error,
                    std::chrono::steady_clock::time_point deadline) {
    Connection to;
    if (!open_connection(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, to, error)) return false;
    exec(to.db, "PRAGMA journal_mode=OFF");  // a staging copy: no journal, no syncing
    exec(to.db, "PRAGMA synchronous=OFF");
    sqlite3_backup* backup = sqlite3_backup_init(to.db, "main", from, "main");
    if (backup == nullptr) {
        error = std::string("cannot copy: ") + sqlite3_errmsg(to.db);
        return false;
    }
    int rc;
    for (;;) {
        rc = sqlite3_backup_step(backup, -1);
        if ((rc & 0xFF) != SQLITE_BUSY && (rc & 0xFF) != SQLITE_LOCKED) break;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        error = ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED)
                    ? "the database stays locked by another writer: " + source
                    : "cannot copy " + source + ": " + sqlite3_errstr(rc);
        return false;
    }
    if (sqlite3_close(to.db) != SQLITE_OK) {
        error = "cannot write the copy: " + target;
        return false;
    }
    to.db = nullptr;
    return true;
}

}  // namespace

bool snapshot_database(const std::string& source, const std::string& target, std::string& error, int wait_ms) {
    error.clear();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    bool ok = false;
    {
        // Read and write: a hot journal left by a writer that died is rolled
        // back before the copy, as any reader of the file would do.
        Connection from;
        if (!open_connection(source, SQLITE_OPEN_READWRITE, from, error)) return false;
        sqlite3_busy_timeout(from.db, 200);
        std::string mode;
        for (;;) {
            sqlite3_stmt* st = nullptr;
            int rc = sqlite3_prepare_v2(from.db, "PRAGMA journal_mode", -1, &st, nullptr);
            if (rc == SQLITE_OK) rc = sqlite3_step(st);
            if (rc == SQLITE_ROW) {
                const unsigned char* text = sqlite3_column_text(st, 0);
                mode = text ? reinterpret_cast<const char*>(text) : "";
            }
            sqlite3_finalize(st);
            if (rc == SQLITE_ROW) break;
            if (((rc & 0xFF) != SQLITE_BUSY && (rc & 0xFF) != SQLITE_LOCKED) ||
                std::chrono::steady_clock::now() >= deadline) {
                error = std::string("cannot read ") + source + ": " + sqlite3_errstr(rc);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ok = mode == "wal" ? copy_by_backup(from.db, source, target, error, deadline)
                           : copy_under_read_lock(from.db, source, target, error, deadline);
    }
    if (!ok) ::unlink(target.c_str());
    return ok;
}

bool database_is_intact(const std::string& path, std::string& error) {
    error.clear();
    Connection connection;
    if (!open_connection(path, SQLITE_OPEN_READONLY, connection, error)) return false;
    sqlite3_busy_timeout(connection.db, 10000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection.db, "PRAGMA integrity_check", -1, &statement, nullptr) != SQLITE_OK) {
        error = std::string("cannot check ") + path + ": " + sqlite3_errmsg(connection.db);
        return false;
    }
    std::string report;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const unsigned char* line = sqlite3_column_text(statement, 0);
        if (!report.empty()) report += "; ";
        report += line ? reinterpret_cast<const char*>(line) : "";
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE) {
        error = std::string("cannot check ") + path + ": " + sqlite3_errstr(rc);
        return false;
    }
    if (report != "ok") {
        error = "integrity check of " + path + ": " + report;
        return false;
    }
    return true;
}

}  // namespace archive

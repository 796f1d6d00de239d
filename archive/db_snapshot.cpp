#include "archive/db_snapshot.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QString>
#include <chrono>
#include <cstring>
#include <thread>

#include "archive/log.h"

namespace archive {

namespace {

constexpr char kHeader[] = "SQLite format 3";  // 16 bytes with its terminating zero

template <class R>
R logged(R result) {
    if (!result) qCWarning(lcArchive).noquote() << QString::fromStdString(result.failure().detail);
    return result;
}

common::Failure failure_of(int rc, const std::string& what, const std::string& file = {}) {
    common::Fault fault = common::Fault::Other;
    switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: fault = common::Fault::Busy; break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: fault = common::Fault::Damaged; break;
    case SQLITE_CANTOPEN:
    case SQLITE_IOERR: fault = common::Fault::Unreadable; break;
    case SQLITE_FULL: fault = common::Fault::DiskFull; break;
    case SQLITE_READONLY:
    case SQLITE_PERM: fault = common::Fault::ReadOnly; break;
    default: break;
    }
    return common::Failure{fault, what + ": " + sqlite3_errstr(rc), file};
}

bool is_busy(const common::Status& status) { return !status && status.fault() == common::Fault::Busy; }

// The first 20 bytes of the file, when it has them.
bool read_header(const std::string& path, unsigned char (&head)[20]) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    return n == static_cast<ssize_t>(sizeof head) && std::memcmp(head, kHeader, sizeof kHeader) == 0;
}

// The file format bytes 18 and 19: 2 in write-ahead-log mode.
bool in_wal_mode(const std::string& path) {
    unsigned char head[20] = {};
    return read_header(path, head) && (head[18] == 2 || head[19] == 2);
}

common::Status exec(sqlite3* db, const std::string& sql, const std::string& what) {
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return failure_of(sqlite3_extended_errcode(db), what);
    return {};
}

// Runs a statement that gives one row and returns its first column as text.
common::Result<std::string> single_text(sqlite3* db, const std::string& sql, const std::string& what) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    std::string text;
    if (rc == SQLITE_OK) rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        const unsigned char* value = sqlite3_column_text(statement, 0);
        text = value ? reinterpret_cast<const char*>(value) : "";
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_ROW) return failure_of(rc == SQLITE_OK ? SQLITE_ERROR : rc, what);
    return text;
}

// One connection holding some of the files: the first as "main", the others
// attached as "f1", "f2", …
struct Connection {
    sqlite3* db = nullptr;
    std::vector<std::size_t> files;    // indexes into the snapshot's paths
    std::vector<std::string> schemas;  // one per file
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        if (db) sqlite3_close_v2(db);
    }
};

// Opens the files on as few connections as SQLite's limit of attached files
// allows.
common::Result<std::vector<std::unique_ptr<Connection>>> open_connections(const std::vector<std::string>& paths,
                                                                         int flags) {
    std::vector<std::unique_ptr<Connection>> connections;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        Connection* current = connections.empty() ? nullptr : connections.back().get();
        if (current == nullptr ||
            static_cast<int>(current->files.size()) > sqlite3_limit(current->db, SQLITE_LIMIT_ATTACHED, -1)) {
            auto connection = std::make_unique<Connection>();
            const int rc = sqlite3_open_v2(paths[i].c_str(), &connection->db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
            if (rc != SQLITE_OK) return failure_of(rc, "cannot open " + paths[i], paths[i]);
            sqlite3_extended_result_codes(connection->db, 1);
            // As many attached files as this SQLite allows.
            sqlite3_limit(connection->db, SQLITE_LIMIT_ATTACHED, 125);
            connection->files.push_back(i);
            connection->schemas.push_back("main");
            connections.push_back(std::move(connection));
            continue;
        }
        const std::string schema = "f" + std::to_string(current->files.size());
        sqlite3_stmt* attach = nullptr;
        int rc = sqlite3_prepare_v2(current->db, ("ATTACH DATABASE ?1 AS " + schema).c_str(), -1, &attach, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_bind_text(attach, 1, paths[i].c_str(), -1, SQLITE_TRANSIENT);
        if (rc == SQLITE_OK) rc = sqlite3_step(attach);
        sqlite3_finalize(attach);
        if (rc != SQLITE_DONE) return failure_of(rc, "cannot open " + paths[i], paths[i]);
        current->files.push_back(i);
        current->schemas.push_back(schema);
    }
    return connections;
}

// BEGIN on every connection and a read of every file: from then on each file
// is held under a shared lock until the transactions end.
common::Status begin_reading(std::vector<std::unique_ptr<Connection>>& connections,
                             const std::vector<std::string>& paths) {
    for (const auto& connection : connections) {
        if (common::Status begun = exec(connection->db, "BEGIN", "cannot read"); !begun) return begun;
        for (std::size_t k = 0; k < connection->files.size(); ++k) {
            const common::Result<std::string> read = single_text(
                connection->db, "SELECT count(*) FROM " + connection->schemas[k] + ".sqlite_schema",
                "cannot read " + paths[connection->files[k]]);
            if (!read) {
                common::Failure failure = read.failure();
                failure.file = paths[connection->files[k]];
                return failure;
            }
        }
    }
    return {};
}

// Switches every file in write-ahead-log mode to the rollback journal.
common::Status leave_wal_mode(std::vector<std::unique_ptr<Connection>>& connections,
                              const std::vector<std::string>& paths) {
    for (const auto& connection : connections) {
        for (std::size_t k = 0; k < connection->files.size(); ++k) {
            const std::string& path = paths[connection->files[k]];
            if (!in_wal_mode(path)) continue;
            const common::Result<std::string> mode = single_text(
                connection->db, "PRAGMA " + connection->schemas[k] + ".journal_mode=DELETE", "cannot read " + path);
            if (!mode) {
                common::Failure failure = mode.failure();
                failure.file = path;
                return failure;
            }
            if (*mode != "delete")
                return common::Failure{common::Fault::Busy, "in use in write-ahead-log mode: " + path, path};
        }
    }
    return {};
}

void end_reading(std::vector<std::unique_ptr<Connection>>& connections) {
    for (const auto& connection : connections)
        if (sqlite3_get_autocommit(connection->db) == 0) sqlite3_exec(connection->db, "ROLLBACK", nullptr, nullptr, nullptr);
}

// SQLite's integrity_check of the files, through connections of their own.
// bad (when given) receives the index of a file that is not sound.
common::Status check_files(const std::vector<std::string>& paths, std::size_t* bad) {
    auto opened = open_connections(paths, SQLITE_OPEN_READONLY);
    if (!opened) return opened.failure();
    for (const auto& connection : *opened) {
        sqlite3_busy_timeout(connection->db, 10000);
        for (std::size_t k = 0; k < connection->files.size(); ++k) {
            const std::string& path = paths[connection->files[k]];
            sqlite3_stmt* statement = nullptr;
            int rc = sqlite3_prepare_v2(connection->db, ("PRAGMA " + connection->schemas[k] + ".integrity_check").c_str(),
                                        -1, &statement, nullptr);
            std::string report;
            while (rc == SQLITE_OK || rc == SQLITE_ROW) {
                rc = sqlite3_step(statement);
                if (rc != SQLITE_ROW) break;
                const unsigned char* line = sqlite3_column_text(statement, 0);
                if (!report.empty()) report += "; ";
                report += line ? reinterpret_cast<const char*>(line) : "";
            }
            sqlite3_finalize(statement);
            if (rc == SQLITE_DONE && report == "ok") continue;
            if (bad) *bad = connection->files[k];
            if (rc != SQLITE_DONE) return failure_of(rc, "cannot check " + path);
            return common::Failure{common::Fault::Damaged, "integrity check of " + path + ": " + report};
        }
    }
    return {};
}

}  // namespace

struct DatabaseSnapshot::Connections {
    std::vector<std::unique_ptr<Connection>> list;
    struct Place {
        sqlite3_file* file = nullptr;
        uint64_t size = 0;
    };
    std::vector<Place> places;  // per file
};

bool looks_like_database(const std::string& path) {
    unsigned char head[20] = {};
    return read_header(path, head);
}

common::Result<std::unique_ptr<DatabaseSnapshot>> DatabaseSnapshot::take(const std::vector<std::string>& paths,
                                                                          int wait_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    const auto wait_or_give_up = [&](const common::Status& status) {
        if (!is_busy(status) || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return true;
    };
    std::unique_ptr<DatabaseSnapshot> snapshot(new DatabaseSnapshot);
    snapshot->paths_ = paths;
    snapshot->connections_ = std::make_unique<Connections>();
    std::vector<std::unique_ptr<Connection>>& connections = snapshot->connections_->list;
    // In write-ahead-log mode the latest state lies partly in the log: back
    // to the rollback journal, which puts it into the file. Then every file is
    // read in one go; a writer that holds one makes all of them start again.
    for (bool switched = false;;) {
        connections.clear();
        // Read and write: a hot journal left by a writer that died is rolled
        // back before the read, as any reader of the file does.
        auto opened = open_connections(paths, SQLITE_OPEN_READWRITE);
        common::Status status = opened ? common::Status() : common::Status(opened.failure());
        if (opened) {
            connections = std::move(*opened);
            for (const auto& connection : connections) sqlite3_busy_timeout(connection->db, 50);
        }
        if (status && !switched) status = leave_wal_mode(connections, paths);
        switched = switched || status;
        if (status) status = begin_reading(connections, paths);
        if (status) break;
        end_reading(connections);
        if (!wait_or_give_up(status)) {
            common::Failure failure = status.failure();
            if (failure.fault == common::Fault::Busy) failure.detail = "held by another writer too long: " + failure.detail;
            return logged(common::Result<std::unique_ptr<DatabaseSnapshot>>(failure));
        }
    }
    snapshot->connections_->places.resize(paths.size());
    for (const auto& connection : connections) {
        for (std::size_t k = 0; k < connection->files.size(); ++k) {
            Connections::Place& place = snapshot->connections_->places[connection->files[k]];
            sqlite3_int64 size = 0;
            if (sqlite3_file_control(connection->db, connection->schemas[k].c_str(), SQLITE_FCNTL_FILE_POINTER,
                                     &place.file) != SQLITE_OK ||
                place.file == nullptr || place.file->pMethods == nullptr ||
                place.file->pMethods->xFileSize(place.file, &size) != SQLITE_OK)
                return logged(common::Result<std::unique_ptr<DatabaseSnapshot>>(
                    common::Failure{common::Fault::Unreadable, "cannot read " + paths[connection->files[k]],
                                    paths[connection->files[k]]}));
            place.size = static_cast<uint64_t>(size);
        }
    }
    return snapshot;
}

DatabaseSnapshot::~DatabaseSnapshot() {
    if (connections_) end_reading(connections_->list);
}

std::size_t DatabaseSnapshot::count() const { return paths_.size(); }

uint64_t DatabaseSnapshot::size(std::size_t index) const { return connections_->places.at(index).size; }

common::Status DatabaseSnapshot::read(std::size_t index, uint64_t offset, unsigned char* data,
                                      std::size_t size) const {
    const Connections::Place& place = connections_->places.at(index);
    // Through the connection's own file handle: opening and closing another
    // descriptor of the file would drop the process's locks on it.
    constexpr std::size_t kMost = 1u << 30;
    for (std::size_t done = 0; done < size;) {
        const std::size_t amount = std::min(kMost, size - done);
        const int rc = place.file->pMethods->xRead(place.file, data + done, static_cast<int>(amount),
                                                   static_cast<sqlite3_int64>(offset + done));
        if (rc != SQLITE_OK) return failure_of(rc, "cannot read " + paths_[index]);
        done += amount;
    }
    return {};
}

common::Status DatabaseSnapshot::check_integrity(std::size_t* bad) const {
    // Connections of its own, so that the check may run beside read(). They
    // see the snapshot's state: while its shared locks stand nobody commits.
    return check_files(paths_, bad);
}

common::Status check_database_integrity(const std::string& path) {
    if (!looks_like_database(path))
        return logged(common::Status(common::Failure{common::Fault::Damaged, "not a database: " + path}));
    return logged(check_files({path}, nullptr));
}

}  // namespace archive

#pragma once
// One consistent state of several database files that other connections and
// processes may be writing, read without copying them, and the integrity
// check of a database file.
//
// A snapshot is one read transaction over all its files: one SQLite
// connection with the other files attached (more connections only beyond
// SQLite's limit of attached files), each file read once so that the
// transaction holds its shared lock. While that lock is held no writer can
// change the file, so for as long as the snapshot lives every file shows the
// state of one moment: a transaction that a writer commits over several of
// the files (the engine's transactions over several databases go through one
// super-journal) is seen whole or not at all, and a writer's half-done
// transaction and its journal never show. A file that a writer holds when the
// snapshot is taken makes it wait and try again, up to a bound.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"

namespace archive {

// True when the file starts with the SQLite header ("SQLite format 3").
bool looks_like_database(const std::string& path);

class DatabaseSnapshot {
public:
    // Takes the files in one read transaction (see above). Waits at most
    // wait_ms for writers that hold a file. Fails with Busy when a writer
    // holds one for longer, Damaged when one is not a database, Unreadable
    // when one cannot be read; the failure names the file (Failure::file)
    // when it concerns one. A file in write-ahead-log mode is switched to
    // the rollback journal first (its latest state then lies in the file
    // itself), which fails with Busy while another connection has it open.
    static common::Result<std::unique_ptr<DatabaseSnapshot>> take(const std::vector<std::string>& paths,
                                                                  int wait_ms = 30000);
    ~DatabaseSnapshot();  // ends the read transaction: writers go on
    DatabaseSnapshot(const DatabaseSnapshot&) = delete;
    DatabaseSnapshot& operator=(const DatabaseSnapshot&) = delete;

    std::size_t count() const;
    // The size in bytes of the file at index, in the snapshot's state.
    uint64_t size(std::size_t index) const;
    // Reads size bytes of the file at index from offset. Safe on one thread
    // while check_integrity runs on another. Its failures, and those of
    // check_integrity, are not logged here: they come back through the zip
    // unit (a reader of ZipSource, the check of may_finish), which logs them.
    common::Status read(std::size_t index, uint64_t offset, unsigned char* data, std::size_t size) const;
    // SQLite's integrity_check of every file in the snapshot's state, through
    // connections of its own; Damaged, naming the file, when one is not sound
    // (bad, when given, receives its index).
    common::Status check_integrity(std::size_t* bad = nullptr) const;

    struct Connections;

private:
    DatabaseSnapshot() = default;
    std::vector<std::string> paths_;
    std::unique_ptr<Connections> connections_;
};

// SQLite's integrity_check of the database file (opened for reading only):
// Damaged, with SQLite's report in the detail (and the log), when it is not
// "ok".
common::Status check_database_integrity(const std::string& path);

}  // namespace archive

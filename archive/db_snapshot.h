#pragma once
// Consistent copies of database files that other connections and processes
// may be writing: a copy holds the last committed state (a writer's half-done
// transaction and its journal never show), and the integrity check of a copy.
#include <string>

namespace archive {

// True when the file starts with the SQLite header ("SQLite format 3").
bool looks_like_database(const std::string& path);

// Copies the committed state of the database at source into target, which
// must not exist yet. A file in rollback-journal mode (the engine's) is copied
// byte for byte under a read transaction; one in write-ahead-log mode through
// SQLite's online backup. Writers of the source wait for the copy as for any
// reader; while a writer holds the file, the copy waits for it, at most
// wait_ms in all. False (with the reason in error, and target removed) when
// the source cannot be read as a database, stays locked or the copy cannot be
// written. The copy is not synced to the disk: it is a staging copy.
bool snapshot_database(const std::string& source, const std::string& target, std::string& error,
                       int wait_ms = 30000);

// True when SQLite's integrity_check of the database reports "ok". Opens the
// file for reading only.
bool database_is_intact(const std::string& path, std::string& error);

}  // namespace archive

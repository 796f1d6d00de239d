#pragma once
// A database file as a whole: its making (the schema built in memory and
// placed under its name in one atomic step), the connection with the settings
// every connection of the engine uses, and the tests an opening makes of the
// file (its layout, its size, this user's right to write it).
#include <sqlite3.h>

#include <string>
#include <vector>

#include "common/result.h"
#include "engine/record_db.h"

namespace engine::detail {

// Makes the file with its layout, its indexes and, when one is given, the
// password; nothing is at the path unless the whole file is.
common::Status create_file(const std::string& path, const std::vector<FieldDef>& fields,
                           const std::string& password);

// The busy timeout of new connections (set_busy_timeout).
int busy_timeout_ms();
// Opens a connection with the engine's settings (busy timeout, defensive
// mode); SQLITE_OK or the failing result code, with *out the connection to
// close either way (it may be null).
int connect(const std::string& path, int flags, sqlite3** out);
// journal_mode=DELETE and synchronous=FULL: every commit is on the disk when
// it returns, and the file alone is complete whenever no write is running.
int set_durability(sqlite3* db);
// Reads the layout stored in the file; SQLITE_NOTADB when the file is not one
// of ours.
int read_layout(sqlite3* db, std::vector<FieldDef>& fields);
// A file shorter than the pages its header counts has lost its end:
// SQLITE_CORRUPT.
int check_size_is_whole(sqlite3* db, sqlite3_file* file);
// True when the user cannot change the file or make files (the journal) in
// its folder.
bool read_only_for_this_user(sqlite3* db, const std::string& path);
// The index of field n on the records table of the schema, unless it is there.
int create_index(sqlite3* db, const std::string& schema, int field);

}  // namespace engine::detail

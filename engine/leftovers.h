#pragma once
// What killed writers leave beside the database files, and its removal.
//
// A creation killed before its file was placed leaves the temporary of its
// atomic write (common::AtomicFile). A transaction over several files is
// committed by SQLite through a super-journal named after the first file
// ("个人信息.edb-mj" + hex digits) that lists the journals of all files; each
// journal names the super-journal once the commit has got that far. A writer
// killed in the middle leaves hot journals, which SQLite rolls back itself when
// it next reads each file, and deletes the super-journal when the last journal
// that names it has been rolled back. A writer killed before any journal named
// the super-journal leaves it behind for good: no journal leads to it, and
// its transaction was rolled back journal by journal.
#include <sqlite3.h>

#include <string>

namespace engine::detail {

// Removes, once the first read has rolled back what was hot, the journal of
// the file at path that SQLite left as cold and the super-journals of the
// file that no journal names any more. Runs only while it holds the file's
// write lock, got without waiting: then no writer is making a journal of the
// file, nor committing through one of its super-journals. Leaves everything
// as it is when the lock is busy (the next opening tries again).
void remove_leftovers_of_killed_writers(sqlite3* db, const std::string& path);

}  // namespace engine::detail

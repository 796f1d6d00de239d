#pragma once
// A SQLite file system for the writer helper that kills its own process
// (SIGKILL) at a chosen write, sync, truncation or deletion of a file, so
// that a test can cut a commit off at every step it takes.

namespace killing_vfs {

// Installs the file system as SQLite's default (before any connection opens).
bool install();
// From now on, the n-th write, sync, truncation or deletion (1-based) kills
// the process before it happens; 0 never does.
void kill_at(long n);
// The steps counted since kill_at.
long steps();

}  // namespace killing_vfs

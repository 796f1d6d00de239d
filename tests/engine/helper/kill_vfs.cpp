/*
 * Wraps SQLite's default file system so that each file write, truncation, sync and deletion first
 * passes through a counter, and the process kills itself with SIGKILL once that counter reaches an
 * armed target. install copies the default file system, swaps in its own open and delete, and
 * registers the copy as the new default. x_open puts the real file right behind a small wrapper
 * whose method table forwards every call. Reads, locks, shared memory and mapping pass through
 * uncounted.
 */
#include "kill_vfs.h"

#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstring>

namespace killing_vfs {
namespace {

sqlite3_vfs* real_vfs = nullptr;
sqlite3_vfs vfs;
long target = 0;
long counted = 0;

// The kill comes before the operation is forwarded, so the target step never reaches the real
// file; a target of 0 or less never kills. For example, after kill_at(3), the third counted call
// dies before its write.
void step() {
    ++counted;
    if (target > 0 && counted >= target) ::kill(::getpid(), SIGKILL);
}

struct File {
    sqlite3_file base;
    sqlite3_file* real;  // lies right after this struct
};

sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

int x_close(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
int x_read(sqlite3_file* f, void* p, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), p, n, o); }
int x_write(sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
    step();
    return real(f)->pMethods->xWrite(real(f), p, n, o);
}
int x_truncate(sqlite3_file* f, sqlite3_int64 size) {
    step();
    return real(f)->pMethods->xTruncate(real(f), size);
}
int x_sync(sqlite3_file* f, int flags) {
    step();
    return real(f)->pMethods->xSync(real(f), flags);
}
int x_file_size(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
int x_lock(sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); }
int x_unlock(sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); }
int x_check_reserved(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int x_file_control(sqlite3_file* f, int op, void* arg) {
    // The engine asks for SQLite's own handle: it gets this file's.
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int x_sector_size(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int x_device(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int x_shm_map(sqlite3_file* f, int i, int s, int e, void volatile** p) {
    return real(f)->pMethods->xShmMap(real(f), i, s, e, p);
}
int x_shm_lock(sqlite3_file* f, int o, int n, int fl) { return real(f)->pMethods->xShmLock(real(f), o, n, fl); }
void x_shm_barrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int x_shm_unmap(sqlite3_file* f, int d) { return real(f)->pMethods->xShmUnmap(real(f), d); }
int x_fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return real(f)->pMethods->xFetch(real(f), o, n, p); }
int x_unfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return real(f)->pMethods->xUnfetch(real(f), o, p); }

// Version 3 table: the entries follow the field order of sqlite3_io_methods.
const sqlite3_io_methods methods = {
    3,           x_close,    x_read,         x_write,      x_truncate,       x_sync,
    x_file_size, x_lock,     x_unlock,       x_check_reserved, x_file_control, x_sector_size,
    x_device,    x_shm_map,  x_shm_lock,     x_shm_barrier, x_shm_unmap,     x_fetch,
    x_unfetch,
};

int x_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
    File* file = reinterpret_cast<File*>(f);
    // The memory past the wrapper exists because install sizes szOsFile as the wrapper plus the
    // real file.
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->base.pMethods = nullptr;
    const int rc = real_vfs->xOpen(real_vfs, name, file->real, flags, out_flags);
    // The wrapper has methods only if the real open set some, so SQLite treats the file as open
    // exactly when the real one is.
    if (file->real->pMethods != nullptr) file->base.pMethods = &methods;
    return rc;
}

int x_delete(sqlite3_vfs*, const char* name, int sync_dir) {
    step();
    return real_vfs->xDelete(real_vfs, name, sync_dir);
}

}  // namespace

bool install() {
    real_vfs = sqlite3_vfs_find(nullptr);
    if (real_vfs == nullptr) return false;
    // Copying keeps every other call of the real file system.
    vfs = *real_vfs;
    vfs.zName = "killing";
    vfs.szOsFile = static_cast<int>(sizeof(File)) + real_vfs->szOsFile;
    vfs.xOpen = x_open;
    vfs.xDelete = x_delete;
    // The argument 1 makes this file system the default.
    return sqlite3_vfs_register(&vfs, 1) == SQLITE_OK;
}

void kill_at(long n) {
    target = n;
    counted = 0;
}

long steps() { return counted; }

}  // namespace killing_vfs

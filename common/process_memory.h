#pragma once
// How the process keeps the memory it frees.
//
// A large list (100,000 patients, 300,000 cases) is built anew at every fill:
// tens of megabytes taken, filled and given back. By default the C library
// hands blocks that large straight back to the system and takes fresh ones
// next time, and every fresh page costs a page fault; on virtual machines a
// fault costs tens of microseconds, so the faults alone can take longer than
// reading the records. Called once at the start of a program, this keeps
// blocks up to 32 MB in the process's own heap and keeps up to 256 MB of freed
// heap for reuse, so that the second fill of a list writes into memory the
// first one already touched.
namespace common {

void keep_freed_memory_for_reuse();

}  // namespace common

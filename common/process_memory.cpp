#include "common/process_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace common {

void keep_freed_memory_for_reuse() {
#if defined(__GLIBC__)
    constexpr int kHeapBlockLimit = 32 * 1024 * 1024;   // the largest the C library allows
    constexpr int kKeptFreeMemory = 256 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, kHeapBlockLimit);
    mallopt(M_TRIM_THRESHOLD, kKeptFreeMemory);
#endif
}

}  // namespace common

#include "model/memory_policy.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace varneth {

void returnLargeBlocksToTheSystem() {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        const char* tunables = std::getenv("GLIBC_TUNABLES");
        if (std::getenv("MALLOC_MMAP_THRESHOLD_") || (tunables && std::strstr(tunables, "mmap_threshold"))) return;
        // A megabyte: a snapshot's path blocks and records are at least this
        // large, the many small allocations of a walk stay in the arenas.
        mallopt(M_MMAP_THRESHOLD, 1 << 20);
    });
#endif
}

}  // namespace varneth

#pragma once

namespace varneth {

// Snapshots of hundreds of thousands of entries are built, read and dropped
// on worker threads. With glibc's default the threshold above which a block
// gets its own mapping rises with every large block freed (up to 32 MiB), and
// with it the free space an arena keeps: after two patrols an idle process
// held a third more than its snapshots. A fixed threshold keeps the large
// blocks (a snapshot's records and path storage) in mappings of their own,
// returned to the system as soon as the snapshot goes, and arenas trimmed.
// Once per process; a threshold set in the environment (GLIBC_TUNABLES,
// MALLOC_MMAP_THRESHOLD_) is left as it is.
void returnLargeBlocksToTheSystem();

}  // namespace varneth

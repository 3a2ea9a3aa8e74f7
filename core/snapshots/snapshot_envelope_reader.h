#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "snapshots/scan_snapshot.h"
#include "snapshots/snapshot_entry.h"
#include "snapshots/snapshot_store.h"

// Reads the store file, or parts of it, from the parser's events, as strictly
// as the records demand: a required key missing or of the wrong type, an
// unknown kind or reason, a damaged path or a negative size fails the whole
// text, which then gives nothing.
namespace tessik::SnapshotEnvelopeReader {

struct FileIndex {
    int64_t schemaVersion = 1;
    std::vector<SnapshotStore::IndexedSnapshot> snapshots;  // in file order
};
// The whole file from `fd`'s offset on, through a fixed buffer: every record
// is checked and none is kept, and each snapshot's place in the file noted.
// A read that fails throws FsError naming `path`.
std::optional<FileIndex> index(int fd, const std::string& path);
// One snapshot object whose entries are left out: the text up to the inside
// of its entries' brackets, then the text from their closing bracket on.
std::optional<ScanSnapshot> snapshotWithoutEntries(std::string_view head, std::string_view tail);
// The entries between the brackets of an entries array; large arrays are
// read on up to `threads` threads, with the result of reading them whole.
std::optional<SnapshotEntries> entries(std::string_view text, unsigned threads);

}  // namespace tessik::SnapshotEnvelopeReader

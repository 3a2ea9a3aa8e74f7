#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "scan/directory_stats.h"
#include "scan/file_entry.h"
#include "scan/scan_progress.h"

namespace tessik {

class ScanSession;

// One row of the browse table. Its size fields are written only by the
// session that made it, on the session's thread.
class ScanNode {
public:
    explicit ScanNode(FileEntry entry);

    const FileEntry& entry() const { return entry_; }
    const FileUrl& id() const { return entry_.id; }
    // The item's name as shown: a name that is not valid UTF-8 has U+FFFD in
    // place of its bad bytes, and then no action may be offered on the item,
    // since its shown name does not lead back to it.
    const std::string& displayName() const { return displayName_; }
    bool hasValidName() const { return hasValidName_; }
    // The file-browser sort key of the shown name, made once.
    const std::string& sortKey() const { return sortKey_; }

    // A folder's finished subtree total; absent until it arrives, and for files.
    const std::optional<DirectoryStats>& aggregate() const { return aggregate_; }
    bool isComputing() const { return isComputing_; }
    const std::optional<ScanProgress>& progress() const { return progress_; }

    // A folder: its total, else the bytes seen so far, else 0. A file: its allocated size.
    int64_t displaySize() const;

private:
    friend class ScanSession;

    FileEntry entry_;
    std::string displayName_;
    std::string sortKey_;
    bool hasValidName_ = true;
    std::optional<DirectoryStats> aggregate_;
    bool isComputing_ = false;
    std::optional<ScanProgress> progress_;
};

}  // namespace tessik

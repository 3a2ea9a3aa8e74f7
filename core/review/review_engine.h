#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "foundation/date.h"
#include "foundation/file_url.h"
#include "review/review_finding.h"
#include "snapshots/snapshot_delta.h"
#include "snapshots/snapshot_entry.h"

namespace tessik {

// Turns one patrol's entries, and its changes since the patrol before, into
// findings. Pure: it reads only the records it is given and keeps nothing.
namespace ReviewEngine {

inline constexpr double rapidGrowthConfidence = 0.9;
inline constexpr double duplicateDownloadConfidence = 0.95;
inline constexpr double oldInstallerConfidence = 0.85;
inline constexpr double regenerableCacheConfidence = 0.75;
// Growth of at least this many bytes is rapid whatever its share.
inline constexpr int64_t rapidGrowthBytes = 1'000'000'000;
inline constexpr double rapidGrowthShare = 0.2;
inline constexpr double oldInstallerAgeSeconds = 30.0 * 86'400.0;

// Which files exist with which allocated size, for the duplicate test.
class SameSizeIndex {
public:
    SameSizeIndex();
    ~SameSizeIndex();
    SameSizeIndex(SameSizeIndex&&) noexcept;
    SameSizeIndex& operator=(SameSizeIndex&&) noexcept;

    void add(std::string_view relativePath, int64_t allocatedSize);
    bool contains(std::string_view relativePath, int64_t allocatedSize) const;
    bool empty() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The duplicate-download finding for one file: its name reads like a copy
// ("name (2).ext") and the plain name sits beside it with the same allocated size.
std::optional<ReviewFinding> duplicateDownloadFinding(const SnapshotEntry& file, const SameSizeIndex& index,
                                                      const FileUrl& root);

// The findings for `entries` (one snapshot's, each path once) given the deltas
// from the patrol before (empty for a first patrol), judged at `now`; one per
// item, the strongest reason winning, largest first.
std::vector<ReviewFinding> findings(const FileUrl& root, const SnapshotEntries& entries,
                                    const std::vector<SnapshotDelta>& deltas, Date now);

}  // namespace ReviewEngine
}  // namespace tessik

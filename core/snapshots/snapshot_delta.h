#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/errors.h"
#include "foundation/raw_enum.h"
#include "snapshots/scan_snapshot.h"

namespace tessik {

struct SnapshotDeltaChangeCases {
    enum Value : uint8_t { new_, grown, shrunk, removed };
    static constexpr RawCase<Value> names[] = {
        {new_, "new"}, {grown, "grown"}, {shrunk, "shrunk"}, {removed, "removed"}};
};

// The change of one relative path between two patrols.
struct SnapshotDelta {
    struct Change : RawEnum<Change, SnapshotDeltaChangeCases> {
        using RawEnum::RawEnum;
    };

    std::string relativePath;
    Change change;
    int64_t previousBytes = 0;
    int64_t currentBytes = 0;

    int64_t byteChange() const { return currentBytes - previousBytes; }
    bool operator==(const SnapshotDelta& o) const {
        return relativePath == o.relativePath && change == o.change && previousBytes == o.previousBytes &&
               currentBytes == o.currentBytes;
    }
};

struct SnapshotDeltaHash {
    size_t operator()(const SnapshotDelta& d) const noexcept;
};

enum class SnapshotDeltaError { rootMismatch, incompleteSnapshot };

class SnapshotDeltaException : public Error {
public:
    explicit SnapshotDeltaException(SnapshotDeltaError error) : error_(error) {}
    SnapshotDeltaError error() const { return error_; }
    const char* what() const noexcept override;

private:
    SnapshotDeltaError error_;
};

// Compares two patrols of one realm path by path.
namespace SnapshotDeltaEngine {

// Every path whose allocated size differs, growth first, largest change first,
// then by path. Places either patrol could not read yield nothing, nor does
// anything inside them or any folder holding them. Throws SnapshotDeltaException.
std::vector<SnapshotDelta> deltas(const ScanSnapshot& from, const ScanSnapshot& to);

// Growth first, then the larger absolute change, then the path in the
// file-browser order; stable.
void sortDeltas(std::vector<SnapshotDelta>& deltas);

}  // namespace SnapshotDeltaEngine
}  // namespace tessik

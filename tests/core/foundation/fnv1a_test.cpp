#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "foundation/fnv1a.h"
#include "snapshots/snapshot_index.h"

namespace tessik::test {
namespace {

// Shields and map seeds are FNV-1a of paths and shield names, and every index
// kept beside a snapshot store carries a checksum summed from the index's own
// basis: none of these values may ever change.
TEST(Fnv1a, HashesArePinned) {
    struct Case {
        std::string_view bytes;
        uint64_t hash;
        uint64_t indexChecksum;
    } cases[] = {
        {"", 0xcbf29ce484222325ULL, 0x14650fb0739d0383ULL},
        {"a", 0xaf63dc4c8601ec8cULL, 0x44bd8ad473cd9906ULL},
        {"abc", 0xe71fa2190541574bULL, 0xe16801510db89efdULL},
        {"/home/u/Music", 0x5be2897eaeb24ecdULL, 0x8dc8e6ebec16c9dfULL},
        {"round|plain|fern|blue|disk", 0x2e4f145bdb2caef9ULL, 0x9d43580b62362d57ULL},
        {std::string_view("a\0\xff", 3), 0xe5d22e190425b0e1ULL, 0xe02985510caadb57ULL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Fnv1a::hash(c.bytes), c.hash) << c.bytes;
        EXPECT_EQ(Fnv1a::hash(c.bytes, SnapshotIndex::checksumBasis), c.indexChecksum) << c.bytes;
    }
    // The index's basis is its own: one digit short of FNV's.
    EXPECT_EQ(SnapshotIndex::checksumBasis, 1469598103934665603ULL);
    EXPECT_NE(SnapshotIndex::checksumBasis, Fnv1a::offsetBasis);
}

}  // namespace
}  // namespace tessik::test

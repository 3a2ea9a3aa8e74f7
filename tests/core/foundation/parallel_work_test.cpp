/*
 * Tests ParallelWork::forChunks, which hands the ranges of [0, count) to a callback across
 * threads, and the process-wide thread limit. Every index must be covered exactly once for any
 * thread count, and a throwing part is rethrown only after the others finish. A call that passes 0
 * threads is capped by the limit, while an explicit count overrides it. LimitGuard restores the
 * limit so later tests see the default.
 */
#include "foundation/parallel_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tessik {
namespace {

// Puts the process-wide limit back whatever a test set.
struct LimitGuard {
    // The last case below shows that limit 0 gives the default of min(hardware, 8).
    ~LimitGuard() { ParallelWork::setLimit(0); }
};

TEST(ParallelWork, EveryIndexExactlyOnce) {
    for (unsigned threads : {0u, 1u, 3u, 8u}) {
        // Zero and counts on either side of multiples of 2048 probe the range edges.
        for (size_t count : {0u, 1u, 2047u, 2048u, 4096u, 10001u, 65536u}) {
            std::vector<std::atomic<int>> seen(count);
            ParallelWork::forChunks(
                count, 2048,
                [&](size_t begin, size_t end) {
                    ASSERT_LE(begin, end);
                    for (size_t i = begin; i < end; ++i) ++seen[i];
                },
                threads);
            for (size_t i = 0; i < count; ++i) ASSERT_EQ(seen[i].load(), 1) << threads << " " << count << " " << i;
        }
    }
}

TEST(ParallelWork, AFailingPartIsRethrownAfterTheOthersFinish) {
    std::atomic<size_t> done{0};
    EXPECT_THROW(ParallelWork::forChunks(
                     20000, 1000,
                     [&](size_t begin, size_t end) {
                         if (begin == 0) throw std::runtime_error("first part");
                         done += end - begin;
                     },
                     4),
                 std::runtime_error);
    // 15,000 means the work ran as four 5,000-item parts, one per thread, and the three parts that
    // did not throw all finished before the rethrow.
    EXPECT_EQ(done.load(), 15000u);
}

TEST(ParallelWork, TheProcessLimitCapsTheThreadsOfWorkThatNamesNone) {
    LimitGuard guard;
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    EXPECT_EQ(ParallelWork::limit(), std::min(hardware, 8u));

    struct Case {
        unsigned limit;
        unsigned threads;  // what the call asks for; 0 for the limit
        size_t most;       // distinct threads the work may see
    };
    // {1, 2, 2} shows that an explicit thread count overrides the limit.
    for (const Case& c : std::vector<Case>{{1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {1, 2, 2}, {0, 0, std::min(hardware, 8u)}}) {
        ParallelWork::setLimit(c.limit);
        std::mutex mutex;
        std::set<std::thread::id> seen;
        size_t parts = 0;
        ParallelWork::forChunks(
            100000, 10,
            [&](size_t, size_t) {
                std::lock_guard lock(mutex);
                seen.insert(std::this_thread::get_id());
                ++parts;
            },
            c.threads);
        // 100,000 items at grain 10 still split into exactly one part per thread.
        EXPECT_EQ(parts, c.most) << c.limit << " " << c.threads;
        EXPECT_LE(seen.size(), c.most) << c.limit << " " << c.threads;
        if (c.most == 1) {
            // With one thread, the work runs on the calling thread.
            EXPECT_TRUE(seen.count(std::this_thread::get_id()));
        }
    }
}

}  // namespace
}  // namespace tessik

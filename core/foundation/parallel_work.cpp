/*
 * Splits an index range across a bounded number of threads, keeps the process-wide thread limit in
 * an atomic read without locking, and asks the kernel to back the whole 2 MiB stretches of a
 * buffer with huge pages.
 */
#include "foundation/parallel_work.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace tessik::ParallelWork {

namespace {

constexpr unsigned defaultCap = 8;

std::atomic<unsigned> chosenLimit{0};

unsigned defaultLimit() { return std::clamp(std::thread::hardware_concurrency(), 1u, defaultCap); }

}  // namespace

unsigned limit() {
    const unsigned chosen = chosenLimit.load(std::memory_order_relaxed);
    return chosen ? chosen : defaultLimit();
}

void setLimit(unsigned threads) { chosenLimit.store(threads, std::memory_order_relaxed); }

void forChunks(size_t count, size_t minimumPerThread, const std::function<void(size_t, size_t)>& work,
               unsigned threads) {
    // Example: count 1000, minimumPerThread 300 and limit 8 give min(8, 1000/300) = 3 parts; a
    // minimum of 0 counts as 1.
    const size_t parts =
        std::min<size_t>(threads ? threads : limit(), count / std::max<size_t>(minimumPerThread, 1));
    if (parts <= 1) {
        if (count) work(0, count);
        return;
    }
    // One slot per part, so each thread writes only its own slot and needs no lock; after all
    // parts join, the lowest-numbered failing part is rethrown.
    std::vector<std::exception_ptr> failures(parts);
    auto run = [&](size_t part) {
        try {
            // These bounds cover [0, count) with no gaps: 10 items over 3 parts give [0,3), [3,6),
            // [6,10).
            work(count * part / parts, count * (part + 1) / parts);
        } catch (...) {
            failures[part] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> helpers;
        helpers.reserve(parts - 1);
        size_t part = 1;
        for (; part < parts; ++part) {
            try {
                helpers.emplace_back(run, part);
            } catch (const std::system_error&) {
                break;
            }
        }
        // Parts whose thread could not be started run here, before part 0; the jthreads join when
        // this block closes, before failures are read.
        for (; part < parts; ++part) run(part);
        run(0);
    }
    for (auto& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

void adviseHugePages(void* data, size_t bytes) {
    constexpr uintptr_t huge = uintptr_t(2) << 20;
    const auto begin = (reinterpret_cast<uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const auto end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(huge - 1);
    if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace tessik::ParallelWork

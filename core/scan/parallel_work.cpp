#include "scan/parallel_work.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tessik::ParallelWork {

// Splits [0, count) into equal contiguous chunks. The calling thread runs the first chunk and
// jthreads run the rest; the first exception any chunk throws is kept.
void forChunks(size_t count, size_t minimumPerThread, const std::function<void(size_t, size_t)>& work) {
    size_t threads = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), 8);
    // hardware_concurrency may report 0, hence the max with 1; a minimum of 0 counts as 1. With
    // count 1000 and minimum 300, threads is 3 and per is 334, giving chunks [0,334), [334,668)
    // and [668,1000).
    threads = std::min(threads, count / std::max<size_t>(minimumPerThread, 1));
    if (threads <= 1) {
        if (count) work(0, count);
        return;
    }
    std::exception_ptr failure;
    std::mutex failureMutex;
    auto run = [&](size_t begin, size_t end) {
        try {
            work(begin, end);
        } catch (...) {
            std::lock_guard lock(failureMutex);
            if (!failure) failure = std::current_exception();
        }
    };
    const size_t per = (count + threads - 1) / threads;
    {
        std::vector<std::jthread> helpers;
        helpers.reserve(threads - 1);
        for (size_t t = 1; t < threads; ++t) {
            size_t begin = std::min(count, t * per), end = std::min(count, begin + per);
            if (begin < end) helpers.emplace_back(run, begin, end);
        }
        run(0, std::min(count, per));
    }
    // The helpers join when their vector leaves scope, so every chunk has finished before anything
    // is rethrown. Exceptions after the first are dropped.
    if (failure) std::rethrow_exception(failure);
}

}  // namespace tessik::ParallelWork

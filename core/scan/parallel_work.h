#pragma once

#include <cstddef>
#include <functional>

namespace tessik::ParallelWork {

// Calls `work(begin, end)` over contiguous parts of [0, count): on the calling
// thread alone for small counts, else on up to one thread per core (at most
// eight) with at least `minimumPerThread` items each. Returns when every part
// is done; then rethrows the first exception a part threw.
void forChunks(size_t count, size_t minimumPerThread, const std::function<void(size_t, size_t)>& work);

}  // namespace tessik::ParallelWork

#pragma once

#include <cstddef>
#include <functional>

namespace tessik::ParallelWork {

// The most threads one piece of parallel work in the core uses (the calling
// thread included), for the whole process. By default the machine's hardware
// threads, at most eight. The application sets it once at start-up; 0 puts
// back the default. Work already running keeps the limit it started with.
unsigned limit();
void setLimit(unsigned threads);

// Calls `work(begin, end)` over contiguous parts of [0, count): on the calling
// thread alone for small counts, else on up to `threads` threads (0: limit())
// with at least `minimumPerThread` items each. A part no thread could be
// started for runs on the calling thread. Returns when every part is done;
// then rethrows the first exception a part threw.
void forChunks(size_t count, size_t minimumPerThread, const std::function<void(size_t, size_t)>& work,
               unsigned threads = 0);

// Asks for huge pages over the whole 2 MiB pages inside [data, data + bytes):
// large arrays filled at once fault far less on them. Only advice: without
// huge pages everything works the same, a little slower.
void adviseHugePages(void* data, size_t bytes);

}  // namespace tessik::ParallelWork

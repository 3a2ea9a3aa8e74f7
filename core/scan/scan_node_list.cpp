/*
 * Owns a fixed array of ScanNodes built in place in one block. Large arrays get their own
 * anonymous mapping, started on a 2 MiB boundary and passed to ParallelWork::adviseHugePages;
 * smaller ones come from aligned operator new. build fills chunks on worker threads and records
 * each finished chunk under a mutex. On failure it destroys exactly the nodes already made, then
 * frees the block. release destroys every node and frees by the path that allocated it.
 */
#include "scan/scan_node_list.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "foundation/parallel_work.h"

namespace tessik {

namespace {

constexpr std::align_val_t nodeAlignment{alignof(ScanNode)};
constexpr size_t hugePage = size_t(2) << 20;
// Below this a list takes ordinary memory.
constexpr size_t ownMappingBytes = 4 * hugePage;

struct Storage {
    ScanNode* nodes = nullptr;
    void* mapping = nullptr;
    size_t mappingLength = 0;
};

Storage allocate(size_t count) {
    const size_t bytes = count * sizeof(ScanNode);
    if (bytes >= ownMappingBytes) {
        // Example: 9 MiB of nodes rounds up to 10 MiB, and the mapping is 12 MiB.
        const size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
        const size_t length = rounded + hugePage;  // room to start on a huge-page boundary
        void* mapping = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping != MAP_FAILED) {
            // Rounds up to the next boundary, moving at most hugePage-1 bytes, so `rounded` bytes
            // from `start` still lie inside `length`.
            auto start = (reinterpret_cast<uintptr_t>(mapping) + hugePage - 1) / hugePage * hugePage;
            ParallelWork::adviseHugePages(reinterpret_cast<void*>(start), rounded);
            return {reinterpret_cast<ScanNode*>(start), mapping, length};
        }
    }
    // This is also the path when mmap fails; `mapping` stays null, so deallocate uses operator
    // delete with the same alignment.
    return {static_cast<ScanNode*>(::operator new(bytes, nodeAlignment)), nullptr, 0};
}

void deallocate(const Storage& storage) {
    if (storage.mapping)
        ::munmap(storage.mapping, storage.mappingLength);
    else
        ::operator delete(storage.nodes, nodeAlignment);
}

void destroy(ScanNode* nodes, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) nodes[i].~ScanNode();
}

}  // namespace

ScanNodeList ScanNodeList::build(size_t count, const std::function<Maker()>& makerForThread) {
    ScanNodeList list;
    if (count == 0) return list;
    const Storage storage = allocate(count);
    ScanNode* nodes = storage.nodes;
    std::mutex mutex;
    std::vector<std::pair<size_t, size_t>> made;
    try {
        // Chunks of 2048 indices; a maker is fetched at the start of each chunk.
        ParallelWork::forChunks(count, 2048, [&](size_t begin, size_t end) {
            size_t i = begin;
            try {
                Maker make = makerForThread();
                for (; i < end; ++i) new (nodes + i) ScanNode(make(i));
            } catch (...) {
                // Only this chunk's nodes up to i exist; the chunk never reaches `made`, so the
                // outer handler skips it.
                destroy(nodes, begin, i);
                throw;
            }
            // Chunks finish on different threads.
            std::lock_guard lock(mutex);
            made.emplace_back(begin, end);
        });
    } catch (...) {
        // Every recorded chunk is whole; a failed chunk has already destroyed its own nodes.
        for (auto [begin, end] : made) destroy(nodes, begin, end);
        deallocate(storage);
        throw;
    }
    list.nodes_ = nodes;
    list.size_ = count;
    list.mapping_ = storage.mapping;
    list.mappingLength_ = storage.mappingLength;
    return list;
}

ScanNodeList::ScanNodeList(ScanNodeList&& other) noexcept
    : nodes_(std::exchange(other.nodes_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapping_(std::exchange(other.mapping_, nullptr)),
      mappingLength_(std::exchange(other.mappingLength_, 0)) {}

ScanNodeList& ScanNodeList::operator=(ScanNodeList&& other) noexcept {
    if (this != &other) {
        // The self check keeps a self-move from destroying the nodes it would then take.
        release();
        nodes_ = std::exchange(other.nodes_, nullptr);
        size_ = std::exchange(other.size_, 0);
        mapping_ = std::exchange(other.mapping_, nullptr);
        mappingLength_ = std::exchange(other.mappingLength_, 0);
    }
    return *this;
}

ScanNodeList::~ScanNodeList() { release(); }

void ScanNodeList::release() {
    // Null after a move, a release, or a build of zero nodes.
    if (!nodes_) return;
    destroy(nodes_, 0, size_);
    deallocate(Storage{nodes_, mapping_, mappingLength_});
    nodes_ = nullptr;
    size_ = 0;
    mapping_ = nullptr;
    mappingLength_ = 0;
}

}  // namespace tessik

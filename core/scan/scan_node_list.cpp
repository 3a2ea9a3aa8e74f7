#include "scan/scan_node_list.h"

#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "scan/parallel_work.h"

namespace tessik {

namespace {

constexpr std::align_val_t nodeAlignment{alignof(ScanNode)};

void destroy(ScanNode* nodes, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) nodes[i].~ScanNode();
}

}  // namespace

ScanNodeList ScanNodeList::build(size_t count, const std::function<Maker()>& makerForThread) {
    ScanNodeList list;
    if (count == 0) return list;
    auto* nodes = static_cast<ScanNode*>(::operator new(count * sizeof(ScanNode), nodeAlignment));
    std::mutex mutex;
    std::vector<std::pair<size_t, size_t>> made;
    try {
        ParallelWork::forChunks(count, 2048, [&](size_t begin, size_t end) {
            size_t i = begin;
            try {
                Maker make = makerForThread();
                for (; i < end; ++i) new (nodes + i) ScanNode(make(i));
            } catch (...) {
                destroy(nodes, begin, i);
                throw;
            }
            std::lock_guard lock(mutex);
            made.emplace_back(begin, end);
        });
    } catch (...) {
        for (auto [begin, end] : made) destroy(nodes, begin, end);
        ::operator delete(nodes, nodeAlignment);
        throw;
    }
    list.nodes_ = nodes;
    list.size_ = count;
    return list;
}

ScanNodeList::ScanNodeList(ScanNodeList&& other) noexcept
    : nodes_(std::exchange(other.nodes_, nullptr)), size_(std::exchange(other.size_, 0)) {}

ScanNodeList& ScanNodeList::operator=(ScanNodeList&& other) noexcept {
    if (this != &other) {
        release();
        nodes_ = std::exchange(other.nodes_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

ScanNodeList::~ScanNodeList() { release(); }

void ScanNodeList::release() {
    if (!nodes_) return;
    destroy(nodes_, 0, size_);
    ::operator delete(nodes_, nodeAlignment);
    nodes_ = nullptr;
    size_ = 0;
}

}  // namespace tessik

#pragma once

#include <cstddef>
#include <functional>

#include "scan/scan_node.h"

namespace tessik {

// A fixed list of nodes made on several threads at once. A folder of 100,000
// items needs tens of megabytes of rows, and touching fresh memory for the
// first time costs more than making the rows: a large list asks for huge
// pages, and its first touches are spread over the threads.
class ScanNodeList {
public:
    ScanNodeList() = default;
    using Maker = std::function<ScanNode(size_t)>;
    // Each thread that takes part calls `makerForThread` once and makes its
    // nodes i with the maker it got. If anything throws, nothing is kept and
    // the first exception is rethrown.
    static ScanNodeList build(size_t count, const std::function<Maker()>& makerForThread);

    ScanNodeList(ScanNodeList&& other) noexcept;
    ScanNodeList& operator=(ScanNodeList&& other) noexcept;
    ScanNodeList(const ScanNodeList&) = delete;
    ScanNodeList& operator=(const ScanNodeList&) = delete;
    ~ScanNodeList();

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    ScanNode& operator[](size_t i) { return nodes_[i]; }
    const ScanNode& operator[](size_t i) const { return nodes_[i]; }
    ScanNode* begin() { return nodes_; }
    ScanNode* end() { return nodes_ + size_; }
    const ScanNode* begin() const { return nodes_; }
    const ScanNode* end() const { return nodes_ + size_; }

private:
    void release();

    ScanNode* nodes_ = nullptr;
    size_t size_ = 0;
    void* mapping_ = nullptr;  // a large list's own mapping, else null
    size_t mappingLength_ = 0;
};

}  // namespace tessik

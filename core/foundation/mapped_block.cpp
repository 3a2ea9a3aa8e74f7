/*
 * Owns one anonymous private read-write mapping. The constructor maps it or throws, a move hands
 * the pointer over and leaves the source empty, and reset unmaps it once.
 */
#include "foundation/mapped_block.h"

#include <sys/mman.h>

#include <new>
#include <utility>

namespace tessik {

MappedBlock::MappedBlock(size_t size) : size_(size) {
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<char*>(p);
}

MappedBlock::MappedBlock(MappedBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(other.size_) {}

void MappedBlock::reset() noexcept {
    if (data_) ::munmap(data_, size_);
    data_ = nullptr;
}

}  // namespace tessik

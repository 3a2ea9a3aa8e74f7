#pragma once

#include <cstddef>

namespace tessik {

// Memory mapped for one purpose and given back to the system as soon as it
// is dropped (the heap would keep it), so a large job's peak stays low.
class MappedBlock {
public:
    // Throws std::bad_alloc when the system gives no memory.
    explicit MappedBlock(size_t size);
    MappedBlock(MappedBlock&& other) noexcept;
    MappedBlock& operator=(MappedBlock&&) = delete;
    ~MappedBlock() { reset(); }
    char* data() const { return data_; }
    void reset() noexcept;

private:
    char* data_;
    size_t size_;
};

}  // namespace tessik

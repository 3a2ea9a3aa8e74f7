#pragma once

#include <vector>

namespace tessik {

// The result of a put-back, each list in input order.
template <typename Item, typename Failure>
struct PutBackOperation {
    std::vector<Item> restored;
    std::vector<Failure> failures;
};

}  // namespace tessik

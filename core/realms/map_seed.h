#pragma once

#include <string>

namespace tessik {

// One realm on the territory map: its id (the realm path) and its weight
// (larger claims more land).
struct MapSeed {
    std::string id;
    double weight = 1.0;
};

}  // namespace tessik

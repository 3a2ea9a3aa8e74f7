#pragma once

#include <string>

namespace tessik {

// The owner of one cell of the territory grid.
struct TerritoryCell {
    std::string ownerID;
    int gridX = 0;
    int gridY = 0;

    bool operator==(const TerritoryCell&) const = default;
};

}  // namespace tessik

#pragma once

#include <cstdint>
#include <string>

namespace tessik {

// One progress report of a running patrol: paths seen so far and the
// realm-relative path of the folder just listed ("" for the realm root).
struct PatrolProgress {
    int64_t pathsScanned = 0;
    std::string currentFolderPath;

    bool operator==(const PatrolProgress&) const = default;
};

}  // namespace tessik

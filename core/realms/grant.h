#pragma once

#include <string>

#include "foundation/date.h"
#include "foundation/uuid.h"

namespace tessik {

// One granted folder: a realm or the Desktop.
struct Grant {
    Uuid id;
    std::string path;      // the picked folder's absolute path, standardised by its text (no link resolved)
    std::string bookmark;  // opaque bytes from which the folder is found again
    Date dateGranted;

    bool operator==(const Grant&) const = default;
};

}  // namespace tessik

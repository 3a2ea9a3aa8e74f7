#pragma once

#include <stdexcept>

#include "foundation/errors.h"

namespace tessik::platform {

// An item that can only be reached through a symbolic link, or that lies
// outside the folder it had to be reached from.
class PathEscapeError : public Error {
public:
    using Error::Error;
};

// The running system lacks a call that safe file handling needs.
class UnsupportedSystemError : public Error {
public:
    using Error::Error;
};

}  // namespace tessik::platform

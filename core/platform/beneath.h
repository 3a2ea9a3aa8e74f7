#pragma once

#include <stdexcept>

namespace tessik::platform {

// An item that can only be reached through a symbolic link, or that lies
// outside the folder it had to be reached from.
class PathEscapeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The running system lacks a call that safe file handling needs.
class UnsupportedSystemError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace tessik::platform

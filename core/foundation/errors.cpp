/*
 * Builds an FsError's message once, when the error is constructed, and answers the classification
 * questions, walking the chain of underlying errors where asked.
 */
#include "foundation/errors.h"

#include <cerrno>
#include <cstring>

namespace tessik {

FsError::FsError(std::string domain, int code, std::string path, std::shared_ptr<const FsError> underlying)
    : domain_(std::move(domain)), code_(code), path_(std::move(path)), underlying_(std::move(underlying)) {
    // POSIX codes get the system's error text. Other domains get the domain and code plus the
    // underlying error's message. In both cases a non-empty path is appended.
    if (domain_ == posixDomain) {
        char buf[256];
        description_ = strerror_r(code_, buf, sizeof buf);
    } else {
        description_ = domain_ + " error " + std::to_string(code_);
        if (underlying_) description_ += " (" + underlying_->description_ + ")";
    }
    if (!path_.empty()) description_ += ": " + path_;
}

bool FsError::deniesPermission() const {
    constexpr int noPermissionToRead = 257;  // of the other domain
    if (domain_ == posixDomain) return code_ == EACCES || code_ == EPERM;
    return domain_ == cocoaDomain && code_ == noPermissionToRead;
}

// Stops at the first error in the chain, this one included, that refuses access.
bool FsError::isPermissionDenied() const {
    for (const FsError* e = this; e; e = e->underlying())
        if (e->deniesPermission()) return true;
    return false;
}

FsError FsError::posix(int errnoValue, std::string path) {
    return FsError(posixDomain, errnoValue, std::move(path));
}

bool FsError::isShortage() const { return isPosix(EMFILE) || isPosix(ENFILE) || isPosix(ENOMEM); }

}  // namespace tessik

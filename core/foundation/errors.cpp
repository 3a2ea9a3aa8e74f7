#include "foundation/errors.h"

#include <cstring>

namespace tessik {

FsError::FsError(std::string domain, int code, std::string path, std::shared_ptr<const FsError> underlying)
    : domain_(std::move(domain)), code_(code), path_(std::move(path)), underlying_(std::move(underlying)) {
    if (domain_ == posixDomain) {
        char buf[256];
        description_ = strerror_r(code_, buf, sizeof buf);
    } else {
        description_ = domain_ + " error " + std::to_string(code_);
        if (underlying_) description_ += " (" + underlying_->description_ + ")";
    }
    if (!path_.empty()) description_ += ": " + path_;
}

FsError FsError::posix(int errnoValue, std::string path) {
    return FsError(posixDomain, errnoValue, std::move(path));
}

}  // namespace tessik

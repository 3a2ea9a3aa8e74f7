#pragma once

#include <exception>
#include <memory>
#include <string>

namespace tessik {

// The base of every failure the core throws on purpose, so the application
// can catch them as one type; what() says what happened.
class Error : public std::exception {
public:
    Error() = default;
    explicit Error(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// A file-system failure: an error domain, a code in that domain, possibly the
// error underneath it, and the path it concerns. On Linux the domain is POSIX
// and the code is errno; other domains exist so the classification tables that
// follow underlying errors can be exercised.
class FsError : public Error {
public:
    static constexpr const char* posixDomain = "NSPOSIXErrorDomain";
    static constexpr const char* cocoaDomain = "NSCocoaErrorDomain";

    FsError(std::string domain, int code, std::string path = {}, std::shared_ptr<const FsError> underlying = nullptr);
    static FsError posix(int errnoValue, std::string path = {});

    const std::string& domain() const { return domain_; }
    int code() const { return code_; }
    const std::string& path() const { return path_; }
    const FsError* underlying() const { return underlying_.get(); }
    bool isPosix(int errnoValue) const { return domain_ == posixDomain && code_ == errnoValue; }
    // Access refused (EACCES or EPERM, or the no-permission code of the other
    // domain), here or in any error underneath.
    bool isPermissionDenied() const;
    // The process or the system ran short of descriptors or memory: it says
    // nothing of the item, and a later try may succeed.
    bool isShortage() const;
    // The same for this error alone.
    bool deniesPermission() const;

    // The strerror text (or domain and code) followed by the path.
    const char* what() const noexcept override { return description_.c_str(); }
    const std::string& description() const { return description_; }

private:
    std::string domain_;
    int code_;
    std::string path_;
    std::shared_ptr<const FsError> underlying_;
    std::string description_;
};

// Thrown by long operations that stopped because their stop token was set.
class Cancelled : public Error {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

}  // namespace tessik

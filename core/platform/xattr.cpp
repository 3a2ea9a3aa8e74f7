#include "platform/xattr.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace tessik::platform::xattr {

std::string listNames(const char* path) {
    char stackBuffer[1024];
    ssize_t n = ::llistxattr(path, stackBuffer, sizeof stackBuffer);
    if (n > 0) return std::string(stackBuffer, static_cast<size_t>(n));
    if (n == 0 || errno != ERANGE) return {};
    for (int attempt = 0; attempt < 4; ++attempt) {
        ssize_t need = ::llistxattr(path, nullptr, 0);
        if (need <= 0 || static_cast<size_t>(need) > 16 * maxValueSize) return {};
        std::string names(static_cast<size_t>(need), '\0');
        n = ::llistxattr(path, names.data(), names.size());
        if (n >= 0) {
            names.resize(static_cast<size_t>(n));
            return names;
        }
        if (errno != ERANGE) return {};
    }
    return {};
}

namespace {

#ifndef SYS_listxattrat
#if defined(__x86_64__) || defined(__aarch64__)
#define SYS_listxattrat 465
#endif
#endif

std::atomic<bool> listAtMissing{false};

}  // namespace

std::string listNamesAt(int dirfd, const char* name, const char* path) {
#ifdef SYS_listxattrat
    if (!listAtMissing.load(std::memory_order_relaxed)) {
        char stackBuffer[1024];
        long n = ::syscall(SYS_listxattrat, dirfd, name, AT_SYMLINK_NOFOLLOW, stackBuffer, sizeof stackBuffer);
        if (n > 0) return std::string(stackBuffer, static_cast<size_t>(n));
        if (n == 0) return {};
        // A sandbox may refuse a call it does not know with EPERM instead of ENOSYS.
        if (errno == ENOSYS || errno == EPERM)
            listAtMissing.store(true, std::memory_order_relaxed);
        else if (errno != ERANGE)
            return {};
    }
#else
    (void)dirfd;
    (void)name;
#endif
    return listNames(path);
}

bool listHas(std::string_view names, std::string_view name) {
    size_t i = 0;
    while (i < names.size()) {
        size_t end = names.find('\0', i);
        if (end == std::string_view::npos) end = names.size();
        if (names.substr(i, end - i) == name) return true;
        i = end + 1;
    }
    return false;
}

namespace {

// Most values fit a small buffer: one call reads them. A larger one is read
// in two passes (length, then bytes).
template <typename Get>
std::optional<std::string> read(Get get) {
    char stackBuffer[1024];
    ssize_t got = get(stackBuffer, sizeof stackBuffer);
    if (got >= 0) {
        if (got < 1) return std::nullopt;
        return std::string(stackBuffer, static_cast<size_t>(got));
    }
    if (errno != ERANGE) return std::nullopt;
    ssize_t length = get(nullptr, 0);
    if (length < 1 || static_cast<size_t>(length) > maxValueSize) return std::nullopt;
    std::string value(static_cast<size_t>(length), '\0');
    got = get(value.data(), value.size());
    if (got != length) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::string> get(const char* path, const char* name) {
    return read([&](char* buffer, size_t size) { return ::lgetxattr(path, name, buffer, size); });
}

std::optional<std::string> getAt(int dirfd, const char* itemName, const char* name) {
    if (dirfd < 0) return std::nullopt;
    // The folder's /proc name leads to the folder itself, whatever its path
    // leads to now; lgetxattr does not follow the item if it is a link.
    const std::string path = "/proc/self/fd/" + std::to_string(dirfd) + "/" + itemName;
    return get(path.c_str(), name);
}

}  // namespace tessik::platform::xattr

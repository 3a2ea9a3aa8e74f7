#include "platform/xattr.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "foundation/unique_fd.h"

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

template <typename Get>
std::optional<std::string> twoPasses(Get get) {
    ssize_t length = get(nullptr, 0);
    if (length < 1 || static_cast<size_t>(length) > maxValueSize) return std::nullopt;
    std::string value(static_cast<size_t>(length), '\0');
    ssize_t got = get(value.data(), value.size());
    if (got != length) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::string> get(const char* path, const char* name) {
    return twoPasses([&](char* buffer, size_t size) { return ::lgetxattr(path, name, buffer, size); });
}

std::optional<std::string> getAt(int dirfd, const char* itemName, const char* name) {
    // fgetxattr refuses an O_PATH descriptor; its /proc name leads to the item
    // itself, whatever its path leads to now.
    UniqueFd item(::openat(dirfd, itemName, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!item || ::fstat(item.get(), &st) != 0 || S_ISLNK(st.st_mode)) return std::nullopt;
    const std::string self = "/proc/self/fd/" + std::to_string(item.get());
    return twoPasses([&](char* buffer, size_t size) { return ::getxattr(self.c_str(), name, buffer, size); });
}

}  // namespace tessik::platform::xattr

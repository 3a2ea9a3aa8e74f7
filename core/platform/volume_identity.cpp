#include "platform/volume_identity.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "foundation/atomic_file.h"
#include "foundation/errors.h"
#include "foundation/file_url.h"
#include "foundation/unique_fd.h"
#include "platform/mount_table.h"

namespace tessik::platform {

namespace {

// FS_IOC_GETFSUUID's answer and request; headers before Linux 6.9 lack both.
struct FsUuid {
    uint8_t len;
    uint8_t uuid[16];
};
constexpr unsigned long getFsUuid = _IOR(0x15, 0, FsUuid);
static_assert(getFsUuid == 0x80111500);

// File systems that number inodes afresh at each mount.
constexpr long msdosMagic = 0x4d44;
constexpr long exfatMagic = 0x2011BAB0;

std::string hexOf(const uint8_t* bytes, size_t count) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xf];
    }
    return text;
}

// The ioctl's UUID as udev names it: a full UUID in its byte order; a serial
// number (FAT's four bytes) is a number in this machine's byte order, which
// udev writes most significant digit first. Nothing for a UUID of zeros,
// which file systems made without one report.
std::optional<std::string> uuidText(const FsUuid& answer) {
    if (answer.len == 0 || answer.len > sizeof answer.uuid) return std::nullopt;
    bool zero = true;
    for (size_t i = 0; i < answer.len; ++i) zero = zero && answer.uuid[i] == 0;
    if (zero) return std::nullopt;
    char text[24];
    if (answer.len == 4) {
        uint32_t serial;
        std::memcpy(&serial, answer.uuid, sizeof serial);
        std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(serial));
        return std::string(text);
    }
    if (answer.len == 8) {
        uint64_t serial;
        std::memcpy(&serial, answer.uuid, sizeof serial);
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(serial));
        return std::string(text);
    }
    return hexOf(answer.uuid, answer.len);
}

// A udev link name ("1234-ABCD", "f81d4fae-7dec-...") in the ioctl's form;
// nothing for a name that is no UUID.
std::optional<std::string> linkText(std::string_view name) {
    std::string text;
    for (char c : name) {
        if (c == '-') continue;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return std::nullopt;
        text += c;
    }
    if (text.empty() || text.size() > 64 || text.find_first_not_of('0') == std::string::npos) return std::nullopt;
    return text;
}

bool keepsInodes(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return true;
    return fs.f_type != msdosMagic && fs.f_type != exfatMagic;
}

// Asks the kernel; 0 with `out` set, else the errno (ENOTTY: no UUID to tell).
int askUuid(int fd, std::optional<std::string>& out) {
    FsUuid answer{};
    if (::ioctl(fd, getFsUuid, &answer) != 0) return errno;
    out = uuidText(answer);
    return 0;
}

struct ReaderSlot {
    std::mutex mutex;
    std::shared_ptr<const VolumeReading::Reader> reader;
};

ReaderSlot& readerSlot() {
    static ReaderSlot slot;
    return slot;
}

}  // namespace

namespace VolumeReading {

VolumeIdentity of(int fd) {
    std::shared_ptr<const Reader> reader;
    {
        ReaderSlot& slot = readerSlot();
        std::lock_guard lock(slot.mutex);
        reader = slot.reader;
    }
    return reader ? (*reader)(fd) : standard(fd);
}

VolumeIdentity standard(int fd) {
    VolumeIdentity identity;
    identity.keepsInodes = keepsInodes(fd);
    std::optional<std::string> uuid;
    int unasked = 0;  // why the kernel could not be asked
    if (askUuid(fd, uuid) == EBADF) {
        // An O_PATH descriptor: asked again through a readable open of the same folder.
        char self[32];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        UniqueFd readable(::open(self, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (readable)
            askUuid(readable.get(), uuid);
        else
            unasked = errno;
    }
    if (uuid) {
        identity.volume = "uuid:" + *uuid;
        return identity;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw FsError::posix(errno);
    if (auto linked = fromLinks(st.st_dev)) {
        identity.volume = "uuid:" + *linked;
        return identity;
    }
    // Whether the volume has a UUID is not known.
    if (unasked != 0) throw FsError::posix(unasked);
    identity.volume = "device:" + std::to_string(st.st_dev);
    return identity;
}

std::optional<std::string> fromLinks(dev_t device, const std::string& directory) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
    if (!dir) {
        // No udev here; anything else (no descriptor left, say) tells nothing.
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        throw FsError::posix(errno, directory);
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        if (entry->d_name[0] == '.') continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, 0) != 0) continue;
        if (!S_ISBLK(st.st_mode) || st.st_rdev != device) continue;
        if (auto uuid = linkText(entry->d_name)) return uuid;
    }
    return std::nullopt;
}

Reader replace(Reader reader) {
    auto next = reader ? std::make_shared<const Reader>(std::move(reader)) : nullptr;
    ReaderSlot& slot = readerSlot();
    std::lock_guard lock(slot.mutex);
    std::shared_ptr<const Reader> previous = std::exchange(slot.reader, std::move(next));
    return previous ? *previous : Reader();
}

}  // namespace VolumeReading

namespace {

// Where statx does not tell the mount id (before Linux 5.8), the descriptor's
// own record does.
uint64_t mountIdFromFdInfo(int fd) {
    char info[40];
    std::snprintf(info, sizeof info, "/proc/self/fdinfo/%d", fd);
    const std::string text = readWholeFile(info, 1u << 16);
    const size_t at = text.find("\nmnt_id:");
    if (at == std::string::npos) throw FsError::posix(ENOTSUP, info);
    size_t begin = text.find_first_not_of(" \t", at + 8);
    uint64_t id = 0;
    if (begin == std::string::npos) throw FsError::posix(ENOTSUP, info);
    auto [end, ec] = std::from_chars(text.data() + begin, text.data() + text.size(), id);
    if (ec != std::errc() || end == text.data() + begin) throw FsError::posix(ENOTSUP, info);
    return id;
}

}  // namespace

std::optional<std::string> placeOnVolume(int fd, uint64_t mountId) {
    if (mountId == 0) mountId = mountIdFromFdInfo(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw FsError::posix(errno);
    // Deleted, though still open.
    if (st.st_nlink == 0) return std::nullopt;
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    std::string path(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink(self, path.data(), path.size());
        if (length < 0) throw FsError::posix(errno, self);
        if (static_cast<size_t>(length) < path.size()) {
            path.resize(static_cast<size_t>(length));
            break;
        }
        path.resize(path.size() * 2);
    }
    // Outside this process's view of the file systems.
    if (path.empty() || path.front() != '/') return std::nullopt;
    for (const MountEntry& mount : MountTable::read()) {
        if (mount.mountId != mountId) continue;
        const auto below = PathText::relativePath(path, mount.mountPoint);
        if (!below) return std::nullopt;
        return PathText::standardize(PathText::join(mount.root, *below));
    }
    // Its mount was detached.
    return std::nullopt;
}

}  // namespace tessik::platform

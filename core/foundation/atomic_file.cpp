#include "foundation/atomic_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/errors.h"
#include "foundation/file_url.h"

namespace tessik {

namespace {

std::string parentOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string randomSuffix() {
    unsigned char bytes[6];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        for (auto& b : bytes) b = static_cast<unsigned char>(::rand());
    }
    static const char* hex = "0123456789abcdef";
    std::string s;
    for (auto b : bytes) {
        s += hex[b >> 4];
        s += hex[b & 15];
    }
    return s;
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(std::string path, Options options)
    : path_(std::move(path)), options_(std::move(options)) {
    std::string dir = parentOf(path_);
    dirFd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd_ < 0) throw FsError::posix(errno, dir);
    std::string base = PathText::lastComponent(path_);
    for (int attempt = 0; attempt < 16; ++attempt) {
        tempName_ = "." + base + ".tmp-" + randomSuffix();
        fd_ = ::openat(dirFd_, tempName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, options_.mode);
        if (fd_ >= 0 || errno != EEXIST) break;
    }
    if (fd_ < 0) {
        int err = errno;
        ::close(dirFd_);
        dirFd_ = -1;
        throw FsError::posix(err, path_);
    }
    // The umask must not widen or narrow what the caller asked for.
    ::fchmod(fd_, options_.mode);
}

AtomicFileWriter::~AtomicFileWriter() {
    if (!committed_) discard();
    if (dirFd_ >= 0) ::close(dirFd_);
}

void AtomicFileWriter::discard() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempName_.empty() && dirFd_ >= 0) ::unlinkat(dirFd_, tempName_.c_str(), 0);
    tempName_.clear();
}

void AtomicFileWriter::write(std::string_view data) {
    if (fd_ < 0) throw FsError::posix(EBADF, path_);
    while (!data.empty()) {
        ssize_t n = ::write(fd_, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            discard();
            throw FsError::posix(err, path_);
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
}

void AtomicFileWriter::commit() {
    if (fd_ < 0) throw FsError::posix(EBADF, path_);
    auto fail = [&](int err) {
        discard();
        throw FsError::posix(err, path_);
    };
    if (::fsync(fd_) != 0) fail(errno);
    if (::close(fd_) != 0) {
        fd_ = -1;
        fail(errno);
    }
    fd_ = -1;
    std::string target = PathText::lastComponent(path_);
    int rc = options_.renameFunction ? options_.renameFunction(dirFd_, tempName_.c_str(), target.c_str())
                                     : ::renameat(dirFd_, tempName_.c_str(), dirFd_, target.c_str());
    if (rc != 0) fail(errno ? errno : EIO);
    tempName_.clear();
    committed_ = true;
    // The rename is durable only once the folder itself is on disk.
    ::fsync(dirFd_);
}

void writeFileAtomically(const std::string& path, std::string_view data, mode_t mode) {
    AtomicFileWriter::Options options;
    options.mode = mode;
    AtomicFileWriter writer(path, std::move(options));
    writer.write(data);
    writer.commit();
}

void createDirectories(const std::string& path, mode_t mode) {
    std::string std = PathText::standardize(path);
    if (std.empty()) throw FsError::posix(ENOENT, path);
    struct stat st {};
    if (::stat(std.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) throw FsError::posix(ENOTDIR, std);
        return;
    }
    std::string parent = parentOf(std);
    if (parent != std) createDirectories(parent, mode);
    if (::mkdir(std.c_str(), mode) != 0 && errno != EEXIST) throw FsError::posix(errno, std);
}

std::string readWholeFile(const std::string& path, size_t maxBytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw FsError::posix(errno, path);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        throw FsError::posix(err, path);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw FsError::posix(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, path);
    }
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        ::close(fd);
        throw FsError::posix(EFBIG, path);
    }
    std::string out;
    out.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    for (;;) {
        if (got == out.size()) out.resize(out.size() + 65536);
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            throw FsError::posix(err, path);
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
        if (got > maxBytes) {
            ::close(fd);
            throw FsError::posix(EFBIG, path);
        }
    }
    ::close(fd);
    out.resize(got);
    return out;
}

}  // namespace tessik

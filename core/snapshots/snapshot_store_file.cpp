#include "snapshots/snapshot_store_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/errors.h"
#include "foundation/file_url.h"
#include "foundation/state_file.h"

namespace tessik {

SnapshotStoreFile::SnapshotStoreFile(const std::string& path, const OpenFunction& openFunction)
    : contentsPath_(path) {
    // A link (dotfile and backup tools make them) is followed to its
    // target, which must be a regular file in a folder of the user's; the
    // save then replaces the target in its own folder, so the link stays.
    // A link to nothing is not the empty store: saving would replace it.
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        contentsPath_ = StateFile::contentsPath(path);
    }
    // Opened without blocking: a named pipe or a device in the file's
    // place would otherwise hold the open, and everything waiting on the
    // store, forever. Only a regular file is read.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (contentsPath_ != path ? O_NOFOLLOW : 0);
    const char* name = contentsPath_.c_str();
    fd_.reset(openFunction ? openFunction(name, flags) : ::open(name, flags));
    if (!fd_) {
        // Missing is the empty store; any other failure is reported as it is,
        // not taken for a damaged file.
        if (errno == ENOENT && contentsPath_ == path) return;
        throw FsError::posix(errno == ENOENT ? ENOLINK : errno == ELOOP && contentsPath_ != path ? EINVAL : errno,
                             path);
    }
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) throw FsError::posix(errno, path);
    if (!S_ISREG(st.st_mode)) throw FsError::posix(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, path);
    if (::fcntl(fd_.get(), F_SETFL, O_RDONLY) != 0) throw FsError::posix(errno, path);
    identity_ = identityOf(st);
}

SnapshotStore::FileIdentity SnapshotStoreFile::identityOf(const struct stat& st) {
    return {static_cast<uint64_t>(st.st_dev),        static_cast<uint64_t>(st.st_ino),
            static_cast<uint64_t>(st.st_size),       static_cast<int64_t>(st.st_mtim.tv_sec),
            static_cast<int64_t>(st.st_mtim.tv_nsec), static_cast<int64_t>(st.st_ctim.tv_sec),
            static_cast<int64_t>(st.st_ctim.tv_nsec)};
}

std::string SnapshotStoreFile::folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string SnapshotStoreFile::besidePath(const std::string& storePath, std::string_view suffix) {
    return folderOf(storePath) + "/." + PathText::lastComponent(storePath) + std::string(suffix);
}

SnapshotStoreFile::MappedRange::MappedRange(int fd, uint64_t begin, uint64_t end) {
    static const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    uint64_t start = begin / page * page;
    length_ = static_cast<size_t>(end - start);
    if (length_ == 0) return;
    void* p = ::mmap(nullptr, length_, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(start));
    if (p == MAP_FAILED) throw FsError::posix(errno);
    ::madvise(p, length_, MADV_WILLNEED);
    base_ = static_cast<const char*>(p);
    text_ = std::string_view(base_ + (begin - start), static_cast<size_t>(end - begin));
}

SnapshotStoreFile::MappedRange::~MappedRange() {
    if (base_) ::munmap(const_cast<char*>(base_), length_);
}

}  // namespace tessik

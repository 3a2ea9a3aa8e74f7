/*
 * Makes and recognizes the things other than regular files that a test can leave at a path.
 * oddFileName gives each kind a label for test names, and oddFileKinds lists all six kinds.
 * makeOddFile creates one kind with one or two system calls. describeItem reads back with lstat
 * what now sits at a path, without following a link.
 */
#include "support/odd_files.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace tessik::test {

const char* oddFileName(OddFile kind) {
    switch (kind) {
        case OddFile::fifo: return "fifo";
        case OddFile::socket: return "socket";
        case OddFile::device: return "device";
        case OddFile::folder: return "folder";
        case OddFile::danglingLink: return "danglingLink";
        case OddFile::linkToFifo: return "linkToFifo";
    }
    // This is reached only for a value outside the enumerators.
    return "?";
}

// All six kinds are returned unconditionally; whether one can be made here shows only in
// makeOddFile's result.
std::vector<OddFile> oddFileKinds() {
    return {OddFile::fifo,   OddFile::socket,       OddFile::device,
            OddFile::folder, OddFile::danglingLink, OddFile::linkToFifo};
}

bool makeOddFile(const std::string& path, OddFile kind) {
    switch (kind) {
        case OddFile::fifo: return ::mkfifo(path.c_str(), 0600) == 0;
        case OddFile::socket: {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // sun_path must hold the name and its terminating zero, so a path as long as sun_path
            // or longer gives false instead of being cut short.
            if (path.size() >= sizeof address.sun_path) return false;
            std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0) return false;
            // bind creates the socket's file at the path. After close the file stays with no
            // listener behind it.
            const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(fd);
            return bound;
        }
        // The same device as /dev/null: harmless whatever opens it.
        case OddFile::device: return ::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
        case OddFile::folder: return ::mkdir(path.c_str(), 0700) == 0;
        // The link points at path + ".nowhere", which this code never creates.
        case OddFile::danglingLink: return ::symlink((path + ".nowhere").c_str(), path.c_str()) == 0;
        case OddFile::linkToFifo:
            // The fifo is made first at path + ".pipe". If the symlink then fails, the fifo stays
            // behind.
            return ::mkfifo((path + ".pipe").c_str(), 0600) == 0 && ::symlink((path + ".pipe").c_str(), path.c_str()) == 0;
    }
    return false;
}

std::string describeItem(const std::string& path) {
    struct stat st {};
    // lstat reports a link as a link rather than as its target, and a missing path reads as
    // "none".
    if (::lstat(path.c_str(), &st) != 0) return "none";
    if (S_ISFIFO(st.st_mode)) return "fifo";
    if (S_ISSOCK(st.st_mode)) return "socket";
    if (S_ISCHR(st.st_mode)) return "char";
    if (S_ISDIR(st.st_mode)) return "dir";
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        // readlink does not end the text with a zero, so its length is used. A failed read gives
        // "link:" with nothing after it.
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        return "link:" + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
    }
    // Regular files, and kinds not tested above such as block devices, both read as "file".
    return "file";
}

}  // namespace tessik::test

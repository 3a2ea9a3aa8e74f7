/*
 * Gives each test a folder of its own and helpers that fill it. The constructor makes a unique
 * folder with mkdtemp, and the destructor removes the whole tree. The helpers build paths with
 * operator/ and create missing parent folders before they make an item. removeTree deletes depth
 * first without following links or crossing mounts, and supportsUserXattrs checks by writing a
 * probe attribute.
 */
#include "support/temp_dir.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace tessik::test {

namespace {

std::string baseFolder() {
    // The base folder is set by an environment variable when it is non-empty. An empty value
    // counts as unset.
    if (const char* env = std::getenv("VARNETH_TEST_TMPDIR"); env && *env) return env;
    return "/var/tmp";
}

void makeParents(const std::string& path) {
    // Each prefix that ends just before a '/' is created, from index 1 so the root is skipped. For
    // "/t/x/a/b.txt" these are /t, /t/x and /t/x/a. The last part is created only when the path
    // ends in '/', which is why makeDir appends one. Folders that already exist are accepted.
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/') continue;
        std::string part = path.substr(0, i);
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            throw std::runtime_error("mkdir " + part + ": " + std::strerror(errno));
    }
}

}  // namespace

TempDir::TempDir() {
    std::string templ = baseFolder() + "/varneth-test-XXXXXX";
    // mkdtemp replaces the XXXXXX in place and creates the folder with mode 0700.
    if (!::mkdtemp(templ.data())) throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    path_ = templ;
}

TempDir::~TempDir() { removeTree(path_); }

// The path is joined as written, without normalizing, so "a/b" gives path_ + "/a/b".
std::string TempDir::operator/(std::string_view relative) const { return path_ + "/" + std::string(relative); }

std::string TempDir::makeDir(std::string_view relative) const {
    std::string p = *this / relative;
    makeParents(p + "/");
    return p;
}

std::string TempDir::writeFile(std::string_view relative, std::string_view contents) const {
    std::string p = *this / relative;
    makeParents(p);
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("open " + p + ": " + std::strerror(errno));
    size_t off = 0;
    // Partial writes are continued. A write that fails or returns 0 ends the loop silently and
    // leaves the file short.
    while (off < contents.size()) {
        ssize_t n = ::write(fd, contents.data() + off, contents.size() - off);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
    }
    ::close(fd);
    return p;
}

std::string TempDir::makeSparseFile(std::string_view relative, long long logicalSize) const {
    // The file is created empty, and truncate then extends it to logicalSize without writing any
    // data.
    std::string p = writeFile(relative);
    if (::truncate(p.c_str(), logicalSize) != 0) throw std::runtime_error("truncate " + p);
    return p;
}

std::string TempDir::symlink(std::string_view target, std::string_view relative) const {
    std::string p = *this / relative;
    makeParents(p);
    if (::symlink(std::string(target).c_str(), p.c_str()) != 0) throw std::runtime_error("symlink " + p);
    return p;
}

void removeTree(const std::string& path) {
    // An empty path is skipped instead of being passed to nftw.
    if (path.empty()) return;
    ::nftw(
        path.c_str(),
        [](const char* p, const struct stat*, int flag, struct FTW*) -> int {
            // With FTW_DEPTH a folder is visited as FTW_DP only after its contents, so rmdir meets
            // it already emptied. Errors are ignored, and returning 0 keeps the walk going.
            if (flag == FTW_DP)
                ::rmdir(p);
            else
                ::unlink(p);
            return 0;
        },
        64, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}

bool supportsUserXattrs(const std::string& folder) {
    std::string probe = folder + "/.xattr-probe";
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
    // lsetxattr sets the attribute on the probe itself. The probe is removed whether or not that
    // worked, and failing to create it also counts as no support.
    bool ok = ::lsetxattr(probe.c_str(), "user.varneth.probe", "1", 1, 0) == 0;
    ::unlink(probe.c_str());
    return ok;
}

}  // namespace tessik::test

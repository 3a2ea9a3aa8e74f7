// Lists one folder through MetadataReader::entries and, in the same run, with a
// plain readdir + fstatat loop, and prints entries per second for both.
// Usage: list_folder [FOLDER] [--make N]   (without FOLDER a folder of N files is made in /var/tmp)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "scan/metadata_reader.h"

namespace {

// Returns the time from a to b in seconds, as a fraction.
double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Counts the folder's entries other than "." and "..", and only those that fstatat can read.
// Symlinks are read themselves, not followed. A folder that cannot be opened gives 0, the same as
// an empty one.
size_t plainListing(const std::string& folder) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) return 0;
    int fd = ::dirfd(d);
    size_t n = 0;
    struct stat st;
    while (auto* e = ::readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) ++n;
    }
    ::closedir(d);
    return n;
}

// Makes a fresh folder under /var/tmp holding count files. Every file whose index is a multiple of
// 3 ends in .png, and every tenth gets five bytes; the rest are empty. The run exits if the folder
// cannot be made.
std::string makeFolder(int count) {
    std::string dir = "/var/tmp/varneth-list-folder-XXXXXX";
    if (!::mkdtemp(dir.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    for (int i = 0; i < count; ++i) {
        std::string p = dir + "/file-" + std::to_string(i) + (i % 3 ? ".txt" : ".png");
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            if (i % 10 == 0) (void)!::write(fd, "hello", 5);
            ::close(fd);
        }
    }
    return dir;
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder;
    int make = 100000;
    bool made = false;
    // Any argument other than "--make N" is taken as the folder, and the last one wins. atoi turns
    // a non-number after --make into 0.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--make") && i + 1 < argc)
            make = std::atoi(argv[++i]);
        else
            folder = argv[i];
    }
    if (folder.empty()) {
        folder = makeFolder(make);
        made = true;
    }
    // Warm the caches once so both listings see the same state.
    plainListing(folder);
    (void)tessik::MetadataReader::entries(tessik::FileUrl::fromPath(folder));

    // Each round times both listings back to back, and only the fastest of the five rounds counts
    // for each. This keeps one slow round from counting.
    const int rounds = 5;
    double bestPlain = 1e9, bestReader = 1e9;
    size_t plainCount = 0, readerCount = 0;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        plainCount = plainListing(folder);
        auto t1 = std::chrono::steady_clock::now();
        readerCount = tessik::MetadataReader::entries(tessik::FileUrl::fromPath(folder)).size();
        auto t2 = std::chrono::steady_clock::now();
        bestPlain = std::min(bestPlain, seconds(t0, t1));
        bestReader = std::min(bestReader, seconds(t1, t2));
    }
    std::printf("folder: %s\n", folder.c_str());
    std::printf("plain readdir+fstatat: %zu entries, %.4f s, %.0f entries/s\n", plainCount, bestPlain,
                plainCount / bestPlain);
    std::printf("MetadataReader::entries: %zu entries, %.4f s, %.0f entries/s\n", readerCount, bestReader,
                readerCount / bestReader);
    // Above 1 means MetadataReader took longer than the plain loop.
    std::printf("ratio (reader time / plain time): %.2f\n", bestReader / bestPlain);
    // Only a folder this run made is removed.
    if (made) {
        std::string cmd = "rm -rf '" + folder + "'";
        (void)!std::system(cmd.c_str());
    }
    return 0;
}

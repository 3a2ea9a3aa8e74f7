// Walks a folder with the snapshot scanner and prints what it found, the wall
// time, the peak resident memory per entry and what the snapshot holds; then
// times `gdu -n -p -x ROOT` on the same tree in the same run, for the ratio.
//
//     build/dev/bench/patrol_walk ROOT [THREADS] [--no-gdu]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "snapshots/snapshot_scanner.h"
#include "foundation/text.h"
#include "platform/folder_bookmark.h"
#include "platform/realm_root.h"
#include "scan/metadata_reader.h"

namespace {

long long residentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<long long>(resident) * sysconf(_SC_PAGESIZE);
}

// Seconds gdu takes over the same tree, its output thrown away; negative when it could not run.
double timeGdu(const char* root) {
    std::fflush(stdout);  // or the child would print it again
    auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stdout)) _exit(127);
        ::execlp("gdu", "gdu", "-n", "-p", "-x", root, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ROOT [THREADS] [--no-gdu]\n", argv[0]);
        return 2;
    }
    unsigned threads = 0;
    bool gdu = true;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--no-gdu")) gdu = false;
        else threads = static_cast<unsigned>(std::atoi(argv[i]));
    }
    try {
        tessik::SnapshotScanner scanner(tessik::MetadataReader::entries, threads);
        int64_t reports = 0;
        long long before = residentBytes();
        auto start = std::chrono::steady_clock::now();
        // Held and checked as a patrol of a granted realm holds it.
        const tessik::FileUrl url = tessik::FileUrl::fromPath(argv[1], true);
        const tessik::platform::RealmRoot root = tessik::platform::RealmRoot::hold(
            url, tessik::platform::FolderBookmark::identity(tessik::platform::FolderBookmark::make(url)));
        tessik::ScanSnapshot snapshot =
            scanner.scan(root, tessik::Date::now(), {}, [&](int64_t, const std::string&) { ++reports; });
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        struct rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        long long peak = static_cast<long long>(usage.ru_maxrss) * 1024;
        size_t entries = snapshot.entries.size();
        double n = entries ? double(entries) : 1.0;
        int64_t total = 0;
        size_t pathBytes = 0;
        for (const auto& e : snapshot.entries) {
            pathBytes += e.relativePath().size();
            if (e.relativePath().find('/') == std::string_view::npos) total += e.allocatedSize;
        }
        std::printf("entries %zu\nissues %zu\nallocated bytes %lld\nprogress reports %lld\n", entries,
                    snapshot.issues.size(), static_cast<long long>(total), static_cast<long long>(reports));
        std::printf("wall seconds %.3f\n", seconds);
        std::printf("peak resident bytes %lld = %.0f bytes per entry (%.0f above the process before the walk)\n", peak,
                    double(peak) / n, double(peak - before) / n);
        std::printf("snapshot held %.0f bytes per entry (paths average %.1f bytes)\n",
                    double(snapshot.entries.heldBytes()) / n, double(pathBytes) / n);
        // The order the snapshot promises: every path before the next one.
        size_t outOfOrder = 0;
        for (size_t i = 1; i < entries; ++i)
            if (tessik::Text::localizedStandardCompare(snapshot.entries[i - 1].relativePath(),
                                                      snapshot.entries[i].relativePath()) >= 0)
                ++outOfOrder;
        std::printf("paths out of order %zu\n", outOfOrder);
        if (gdu) {
            double g = timeGdu(argv[1]);
            if (g > 0)
                std::printf("gdu -n -p -x: %.3f s; walk = %.2f x gdu\n", g, seconds / g);
            else
                std::printf("gdu -n -p -x could not be run\n");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "patrol_walk: %s\n", e.what());
        return 1;
    }
    return 0;
}

// Walks a folder with the snapshot scanner and prints what it found, the wall
// time and the peak resident memory.
//
//     build/dev/bench/patrol_walk ROOT [THREADS]

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "snapshots/snapshot_scanner.h"
#include "scan/metadata_reader.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ROOT [THREADS]\n", argv[0]);
        return 2;
    }
    unsigned threads = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 0;
    try {
        tessik::SnapshotScanner scanner(tessik::MetadataReader::entries, threads);
        int64_t reports = 0;
        auto start = std::chrono::steady_clock::now();
        tessik::ScanSnapshot snapshot = scanner.scan(tessik::FileUrl::fromPath(argv[1]), tessik::Date::now(), {},
                                                     [&](int64_t, const std::string&) { ++reports; });
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        struct rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        long long peak = static_cast<long long>(usage.ru_maxrss) * 1024;
        size_t entries = snapshot.entries.size();
        int64_t total = 0;
        for (const auto& e : snapshot.entries)
            if (e.relativePath().find('/') == std::string::npos) total += e.allocatedSize;
        std::printf("entries %zu\nissues %zu\nallocated bytes %lld\nprogress reports %lld\n", entries,
                    snapshot.issues.size(), static_cast<long long>(total), static_cast<long long>(reports));
        std::printf("wall seconds %.3f\npeak resident bytes %lld\nbytes per entry %.0f\n", seconds, peak,
                    entries ? double(peak) / double(entries) : 0.0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "patrol_walk: %s\n", e.what());
        return 1;
    }
    return 0;
}

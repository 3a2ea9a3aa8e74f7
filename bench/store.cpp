// Builds a snapshot store of 8 snapshots x N entries of one realm plus 8 x N/8
// of a second realm, then times, in one run and each in a fresh process: the
// history load of the large realm (its two newest snapshots), the last-patrol
// date of every realm, all snapshots of the large realm, and the save of one
// new snapshot with its peak memory; against a plain read of the file, of the
// two newest snapshots' bytes, and a plain write of the file.
// Usage: store [--entries N] [--dir DIR]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/atomic_file.h"
#include "foundation/json.h"
#include "snapshots/snapshot_json.h"
#include "snapshots/snapshot_store.h"

using namespace tessik;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

ScanSnapshot makeSnapshot(const std::string& root, int count, double captured) {
    ScanSnapshot s;
    s.id = Uuid::random();
    s.rootPath = root;
    s.capturedAt = Date(captured);
    s.isComplete = true;
    s.entries.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::string path = "Projects/area-" + std::to_string(i / 10000) + "/module " + std::to_string(i / 100) +
                           "/src/file-" + std::to_string(i) + (i % 3 ? ".txt" : ".png");
        s.entries.push_back({std::move(path), int64_t(4096) * (i % 50), Date(7e8 + i), FileKind::document, i % 10 == 0});
    }
    return s;
}

long rssKb() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

// One measured step in a process of its own; prints seconds, base, held and peak memory in KB.
int measure(const std::string& mode, const std::string& path, int entries) {
    ScanSnapshot fresh;
    if (mode == "save") fresh = makeSnapshot("/home/user", entries, 1000);
    long base = rssKb();
    SnapshotStore store(FileUrl::fromPath(path));
    double a = now();
    std::vector<SnapshotStore::SnapshotPtr> kept;
    if (mode == "history") {
        kept = store.newestSnapshots("/home/user", 2);
        if (kept.size() != 2) return 1;
    } else if (mode == "query") {
        kept = store.snapshots("/home/user");
    } else if (mode == "dates") {
        if (!store.latestCaptureDate("/home/user") || !store.latestCaptureDate("/second")) return 1;
    } else {
        store.save(fresh);
    }
    double seconds = now() - a;
    long held = rssKb() - base;
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("%f %ld %ld %ld\n", seconds, base, held, ru.ru_maxrss);
    return 0;
}

// A plain read: the file's bytes into one buffer of its size, by read(2).
double timedRead(const std::string& path) {
    auto once = [&path] {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) std::exit(1);
        struct stat st {};
        ::fstat(fd, &st);
        double t0 = now();
        char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(st.st_size) + 1));
        size_t got = 0;
        for (ssize_t n; (n = ::read(fd, buffer + got, static_cast<size_t>(st.st_size) + 1 - got)) > 0;)
            got += static_cast<size_t>(n);
        std::free(buffer);
        double seconds = now() - t0;
        ::close(fd);
        return seconds;
    };
    once();  // the cache warm first
    return std::min(once(), once());
}

int main(int argc, char** argv) {
    if (argc == 5 && !std::strcmp(argv[1], "--measure")) return measure(argv[2], argv[3], std::atoi(argv[4]));
    int entries = 400000;
    std::string dir = "/var/tmp/varneth-bench-store";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--entries")) entries = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    createDirectories(dir);
    std::string path = dir + "/snapshots.json";
    ::unlink(path.c_str());
    ::unlink((dir + "/.snapshots.json.index").c_str());

    double newestBytes = 0;
    {
        SnapshotStore store(FileUrl::fromPath(path));
        for (int i = 0; i < 8; ++i) store.save(makeSnapshot("/second", entries / 8, i));
        for (int i = 0; i < 8; ++i) store.save(makeSnapshot("/home/user", entries, 100 + i));
    }
    // The bytes of two snapshots like the two newest, for a plain read of just them.
    std::string twoPath = dir + "/two.bin";
    {
        json::Writer w;
        for (int i = 0; i < 2; ++i) SnapshotJson::writeSnapshot(w, makeSnapshot("/home/user", entries, 106 + i));
        newestBytes = double(w.buffer().size());
        writeFileAtomically(twoPath, w.buffer());
    }
    struct stat st {};
    ::stat(path.c_str(), &st);
    double mb = st.st_size / 1e6;
    std::printf("store: %.1f MB, 8 x %d + 8 x %d entries; the two newest of the large realm %.1f MB\n", mb, entries,
                entries / 8, newestBytes / 1e6);

    // Plain read and write of the same bytes: the physical limit.
    double plainRead = timedRead(path);
    double plainReadTwo = timedRead(twoPath);
    ::unlink(twoPath.c_str());
    double plainWrite;
    {
        std::string bytes = readWholeFile(path);
        double t0 = now();
        writeFileAtomically(dir + "/plain.bin", bytes);
        plainWrite = now() - t0;
        ::unlink((dir + "/plain.bin").c_str());
    }
    std::printf("plain read %.3f s, of the two newest %.3f s, plain write %.3f s\n", plainRead, plainReadTwo, plainWrite);

    // Each measured step runs in a fresh process, so its time is that of a
    // cold process and its peak memory is its own.
    auto run = [&](const char* mode) {
        std::string cmd = std::string("'") + argv[0] + "' --measure " + mode + " '" + path + "' " + std::to_string(entries);
        FILE* p = ::popen(cmd.c_str(), "r");
        double seconds = 0;
        long baseKb = 0, heldKb = 0, peakKb = 0;
        if (!p || std::fscanf(p, "%lf %ld %ld %ld", &seconds, &baseKb, &heldKb, &peakKb) != 4) {
            std::fprintf(stderr, "measuring %s failed\n", mode);
            std::exit(1);
        }
        ::pclose(p);
        return std::tuple{seconds, baseKb, heldKb, peakKb};
    };
    auto [history, hBase, hHeld, hPeak] = run("history");
    auto [dates, dBase, dHeld, dPeak] = run("dates");
    auto [query, qBase, qHeld, qPeak] = run("query");
    auto [save, sBase, sHeld, sPeak] = run("save");
    ScanSnapshot sample = makeSnapshot("/home/user", entries, 0);
    double snapshotMiB = double(sample.entries.heldBytes()) / (1 << 20);
    double savePeakMiB = double(sPeak - sBase) / 1024.0;
    std::printf("plain read of the file:          %.3f s (%.0f MB/s)\n", plainRead, mb / plainRead);
    std::printf("plain read of the two newest:    %.3f s\n", plainReadTwo);
    std::printf("plain write of the file:         %.3f s (with fsync)\n", plainWrite);
    std::printf("history load (two newest), cold: %.3f s = %.2f x plain read of their bytes (goal <= 2)\n", history,
                history / plainReadTwo);
    std::printf("last-patrol date of each realm, cold: %.4f s = %.3f x plain read of the file (goal <= 0.1)\n", dates,
                dates / plainRead);
    std::printf("all 8 of the large realm, cold:  %.3f s = %.2f x plain read of the file\n", query, query / plainRead);
    std::printf("save, cold:                      %.3f s = %.2f x (plain read + plain write) (goal <= 1.2)\n", save,
                save / (plainRead + plainWrite));
    std::printf("save peak above its start:       %.1f MiB (goal <= 64 MiB beyond the new snapshot, itself %.1f MiB held)\n",
                savePeakMiB, snapshotMiB);
    std::printf("held after the history load:     %.1f MiB (%.0f bytes per entry of the two)\n", hHeld / 1024.0,
                double(hHeld) * 1024.0 / (2.0 * entries));
    (void)hBase; (void)hPeak; (void)dBase; (void)dHeld; (void)dPeak; (void)qBase; (void)qHeld; (void)qPeak; (void)sHeld;
    ::unlink(path.c_str());
    ::unlink((dir + "/.snapshots.json.index").c_str());
    ::unlink((dir + "/.snapshots.json.lock").c_str());
    return 0;
}

// Builds a snapshot store of 8 snapshots x N entries of one realm plus a
// smaller second realm, then times, in one run: the save of one new snapshot
// (load + prune + write) with a cold and a warm store, a query of one realm
// (cold and warm), and a plain write and read of a file of the same size.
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
#include <string>
#include <tuple>

#include "foundation/atomic_file.h"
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
    if (mode == "save" || mode == "warm-save") fresh = makeSnapshot("/home/user", entries, 1000);
    long base = rssKb();
    SnapshotStore store(FileUrl::fromPath(path));
    if (mode == "warm-query" || mode == "warm-save") store.snapshots("/nothing");
    double a = now();
    if (mode == "query" || mode == "warm-query")
        (void)store.snapshots("/home/user");
    else
        store.save(fresh);
    double seconds = now() - a;
    long held = rssKb() - base;
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("%f %ld %ld %ld\n", seconds, base, held, ru.ru_maxrss);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 5 && !std::strcmp(argv[1], "--measure")) return measure(argv[2], argv[3], std::atoi(argv[4]));
    int entries = 400000;
    std::string dir = "/var/tmp/varneth-bench-store";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--entries")) entries = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--dir")) dir = argv[i + 1];
    }
    createDirectories(dir);
    std::string path = dir + "/snapshots.json";
    ::unlink(path.c_str());

    {
        SnapshotStore store(FileUrl::fromPath(path));
        for (int i = 0; i < 8; ++i) store.save(makeSnapshot("/second", entries / 8, i));
        for (int i = 0; i < 8; ++i) store.save(makeSnapshot("/home/user", entries, 100 + i));
    }
    struct stat st {};
    ::stat(path.c_str(), &st);
    double mb = st.st_size / 1e6;
    std::printf("store: %.1f MB, 8 x %d + 8 x %d entries\n", mb, entries, entries / 8);

    // Plain read and write of the same number of bytes: the physical limit.
    std::string bytes = readWholeFile(path);
    double t0 = now();
    std::string again = readWholeFile(path);
    double plainRead = now() - t0;
    t0 = now();
    writeFileAtomically(dir + "/plain.bin", bytes);
    double plainWrite = now() - t0;
    ::unlink((dir + "/plain.bin").c_str());
    again.clear();
    again.shrink_to_fit();
    bytes.clear();
    bytes.shrink_to_fit();

    // Each measured step runs in a fresh process, so its peak memory is its own.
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
    auto [coldQuery, qBase, heldKb, qPeak] = run("query");
    auto [warmQuery, wqBase, wqHeld, wqPeak] = run("warm-query");
    auto [coldSave, sBase, sHeld, savePeakKb] = run("save");
    auto [warmSave, wsBase, wsHeld, wsPeak] = run("warm-save");
    std::printf("plain read:  %.3f s (%.0f MB/s)\n", plainRead, mb / plainRead);
    std::printf("plain write: %.3f s (%.0f MB/s, with fsync)\n", plainWrite, mb / plainWrite);
    std::printf("query, cold: %.3f s = %.2f x plain read\n", coldQuery, coldQuery / plainRead);
    std::printf("query, warm: %.3f s = %.2f x plain read\n", warmQuery, warmQuery / plainRead);
    std::printf("save, cold:  %.3f s = %.2f x (plain write + plain read)\n", coldSave, coldSave / (plainRead + plainWrite));
    std::printf("save, warm:  %.3f s = %.2f x (plain write + plain read)\n", warmSave, warmSave / (plainRead + plainWrite));
    std::printf("memory: snapshots held after a query %.1f MB; a cold save peaks %.1f MB above its start = %.2f x held\n",
                heldKb / 1024.0, (savePeakKb - sBase) / 1024.0, double(savePeakKb - sBase) / double(heldKb));
    (void)qBase; (void)qPeak; (void)wqBase; (void)wqHeld; (void)wqPeak; (void)sHeld; (void)wsBase; (void)wsHeld; (void)wsPeak;
    ::unlink(path.c_str());
    return 0;
}

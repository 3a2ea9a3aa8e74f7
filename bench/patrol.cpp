// One whole patrol of a folder through the patrol coordinator against a real
// snapshot store, with the time of each stage, the summary and the findings.
// Run it twice, changing the tree in between, to time the comparison too.
//
//     build/dev/bench/patrol ROOT --data DIR [--show N]
//
// The store is DIR/snapshots.json. At most N findings are listed (default 40);
// their count is always printed.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "foundation/byte_format.h"
#include "foundation/file_url.h"
#include "platform/realm_root.h"
#include "review/patrol_copy.h"
#include "review/patrol_coordinator.h"
#include "review/realm_insights.h"

using namespace tessik;

namespace {

// Gives each patrol stage its printed label; main indexes times[] by int(stage) and prints stages
// 0 to 4 by casting back, so the five labels come out in the enum's order.
const char* stageName(PatrolCoordinator::Stage stage) {
    switch (stage) {
        case PatrolCoordinator::Stage::load: return "load prior";
        case PatrolCoordinator::Stage::walk: return "walk";
        case PatrolCoordinator::Stage::deltas: return "deltas";
        case PatrolCoordinator::Stage::review: return "review";
        case PatrolCoordinator::Stage::save: return "save";
    }
    // Reached only for a value outside the five named stages.
    return "?";
}

// Seconds elapsed since start, as a fraction, on the steady clock, so a change to the wall clock
// during a run cannot skew a stage's time.
double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::string rootArg, dataDir;
    long show = 40;
    // --data and --show take the next argument only when there is one; the first other argument is
    // ROOT, and a second bare argument clears ROOT and stops, which leads to the usage message.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--data") && i + 1 < argc) {
            dataDir = argv[++i];
        } else if (!std::strcmp(argv[i], "--show") && i + 1 < argc) {
            // atol gives 0 for text that is not a number, so no findings are listed then, though
            // their count still prints.
            show = std::atol(argv[++i]);
        } else if (rootArg.empty()) {
            rootArg = argv[i];
        } else {
            rootArg.clear();
            break;
        }
    }
    if (rootArg.empty() || dataDir.empty()) {
        std::fprintf(stderr, "usage: %s ROOT --data DIR [--show N]\n", argv[0]);
        return 2;
    }
    // Any std::exception from building the URLs, opening the store or patrolling is printed to
    // stderr with exit status 1.
    try {
        FileUrl root = FileUrl::fromPath(std::filesystem::absolute(rootArg).string(), true).standardized();
        // A snapshot already in DIR/snapshots.json becomes the prior one the deltas compare
        // against; with none, the summary line says "(first patrol)".
        SnapshotStore store(FileUrl::fromPath(std::filesystem::absolute(dataDir).string(), true).appending("snapshots.json"));
        SnapshotScanner scanner;

        // One slot per stage, filled by the stage callback below; a stage that never reports stays
        // at 0.
        double times[5] = {0, 0, 0, 0, 0};
        // Counts the progress callbacks only; their arguments are ignored.
        int64_t reports = 0;
        auto start = std::chrono::steady_clock::now();
        PatrolResult result = PatrolCoordinator::patrol(
            platform::RealmRoot::unheld(root), scanner, store, [&reports](int64_t, const std::string&) { ++reports; },
            Date::now(), {}, [&times](PatrolCoordinator::Stage stage, double seconds) { times[int(stage)] = seconds; });
        // Covers the whole coordinator call, so it can exceed the sum of the five stage times.
        double patrolSeconds = since(start);

        start = std::chrono::steady_clock::now();
        // Heavy items are worked out after the patrol and timed on their own, against the prior
        // snapshot when there is one.
        auto heavy = RealmInsights::heavyItems(*result.snapshot, result.priorSnapshot.get(), RealmInsights::heavyItemLimit);
        double heavySeconds = since(start);

        const ScanSnapshot& s = *result.snapshot;
        std::printf("root %s\n", root.path().c_str());
        std::printf("entries %zu, issues %zu, deltas %zu, findings %zu, heavy items %zu, progress reports %lld%s\n",
                    s.entries.size(), s.issues.size(), result.deltas.size(), result.findings.size(), heavy.size(),
                    static_cast<long long>(reports), result.priorSnapshot ? "" : " (first patrol)");
        for (int i = 0; i < 5; ++i) std::printf("  %-12s %8.3f s\n", stageName(PatrolCoordinator::Stage(i)), times[i]);
        std::printf("  %-12s %8.3f s\n", "heavy items", heavySeconds);
        std::printf("  %-12s %8.3f s (coordinator call)\n", "patrol", patrolSeconds);
        // For example, deltas 0.2 s plus review 0.3 s plus heavy items 0.1 s gives 0.6 s, against
        // a 1.2 s walk, which prints 0.500x; a zero walk prints 0 rather than dividing.
        double analysis = times[int(PatrolCoordinator::Stage::deltas)] + times[int(PatrolCoordinator::Stage::review)] + heavySeconds;
        double walk = times[int(PatrolCoordinator::Stage::walk)];
        std::printf("deltas + review + heavy items: %.3f s = %.3fx the walk\n", analysis, walk > 0 ? analysis / walk : 0.0);
        struct rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        // ru_maxrss counts kilobytes on Linux, hence the factor of 1024; the per-entry figures
        // print 0 for an empty snapshot.
        long long peak = static_cast<long long>(usage.ru_maxrss) * 1024;
        std::printf("peak resident bytes %lld (%.1f MiB, %.0f bytes per entry; held snapshot %.0f bytes per entry)\n",
                    peak, double(peak) / (1 << 20), s.entries.empty() ? 0.0 : double(peak) / double(s.entries.size()),
                    s.entries.empty() ? 0.0 : double(s.entries.heldBytes()) / double(s.entries.size()));

        std::printf("\n%s\n", PatrolCopy::summary(result.findings, int64_t(s.issues.size()), s.isComplete).c_str());
        // The note prints only when incompleteNote returns one.
        if (auto note = PatrolCopy::incompleteNote(int64_t(s.issues.size()), s.isComplete)) std::printf("%s\n", note->c_str());

        std::printf("\nfindings (%zu)\n", result.findings.size());
        long listed = 0;
        for (const auto& f : result.findings) {
            // With 55 findings and --show 40, forty are listed, then "... 15 more".
            if (listed++ >= show) {
                std::printf("... %zu more\n", result.findings.size() - size_t(show));
                break;
            }
            std::printf("%-18s %s  %s\n", std::string(f.reason.rawValue()).c_str(), f.url.path().c_str(),
                        ByteFormat::string(f.allocatedSize).c_str());
        }
        std::printf("\nheavy items (%zu)\n", heavy.size());
        // A trailing slash marks a heavy item that is a directory.
        for (const auto& h : heavy)
            std::printf("%10s  %s%s\n", ByteFormat::string(h.allocatedSize).c_str(), h.relativePath.c_str(), h.isDirectory ? "/" : "");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "patrol: %s\n", e.what());
        return 1;
    }
    return 0;
}

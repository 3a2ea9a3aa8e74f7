// Memory held by the idle application after two patrols of one realm, per
// entry of the two snapshots it shows. The real model over real stores in a
// data folder of this run, the main window shown (offscreen unless a display
// platform is set), the realm selected, patrolled, a few files changed,
// patrolled again, its history loaded afresh, then left idle. Memory is read
// before the first patrol and when idle, each time after the executor has
// drained, events are processed and malloc_trim(0) has returned what it can:
// the resident set and the heap in use (mallinfo2: arena blocks in use plus
// mmapped blocks). The figure is the growth divided by the two snapshots'
// entries, printed beside the reference of 150 bytes per entry, both right
// after the second patrol and with the history loaded. --no-trim reads without
// malloc_trim, as the application itself never calls it.
//
//     build/dev/bench/idle_memory ROOT --data DIR [--no-trim] [--keep-tree] [--maps PREFIX]
//
// DIR must be new or empty: it holds the grants, the snapshot store and the
// preferences of this run. Between the patrols a few files under ROOT are
// rewritten, added and removed (in a folder "idle-memory-churn" of ROOT,
// removed at the end unless --keep-tree). With --maps the process's
// mappings and malloc's arenas at each reading are saved to PREFIX-STEP.smaps
// and PREFIX-STEP.malloc.xml, to see what grew.

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>

#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/executor.h"
#include "model/patrol_runs.h"
#include "model/services.h"
#include "platform/json_preferences_store.h"
#include "platform/qt_dialog_presenter.h"
#include "review/heavy_item.h"
#include "review/review_finding.h"
#include "screens/navigation/sweep_presenter.h"
#include "shell/scene_content.h"
#include "shell/windows.h"
#include "snapshots/scan_snapshot.h"
#include "snapshots/snapshot_delta.h"
#include "ui/theme_controller.h"

#include "support/app_stand_ins.h"
#include "support/stall_probe.h"

using namespace varneth;
namespace fs = std::filesystem;

namespace {

using namespace bench;

void runFor(double seconds) {
    const auto start = Steady::now();
    runUntil([&] { return since(start) > seconds; });
}

struct Memory {
    long long rss = 0;      // bytes resident
    long long rssAnon = 0;  // of which anonymous (heap, stacks), the rest mapped files
    long long heap = 0;     // bytes malloc has handed out and not had back
};

// RssAnon and RssFile (+ RssShmem) of /proc/self/status, in bytes.
void residentBytes(Memory& memory) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        long long kib = 0;
        if (std::sscanf(line.c_str(), "RssAnon: %lld kB", &kib) == 1) {
            memory.rssAnon = kib * 1024;
            memory.rss += kib * 1024;
        } else if (std::sscanf(line.c_str(), "RssFile: %lld kB", &kib) == 1 ||
                   std::sscanf(line.c_str(), "RssShmem: %lld kB", &kib) == 1) {
            memory.rss += kib * 1024;
        }
    }
}

std::string mapsPrefix;
bool trim = true;

// With --maps PREFIX, the process's mappings at each reading, to compare.
void saveMaps(const char* step) {
    if (mapsPrefix.empty()) return;
    std::ifstream in("/proc/self/smaps");
    std::ofstream out(mapsPrefix + "-" + step + ".smaps");
    out << in.rdbuf();
    if (FILE* arenas = std::fopen((mapsPrefix + "-" + step + ".malloc.xml").c_str(), "w")) {
        malloc_info(0, arenas);
        std::fclose(arenas);
    }
}

// Idle: the executor's jobs ended, their results applied, the screens caught
// up, and the freed memory given back where malloc can.
Memory settle(Executor& executor, const char* step) {
    for (int round = 0; round < 3; ++round) {
        executor.waitForIdle();
        runFor(0.5);
    }
    if (trim) malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    Memory memory;
    memory.heap = static_cast<long long>(info.uordblks + info.hblkhd);
    residentBytes(memory);
    saveMaps(step);
    return memory;
}

double mib(long long bytes) { return double(bytes) / (1024.0 * 1024.0); }

size_t shownEntries(const AppModel& model) {
    size_t entries = 0;
    for (const auto& snapshot : {model.previousSnapshot(), model.latestSnapshot()})
        if (snapshot) entries += snapshot->entries.size();
    return entries;
}

void printHeld(const char* when, const Memory& now, const Memory& before, size_t entries) {
    std::printf("held %s: RSS %.1f B/entry (anonymous %.1f), heap in use %.1f B/entry (reference 150 B/entry)\n", when,
                double(now.rss - before.rss) / double(entries), double(now.rssAnon - before.rssAnon) / double(entries),
                double(now.heap - before.heap) / double(entries));
}

void print(const char* step, const Memory& memory) {
    std::printf("%-28s RSS %8.1f MiB (anonymous %8.1f MiB)   heap in use %8.1f MiB\n", step, mib(memory.rss),
                mib(memory.rssAnon), mib(memory.heap));
}

// A few changes a person makes between two patrols: one file grows, one is
// added, one removed, in a folder of their own.
void changeFiles(const fs::path& churn, int round) {
    fs::create_directories(churn);
    for (int i = 0; i < 20; ++i) {
        std::ofstream(churn / ("grown-" + std::to_string(i) + ".bin"), std::ios::binary)
            << std::string(size_t(4096) * (round + 1) * (i + 1), 'x');
        std::ofstream(churn / ("round-" + std::to_string(round) + "-" + std::to_string(i) + ".txt")) << "new\n";
        fs::remove(churn / ("round-" + std::to_string(round - 1) + "-" + std::to_string(i) + ".txt"));
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string rootArg, dataArg;
    bool keepTree = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--keep-tree"))
            keepTree = true;
        else if (!std::strcmp(argv[i], "--no-trim"))
            trim = false;
        else if (!std::strcmp(argv[i], "--maps") && i + 1 < argc)
            mapsPrefix = argv[++i];
        else if (!std::strcmp(argv[i], "--data") && i + 1 < argc)
            dataArg = argv[++i];
        else if (rootArg.empty())
            rootArg = argv[i];
        else
            rootArg.clear();
    }
    if (rootArg.empty() || dataArg.empty()) {
        std::fprintf(stderr, "usage: %s ROOT --data DIR [--no-trim] [--keep-tree] [--maps PREFIX]\n", argv[0]);
        return 2;
    }
    const std::string data = fs::absolute(dataArg).string();
    if (fs::exists(data) && !fs::is_empty(data)) {
        std::fprintf(stderr, "%s is not empty: the run needs a data folder of its own\n", data.c_str());
        return 2;
    }
    fs::create_directories(data);
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    const fs::path rootPath = fs::absolute(rootArg);
    const fs::path churn = rootPath / "idle-memory-churn";
    const tessik::FileUrl root = tessik::FileUrl::fromPath(rootPath.string(), true).standardized();

    Services services = servicesIn(data, {root});
    auto preferences = std::make_shared<JsonPreferencesStore>(data + "/preferences.json");
    // The walkthrough was seen on an earlier start.
    preferences->setBool(QString::fromLatin1(SweepPresenter::hasSeenWalkthroughKey), true);

    Platform platform = Platform::system();
    std::shared_ptr<Executor> executor = platform.executor;
    AppModel model(std::move(services), preferences, platform);
    NoShell shell;
    ThemeController theme(preferences, [] { return Appearance::light; });
    theme.install(app);
    QtDialogPresenter dialogs;
    SceneContext scene{model, shell, theme, dialogs};
    MainWindow window(scene);
    window.show();

    // Before: the window up, the realm chosen, its (empty) history loaded.
    model.selectRealm(root);
    runUntil([&] { return !model.isLoadingRealmHistory(); });
    const Memory before = settle(*executor, "before");
    print("before the first patrol", before);

    for (int round = 1; round <= 2; ++round) {
        if (round == 2) changeFiles(churn, round);
        const auto start = Steady::now();
        QFuture<void> patrol = model.patrols().patrolActiveRealm();
        runUntil([&] { return patrol.isFinished(); });
        std::printf("patrol %d: %.1f s, %zu entries, %zu findings, %zu deltas, %zu heavy items\n", round, since(start),
                    model.latestSnapshot() ? model.latestSnapshot()->entries.size() : size_t(0),
                    model.findings().size(), model.deltas().size(), model.heavyItems().size());
        if (model.errorMessage()) std::printf("  error: %s\n", qPrintable(*model.errorMessage()));
        const Memory after = settle(*executor, round == 1 ? "patrol1" : "patrol2");
        print(round == 1 ? "after patrol 1" : "after patrol 2", after);
        if (round == 2 && shownEntries(model)) printHeld("after patrol 2", after, before, shownEntries(model));
    }

    // The history loaded as it is on the next visit to the realm.
    model.clearActiveRealm();
    runFor(0.2);
    model.selectRealm(root);
    runUntil([&] { return !model.isLoadingRealmHistory(); });
    const Memory idle = settle(*executor, "idle");
    print("idle, history loaded", idle);
    if (!keepTree) fs::remove_all(churn);

    const size_t latest = model.latestSnapshot() ? model.latestSnapshot()->entries.size() : 0;
    const size_t previous = model.previousSnapshot() ? model.previousSnapshot()->entries.size() : 0;
    const size_t entries = latest + previous;
    const size_t snapshotBytes = (model.latestSnapshot() ? model.latestSnapshot()->entries.heldBytes() : 0) +
                                 (model.previousSnapshot() ? model.previousSnapshot()->entries.heldBytes() : 0);
    size_t pathBytes = 0;
    for (const auto& snapshot : {model.previousSnapshot(), model.latestSnapshot()})
        if (snapshot)
            for (const auto& entry : snapshot->entries) pathBytes += entry.relativePath().size();
    std::printf("snapshots shown: %zu + %zu entries; their entries hold %.1f MiB, %.1f B/entry (records %zu B, "
                "paths %.1f B on average)\n",
                previous, latest, mib(static_cast<long long>(snapshotBytes)),
                entries ? double(snapshotBytes) / double(entries) : 0.0, sizeof(tessik::SnapshotEntry),
                entries ? double(pathBytes) / double(entries) : 0.0);
    std::printf("findings %zu, deltas %zu, heavy items %zu, live removals %zu\n", model.findings().size(),
                model.deltas().size(), model.heavyItems().size(), model.liveRemovedBytesByPath().size());
    if (previous == 0 || latest == 0) {
        std::fprintf(stderr, "two snapshots are not shown\n");
        return 1;
    }
    printHeld("when idle, history loaded", idle, before, entries);
    return 0;
}

// Two patrols of one realm through the application model, as the realm page
// runs them, then the realm's history loaded again, with a probe on the GUI
// thread's event loop: prints each step's time beside the longest time the
// loop went without running the probe (the GUI stall a user would feel). A
// first step of ten idle seconds measures the gaps the machine itself causes.
// With --page the realm's patrol page is shown throughout, so its sections
// (figures, heavy items, what changed, banners) follow every step.
//
//     build/dev/bench/model_patrol ROOT --data DIR [--page]
//
// DIR holds the grants, the snapshot store and the preferences of this run
// (nothing of the user's is read or written). Runs offscreen unless a display
// platform is set.

#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "model/app_model.h"
#include "platform/json_preferences_store.h"
#include "platform/qt_dialog_presenter.h"
#include "platform/shell_actions.h"
#include "screens/navigation/page_factories.h"
#include "screens/navigation/sweep_state.h"
#include "screens/patrol/heavy_items.h"
#include "screens/patrol/realm_overview.h"
#include "screens/patrol/what_changed.h"
#include "screens/patrol/patrol_page.h"
#include "shell/scene_content.h"
#include "shell/theme_controller.h"
#include "realms/grant_store.h"
#include "realms/realm_identity_store.h"
#include "snapshots/snapshot_store.h"

using namespace varneth;

namespace {

using Steady = std::chrono::steady_clock;

double since(Steady::time_point start) { return std::chrono::duration<double>(Steady::now() - start).count(); }

// A 1-ms timer on the GUI thread's loop that remembers the longest gap
// between two of its firings, and the most CPU time the GUI thread spent in
// one gap: on a busy machine a gap can be the scheduler's, not our work.
class StallProbe {
public:
    StallProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto now = Steady::now();
            double cpu = threadCpuSeconds();
            longest_ = std::max(longest_, std::chrono::duration<double>(now - last_).count());
            longestCpu_ = std::max(longestCpu_, cpu - lastCpu_);
            last_ = now;
            lastCpu_ = cpu;
        });
    }
    void restart() {
        longest_ = longestCpu_ = 0;
        last_ = Steady::now();
        lastCpu_ = threadCpuSeconds();
        timer_.start();
    }
    double longestMs() const { return longest_ * 1000; }
    double longestCpuMs() const { return longestCpu_ * 1000; }

private:
    static double threadCpuSeconds() {
        timespec ts {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    }

    QTimer timer_;
    Steady::time_point last_;
    double lastCpu_ = 0;
    double longest_ = 0;
    double longestCpu_ = 0;
};

// Runs the loop until `done` holds.
template <class Done>
void runUntil(Done done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

void report(const char* step, double seconds, const StallProbe& probe) {
    std::printf("%-24s %8.2f s   longest GUI-thread gap %7.1f ms (GUI-thread CPU in one gap at most %6.1f ms)\n",
                step, seconds, probe.longestMs(), probe.longestCpuMs());
}

// The page needs a shell to ask things of; nothing here is asked.
class NoShell final : public ShellActions {
public:
    void openMainWindow() override {}
    void openSettings() override {}
    void quit() override {}
};

long peakRssMiB() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    std::string rootArg, dataArg;
    bool withPage = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--page"))
            withPage = true;
        else if (!std::strcmp(argv[i], "--data") && i + 1 < argc)
            dataArg = argv[++i];
        else if (rootArg.empty())
            rootArg = argv[i];
        else
            rootArg.clear();
    }
    if (rootArg.empty() || dataArg.empty()) {
        std::fprintf(stderr, "usage: %s ROOT --data DIR [--page]\n", argv[0]);
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    const std::string data = std::filesystem::absolute(dataArg).string();
    std::filesystem::create_directories(data);
    const tessik::FileUrl root =
        tessik::FileUrl::fromPath(std::filesystem::absolute(rootArg).string(), true).standardized();
    const tessik::FileUrl dataURL = tessik::FileUrl::fromPath(data, true);

    Services services;
    services.grantStore = std::make_shared<tessik::GrantStore>(dataURL.appending("grants.json"));
    services.snapshotStore = std::make_shared<tessik::SnapshotStore>(dataURL.appending("snapshots.json"));
    services.realmIdentityStore.emplace(dataURL);
    services.grantStore->grant(root);
    auto preferences = std::make_shared<JsonPreferencesStore>(data + "/preferences.json");

    StallProbe probe;
    double worst = 0;
    double worstCpu = 0;
    {
        AppModel model(std::move(services), preferences, Platform::system());
        NoShell shell;
        ThemeController theme(preferences, [] { return Appearance::light; });
        theme.install(app);
        QtDialogPresenter dialogs;
        SceneContext scene{model, shell, theme, dialogs};
        SweepState window;
        PageContext context{scene, window};
        std::unique_ptr<PatrolPage> page;

        // The machine's own share of the gaps: the same probe with nothing to do.
        auto start = Steady::now();
        probe.restart();
        runUntil([&] { return since(start) > 10; });
        report("idle (reference)", since(start), probe);

        start = Steady::now();
        probe.restart();
        model.selectRealm(root);
        if (withPage) {
            // Made as the main window makes it: afresh when the realm is chosen.
            page = std::make_unique<PatrolPage>(context);
            page->resize(1000, 900);
            page->show();
        }
        runUntil([&] { return !model.isLoadingRealmHistory(); });
        report("select (history load)", since(start), probe);
        worst = std::max(worst, probe.longestMs());
        worstCpu = std::max(worstCpu, probe.longestCpuMs());

        for (int round = 1; round <= 2; ++round) {
            start = Steady::now();
            probe.restart();
            QFuture<void> patrol = model.patrolActiveRealm();
            runUntil([&] { return patrol.isFinished(); });
            const double seconds = since(start);
            // The page's sections follow the adopted patrol on the next turns.
            const auto adopted = Steady::now();
            if (page) runUntil([&] { return since(adopted) > 0.5; });
            report(round == 1 ? "patrol 1" : "patrol 2", seconds, probe);
            std::printf("  %zu entries, %zu findings, %zu deltas, %zu heavy items\n",
                        model.latestSnapshot() ? model.latestSnapshot()->entries.size() : size_t(0),
                        model.findings().size(), model.deltas().size(), model.heavyItems().size());
            if (model.errorMessage()) std::printf("  error: %s\n", qPrintable(*model.errorMessage()));
            if (model.lastActionMessage()) std::printf("  %s\n", qPrintable(*model.lastActionMessage()));
            worst = std::max(worst, probe.longestMs());
        worstCpu = std::max(worstCpu, probe.longestCpuMs());
        }

        start = Steady::now();
        probe.restart();
        model.clearActiveRealm();
        model.selectRealm(root);
        if (withPage) {
            page = std::make_unique<PatrolPage>(context);
            page->resize(1000, 900);
            page->show();
        }
        runUntil([&] { return !model.isLoadingRealmHistory(); });
        const double reselected = since(start);
        // The page's sections follow the loaded history on the next turns.
        const auto settled = Steady::now();
        if (page) runUntil([&] { return since(settled) > 0.5; });
        report("reselect (two patrols)", reselected, probe);
        if (page) {
            std::printf("  page: heavy items %s, MAPPED pressed next\n", page->heavyItemsCard()->isVisible() ? "shown" : "hidden");
            // What each of the page's own sections costs the GUI thread when the
            // whole snapshot is summed again, and one paint of the visible page.
            auto timed = [](const char* what, auto&& work) {
                const auto t = Steady::now();
                work();
                std::printf("  %-34s %7.2f ms\n", what, since(t) * 1000);
            };
            if (auto* metrics = page->findChild<MetricsRow*>())
                timed("metrics row (totals summed)", [&] {
                    metrics->invalidateTotals();
                    metrics->refresh();
                });
            timed("heavy items (total summed)", [&] {
                page->heavyItemsCard()->invalidateTotal();
                page->heavyItemsCard()->refresh();
            });
            if (auto* changes = page->findChild<WhatChangedCard*>()) timed("what changed", [&] { changes->refresh(); });
            timed("paint of the visible page", [&] { page->grab(); });
            timed("the same paint again", [&] { page->grab(); });
            for (const char* name : {"patrol.header", "patrol.metrics", "patrol.heavy", "patrol.firstPatrolCallout",
                                     "patrol.whatChanged", "patrol.findings"})
                if (auto* section = page->findChild<QWidget*>(QString::fromLatin1(name)); section && section->isVisible())
                    timed(name, [&] { section->grab(); });
            start = Steady::now();
            probe.restart();
            page->revealHeavyItems();
            runUntil([&] { return since(start) > 0.5; });
            report("reveal heavy items", since(start), probe);
            worst = std::max(worst, probe.longestMs());
            worstCpu = std::max(worstCpu, probe.longestCpuMs());
        }
        worst = std::max(worst, probe.longestMs());
        worstCpu = std::max(worstCpu, probe.longestCpuMs());

        start = Steady::now();
        probe.restart();
        page.reset();
        model.clearActiveRealm();
        runUntil([&] { return since(start) > 0.2; });
        report("clear", since(start), probe);
        worst = std::max(worst, probe.longestMs());
        worstCpu = std::max(worstCpu, probe.longestCpuMs());
    }
    std::printf("longest GUI-thread gap overall: %.1f ms (budget 50 ms), GUI-thread CPU in one gap at most %.1f ms; "
                "peak RSS %ld MiB\n",
                worst, worstCpu, peakRssMiB());
    return 0;
}

// Two patrols of one realm through the application model, as the realm page
// runs them, then the realm's history loaded again, with a probe on the GUI
// thread's event loop: prints each step's time beside the longest time the
// loop went without running the probe (the GUI stall a user would feel).
//
//     build/dev/bench/model_patrol ROOT --data DIR
//
// DIR holds the grants, the snapshot store and the preferences of this run
// (nothing of the user's is read or written). Runs offscreen unless a display
// platform is set.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include "model/app_model.h"
#include "platform/json_preferences_store.h"
#include "realms/grant_store.h"
#include "realms/realm_identity_store.h"
#include "snapshots/snapshot_store.h"

using namespace varneth;

namespace {

using Steady = std::chrono::steady_clock;

double since(Steady::time_point start) { return std::chrono::duration<double>(Steady::now() - start).count(); }

// A 1-ms timer on the GUI thread's loop that remembers the longest gap
// between two of its firings.
class StallProbe {
public:
    StallProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto now = Steady::now();
            longest_ = std::max(longest_, std::chrono::duration<double>(now - last_).count());
            last_ = now;
        });
    }
    void restart() {
        longest_ = 0;
        last_ = Steady::now();
        timer_.start();
    }
    double longestMs() const { return longest_ * 1000; }

private:
    QTimer timer_;
    Steady::time_point last_;
    double longest_ = 0;
};

// Runs the loop until `done` holds.
template <class Done>
void runUntil(Done done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

long peakRssMiB() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    std::string rootArg, dataArg;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--data") && i + 1 < argc)
            dataArg = argv[++i];
        else if (rootArg.empty())
            rootArg = argv[i];
        else
            rootArg.clear();
    }
    if (rootArg.empty() || dataArg.empty()) {
        std::fprintf(stderr, "usage: %s ROOT --data DIR\n", argv[0]);
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);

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
    {
        AppModel model(std::move(services), preferences, Platform::system());

        auto start = Steady::now();
        probe.restart();
        model.selectRealm(root);
        runUntil([&] { return !model.isLoadingRealmHistory(); });
        std::printf("select (history load)   %8.2f s   longest GUI-thread gap %7.1f ms\n", since(start),
                    probe.longestMs());
        worst = std::max(worst, probe.longestMs());

        for (int round = 1; round <= 2; ++round) {
            start = Steady::now();
            probe.restart();
            QFuture<void> patrol = model.patrolActiveRealm();
            runUntil([&] { return patrol.isFinished(); });
            const double seconds = since(start);
            std::printf("patrol %d                %8.2f s   longest GUI-thread gap %7.1f ms   %zu entries, %zu "
                        "findings, %zu deltas\n",
                        round, seconds, probe.longestMs(),
                        model.latestSnapshot() ? model.latestSnapshot()->entries.size() : size_t(0),
                        model.findings().size(), model.deltas().size());
            if (model.errorMessage()) std::printf("  error: %s\n", qPrintable(*model.errorMessage()));
            if (model.lastActionMessage()) std::printf("  %s\n", qPrintable(*model.lastActionMessage()));
            worst = std::max(worst, probe.longestMs());
        }

        start = Steady::now();
        probe.restart();
        model.clearActiveRealm();
        model.selectRealm(root);
        runUntil([&] { return !model.isLoadingRealmHistory(); });
        std::printf("reselect (two patrols)  %8.2f s   longest GUI-thread gap %7.1f ms\n", since(start),
                    probe.longestMs());
        worst = std::max(worst, probe.longestMs());

        start = Steady::now();
        probe.restart();
        model.clearActiveRealm();
        runUntil([&] { return since(start) > 0.2; });
        std::printf("clear                   %8.2f s   longest GUI-thread gap %7.1f ms\n", since(start),
                    probe.longestMs());
        worst = std::max(worst, probe.longestMs());
    }
    std::printf("longest GUI-thread gap overall: %.1f ms (budget 50 ms); peak RSS %ld MiB\n", worst, peakRssMiB());
    return 0;
}

// A realm patrolled through the application model as a user meets it, with a
// probe on the GUI thread's event loop: the realm chosen (its history loaded),
// a first and a second patrol, the realm chosen again (two patrols loaded), its
// findings scrolled into view, its heavy items revealed and a third patrol.
// Each step prints its time beside the longest time the loop went without
// running the probe (the GUI stall a user would feel) and the GUI thread's own
// CPU time inside that gap; a first step of idle seconds measures the gaps the
// machine itself causes. With --page the application's main window is shown
// throughout (its fonts, style and sidebar ready, as after start-up), so the
// realm's patrol page is made by it whenever the realm is chosen and its
// sections follow every step. --no-animations leaves out the window's page
// transition (a picture of the leaving page fading over the new one), to tell
// its share from the page's own.
//
//     build/dev/bench/model_patrol ROOT --data DIR [--page] [--no-animations] [--idle SECONDS] [--detail]
//                                  [--hung-share FOLDER --server PID]
//
// With --hung-share, FOLDER (on a share served by the process PID, a fuse2fs
// daemon say) is granted as a second realm and its server is stopped
// (SIGSTOP) once the idle step ends, as a share whose server went away, and
// continued at the end; each time the realm is chosen the folders are looked
// at first, as when the window is activated.
//
// Each run keeps its grants, snapshot store and preferences in a fresh folder
// inside DIR, removed at the end (nothing of the user's is read or written), so
// every run starts from a realm never patrolled. Runs offscreen unless a
// display platform is set.

#include <signal.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>
#include <QScrollArea>
#include <QTimer>

#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/grant_flow.h"
#include "model/patrol_runs.h"
#include "model/services.h"
#include "platform/json_preferences_store.h"
#include "platform/qt_dialog_presenter.h"
#include "review/heavy_item.h"
#include "review/review_finding.h"
#include "screens/navigation/sweep_presenter.h"
#include "screens/patrol/heavy_items.h"
#include "screens/patrol/patrol_page.h"
#include "screens/patrol/realm_overview.h"
#include "screens/patrol/what_changed.h"
#include "shell/page_factories.h"
#include "shell/scene_content.h"
#include "shell/windows.h"
#include "snapshots/scan_snapshot.h"
#include "snapshots/snapshot_delta.h"
#include "ui/animations.h"
#include "ui/theme_controller.h"

#include "support/app_stand_ins.h"
#include "support/stall_probe.h"

using namespace varneth;

namespace {

using namespace bench;

class TimedApplication;
TimedApplication* timedApp = nullptr;
bool detailed = false;
void printSlowest();
void restartSlowest();

struct Step {
    std::string name;
    double seconds = 0;
    double gapMs = 0;
    double cpuMs = 0;
};

Step report(const char* step, double seconds, const StallProbe& probe) {
    std::printf("%-26s %8.2f s   longest GUI-thread gap %7.1f ms (GUI-thread CPU in one gap at most %6.1f ms)\n",
                step, seconds, probe.longestMs(), probe.longestCpuMs());
    if (detailed) {
        const auto [from, to] = probe.longestWindow();
        std::printf("    longest gap from %.6f to %.6f (monotonic clock)\n", from, to);
    }
    printSlowest();
    std::fflush(stdout);
    return {step, seconds, probe.longestMs(), probe.longestCpuMs()};
}

// With --detail: the slowest single deliveries of an event on the GUI thread
// since the last restart, by receiver and event type, to tell which part of a
// stall is layout, paint or a section's refresh (a queued refresh is delivered
// to its section as a MetaCall).
class TimedApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (!timing || depth_ > 0) return QApplication::notify(receiver, event);
        ++depth_;
        const auto t = Steady::now();
        const int type = int(event->type());
        const QString who = QString::fromLatin1(receiver->metaObject()->className()) + QLatin1Char(' ') +
                            receiver->objectName();
        const bool result = QApplication::notify(receiver, event);
        const double ms = since(t) * 1000;
        --depth_;
        if (ms >= 1) {
            slowest_.push_back({ms, type, who});
            std::sort(slowest_.begin(), slowest_.end(), [](const auto& a, const auto& b) { return a.ms > b.ms; });
            if (slowest_.size() > 4) slowest_.pop_back();
        }
        return result;
    }

    void restart() { slowest_.clear(); }
    void print() const {
        for (const auto& d : slowest_)
            std::printf("    %7.1f ms  event %d to %s\n", d.ms, d.type, qPrintable(d.receiver));
    }

    bool timing = false;

private:
    struct Delivery {
        double ms;
        int type;
        QString receiver;
    };
    int depth_ = 0;
    std::vector<Delivery> slowest_;
};

void printSlowest() {
    if (timedApp && timedApp->timing) timedApp->print();
}
void restartSlowest() {
    if (timedApp) timedApp->restart();
}

}  // namespace

int main(int argc, char** argv) {
    std::string rootArg, dataArg;
    bool withPage = false;
    bool detail = false;
    double idleSeconds = 10;
    std::string hungShare;
    pid_t server = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--page"))
            withPage = true;
        else if (!std::strcmp(argv[i], "--no-animations"))
            Animations::setEnabled(false);
        else if (!std::strcmp(argv[i], "--detail"))
            detail = true;
        else if (!std::strcmp(argv[i], "--data") && i + 1 < argc)
            dataArg = argv[++i];
        else if (!std::strcmp(argv[i], "--idle") && i + 1 < argc)
            idleSeconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--hung-share") && i + 1 < argc)
            hungShare = argv[++i];
        else if (!std::strcmp(argv[i], "--server") && i + 1 < argc)
            server = pid_t(std::atol(argv[++i]));
        else if (rootArg.empty())
            rootArg = argv[i];
        else
            rootArg.clear();
    }
    if (rootArg.empty() || dataArg.empty() || hungShare.empty() != (server == 0)) {
        std::fprintf(stderr, "usage: %s ROOT --data DIR [--page] [--no-animations] [--idle SECONDS] [--detail]\n", argv[0]);
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TimedApplication app(argc, argv);
    app.timing = detail;
    detailed = detail;
    timedApp = &app;

    std::filesystem::create_directories(dataArg);
    const std::string data =
        std::filesystem::absolute(dataArg).string() + "/run-" + std::to_string(::getpid());
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
    const tessik::FileUrl root =
        tessik::FileUrl::fromPath(std::filesystem::absolute(rootArg).string(), true).standardized();

    std::vector<tessik::FileUrl> granted{root};
    if (!hungShare.empty())
        granted.push_back(tessik::FileUrl::fromPath(std::filesystem::absolute(hungShare).string(), true).standardized());
    Services services = servicesIn(data, granted);
    auto preferences = std::make_shared<JsonPreferencesStore>(data + "/preferences.json");

    StallProbe probe(restartSlowest);
    std::vector<Step> steps;
    Step idle;
    {
        AppModel model(std::move(services), preferences, Platform::system());
        NoShell shell;
        ThemeController theme(preferences, [] { return Appearance::light; });
        theme.install(app);
        QtDialogPresenter dialogs;
        SceneContext scene{model, shell, theme, dialogs};
        std::unique_ptr<MainWindow> window;
        if (withPage) {
            preferences->setBool(QString::fromLatin1(SweepPresenter::hasSeenWalkthroughKey), true);
            window = std::make_unique<MainWindow>(scene);
            window->show();
        }
        // The page the window shows now (a page on its way out may still be there).
        const auto currentPage = [&]() -> PatrolPage* {
            PatrolPage* shown = nullptr;
            if (window)
                for (auto* candidate : window->findChildren<PatrolPage*>())
                    if (candidate->isVisible()) shown = candidate;
            return shown;
        };

        // Lets the page's sections follow what just happened: they refresh, lay
        // out and paint on the next turns of the loop.
        const auto settle = [&] {
            const auto from = Steady::now();
            if (window) runUntil([&] { return since(from) > 0.5; });
        };
        const auto summary = [&] {
            std::printf("  %zu entries, %zu findings, %zu deltas, %zu heavy items\n",
                        model.latestSnapshot() ? model.latestSnapshot()->entries.size() : size_t(0),
                        model.findings().size(), model.deltas().size(), model.heavyItems().size());
            if (model.errorMessage()) std::printf("  error: %s\n", qPrintable(*model.errorMessage()));
            if (model.lastActionMessage()) std::printf("  %s\n", qPrintable(*model.lastActionMessage()));
        };
        // The realm chosen as from the sidebar: the main window makes its page
        // afresh in the same turn.
        const auto select = [&](const char* name) {
            if (model.activeRootURL()) {
                // Back to the territories first, as a user going to another realm
                // would: the page leaving is measured on its own.
                const auto start = Steady::now();
                probe.restart();
                model.clearActiveRealm();
                settle();
                steps.push_back(report("realm left", since(start), probe));
            }
            const auto start = Steady::now();
            probe.restart();
            if (server) model.grantFlow().lookAtFolders();
            model.selectRealm(root);
            runUntil([&] { return !model.isLoadingRealmHistory(); });
            const double seconds = since(start);
            settle();
            steps.push_back(report(name, seconds, probe));
        };
        const auto patrol = [&](const char* name) {
            const auto start = Steady::now();
            probe.restart();
            QFuture<void> patrol = model.patrols().patrolActiveRealm();
            runUntil([&] { return patrol.isFinished(); });
            const double seconds = since(start);
            settle();
            steps.push_back(report(name, seconds, probe));
            summary();
        };

        // The window's own first layout and paint come before anything is measured.
        auto start = Steady::now();
        if (window) runUntil([&] { return since(start) > 1; });

        // The machine's own share of the gaps: the same probe with nothing to do.
        start = Steady::now();
        probe.restart();
        runUntil([&] { return since(start) > idleSeconds; });
        idle = report("idle (reference)", since(start), probe);
        if (server) {
            ::kill(server, SIGSTOP);
            std::printf("the share's server was stopped\n");
        }

        select("select (no history)");
        patrol("patrol 1");
        patrol("patrol 2");
        select("select (two patrols)");

        if (PatrolPage* page = currentPage()) {
            QWidget* findings = page->findChild<QWidget*>(QStringLiteral("patrol.findings"));
            start = Steady::now();
            probe.restart();
            if (findings && findings->isVisible()) page->scrollArea()->ensureWidgetVisible(findings, 0, 0);
            settle();
            steps.push_back(report("findings scrolled to", since(start), probe));
            std::printf("  findings card %s\n", findings && findings->isVisible() ? "shown" : "hidden");

            start = Steady::now();
            probe.restart();
            page->revealHeavyItems();
            settle();
            steps.push_back(report("heavy items revealed", since(start), probe));
        }

        patrol("patrol 3");

        if (PatrolPage* page = currentPage()) {
            // What each of the page's own sections costs the GUI thread when the
            // whole snapshot is summed again, and one paint of the visible page.
            auto timed = [](const char* what, auto&& work) {
                const auto t = Steady::now();
                work();
                std::printf("  %-34s %7.2f ms\n", what, since(t) * 1000);
            };
            std::printf("one refresh or paint of each section, outside the loop:\n");
            if (auto* metrics = page->findChild<MetricsRow*>()) timed("metrics row", [&] { metrics->refresh(); });
            if (auto* heavy = page->heavyItemsCard()) timed("heavy items", [&] { heavy->refresh(); });
            if (auto* changes = page->findChild<WhatChangedCard*>()) timed("what changed", [&] { changes->refresh(); });
            timed("paint of the visible page", [&] { page->grab(); });
            timed("the same paint again", [&] { page->grab(); });
            for (const char* name : {"patrol.header", "patrol.metrics", "patrol.heavy", "patrol.firstPatrolCallout",
                                     "patrol.whatChanged", "patrol.findings"})
                if (auto* section = page->findChild<QWidget*>(QString::fromLatin1(name)); section && section->isVisible())
                    // At most a page's height of it, as a window shows it: the
                    // findings card is as tall as all its rows.
                    timed(name, [&] {
                        section->grab(QRect(0, 0, section->width(), std::min(section->height(), page->scrollArea()->viewport()->height())));
                    });
        }

        start = Steady::now();
        probe.restart();
        model.clearActiveRealm();
        runUntil([&] { return since(start) > 0.2; });
        steps.push_back(report("clear", since(start), probe));
        if (server) ::kill(server, SIGCONT);
    }
    std::filesystem::remove_all(data);

    std::printf("\nlongest GUI-thread gap per step (budget 50 ms; idle reference %.1f ms, %.1f ms CPU)%s:\n",
                idle.gapMs, idle.cpuMs, withPage ? ", main window shown" : "");
    double worst = 0, worstCpu = 0;
    for (const Step& step : steps) {
        // The budget is the gap; the GUI thread's own CPU in it tells our work from the machine's.
        std::printf("  %-26s %7.1f ms wall %-6s %7.1f ms GUI-thread CPU %s\n", step.name.c_str(), step.gapMs,
                    step.gapMs <= 50 ? "within" : "OVER", step.cpuMs, step.cpuMs <= 50 ? "within" : "OVER");
        worst = std::max(worst, step.gapMs);
        worstCpu = std::max(worstCpu, step.cpuMs);
    }
    std::printf("longest GUI-thread gap overall: %.1f ms wall, %.1f ms GUI-thread CPU (budget 50 ms; idle %.1f ms); "
                "peak RSS %ld MiB\n",
                worst, worstCpu, idle.gapMs, peakRssMiB());
    return 0;
}

// Motion in the main window, frame by frame: the patrol page of a large realm
// after two patrols scrolled top to bottom and back by wheel steps, its heavy
// items' "Show all" opened (and closed again the only way there is: the page
// left and made afresh), the page changed Patrol -> Browse -> Territories ->
// (the realm again, on Browse) -> Patrol, and the territories page of twenty realms scrolled down and back.
// The window is the application's own, as `bench/model_patrol --page` shows
// it. For each motion it prints the frames the GUI thread painted, the
// dearest turn of the event loop (wall clock and the GUI thread's own CPU
// time), the 95th percentile of each and the share of frames over 16 ms, and
// the events that turn spent its time on (QEvent type numbers: 77 is the
// window's paint, 43 a queued call, 1 a timer). A turn runs from the first
// event after the loop slept to the moment it is about to sleep again.
//
//     build/dev/bench/motion ROOT --data DIR [--realms N] [--reuse]
//
// ROOT is the large realm (bench/make_tree makes one of 400,000 files); the
// other realms (19 by default) are small folders made inside the run's own
// folder in DIR, with its grants, snapshot store and preferences, all removed
// at the end; with --reuse they are kept in DIR/kept and the next run with
// --reuse skips the patrols. A wheel step is one notch (120), sent every 16 ms to the page's
// scroll area. On a busy machine the wall clock says little: read the CPU
// figures, and the wall figures of a quiet run. Runs offscreen unless a
// display platform is set.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QFuture>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/patrol_runs.h"
#include "model/services.h"
#include "platform/json_preferences_store.h"
#include "platform/qt_dialog_presenter.h"
#include "realms/grant.h"
#include "review/heavy_item.h"
#include "review/review_finding.h"
#include "screens/navigation/sweep_presenter.h"
#include "shell/scene_content.h"
#include "shell/windows.h"
#include "snapshots/scan_snapshot.h"
#include "ui/page_picker.h"
#include "ui/theme_controller.h"

#include "support/app_stand_ins.h"
#include "support/frame_meter.h"
#include "support/stall_probe.h"

using namespace varneth;
namespace fs = std::filesystem;

namespace {

using namespace bench;

// A small realm of a few files whose sizes differ from realm to realm, so the
// territory map gives each its own area.
void makeSmallRealm(const fs::path& folder, int index) {
    fs::create_directories(folder / "inner");
    static const std::string block(4096, 'r');
    for (int f = 0; f < 3 + index % 5; ++f) {
        std::ofstream out(folder / (f % 2 ? "inner/part-" : "part-") += std::to_string(f), std::ios::binary);
        for (int b = 0; b < (index + 1) * (f + 1) * 4; ++b) out.write(block.data(), std::streamsize(block.size()));
    }
}

QScrollArea* shownScrollArea(QWidget* window, const char* name) {
    for (auto* area : window->findChildren<QScrollArea*>(QString::fromLatin1(name)))
        if (area->isVisible()) return area;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    std::string rootArg, dataArg;
    int realmCount = 20;
    bool reuse = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--data") && i + 1 < argc)
            dataArg = argv[++i];
        else if (!std::strcmp(argv[i], "--reuse"))
            reuse = true;
        else if (!std::strcmp(argv[i], "--realms") && i + 1 < argc)
            realmCount = std::max(1, std::atoi(argv[++i]));
        else if (rootArg.empty())
            rootArg = argv[i];
        else
            rootArg.clear();
    }
    if (rootArg.empty() || dataArg.empty()) {
        std::fprintf(stderr, "usage: %s ROOT --data DIR [--realms N] [--reuse]\n", argv[0]);
        return 2;
    }
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TimedApplication app(argc, argv);

    fs::create_directories(dataArg);
    const std::string data =
        fs::absolute(dataArg).string() + (reuse ? "/kept" : "/run-" + std::to_string(::getpid()));
    const bool patrolled = reuse && fs::exists(data + "/patrolled");
    if (!patrolled) fs::remove_all(data);
    fs::create_directories(data);
    const tessik::FileUrl root = tessik::FileUrl::fromPath(fs::absolute(rootArg).string(), true).standardized();
    std::vector<tessik::FileUrl> realms{root};
    for (int i = 1; i < realmCount; ++i) {
        const fs::path folder = fs::path(data) / "realms" / ("realm " + std::to_string(i));
        if (!patrolled) makeSmallRealm(folder, i);
        realms.push_back(tessik::FileUrl::fromPath(folder.string(), true).standardized());
    }

    Services services = servicesIn(data, patrolled ? std::vector<tessik::FileUrl>{} : realms);
    auto preferences = std::make_shared<JsonPreferencesStore>(data + "/preferences.json");
    preferences->setBool(QString::fromLatin1(SweepPresenter::hasSeenWalkthroughKey), true);
    std::vector<std::pair<std::string, FrameSummary>> results;
    {
        AppModel model(std::move(services), preferences, Platform::system());
        NoShell shell;
        ThemeController theme(preferences, [] { return Appearance::light; });
        theme.install(app);
        QtDialogPresenter dialogs;
        SceneContext scene{model, shell, theme, dialogs};

        // Two patrols of every realm before the window opens: what is measured
        // is the window, not the patrols (bench/model_patrol measures those).
        std::printf("patrolling %d realms twice ...\n", realmCount);
        std::fflush(stdout);
        for (int round = 0; round < (patrolled ? 0 : 2); ++round) {
            QFuture<void> all = model.patrols().patrolAllRealms();
            runUntil([&] { return all.isFinished(); });
        }
        model.clearActiveRealm();
        if (reuse) std::ofstream(data + "/patrolled") << "two patrols\n";

        MainWindow window(scene);
        window.show();
        const auto pause = [](double seconds) {
            const auto from = Steady::now();
            waitUntil([&] { return since(from) > seconds; });
        };
        pause(1);

        FrameMeter meter;
        // One motion: `begin` starts it, `done` tells when it has ended; the
        // frames of the half second after still count (work it left queued).
        const auto motion = [&](const char* name, const std::function<void()>& begin,
                                const std::function<bool()>& done) {
            meter.start();
            // Begun from the event loop, as a click or a wheel step would be,
            // so its own work is a turn the meter sees.
            bool begun = false;
            QTimer::singleShot(0, [&] {
                begin();
                begun = true;
            });
            waitUntil([&] { return begun && done(); });
            pause(0.5);
            const FrameSummary s = summarize(meter.stop());
            printFrames(name, s);
            results.emplace_back(name, s);
        };
        // Wheel steps every 16 ms until the scroll area stands at its end.
        const auto scroll = [&](const char* name, const char* areaName, bool down) {
            QScrollArea* area = shownScrollArea(&window, areaName);
            if (!area) {
                std::printf("%-30s (no %s shown)\n", name, areaName);
                return;
            }
            QScrollBar* bar = area->verticalScrollBar();
            bool finished = false;
            QTimer steps;
            steps.setTimerType(Qt::PreciseTimer);
            steps.setInterval(16);
            QObject::connect(&steps, &QTimer::timeout, [&] {
                if (down ? bar->value() >= bar->maximum() : bar->value() <= bar->minimum()) {
                    steps.stop();
                    finished = true;
                    return;
                }
                QWidget* viewport = area->viewport();
                const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
                QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, down ? -120 : 120),
                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(viewport, &wheel);
            });
            motion(name, [&] { steps.start(); }, [&] { return finished; });
            std::printf("  %d px, %d per step\n", bar->maximum(), bar->singleStep() * 3);
        };
        const auto patrolPageReady = [&] {
            // Every section made and the column at its full height.
            QScrollArea* page = shownScrollArea(&window, "patrol.page");
            return page && page->findChild<QWidget*>(QStringLiteral("patrol.findings")) &&
                   page->findChild<QWidget*>(QStringLiteral("patrol.findings"))->isVisible();
        };

        // The territories page as a user sees it before choosing a realm: its
        // summaries loaded (the large realm's history takes a while) and shown.
        waitUntil([&] { return !model.isLoadingTerritories() && !model.territorySummaries().empty(); });
        pause(1);
        motion("open the realm (Territories -> Patrol)", [&] { model.selectRealm(root); },
               [&] { return !model.isLoadingRealmHistory() && patrolPageReady(); });
        std::printf("  %zu entries, %zu findings, %zu heavy items, %zu realms\n",
                    model.latestSnapshot() ? model.latestSnapshot()->entries.size() : size_t(0),
                    model.findings().size(), model.heavyItems().size(), model.grants().size());
        pause(1);

        scroll("patrol page, down", "patrol.page", true);
        scroll("patrol page, up", "patrol.page", false);

        const auto showAll = [&]() -> QAbstractButton* {
            auto* page = shownScrollArea(&window, "patrol.page");
            auto* button = page ? page->findChild<QAbstractButton*>(QStringLiteral("patrol.heavy.showAll")) : nullptr;
            return button && button->isVisible() ? button : nullptr;
        };
        pause(1);
        if (QAbstractButton* button = showAll()) {
            motion("\"Show all\" opened", [&] { button->click(); }, [] { return true; });
        } else {
            std::printf("\"Show all\" opened              (no \"Show all\" shown)\n");
        }
        scroll("patrol page (all heavy), down", "patrol.page", true);
        scroll("patrol page (all heavy), up", "patrol.page", false);

        auto* picker = window.findChild<PagePicker*>(QStringLiteral("sweep.pagePicker"));
        // The page picker keeps its choice while the territories show, so the
        // realm chosen again opens on Browse; Patrol is then picked from there.
        motion("Patrol -> Browse", [&] { picker->segment(1)->click(); }, [] { return true; });
        motion("Browse -> Territories", [&] { model.clearActiveRealm(); }, [] { return true; });
        pause(1);
        motion("Territories -> Browse", [&] { model.selectRealm(root); },
               [&] { return !model.isLoadingRealmHistory(); });
        pause(1);
        motion("Browse -> Patrol", [&] { picker->segment(0)->click(); }, patrolPageReady);
        // A fresh page: the heavy items list five again ("Show all" closed).
        std::printf("  \"Show all\" %s\n", showAll() ? "closed again" : "still open");
        pause(1);

        motion("Patrol -> Territories", [&] { model.clearActiveRealm(); }, [] { return true; });
        pause(1);
        scroll("territories page, down", "territories.scroll", true);
        scroll("territories page, up", "territories.scroll", false);
    }
    std::error_code error;
    if (!reuse) fs::remove_all(data, error);

    FrameSummary all;
    std::printf("\nall motions (goal: p95 <= 16 ms wall and CPU, dearest <= 24 ms wall):\n");
    bool within = true;
    for (const auto& [name, s] : results) {
        const bool ok = s.p95WallMs <= kFrameMs && s.p95CpuMs <= kFrameMs && s.dearestWallMs <= 24;
        within = within && ok;
        all.frames += s.frames;
        all.dearestWallMs = std::max(all.dearestWallMs, s.dearestWallMs);
        all.dearestCpuMs = std::max(all.dearestCpuMs, s.dearestCpuMs);
        all.p95WallMs = std::max(all.p95WallMs, s.p95WallMs);
        all.p95CpuMs = std::max(all.p95CpuMs, s.p95CpuMs);
        std::printf("  %-38s p95 %6.1f ms wall %6.1f ms CPU, dearest %6.1f ms wall %6.1f ms CPU  %s\n", name.c_str(),
                    s.p95WallMs, s.p95CpuMs, s.dearestWallMs, s.dearestCpuMs, ok ? "within" : "OVER");
    }
    std::printf("%d frames; worst p95 %.1f ms wall %.1f ms CPU; dearest %.1f ms wall %.1f ms CPU; %s; peak RSS %ld MiB\n",
                all.frames, all.p95WallMs, all.p95CpuMs, all.dearestWallMs, all.dearestCpuMs,
                within ? "all within" : "some OVER", peakRssMiB());
    return 0;
}

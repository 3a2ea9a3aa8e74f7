// Renders the shell's windows and panels in their main states, in every
// colour theme, light and dark: OUTDIR/SCREEN-STATE-THEME-APPEARANCE.png.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLocale>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <vector>

#include "actions/stash_operation.h"
#include "finished_grab.h"
#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/app_model_stager.h"
#include "model/grant_flow.h"
#include "model/preferences_store.h"
#include "model/territories.h"
#include "realms/grant.h"
#include "render_navigation.h"
#include "render_review.h"
#include "review/patrol_progress.h"
#include "shell/tray_panel.h"
#include "shell/varneth_app.h"
#include "shell/windows.h"
#include "snapshots/scan_snapshot.h"
#include "snapshots/snapshot_delta.h"
#include "support/app/event_loop.h"
#include "support/app/model_harness.h"
#include "ui/animations.h"
#include "ui/app_palette.h"

using namespace varneth;
using tessik::FileUrl;

namespace {

// A named model setup. apply runs right after reset, so each state sets only what differs from the
// cleared model, and name becomes part of the picture's file name.
struct State {
    const char* name;
    std::function<void(AppModel&)> apply;
};

// The snapshot is complete only when issues is zero. snapshot(root, 2) gives an incomplete
// snapshot holding two default-constructed issues.
std::shared_ptr<const tessik::ScanSnapshot> snapshot(const std::string& root, size_t issues = 0) {
    auto s = std::make_shared<tessik::ScanSnapshot>();
    s->rootPath = root;
    s->isComplete = issues == 0;
    s->issues.resize(issues);
    return s;
}

// Grants with only the path set, every other field left at its default.
std::vector<tessik::Grant> grants(std::initializer_list<const char*> paths) {
    std::vector<tessik::Grant> list;
    for (const char* path : paths) {
        tessik::Grant grant;
        grant.path = path;
        list.push_back(grant);
    }
    return list;
}

const std::string kPictures = "/home/ada/Pictures";
const std::string kDownloads = "/home/ada/Downloads";

// Clears each field the tray states and the territories outcome below stage, so one picture's
// setup does not leak into the next.
void reset(AppModel& model) {
    stage(model).setIsPatrolling(false);
    stage(model).setPatrollingRootURL(std::nullopt);
    stage(model).setPatrolProgress(std::nullopt);
    stage(model).setActiveRootURL(std::nullopt);
    stage(model).setLatestSnapshot(nullptr);
    stage(model).setPreviousSnapshot(nullptr);
    stage(model).setDeltas({});
    stage(model).setGrants({});
    stage(model).setLastStashOperation(std::nullopt);
    stage(model).setLastActionMessage(std::nullopt);
    stage(model).setErrorMessage(std::nullopt);
}

// Grants the listed folders and makes kPictures the active root, whatever the list holds.
void activeWith(AppModel& model, std::vector<tessik::Grant> list) {
    stage(model).setGrants(std::move(list));
    stage(model).setActiveRootURL(FileUrl::fromPath(kPictures));
}

// Marks a patrol as running over root, with paths and folder as its progress.
void patrolling(AppModel& model, const std::string& root, int64_t paths, const std::string& folder) {
    stage(model).setIsPatrolling(true);
    stage(model).setPatrollingRootURL(FileUrl::fromPath(root));
    stage(model).setPatrolProgress(tessik::PatrolProgress{paths, folder});
}

// Built once, on first call. The order matters: main takes entries 0 and 5, that is, no-realm and
// patrolling.
const std::vector<State>& trayStates() {
    static const std::vector<State> states = {
        {"no-realm", [](AppModel&) {}},
        {"first-patrol", [](AppModel& m) { activeWith(m, grants({kPictures.c_str()})); }},
        {"baseline",
         [](AppModel& m) {
             activeWith(m, grants({kPictures.c_str()}));
             stage(m).setLatestSnapshot(snapshot(kPictures));
         }},
        {"changes",
         [](AppModel& m) {
             activeWith(m, grants({kPictures.c_str(), kDownloads.c_str()}));
             stage(m).setLatestSnapshot(snapshot(kPictures));
             stage(m).setPreviousSnapshot(snapshot(kPictures));
             // Three identical grown deltas for the same folder.
             stage(m).setDeltas(std::vector<tessik::SnapshotDelta>(
                 3, tessik::SnapshotDelta{"Trips", tessik::SnapshotDelta::Change::grown, 1, 2}));
         }},
        {"incomplete",
         [](AppModel& m) {
             activeWith(m, grants({kPictures.c_str()}));
             // Two issues make the latest snapshot incomplete.
             stage(m).setLatestSnapshot(snapshot(kPictures, 2));
         }},
        {"patrolling",
         [](AppModel& m) {
             activeWith(m, grants({kPictures.c_str(), kDownloads.c_str()}));
             patrolling(m, kPictures, 12345, "Trips/2024 Lisbon & Porto/RAW exports");
         }},
        {"off-patrolling",
         [](AppModel& m) {
             activeWith(m, grants({kPictures.c_str(), kDownloads.c_str()}));
             // The patrol runs over kDownloads while kPictures stays the active root.
             patrolling(m, kDownloads, 4821, "installers");
         }},
        {"automatic-patrol-no-realm",
         [](AppModel& m) {
             stage(m).setGrants(grants({kPictures.c_str(), kDownloads.c_str()}));
             // Grants but no active root, with a patrol over kDownloads reporting an empty folder.
             patrolling(m, kDownloads, 310, "");
         }},
    };
    return states;
}

// Same contract as in the review renderer: false with the path on stderr when the write fails.
bool save(const QImage& image, const QDir& out, const QString& name) {
    const QString path = out.filePath(name + QStringLiteral(".png"));
    if (!image.save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

// Each area's pictures, in its own render_<area>.cpp.
int renderPatrolPages(test::ModelHarness& harness, VarnethApp& shell, const QDir& out, const QString& suffix, bool& ok);
int renderTerritories(test::ModelHarness& harness, VarnethApp& shell, const QDir& out, const QString& suffix, bool& ok);
int renderBrowseAndSettings(test::ModelHarness& harness, VarnethApp& shell, const QDir& out, const QString& suffix,
                            bool& ok);

// Exits with 2 on bad usage, with 1 when the output folder can't be made or any picture fails, and
// with 0 otherwise.
int main(int argc, char** argv) {
    // Accepts exactly OUTDIR, or OUTDIR followed by the word patrol. Any other third argument is a
    // usage error.
    if (argc != 2 && !(argc == 3 && std::strcmp(argv[2], "patrol") == 0)) {
        std::fprintf(stderr, "usage: %s OUTDIR [patrol]\n", argv[0]);
        return 2;
    }
    // "patrol": only the patrol page and its review screens.
    const bool patrolOnly = argc == 3;
    // Offscreen always; a screen the caller configured (tools/render_screens
    // gives one large enough for every window at its default size) is kept.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // A value that begins with offscreen is kept, so options the caller appended survive; anything
    // else is replaced. This has to happen before QApplication is built, because Qt picks its
    // platform plugin then.
    if (!platform || std::strncmp(platform, "offscreen", 9) != 0) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A fixed time zone and locale are set before the application exists, so dates and numbers in
    // the pictures do not follow the host.
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "en_US.UTF-8", 1);
    QApplication application(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // With animations off, every grab shows the end state rather than a frame mid-transition.
    Animations::setEnabled(false);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath also creates any missing parent folders.
    if (!out.exists() && !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }

    test::ModelHarness harness;
    AppModel& model = harness.model();
    // The main window's pictures are of the window, not of a walkthrough over it.
    harness.preferences->setBool(QStringLiteral("hasSeenWalkthrough"), true);
    VarnethApp shell(application, harness.preferences, model, nullptr, VarnethApp::Options{false});
    const auto settle = [&harness] { harness.settle(); };
    int written = 0;
    bool ok = true;
    for (const AppPaletteTheme theme : AppPaletteTheme::allCases()) {
        for (const char* appearance : {"light", "dark"}) {
            harness.preferences->setString(QString::fromLatin1(kPaletteThemeKey),
                                           QString::fromLatin1(theme.rawValue().data(), theme.rawValue().size()));
            harness.preferences->setString(QString::fromLatin1(kAppThemeKey), QString::fromLatin1(appearance));
            const QString suffix = QStringLiteral("-%1-%2").arg(QString::fromLatin1(theme.rawValue().data(),
                                                                                     theme.rawValue().size()),
                                                                 QString::fromLatin1(appearance));
            // In patrol mode each look renders only the patrol pages. The review screens still run
            // after the loops, but navigation does not.
            if (patrolOnly) {
                written += renderPatrolPages(harness, shell, out, suffix, ok);
                continue;
            }
            {
                // The territories shown in another look, then this one chosen
                // while they stay on screen: the page follows in place.
                const AppPaletteTheme other = AppPaletteTheme::allCases()[(size_t(AppPaletteTheme::Value(theme)) + 1) % 4];
                const auto setLook = [&](AppPaletteTheme t, const char* a) {
                    harness.preferences->setString(QString::fromLatin1(kPaletteThemeKey),
                                                   QString::fromLatin1(t.rawValue().data(), t.rawValue().size()));
                    harness.preferences->setString(QString::fromLatin1(kAppThemeKey), QString::fromLatin1(a));
                };
                setLook(other, std::strcmp(appearance, "light") == 0 ? "dark" : "light");
                reset(model);
                stage(model).setGrants(grants({kPictures.c_str(), kDownloads.c_str()}));
                model.grantFlow().lookAtFolders();
                // The window stays open from earlier pictures, so nothing else asks for the map's realms.
                model.territories().loadTerritories();
                shell.openMainWindow();
                test::drainEvents();
                harness.settle();
                // The target look is set while the window stays open, so the grab shows the page
                // after it changed look in place.
                setLook(theme, appearance);
                test::drainEvents();
                harness.settle();
                ok &= save(finishedGrab(shell.mainWindow(), ok, settle), out,
                           QStringLiteral("main-look-changed-territories") + suffix);
                ++written;
            }
            for (const State& state : trayStates()) {
                reset(model);
                state.apply(model);
                // A fresh panel for each state, destroyed when the iteration ends. refresh reads
                // the staged model before the grab.
                TrayPanel panel(model, shell);
                panel.refresh();
                ok &= save(finishedGrab(&panel, ok, settle), out, QStringLiteral("tray-%1").arg(state.name) + suffix);
                ++written;
            }
            // Copies of the no-realm and patrolling entries.
            for (const State& state : {trayStates()[0], trayStates()[5]}) {
                reset(model);
                state.apply(model);
                // The sidebar's rows follow the model's look at the folders.
                model.grantFlow().lookAtFolders();
                shell.openMainWindow();
                test::drainEvents();
                harness.settle();
                ok &= save(finishedGrab(shell.mainWindow(), ok, settle), out,
                           QStringLiteral("main-%1").arg(state.name) + suffix);
                ++written;
            }
            // A tray tidy's outcome over the territories page, where the user is.
            reset(model);
            stage(model).setGrants(grants({kPictures.c_str(), kDownloads.c_str()}));
            // A default stash operation plus a report message, shown over the territories page.
            stage(model).setLastStashOperation(tessik::StashOperation{});
            stage(model).setStashReport(QStringLiteral("Done. 6 items stashed. Your Desktop is yours again."));
            model.grantFlow().lookAtFolders();
            model.territories().loadTerritories();
            shell.openMainWindow();
            test::drainEvents();
            harness.settle();
            ok &= save(finishedGrab(shell.mainWindow(), ok, settle), out, QStringLiteral("main-territories-outcome") + suffix);
            ++written;
            // Reset before the area renderers so each of them starts from a cleared model.
            reset(model);
            written += renderPatrolPages(harness, shell, out, suffix, ok);
            written += renderTerritories(harness, shell, out, suffix, ok);
            written += renderBrowseAndSettings(harness, shell, out, suffix, ok);
            shell.openSettings();
            test::drainEvents();
            // Grabbed directly rather than through finishedGrab.
            ok &= save(shell.settingsWindow()->grab().toImage(), out, QStringLiteral("settings-frame") + suffix);
            ++written;
        }
    }
    // Called once, after the loops, because renderReviewScreens walks every theme and appearance
    // itself.
    written += renderReviewScreens(harness, out, ok);
    if (!patrolOnly) written += renderNavigation(application, out, ok);
    std::printf("%d pictures in %s\n", written, qPrintable(out.absolutePath()));
    // ok is false if any save or finishedGrab reported a failure.
    return ok ? 0 : 1;
}

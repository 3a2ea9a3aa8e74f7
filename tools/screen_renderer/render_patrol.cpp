// The realm's patrol page in its states: never patrolled, loading, patrolling
// (here and elsewhere), after one patrol with Review Only on and off, after
// two with changes and new regions, its folder away, each status banner, a
// finding whose item is gone and a put-back of another realm; several also at
// the width the main window gives the page at its smallest size, and that
// window with the keyboard on the findings.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <fstream>

#include <cstdio>
#include <functional>
#include <vector>

#include "actions/organise_plan.h"
#include "actions/stash_operation.h"
#include "actions/trash_operation.h"
#include "finished_grab.h"
#include "foundation/date.h"
#include "foundation/file_url.h"
#include "foundation/uuid.h"
#include "model/app_model.h"
#include "model/app_model_stager.h"
#include "model/file_actions.h"
#include "realms/grant.h"
#include "realms/realm_identity.h"
#include "realms/realm_identity_store.h"
#include "realms/realm_rule.h"
#include "realms/scoped_access.h"
#include "review/heavy_item.h"
#include "review/patrol_progress.h"
#include "review/review_finding.h"
#include "scan/file_kind.h"
#include "screens/common/sweep_state.h"
#include "screens/patrol/patrol_page.h"
#include "shell/page_factories.h"
#include "shell/scene_content.h"
#include "shell/varneth_app.h"
#include "shell/windows.h"
#include "snapshots/scan_snapshot.h"
#include "snapshots/snapshot_delta.h"
#include "support/app/event_loop.h"
#include "support/app/model_harness.h"
#include "support/app/recording_dialog_presenter.h"
#include "ui/focus_order.h"
#include "ui/look.h"

using namespace varneth;
using tessik::FileUrl;

namespace {

// The realm's folder is one of this run, named as the user's would be: the
// rows look at their items through it, as in a realm. The page shows only its
// name, and the shield the user's own path would give it.
const char* const kShownRealmPath = "/home/ada/Pictures";
// Every path in these states sits under one folder made inside a function-local static
// QTemporaryDir. That directory is created on the first call and lives until static destruction.
// Snapshots, heavy items, findings and the active access therefore all share one real root, and
// rows that check on disk whether an item exists find it there.
const std::string& realmPath() {
    static QTemporaryDir folder;
    // The lambda runs once. It makes the Pictures subfolder so that later helpers can create files
    // beneath it, and every later call returns the cached string.
    static const std::string path = [] {
        const std::string realm = folder.path().toStdString() + "/Pictures";
        QDir().mkpath(QString::fromStdString(realm));
        return realm;
    }();
    return path;
}
// Serves only as another realm's root URL for the patrolling-elsewhere and put-back states; no
// folder is ever made for it.
const std::string kOther = "/home/ada/Downloads";
// 2026-12-14 15:15 UTC.
const tessik::Date kCaptured = tessik::Date::fromUnix(1797261300);


// Builds a snapshot rooted at the realm folder with the fixed capture time. `issues` both sizes
// the issue list and decides completeness. For example, snapshot(topLevel(), 3) yields isComplete
// false with three default issues, while the default 0 yields a complete snapshot with none.
std::shared_ptr<const tessik::ScanSnapshot> snapshot(std::vector<tessik::SnapshotEntry> entries, size_t issues = 0) {
    auto s = std::make_shared<tessik::ScanSnapshot>();
    s->rootPath = realmPath();
    s->capturedAt = kCaptured;
    s->entries = tessik::SnapshotEntries(entries);
    s->isComplete = issues == 0;
    s->issues.resize(issues);
    return s;
}

// Entries carry no date and the kind `other`, and are folders unless `folder` is false, as for the
// single top-level file.
tessik::SnapshotEntry entry(const char* path, int64_t bytes, bool folder = true) {
    return tessik::SnapshotEntry(path, bytes, tessik::OptionalDate(), tessik::FileKind::other, folder);
}

// Four folders and one file, sizes in bytes; twoPatrols compares these same figures against a
// smaller previous snapshot.
std::vector<tessik::SnapshotEntry> topLevel() {
    return {entry("Trips", 18'400'000'000), entry("Screenshots", 2'300'000'000), entry("Games", 6'100'000'000),
            entry("Old phone backup", 9'800'000'000), entry("wallpaper.heic", 12'000'000, false)};
}

// The items are real (rows look whether each is there), in the realm's folder.
tessik::HeavyItem heavy(const char* path, int64_t bytes, tessik::FileKind kind, std::optional<int64_t> delta,
                        std::optional<int64_t> days, bool folder = false) {
    // The item's row checks the real path. A folder item gets its directory; a file item gets a
    // one-byte file, while `bytes` only sets the size the page shows.
    const QString place = QString::fromStdString(realmPath() + "/" + path);
    if (folder) {
        QDir().mkpath(place);
    } else {
        // The parent directory is made first because std::ofstream cannot create missing folders.
        QDir().mkpath(QFileInfo(place).path());
        // The temporary stream writes one byte and closes at the end of this statement, so the
        // file exists before the item is returned.
        std::ofstream(place.toStdString()) << 'x';
    }
    tessik::HeavyItem item;
    // The id is the relative path, so ids stay distinct as long as the paths do.
    item.id = path;
    item.relativePath = path;
    item.allocatedSize = bytes;
    item.kind = kind;
    item.isDirectory = folder;
    item.byteDeltaSincePrevious = delta;
    item.daysUntouched = days;
    return item;
}

// With `compared` false every delta is nullopt, as after a first patrol with nothing to compare.
// With it true, d passes the figure through, so timelapse.mov shows a shrink of 250,000,000 bytes.
// Three items carry nullopt either way.
std::vector<tessik::HeavyItem> heavyItems(bool compared) {
    using K = tessik::FileKind;
    auto d = [compared](int64_t v) { return compared ? std::optional<int64_t>(v) : std::nullopt; };
    return {
        heavy("Old phone backup/Camera Roll 2019-2021 (exported, full resolution & RAW).zip", 9'800'000'000,
              K::archive, std::nullopt, 410),
        heavy("Trips/2024 Lisbon & Porto/Drone footage", 7'200'000'000, K::folder, d(2'100'000'000), 12, true),
        heavy("Games/Installers/StarfarerSetup.run", 4'300'000'000, K::installer, std::nullopt, 95),
        heavy("Trips/2023 Highlands/timelapse.mov", 3'100'000'000, K::video, d(-250'000'000), 40),
        heavy("Screenshots/Screen Recording 2026-11-30.mov", 1'900'000'000, K::video, d(1'900'000'000), 14),
        heavy("Trips/2024 Lisbon & Porto/panorama.tiff", 640'000'000, K::image, std::nullopt, 30),
        heavy("Games/soundtrack.flac", 420'000'000, K::audio, std::nullopt, 200),
    };
}

// A finding's item is a real file in the realm's folder (its row asks whether
// it is there), unless it is gone.
tessik::ReviewFinding finding(const char* relative, int64_t bytes, bool gone = false) {
    // The id joins the reason's name to the relative path, so two findings differ only if their
    // paths do.
    tessik::ReviewFinding f;
    f.id = std::string("oldInstaller:") + relative;
    const std::string item = realmPath() + "/" + relative;
    // Because the realm folder persists across states, a file created by an earlier state would
    // still be there. The gone case therefore deletes it: finding-gone removes the
    // Downloads/old.deb that onePatrol wrote. Any later onePatrol writes it again.
    if (!gone) {
        QDir().mkpath(QString::fromStdString(FileUrl::fromPath(item).deletingLastPathComponent().path()));
        std::ofstream(item) << 'x';
    } else {
        std::remove(item.c_str());
    }
    f.url = FileUrl::fromPath(item);
    // Every finding, including the generated letters, gets this same explanation, confidence and
    // reason.
    f.explanation = "Installers are usually only needed once; this one has sat untouched for 95 days.";
    f.confidence = 0.8;
    f.allocatedSize = bytes;
    f.reason = tessik::ReviewFinding::Reason::oldInstaller;
    return f;
}

// Returns the model to one baseline before each state: no patrol, snapshots, deltas, findings,
// banners or operations, Review Only on, and access on the real realm folder. Each state's `apply`
// is layered on this, so nothing staged by the previous state carries into the next picture.
void reset(AppModel& model) {
    stage(model).setIsPatrolling(false);
    stage(model).setPatrollingRootURL(std::nullopt);
    stage(model).setPatrolProgress(std::nullopt);
    stage(model).setGrants({});
    // The store is copied and only the override for the temporary path is replaced. The page then
    // shows the name and shield derived from kShownRealmPath, while any other overrides stay as
    // they were.
    tessik::RealmIdentityStore identities = model.realmIdentityStore();
    identities.overrides[realmPath()] = tessik::RealmIdentity::derived(kShownRealmPath);
    stage(model).setRealmIdentityStore(std::move(identities));
    stage(model).setActiveRootURL(FileUrl::fromPath(realmPath(), true));
    // The rows look at their items through the realm's folder.
    stage(model).setActiveAccess(
        std::make_shared<tessik::ScopedAccess>(FileUrl::fromPath(realmPath(), true), false, nullptr));
    stage(model).setLatestSnapshot(nullptr);
    stage(model).setPreviousSnapshot(nullptr);
    stage(model).setDeltas({});
    stage(model).setFindings({});
    stage(model).setHeavyItems({});
    stage(model).setLiveRemovedBytesByPath({});
    stage(model).setIsLoadingRealmHistory(false);
    stage(model).setErrorMessage(std::nullopt);
    stage(model).setLastActionMessage(std::nullopt);
    stage(model).setPendingRuleFilingPlan(std::nullopt);
    stage(model).setLastTrashOperation(std::nullopt);
    stage(model).setLastStashOperation(std::nullopt);
    stage(model).setLastOrganiseOperation(std::nullopt);
    // Review Only is the default; the states that need trash actions switch it off after calling
    // this.
    stage(model).setReviewOnlyModeField(true);
    tessik::Grant grant;
    grant.path = realmPath();
    // The grants end as exactly one, for the realm path, whatever was granted before.
    stage(model).setGrants({grant});
}

// A first patrol: a latest snapshot with no previous one, heavy items without deltas, and two
// findings whose files are written to disk.
void onePatrol(AppModel& model) {
    stage(model).setLatestSnapshot(snapshot(topLevel()));
    stage(model).setHeavyItems(heavyItems(false));
    stage(model).setFindings({finding("Games/Installers/StarfarerSetup.run", 4'300'000'000),
                       finding("Downloads/old.deb", 88'000'000)});
    stage(model).setLastActionMessage(QStringLiteral("First patrol of Pictures complete."));
}

// The deltas agree with the two snapshots where both list an entry. For example, Trips goes from
// 16,300,000,000 to 18,400,000,000 bytes, and Games and Old phone backup are absent before, so
// they appear as new with an old size of 0.
void twoPatrols(AppModel& model) {
    using C = tessik::SnapshotDelta::Change;
    stage(model).setPreviousSnapshot(snapshot({entry("Trips", 16'300'000'000), entry("Screenshots", 400'000'000)}));
    stage(model).setLatestSnapshot(snapshot(topLevel()));
    stage(model).setDeltas({{"Trips", C::grown, 16'300'000'000, 18'400'000'000},
                     {"Games", C::new_, 0, 6'100'000'000},
                     {"Old phone backup", C::new_, 0, 9'800'000'000},
                     {"Screenshots", C::grown, 400'000'000, 2'300'000'000},
                     {"Trips/2024 Lisbon & Porto", C::grown, 5'100'000'000, 7'200'000'000},
                     {"Music", C::removed, 3'200'000'000, 0},
                     {"notes.txt", C::shrunk, 8000, 4000}});
    // Compared items, so the rows carry their size changes.
    stage(model).setHeavyItems(heavyItems(true));
    stage(model).setFindings({finding("Games/Installers/StarfarerSetup.run", 4'300'000'000)});
    stage(model).setLastActionMessage(QStringLiteral("Patrol of Pictures complete: 5 items changed."));
}

// One staged look of the page. `name` becomes part of the file name, `apply` runs on a freshly
// reset model, and `height` is the pixel height the page is rendered at.
struct PageState {
    const char* name;
    std::function<void(AppModel&)> apply;
    int height = 1500;
    // Also at the width the main window gives the page at its smallest size.
    bool atMinimum = false;
};

// Built once on first use. The order here is the order pictures are written in both render loops
// below.
const std::vector<PageState>& pageStates() {
    static const std::vector<PageState> states = {
        {"never-patrolled", [](AppModel&) {}, 700},
        {"loading", [](AppModel& m) { stage(m).setIsLoadingRealmHistory(true); }, 700},
        {"patrolling",
         [](AppModel& m) {
             stage(m).setIsPatrolling(true);
             stage(m).setPatrollingRootURL(FileUrl::fromPath(realmPath(), true));
             // Progress for this realm: a count and the path being read.
             stage(m).setPatrolProgress(tessik::PatrolProgress{184302, "Trips/2024 Lisbon & Porto/Drone footage"});
         },
         700},
        {"patrolling-elsewhere",
         [](AppModel& m) {
             // The realm already has results while the patrol runs on kOther; the first patrol's
             // message is removed so only the patrol status is staged.
             onePatrol(m);
             stage(m).setLastActionMessage(std::nullopt);
             stage(m).setIsPatrolling(true);
             stage(m).setPatrollingRootURL(FileUrl::fromPath(kOther, true));
             stage(m).setPatrolProgress(tessik::PatrolProgress{48213, "installers"});
         },
         900},
        {"one-patrol-review-only", [](AppModel& m) { onePatrol(m); }},
        {"one-patrol-trash-enabled",
         [](AppModel& m) {
             onePatrol(m);
             // Trash enabled on top of one patrol, with its own confirmation message replacing the
             // patrol's.
             stage(m).setReviewOnlyModeField(false);
             stage(m).setLastActionMessage(QStringLiteral("Trash actions enabled. Varneth will still ask before each move."));
         },
         1500, true},
        {"two-patrols", [](AppModel& m) { twoPatrols(m); }, 1900, true},
        // The realm's folder not the granted one: no row offers what stands
        // at its path.
        {"realm-away",
         [](AppModel& m) {
             twoPatrols(m);
             stage(m).setLastActionMessage(std::nullopt);
             // Same folder URL as the access reset gives, but built with GrantedIdentity::none().
             stage(m).setActiveAccess(std::make_shared<tessik::ScopedAccess>(
                 FileUrl::fromPath(realmPath(), true), false, nullptr, tessik::platform::GrantedIdentity::none()));
         },
         1800},
        {"finding-gone",
         [](AppModel& m) {
             onePatrol(m);
             stage(m).setReviewOnlyModeField(false);
             stage(m).setLastActionMessage(std::nullopt);
             // The second finding is built as gone, which deletes its file before the page is
             // drawn.
             stage(m).setFindings({finding("Games/Installers/StarfarerSetup.run", 4'300'000'000),
                            finding("Downloads/old.deb", 88'000'000, true)});
         },
         1500, true},
        {"put-back-elsewhere",
         [](AppModel& m) {
             onePatrol(m);
             tessik::StashOperation organised;
             // The organise operation's hoard folder is kOther, not this realm.
             organised.hoardFolder = FileUrl::fromPath(kOther, true);
             stage(m).setLastOrganiseOperation(organised);
             // The run's own report, shown on this realm's page.
             stage(m).setOrganiseReport(QStringLiteral("Done. 14 files filed into 3 folders. Your realm, tidied \u2014 "
                                                       "you did nothing, which was the plan."));
         },
         700, true},
        {"put-back-not-offered-beside-a-patrol",
         [](AppModel& m) {
             onePatrol(m);
             tessik::StashOperation organised;
             organised.hoardFolder = FileUrl::fromPath(kOther, true);
             // The same organise operation but with no report, and with the patrol's completion
             // message staged beside it.
             stage(m).setLastOrganiseOperation(organised);
             stage(m).setLastActionMessage(QStringLiteral("First patrol of Pictures complete."));
         },
         700},
        {"two-patrols-after-trash",
         [](AppModel& m) {
             twoPatrols(m);
             stage(m).setReviewOnlyModeField(false);
             // The installer's bytes are marked as removed live. The default TrashOperation and
             // the message tagged ActionRun::trash together stand for a trash move just made.
             stage(m).setLiveRemovedBytesByPath({{"Games/Installers/StarfarerSetup.run", 4'300'000'000}});
             stage(m).setLastTrashOperation(tessik::TrashOperation{});
             stage(m).setLastActionMessage(QStringLiteral("Moved StarfarerSetup.run to the Trash."), ActionRun::trash);
         }},
        {"banner-coverage",
         [](AppModel& m) {
             onePatrol(m);
             // One issue is enough to make the latest snapshot incomplete.
             stage(m).setLatestSnapshot(snapshot(topLevel(), 3));
             stage(m).setLastActionMessage(std::nullopt);
         },
         700},
        {"banner-error",
         [](AppModel& m) {
             onePatrol(m);
             stage(m).setLastActionMessage(std::nullopt);
             // Only the error is staged; the completion message is cleared.
             stage(m).setErrorMessage(QStringLiteral(
                 "Varneth no longer has access to this location. Grant access again to patrol it."));
         },
         700},
        {"banner-rule-filing",
         [](AppModel& m) {
             onePatrol(m);
             stage(m).setLastActionMessage(std::nullopt);
             tessik::OrganisePlan plan;
             // Two moves holding 3 and 4 files, seven files in all.
             plan.moves.resize(2);
             plan.moves[0].files.resize(3);
             plan.moves[1].files.resize(4);
             stage(m).setPendingRuleFilingPlan(plan);
         },
         700},
        {"banner-last-action-put-back",
         [](AppModel& m) {
             onePatrol(m);
             // A default StashOperation, with no hoard folder set, alongside its report.
             stage(m).setLastOrganiseOperation(tessik::StashOperation{});
             stage(m).setOrganiseReport(QStringLiteral("Filed 14 files into 3 folders."));
         },
         700},
        {"banners-all",
         [](AppModel& m) {
             // Every banner source at once: an incomplete snapshot, an error, a one-move plan of
             // five files, and a trash operation with its message.
             twoPatrols(m);
             stage(m).setLatestSnapshot(snapshot(topLevel(), 1));
             stage(m).setErrorMessage(QStringLiteral("Varneth could not save that shield. Nothing was changed."));
             tessik::OrganisePlan plan;
             plan.moves.resize(1);
             plan.moves[0].files.resize(5);
             stage(m).setPendingRuleFilingPlan(plan);
             stage(m).setLastTrashOperation(tessik::TrashOperation{});
             stage(m).setLastActionMessage(QStringLiteral("Moved StarfarerSetup.run to the Trash."), ActionRun::trash);
         },
         900, true},
    };
    return states;
}

}  // namespace

// Renders every state of the patrol page in the look set now; `suffix` names
// the theme and appearance. Returns the number of pictures written.
int renderPatrolPages(test::ModelHarness& harness, VarnethApp& shell, const QDir& out, const QString& suffix, bool& ok) {
    // One recording dialog presenter, scene and page context, shared by every PatrolPage built
    // later in this function.
    AppModel& model = harness.model();
    test::RecordingDialogPresenter dialogs;
    SceneContext scene{model, shell, shell.theme(), dialogs};
    SweepState window;
    PageContext context{scene, window};
    // Counts every picture attempted, including any that failed to save, since each save failure
    // only clears `ok`.
    int written = 0;
    // The page's width in the main window at its smallest size, and that
    // window's own picture of the top of the page.
    int smallestWidth = 0;
    {
        // Staged with trash enabled, so the smallest-window picture shows the findings with their
        // actions.
        reset(model);
        onePatrol(model);
        stage(model).setReviewOnlyModeField(false);
        shell.openMainWindow();
        QWidget* main = shell.mainWindow();
        // At the window's minimum size, the width of the visible PatrolPage is read. If no page is
        // visible, smallestWidth stays 0 and the minimum-width loop further down renders nothing.
        main->resize(MainWindow::kMinimumSize);
        test::drainEvents();
        for (auto* page : main->findChildren<PatrolPage*>())
            if (page->isVisible()) smallestWidth = page->width();
        // `ok &=` keeps any earlier failure, and a failed save clears it.
        ok &= finishedGrab(main, ok).save(out.filePath(QStringLiteral("patrol-window-smallest%1.png").arg(suffix)));
        ++written;
        // The keyboard brought to the findings, as Tab or a patrol's end does:
        // the list starts on a current row, ringed.
        QAbstractItemView* list = nullptr;
        // The list is looked up again on each pass by its object name until it exists and is
        // shown.
        test::processEventsUntil([&] {
            list = main->findChild<QAbstractItemView*>(QStringLiteral("patrol.findings.list"));
            return list && list->isVisible();
        });
        // Without the list, the keyboard picture is skipped and not counted.
        if (list) {
            main->activateWindow();
            QApplication::setActiveWindow(main);
            // WA_KeyboardFocusChange and the Tab focus reason make Qt styles draw the focus ring
            // as they would after a real Tab.
            main->setAttribute(Qt::WA_KeyboardFocusChange);
            list->setFocus(Qt::TabFocusReason);
            // Once its rows are measured and the page laid out.
            test::processEventsUntil([] { return false; }, 20);
            FocusOrder::reveal(list);
            test::drainEvents();
            ok &= finishedGrab(main, ok).save(
                out.filePath(QStringLiteral("patrol-window-smallest-findings-keyboard%1.png").arg(suffix)));
            ++written;
        }
        // The window is closed and its events drained before the model is restaged for the next
        // picture.
        main->close();
        test::drainEvents();
    }
    {
        // A Trash move on the last of two dozen findings, by keyboard, in the
        // smallest window: the page scrolled to its end, the move's banner
        // with its Undo above it.
        reset(model);
        twoPatrols(model);
        stage(model).setReviewOnlyModeField(false);
        std::vector<tessik::ReviewFinding> many;
        // Builds 23 findings, letter 24 down to letter 2, each sized 4096 × (i + 1). Letter 24 is
        // 102,400 bytes and letter 2 is 12,288. Letter 1, the one named as trashed, is not in the
        // list.
        for (int i = 24; i >= 2; --i)
            many.push_back(finding(("Downloads/letter " + std::to_string(i) + " (1).pdf").c_str(), 4096 * (i + 1)));
        stage(model).setFindings(many);
        stage(model).setLastTrashOperation(tessik::TrashOperation{});
        stage(model).setLastActionMessage(QStringLiteral("Moved letter 1 (1).pdf to Trash."), ActionRun::trash);
        auto& jobs = *harness.fakes.executor;
        // Jobs already pending before the window opens are left alone; only those queued after
        // index `before` are run.
        const size_t before = jobs.pendingCount();
        shell.openMainWindow();
        QWidget* main = shell.mainWindow();
        main->resize(MainWindow::kMinimumSize);
        test::drainEvents();
        // runAt(before) runs the oldest job added since. Several rounds with drained events in
        // between let jobs queued by earlier results run too.
        for (int round = 0; round < 4; ++round) {
            while (jobs.pendingCount() > before) jobs.runAt(before);
            test::drainEvents();
        }
        QAbstractItemView* list = nullptr;
        test::processEventsUntil([&] {
            list = main->findChild<QAbstractItemView*>(QStringLiteral("patrol.findings.list"));
            return list && list->isVisible();
        });
        if (list) {
            main->activateWindow();
            QApplication::setActiveWindow(main);
            main->setAttribute(Qt::WA_KeyboardFocusChange);
            list->setFocus(Qt::TabFocusReason);
            test::processEventsUntil([] { return false; }, 20);
            // Makes the last row current, as the keyboard would leave it after moving to the end
            // of the list.
            list->setCurrentIndex(list->model()->index(list->model()->rowCount() - 1, 0));
            test::drainEvents();
            ok &= finishedGrab(main, ok).save(out.filePath(QStringLiteral("patrol-window-smallest-outcome%1.png").arg(suffix)));
            ++written;
        }
        main->close();
        test::drainEvents();
    }
    {
        // After two patrols, with the automations and their filing rules open,
        // from the top of the page down to its end a window's height at a time.
        reset(model);
        twoPatrols(model);
        const FileUrl realm = FileUrl::fromPath(realmPath(), true);
        // The rule is added only when the realm has none, so repeated calls for each theme and
        // appearance do not stack duplicates.
        if (model.fileActions().realmRules(realm).empty())
            model.fileActions().addRealmRule(tessik::FileKind::installer, "Installers I may need again for the old laptop", true,
                               realm);
        auto& jobs = *harness.fakes.executor;
        const size_t before = jobs.pendingCount();
        shell.openMainWindow();
        QWidget* main = shell.mainWindow();
        main->resize(MainWindow::kMinimumSize);
        test::drainEvents();
        // The figures the page counts; nothing else pending runs.
        for (int round = 0; round < 4; ++round) {
            while (jobs.pendingCount() > before) jobs.runAt(before);
            test::drainEvents();
        }
        PatrolPage* page = nullptr;
        for (auto* candidate : main->findChildren<PatrolPage*>())
            if (candidate->isVisible()) page = candidate;
        // Checks the body's visibility, so the toggle is clicked only to open the section, never
        // to close it.
        const auto automationsOpen = [main] {
            auto* body = main->findChild<QWidget*>(QStringLiteral("patrol.automations.body"));
            return body && body->isVisible();
        };
        auto* toggle = main->findChild<QAbstractButton*>(QStringLiteral("patrol.automations.toggle"));
        if (toggle && !automationsOpen()) toggle->click();
        test::drainEvents();
        auto* rules = main->findChild<QAbstractButton*>(QStringLiteral("automation.rulesDisclosure"));
        // The disclosure is checkable and is clicked only when unchecked.
        if (rules && !rules->isChecked()) rules->click();
        test::drainEvents();
        // Grabs the window, then scrolls one viewport height less 40 pixels, so consecutive
        // pictures overlap. For example, a 600-pixel viewport advances 560 pixels per part. The
        // loop stops at the scroll bar's maximum or after part 6, and never runs if no page was
        // found.
        for (int part = 1; page; ++part) {
            test::drainEvents();
            ok &= finishedGrab(main, ok).save(
                out.filePath(QStringLiteral("patrol-window-smallest-two-patrols-%1%2.png").arg(part).arg(suffix)));
            ++written;
            QScrollBar* bar = page->scrollArea()->verticalScrollBar();
            if (bar->value() >= bar->maximum() || part >= 6) break;
            bar->setValue(bar->value() + page->scrollArea()->viewport()->height() - 40);
        }
        // The disclosure, the section and the scroll position are returned to how this block found
        // them before the window closes.
        if (rules && rules->isChecked()) rules->click();
        if (toggle && automationsOpen()) toggle->click();
        if (page) page->scrollArea()->verticalScrollBar()->setValue(0);
        main->close();
        test::drainEvents();
    }
    {
        // By keyboard at the window's smallest size: a filing rule added (the
        // keyboard back in the name field), the first rule removed (the
        // keyboard on the rule that took its place), the shield editor opened
        // with Return (the keyboard on its first row's chosen option).
        reset(model);
        twoPatrols(model);
        const FileUrl realm = FileUrl::fromPath(realmPath(), true);
        tessik::Grant grant;
        grant.path = realmPath();
        stage(model).setGrants({grant});
        // The realm's rules are kept aside and replaced by one known installer rule, so the
        // removal below acts on a known rule; they are saved back at the end of this block.
        const auto keptRules = model.fileActions().realmRules(realm);
        model.fileActions().saveRealmRules(
            {{tessik::Uuid::random(), tessik::FileKind::installer, "Installers", false}}, realm);
        auto& jobs = *harness.fakes.executor;
        const size_t before = jobs.pendingCount();
        shell.openMainWindow();
        QWidget* main = shell.mainWindow();
        main->resize(MainWindow::kMinimumSize);
        main->activateWindow();
        QApplication::setActiveWindow(main);
        test::drainEvents();
        for (int round = 0; round < 4; ++round) {
            while (jobs.pendingCount() > before) jobs.runAt(before);
            test::drainEvents();
        }
        // Focuses the widget with the Tab reason, then sends a key press and release directly. A
        // missing widget is ignored, so a changed object name silently skips that step.
        const auto press = [](QWidget* widget, Qt::Key key) {
            if (!widget) return;
            widget->setFocus(Qt::TabFocusReason);
            QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
            QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
            QApplication::sendEvent(widget, &down);
            QApplication::sendEvent(widget, &up);
            test::drainEvents();
        };
        const auto find = [main](const char* name) { return main->findChild<QWidget*>(QString::fromLatin1(name)); };
        // Before each grab, FocusOrder::reveal is called on whatever widget holds keyboard focus.
        const auto shoot = [&](const char* name) {
            if (QWidget* focus = QApplication::focusWidget()) FocusOrder::reveal(focus);
            test::drainEvents();
            ok &= finishedGrab(main, ok).save(out.filePath(QStringLiteral("%1%2.png").arg(QLatin1String(name), suffix)));
            ++written;
        };
        press(find("patrol.automations.toggle"), Qt::Key_Return);
        press(find("automation.rulesDisclosure"), Qt::Key_Return);
        if (auto* field = main->findChild<QLineEdit*>(QStringLiteral("automation.add.folderName"))) {
            field->setFocus(Qt::TabFocusReason);
            // Types the folder name into the field, as keyboard input would, before the add button
            // is pressed.
            field->insert(QStringLiteral("Receipts"));
        }
        press(find("automation.add.button"), Qt::Key_Return);
        shoot("patrol-window-smallest-rule-added-keyboard");
        press(find("automation.rule.remove"), Qt::Key_Return);
        shoot("patrol-window-smallest-rule-removed-keyboard");
        press(find("patrol.automations.toggle"), Qt::Key_Return);
        // The page is scrolled back to its top before the shield button in its header is pressed.
        if (auto* area = main->findChild<QScrollArea*>(QStringLiteral("patrol.page"))) area->verticalScrollBar()->setValue(0);

        // The editor is a popover of its own over the window: both in one picture.
        press(find("patrol.header.shieldButton"), Qt::Key_Return);
        // The same job rounds as above, this time after the editor has been opened.
        for (int round = 0; round < 4; ++round) {
            while (jobs.pendingCount() > before) jobs.runAt(before);
            test::drainEvents();
        }
        // The popup and the window are grabbed separately and placed by their global positions on
        // a grey canvas covering both. For example, a window at (100,100) sized 800×600 with a
        // popover at (700,150) sized 300×400 gives a 900×600 canvas. The window is drawn at (0,0)
        // and the editor at (600,50).
        if (QWidget* popover = QApplication::activePopupWidget()) {
            const QImage window = finishedGrab(main, ok);
            const QImage editor = popover->grab().toImage();
            const QRect windowAt(main->mapToGlobal(QPoint(0, 0)), window.size());
            const QRect editorAt(popover->mapToGlobal(QPoint(0, 0)), editor.size());
            const QRect all = windowAt.united(editorAt);
            QImage both(all.size(), QImage::Format_ARGB32_Premultiplied);
            both.fill(QColor(64, 64, 64));
            QPainter painter(&both);
            painter.drawImage(windowAt.topLeft() - all.topLeft(), window);
            painter.drawImage(editorAt.topLeft() - all.topLeft(), editor);
            painter.end();
            ok &= both.save(out.filePath(QStringLiteral("patrol-window-smallest-shield-editor-keyboard%1.png").arg(suffix)));
            ++written;
            popover->close();
            test::drainEvents();
        } else {
            // A missing popup fails the run instead of writing a picture without the editor.
            std::fprintf(stderr, "Return on the shield button opened no editor\n");
            ok = false;
        }
        // The rules kept earlier are written back, so the block's single rule does not remain.
        model.fileActions().saveRealmRules(keptRules, realm);
        main->close();
        test::drainEvents();
    }
    // The image is filled with the look's paper colour first. render with DrawChildren alone does
    // not paint the window background, so uncovered pixels take that colour. A failed write is
    // reported on stderr, clears `ok`, and is still counted.
    const auto save = [&](PatrolPage& page, const QString& fileName) {
        QImage image(page.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(currentLook().color(PaletteColor::paper));
        page.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QString path = out.filePath(fileName + suffix + QStringLiteral(".png"));
        if (!image.save(path)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            ok = false;
        }
        ++written;
    };
    // Each call builds a fresh page, so no state carries over. WA_DontShowOnScreen lets show() lay
    // it out and deliver its events without a visible window. The optional `more` runs on the same
    // page after the first picture is saved.
    const auto render = [&](const PageState& state, int width, const QString& name,
                            const std::function<void(PatrolPage&)>& more = {}) {
        // The page counts its figures on the executor; only those jobs run
        // here, so a state's own pending work (a history load) stays pending.
        auto& jobs = *harness.fakes.executor;
        const size_t before = jobs.pendingCount();
        PatrolPage page(context);
        // Width comes from the caller (the smallest window width or 1000); height from the state.
        page.resize(width, state.height);
        page.setAttribute(Qt::WA_DontShowOnScreen);
        page.show();
        test::drainEvents();
        while (jobs.pendingCount() > before) jobs.runAt(before);
        test::drainEvents();
        // Drawn once, the findings rows ask whether their items are there;
        // the answers come from the executor and the rows are drawn again.
        page.grab();
        test::drainEvents();
        while (jobs.pendingCount() > before) jobs.runAt(before);
        test::drainEvents();
        save(page, QStringLiteral("patrol-") + name);
        if (more) more(page);
    };
    for (const PageState& state : pageStates()) {
        // Only states marked atMinimum, and only when a smallest width was measured, get a second
        // picture with the "-smallest" suffix.
        if (!state.atMinimum || smallestWidth <= 0) continue;
        reset(model);
        state.apply(model);
        render(state, smallestWidth, QString::fromLatin1(state.name) + QStringLiteral("-smallest"));
        test::drainEvents();
    }
    for (const PageState& state : pageStates()) {
        reset(model);
        state.apply(model);
        std::function<void(PatrolPage&)> more;
        // two-patrols also writes patrol-heavy-expanded from the same page after its heavy items
        // are revealed.
        if (std::string(state.name) == "two-patrols") {
            // The MAPPED tile: every heavy item listed, the card scrolled to the top.
            more = [&](PatrolPage& page) {
                page.revealHeavyItems();
                test::drainEvents();
                save(page, QStringLiteral("patrol-heavy-expanded"));
            };
        }
        // Every state is rendered at a fixed width of 1000 pixels.
        render(state, 1000, QString::fromLatin1(state.name), more);
        test::drainEvents();
    }
    // After the final reset, the grant and the active root are cleared too, leaving the model with
    // no realm selected.
    reset(model);
    stage(model).setGrants({});
    stage(model).setActiveRootURL(std::nullopt);
    return written;
}

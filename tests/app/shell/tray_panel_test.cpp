/*
 * Tests the tray panel in two layers. TrayPanelPresenter::present turns the staged AppModel into a
 * TrayPanelState of strings and flags. TrayPanel draws that state as named child widgets and sends
 * clicks either to the model or to a ShellActions recorder. Fixture tests stage model state
 * through stage(model()), then read the presenter's state or find the panel's widgets by object
 * name, so names such as "tray.status" are the contract between panel and tests. Standalone tests
 * cover the progress-text formatter and trayPanelPosition, which need no model.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLayout>
#include <QTest>

#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/app_model_stager.h"
#include "model/grant_flow.h"
#include "model/patrol_runs.h"
#include "model/shell_actions.h"
#include "realms/grant.h"
#include "realms/grant_store.h"
#include "review/patrol_progress.h"
#include "screens/common/patrol_progress_text.h"
#include "shell/tray_panel.h"
#include "shell/tray_panel_presenter.h"
#include "snapshots/scan_snapshot.h"
#include "snapshots/snapshot_delta.h"
#include "snapshots/snapshot_store.h"
#include "support/app/model_harness.h"
#include "support/scoped_env.h"
#include "ui/animations.h"
#include "ui/app_fonts.h"
#include "ui/kobbin_button.h"
#include "ui/look.h"
#include "ui/text_labels.h"

#include <filesystem>
#include <functional>

using namespace varneth;
using tessik::FileUrl;

namespace {

// Stands in for the window shell: each override only appends its own name to calls. Tests can then
// assert which commands arrived and in what order, and an empty list shows a click stayed inside
// the model.
class RecordingShell final : public ShellActions {
public:
    void openMainWindow() override { calls.push_back("openMainWindow"); }
    void openSettings() override { calls.push_back("openSettings"); }
    void quit() override { calls.push_back("quit"); }
    std::vector<std::string> calls;
};

// Builds a shared read-only snapshot for root. issues only sets how many default-constructed issue
// entries there are, because the presenter's wording reads that count, and complete=false marks a
// patrol that could not reach everything.
std::shared_ptr<const tessik::ScanSnapshot> snapshot(const std::string& root, size_t issues = 0,
                                                     bool complete = true) {
    auto s = std::make_shared<tessik::ScanSnapshot>();
    s->rootPath = root;
    s->isComplete = complete;
    s->issues.resize(issues);
    return s;
}

// Only the path is set; these tests depend on how many grants exist, not on their other fields.
tessik::Grant grant(const std::string& path) {
    tessik::Grant g;
    g.path = path;
    return g;
}

class TrayPanelTest : public ::testing::Test {
protected:
    // Animations are a global switch, so they are turned off for each test so geometry and
    // visibility settle at once, and TearDown turns them back on.
    void SetUp() override { Animations::setEnabled(false); }
    void TearDown() override { Animations::setEnabled(true); }

    AppModel& model() { return harness_.model(); }
    void activate(const std::string& path) { stage(model()).setActiveRootURL(FileUrl::fromPath(path)); }
    // Marks a patrol as running on root, with an optional progress report. The three setters stay
    // separate, so a test can later change the root or the progress alone.
    void patrolling(const std::string& root, std::optional<tessik::PatrolProgress> progress) {
        stage(model()).setIsPatrolling(true);
        stage(model()).setPatrollingRootURL(FileUrl::fromPath(root));
        stage(model()).setPatrolProgress(std::move(progress));
    }
    // Recomputes the state from the model on every call, so each assertion sees the model exactly
    // as staged at that point.
    TrayPanelState state() { return TrayPanelPresenter::present(model()); }

    test::ModelHarness harness_;
};

}  // namespace

// Counts are grouped in thousands with commas (1234567890 becomes 1,234,567,890). The folder
// follows a middle dot only when it is non-empty, and markup-like characters in the folder pass
// through unescaped.
TEST(PatrolProgressText, GroupedCountAndTheFolderWhenThereIsOne) {
    struct Case {
        int64_t paths;
        std::string folder;
        QString expected;
    };
    const Case cases[] = {
        {12345, "Photos/2024", QStringLiteral("12,345 paths checked so far \u00B7 Photos/2024")},
        {12345, "", QStringLiteral("12,345 paths checked so far")},
        {0, "", QStringLiteral("0 paths checked so far")},
        {7, "a & <b>", QStringLiteral("7 paths checked so far \u00B7 a & <b>")},
        {1234567890, "x", QStringLiteral("1,234,567,890 paths checked so far \u00B7 x")},
    };
    for (const Case& c : cases) EXPECT_EQ(statusLine({c.paths, c.folder}), c.expected);
}

// Each step adds to the model without undoing the one before: no active realm, active with no
// snapshots, a latest snapshot only, a previous snapshot with no deltas, then one and then 1234
// deltas. This exercises the presenter's order of precedence.
TEST_F(TrayPanelTest, StatusLineFollowsTheActiveRealmsPatrols) {
    EXPECT_EQ(state().statusLine, QStringLiteral("Choose a realm in the app"));
    activate("/r");
    EXPECT_EQ(state().statusLine, QStringLiteral("Ready for a first patrol"));
    stage(model()).setLatestSnapshot(snapshot("/r"));
    EXPECT_EQ(state().statusLine, QStringLiteral("Baseline mapped"));
    stage(model()).setPreviousSnapshot(snapshot("/r"));
    EXPECT_EQ(state().statusLine, QStringLiteral("No change on the last patrol"));
    stage(model()).setDeltas({tessik::SnapshotDelta{"a", tessik::SnapshotDelta::Change::new_, 0, 10}});
    EXPECT_EQ(state().statusLine, QStringLiteral("1 change last patrol"));
    std::vector<tessik::SnapshotDelta> many(1234, tessik::SnapshotDelta{"a/b", tessik::SnapshotDelta::Change::grown, 1, 2});
    stage(model()).setDeltas(many);
    EXPECT_EQ(state().statusLine, QStringLiteral("1234 changes last patrol")) << "plain, without grouping";
    // A patrol that left issues says so instead of counting changes.
    stage(model()).setLatestSnapshot(snapshot("/r", 2, false));
    EXPECT_EQ(state().statusLine, QStringLiteral("The Kobbin couldn't see everything: 2 areas were off-limits. "
                                                 "What's shown covers only the parts it could reach."));
}

// With one grant Patrol all is hidden; with two it is shown. A running patrol keeps it shown but
// disabled.
TEST_F(TrayPanelTest, PatrolAllOnlyWithTwoGrantsAndDisabledWhilePatrolling) {
    stage(model()).setGrants({grant("/a")});
    EXPECT_FALSE(state().showsPatrolAll);
    stage(model()).setGrants({grant("/a"), grant("/b")});
    EXPECT_TRUE(state().showsPatrolAll);
    EXPECT_TRUE(state().patrolAllEnabled);
    stage(model()).setIsPatrolling(true);
    EXPECT_TRUE(state().showsPatrolAll);
    EXPECT_FALSE(state().patrolAllEnabled);
}

// A patrol on some realm while none is active still yields no patrol group, no progress text and
// no Stop, because the group belongs to the active realm.
TEST_F(TrayPanelTest, WithoutAnActiveRealmNoPatrolGroupEvenDuringAnAutomaticPatrol) {
    patrolling("/elsewhere", tessik::PatrolProgress{40, "x"});
    const TrayPanelState s = state();
    EXPECT_FALSE(s.showsPatrolGroup);
    EXPECT_FALSE(s.progressText.has_value());
    EXPECT_FALSE(s.showsStop);
}

TEST_F(TrayPanelTest, PatrolOfTheActiveRealmShowsItsProgress) {
    activate("/home/me/Pictures");
    TrayPanelState s = state();
    EXPECT_EQ(s.patrolButtonTitle, QStringLiteral("Patrol now"));
    EXPECT_TRUE(s.patrolButtonEnabled);
    EXPECT_FALSE(s.showsStop);

    // Before any progress report, the button switches to its busy title and disables, Stop
    // appears, and there is no progress text yet.
    patrolling("/home/me/Pictures", std::nullopt);
    s = state();
    EXPECT_EQ(s.patrolButtonTitle, QStringLiteral("Patrolling\u2026"));
    EXPECT_FALSE(s.patrolButtonEnabled);
    EXPECT_TRUE(s.showsStop);
    EXPECT_FALSE(s.progressText.has_value()) << "no text before the first report";

    stage(model()).setPatrolProgress(tessik::PatrolProgress{12345, "Trips"});
    EXPECT_EQ(state().progressText, QStringLiteral("12,345 paths checked so far \u00B7 Trips"));
    // The same folder with the directory mark is still the active realm.
    stage(model()).setPatrollingRootURL(FileUrl::fromPath("/home/me/Pictures/"));
    EXPECT_EQ(state().progressText, QStringLiteral("12,345 paths checked so far \u00B7 Trips"));
}

// For a patrol of a realm other than the active one, the text names that realm by its last path
// component and shows 0 until a report arrives; the reported folder is never shown.
TEST_F(TrayPanelTest, PatrolOfAnotherRealmIsReportedAsOffPatrolling) {
    activate("/home/me/Pictures");
    patrolling("/home/me/Downloads", std::nullopt);
    EXPECT_EQ(state().progressText,
              QStringLiteral("The Kobbin is off patrolling Downloads \u2014 0 paths so far."));
    stage(model()).setPatrolProgress(tessik::PatrolProgress{12345, "deep/folder"});
    EXPECT_EQ(state().progressText,
              QStringLiteral("The Kobbin is off patrolling Downloads \u2014 12,345 paths so far."));
}

// Every child is found by object name and must exist before its state is read. The panel keeps its
// fixed width, while its height follows the visible rows.
TEST_F(TrayPanelTest, PanelShowsWhatThePresenterSaysAndFollowsTheModel) {
    RecordingShell shell;
    TrayPanel panel(model(), shell);
    EXPECT_EQ(panel.width(), TrayPanel::kWidth);
    auto* status = panel.findChild<QLabel*>(QStringLiteral("tray.status"));
    auto* patrolAll = panel.findChild<KobbinButton*>(QStringLiteral("tray.patrolAll"));
    auto* patrolNow = panel.findChild<KobbinButton*>(QStringLiteral("tray.patrolNow"));
    auto* progress = panel.findChild<WrappedLabel*>(QStringLiteral("tray.progress"));
    auto* stop = panel.findChild<KobbinButton*>(QStringLiteral("tray.stopPatrol"));
    // Asserting all five at once keeps the checks below from dereferencing a null pointer.
    ASSERT_TRUE(status && patrolAll && patrolNow && progress && stop);
    for (const char* name : {"tray.tidyDesktop", "tray.openVarneth", "tray.settings", "tray.quit"})
        EXPECT_NE(panel.findChild<KobbinButton*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(panel.findChild<KobbinButton*>(QStringLiteral("tray.settings"))->text(), QStringLiteral("Settings\u2026"));

    auto* title = panel.findChild<QLabel*>(QStringLiteral("tray.title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("VARNETH"));
    EXPECT_EQ(QFontInfo(title->font()).family(), AppFonts::roundedFamily());
    EXPECT_GE(QFontInfo(title->font()).weight(), int(QFont::Bold)) << "black weight, drawn bold";
    EXPECT_EQ(status->text(), QStringLiteral("Choose a realm in the app"));
    EXPECT_TRUE(patrolAll->isHidden());
    EXPECT_TRUE(patrolNow->isHidden());
    EXPECT_TRUE(progress->isHidden());
    EXPECT_TRUE(stop->isHidden());
    // Height with every optional row hidden, kept for comparison after the model shows more.
    const int shortHeight = panel.height();

    // No refresh is called here, so the widgets must follow model changes on their own.
    stage(model()).setGrants({grant("/a"), grant("/b")});
    activate("/a");
    patrolling("/a", tessik::PatrolProgress{5, "sub"});
    // The status keeps its first-patrol wording because /a has no snapshot yet; a running patrol
    // does not change it.
    EXPECT_EQ(status->text(), QStringLiteral("Ready for a first patrol"));
    EXPECT_FALSE(patrolAll->isHidden());
    EXPECT_FALSE(patrolAll->isEnabled());
    EXPECT_EQ(patrolNow->text(), QStringLiteral("Patrolling\u2026"));
    EXPECT_FALSE(patrolNow->isEnabled());
    EXPECT_EQ(progress->text(), QStringLiteral("5 paths checked so far \u00B7 sub"));
    EXPECT_FALSE(progress->isHidden());
    EXPECT_FALSE(stop->isHidden());
    EXPECT_GT(panel.height(), shortHeight) << "the panel grows with what it shows";
    EXPECT_EQ(panel.width(), TrayPanel::kWidth);
}

// Every status line, the longest included, wraps inside its own box under
// the title and above the first row, and the panel grows to hold it.
TEST_F(TrayPanelTest, EveryStatusLineWrapsInsideItsBoxAndThePanelGrowsToFitIt) {
    RecordingShell shell;
    TrayPanel panel(model(), shell);
    auto* title = panel.findChild<QWidget*>(QStringLiteral("tray.title"));
    auto* status = panel.findChild<QWidget*>(QStringLiteral("tray.status"));
    auto* firstRow = panel.findChild<QWidget*>(QStringLiteral("tray.patrolNow"));
    ASSERT_TRUE(title && status && firstRow);
    stage(model()).setGrants({grant("/r")});
    activate("/r");
    // Each entry builds on the state left by the one before, and the list ends with the longest
    // line, the incomplete-patrol message.
    const std::function<void()> states[] = {
        [] {},
        [&] { stage(model()).setLatestSnapshot(snapshot("/r")); },
        [&] {
            stage(model()).setPreviousSnapshot(snapshot("/r"));
            stage(model()).setDeltas(std::vector<tessik::SnapshotDelta>(
                1234, tessik::SnapshotDelta{"a/b", tessik::SnapshotDelta::Change::grown, 1, 2}));
        },
        [&] { stage(model()).setLatestSnapshot(snapshot("/r", 2, false)); },
    };
    // Set from the first state only, so the last state's height can be compared with it.
    int shortest = 0;
    for (const auto& apply : states) {
        apply();
        // The panel is refreshed, shown and given events before measuring, so the layout has
        // assigned real geometry to the label.
        panel.refresh();
        panel.show();
        QApplication::processEvents();
        const QString text = TrayPanelPresenter::present(model()).statusLine;
        SCOPED_TRACE(text.toStdString());
        const QFontMetrics metrics(status->font());
        // This is the height the text needs when word-wrapped to the label's actual width; the
        // 10000-pixel-tall rectangle only keeps that height from being clipped.
        const int lines = metrics.boundingRect(QRect(0, 0, status->width(), 10000), Qt::TextWordWrap, text).height();
        EXPECT_GE(status->height(), lines) << "every line shows";
        EXPECT_GE(status->y(), title->geometry().bottom() + 1) << "clear of the title";
        EXPECT_LE(status->geometry().bottom(), firstRow->y()) << "above the first row";
        EXPECT_LE(status->geometry().right(), firstRow->geometry().right()) << "inside the card";
        // The panel must be at least as tall as its layout asks for at the current width.
        EXPECT_GE(panel.height(), panel.layout()->totalHeightForWidth(panel.width())) << "the panel holds it all";
        if (shortest == 0) shortest = panel.height();
    }
    EXPECT_GT(panel.height(), shortest) << "the longest line makes the panel taller";
}

// The token is taken before the task is moved into the model, so the test can still see whether
// Stop signalled that task's stop source.
TEST_F(TrayPanelTest, StopRequestsStopOnTheRunningPatrolOnly) {
    RecordingShell shell;
    TrayPanel panel(model(), shell);
    activate("/a");
    PatrolTask task;
    const std::stop_token token = task.stop.get_token();
    stage(model()).setPatrolTask(std::move(task));
    patrolling("/a", std::nullopt);
    panel.show();
    QTest::mouseClick(panel.findChild<KobbinButton*>(QStringLiteral("tray.stopPatrol")), Qt::LeftButton);
    EXPECT_TRUE(token.stop_requested());
    EXPECT_TRUE(model().isPatrolling()) << "the model ends the patrol itself";
    EXPECT_TRUE(harness_.fakes.haptics->patterns.empty()) << "the tray's Stop plays no haptic";
    EXPECT_TRUE(shell.calls.empty());
}

// The tray's Stop ends "Patrol all realms" as the patrol page's does, also
// when it lands once a realm's walk is saved and before the next realm starts.
TEST_F(TrayPanelTest, StopBetweenTwoRealmsEndsTheRunOfPatrolAll) {
    // Uses real realm folders and the real snapshot store, so each finished walk shows up as a
    // saved snapshot.
    const FileUrl a = harness_.makeRealm("a");
    const FileUrl b = harness_.makeRealm("b");
    for (const FileUrl& realm : {a, b}) stage(model()).grantStore()->grant(realm);
    harness_.publishGrants();
    // Opens the store file afresh on each call, so it reads what is on disk at that moment, keyed
    // by the realm's standardized path.
    const auto stored = [this](const FileUrl& realm) {
        return tessik::SnapshotStore(harness_.supportURL().appending("snapshots.json"))
            .snapshots(realm.standardized().path())
            .size();
    };
    RecordingShell shell;
    TrayPanel panel(model(), shell);
    panel.show();
    QApplication::processEvents();
    QTest::mouseClick(panel.findChild<KobbinButton*>(QStringLiteral("tray.patrolAll")), Qt::LeftButton);
    // The run must begin with realm a for the later check that b was never walked to mean
    // anything.
    ASSERT_TRUE(model().patrollingRootURL());
    ASSERT_EQ(model().patrollingRootURL()->path(), a.path());
    QApplication::processEvents();

    // The first realm's walk ends and is saved; its result waits for the event loop.
    harness_.fakes.executor->runAll();
    // One saved snapshot for a shows the first walk has finished, so Stop lands in the gap before
    // b starts.
    ASSERT_EQ(stored(a), 1u);
    auto* stop = panel.findChild<KobbinButton*>(QStringLiteral("tray.stopPatrol"));
    ASSERT_TRUE(stop->isVisible());
    const size_t haptics = harness_.fakes.haptics->patterns.size();
    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_EQ(harness_.fakes.haptics->patterns.size(), haptics) << "the tray's Stop plays no haptic";
    // Settling lets the queued walk result and the stop request both be handled before the checks.
    harness_.settle();

    EXPECT_EQ(stored(b), 0u) << "no further realm is patrolled";
    EXPECT_FALSE(model().isPatrolling());
    EXPECT_FALSE(model().patrols().patrolWorkRunning());
    // After the stopped run, the active realm is still the first realm.
    EXPECT_EQ(model().activeRootURL()->path(), a.path());
}

// Each of the three buttons maps to one ShellActions call, and the calls are recorded in the order
// clicked.
TEST_F(TrayPanelTest, WindowCommandsGoToTheShell) {
    RecordingShell shell;
    TrayPanel panel(model(), shell);
    panel.show();
    for (const char* name : {"tray.openVarneth", "tray.settings", "tray.quit"})
        QTest::mouseClick(panel.findChild<KobbinButton*>(QString::fromLatin1(name)), Qt::LeftButton);
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"openMainWindow", "openSettings", "quit"}));
}

TEST_F(TrayPanelTest, TidyWithoutADesktopGrantBringsTheMainWindowForwardAndAsksForIt) {
    // HOME and XDG_CONFIG_HOME point into the test folder for the whole test, so the Desktop is
    // looked up under the test's own home.
    const tessik::test::ScopedEnv home("HOME", harness_.dir.makeDir("home"));
    const tessik::test::ScopedEnv noUserDirs("XDG_CONFIG_HOME", harness_.dir.makeDir("home/.config"));
    harness_.dir.makeDir("home/Desktop");
    RecordingShell shell;
    TrayPanel panel(model(), shell);
    panel.show();
    ASSERT_FALSE(model().grantedDesktopURL().has_value());
    QTest::mouseClick(panel.findChild<KobbinButton*>(QStringLiteral("tray.tidyDesktop")), Qt::LeftButton);
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"openMainWindow"}));
    // Exactly one folder request is made, and its prompt asks for the Desktop.
    ASSERT_EQ(harness_.fakes.folderPicker->requests().size(), 1u);
    EXPECT_EQ(harness_.fakes.folderPicker->requests()[0].prompt, QStringLiteral("Grant the Desktop"));
}

// The Desktop is granted through the grant flow using a queued picker answer, and review-only mode
// is on. The tray's tidy still moves the file, without opening any window.
TEST_F(TrayPanelTest, TidyWithTheDesktopGrantedStashesAtOnceEvenUnderReviewOnly) {
    const tessik::test::ScopedEnv home("HOME", harness_.dir.makeDir("home"));
    const tessik::test::ScopedEnv noUserDirs("XDG_CONFIG_HOME", harness_.dir.makeDir("home/.config"));
    const std::string desktop = harness_.dir.makeDir("home/Desktop");
    harness_.dir.writeFile("home/Desktop/notes.txt", "x");
    harness_.fakes.folderPicker->queueAnswer(FileUrl::fromPath(desktop, true));
    model().grantFlow().grantDesktop();
    harness_.settle();
    ASSERT_TRUE(model().grantedDesktopURL().has_value());
    ASSERT_TRUE(model().reviewOnlyMode());

    RecordingShell shell;
    TrayPanel panel(model(), shell);
    panel.show();
    QTest::mouseClick(panel.findChild<KobbinButton*>(QStringLiteral("tray.tidyDesktop")), Qt::LeftButton);
    harness_.settle();
    EXPECT_TRUE(shell.calls.empty()) << "no window, no confirmation";
    EXPECT_EQ(model().lastActionMessage(), QStringLiteral("Done. 1 item stashed. Your Desktop is yours again."));
    // The file is gone from the Desktop, so the stash actually moved it rather than only reporting
    // that it did.
    EXPECT_FALSE(std::filesystem::exists(desktop + "/notes.txt"));
}

// The panel is centred on the anchor, placed 4 pixels below it, or 4 pixels above when below would
// run off the screen, and kept inside the screen. Example: an anchor at x 1000 with width 24 has
// centre 1012; minus half of 280 gives x 872, and its bottom 24 plus 4 gives y 28.
TEST(TrayPanelPosition, UnderTheIconAboveItAtTheBottomAndAlwaysOnScreen) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize panel(280, 400);
    struct Case {
        QRect anchor;
        QPoint expected;
    };
    const Case cases[] = {
        {QRect(1000, 0, 24, 24), QPoint(1012 - 140, 28)},        // top bar: centred below
        {QRect(1900, 0, 20, 24), QPoint(1920 - 280, 28)},        // right edge: kept on screen
        {QRect(0, 0, 20, 24), QPoint(0, 28)},                    // left edge
        {QRect(1000, 1056, 24, 24), QPoint(1012 - 140, 1052 - 400)},  // bottom panel: above
    };
    for (const Case& c : cases) EXPECT_EQ(trayPanelPosition(c.anchor, panel, screen), c.expected) << c.anchor.x();
    // A screen too short for either side: as low as it fits.
    EXPECT_EQ(trayPanelPosition(QRect(500, 100, 10, 10), QSize(280, 1000), QRect(0, 0, 1920, 1050)),
              QPoint(505 - 140, 50));
}

// Renders the panel in every palette theme, light and dark, and checks its edge pixels against the
// paper colour.
TEST_F(TrayPanelTest, APanelWithAFrameAHardShadowAndFullWidthRowsInEveryTheme) {
    // The look is global, so it is saved here and restored after both loops.
    const Look before = currentLook();
    stage(model()).setGrants({grant("/a"), grant("/b")});
    activate("/a");
    for (AppPaletteTheme theme : AppPaletteTheme::allCases()) {
        for (Appearance appearance : {Appearance::light, Appearance::dark}) {
            SCOPED_TRACE(std::string(theme.rawValue()) + (appearance == Appearance::dark ? " dark" : " light"));
            const Look look{theme, appearance};
            setCurrentLook(look);
            RecordingShell shell;
            TrayPanel panel(model(), shell);
            panel.show();
            QApplication::processEvents();
            const QImage picture = panel.grab().toImage();
            const QColor paper = look.color(PaletteColor::paper);
            // Sum of absolute RGB differences. The frame must differ from paper by more than 40,
            // the shadow by more than 25, and the top-right corner by less than 6.
            auto distance = [](QColor a, QColor b) {
                return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
            };
            const int middleY = picture.height() / 2;
            const int middleX = picture.width() / 2;
            // The frame on the left and top edges, the shadow along the right and bottom.
            EXPECT_GT(distance(picture.pixelColor(0, middleY), paper), 40) << "no frame on the left edge";
            EXPECT_GT(distance(picture.pixelColor(middleX, 0), paper), 40) << "no frame on the top edge";
            EXPECT_GT(distance(picture.pixelColor(picture.width() - 1, middleY), paper), 25) << "no shadow on the right";
            EXPECT_GT(distance(picture.pixelColor(middleX, picture.height() - 1), paper), 25) << "no shadow below";
            // The shadow is offset: the top right corner is paper.
            EXPECT_LT(distance(picture.pixelColor(picture.width() - 1, 0), paper), 6);

            // Every row is as wide as the one beside it.
            std::vector<int> widths;
            for (KobbinButton* row : panel.findChildren<KobbinButton*>())
                if (row->isVisible()) widths.push_back(row->width());
            // With two grants and an active realm, at least five rows are visible.
            ASSERT_GE(widths.size(), 5u);
            for (int width : widths) EXPECT_EQ(width, widths.front());
            // Every row must be at least kWidth minus 32 pixels wide.
            EXPECT_GE(widths.front(), TrayPanel::kWidth - 2 * 14 - 4);
        }
    }
    setCurrentLook(before);
}

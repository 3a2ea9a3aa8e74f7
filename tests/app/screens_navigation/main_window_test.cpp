#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QPointer>
#include <QApplication>
#include <QSplitter>
#include <QTest>

#include "actions/stash_operation.h"
#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/app_model_stager.h"
#include "model/automation.h"
#include "model/patrol_runs.h"
#include "model/territories.h"
#include "realms/grant.h"
#include "realms/grant_store.h"
#include "scan/scan_session.h"
#include "screens/browse/breadcrumb_bar.h"
#include "screens/browse/browse_table.h"
#include "screens/navigation/desktop_tidy_section.h"
#include "screens/navigation/sidebar.h"
#include "screens/navigation/walkthrough.h"
#include "screens/territories/territories_page_view.h"
#include "screens/territories/territory_chip.h"
#include "shell/page_factories.h"
#include "shell/scene_content.h"
#include "shell/sweep_view.h"
#include "support/app/stand_in_pages.h"
#include "support/app/event_loop.h"
#include "support/app/model_harness.h"
#include "support/app/recording_dialog_presenter.h"
#include "support/app/recording_shell_actions.h"
#include "support/scoped_env.h"
#include "ui/animations.h"
#include "ui/app_palette.h"
#include "ui/page_picker.h"
#include "ui/theme_controller.h"

namespace varneth::test {
namespace {

using tessik::FileUrl;
using Pattern = Haptics::Pattern;

// The main window's content over a model in a temporary home (its own
// configuration, data and Desktop), with recorded dialogs and stand-in pages.
class MainWindowTest : public ::testing::Test {
protected:
    // The initializers read harness.dir and pass home into the environment guards. This works only
    // because harness, then home, are declared before the members that use them.
    MainWindowTest()
        : home(harness.dir.makeDir("home")),
          homeEnv("HOME", home),
          configEnv("XDG_CONFIG_HOME", harness.dir.makeDir("home/.config")),
          dataEnv("XDG_DATA_HOME", harness.dir.makeDir("home/.local/share")),
          theme(harness.preferences, [] { return Appearance::light; }),
          context{harness.model(), shell, theme, dialogs} {
        // With animations off, frame steps run within a few loop turns instead of waiting on
        // timers, so pages appear as they are picked.
        Animations::setEnabled(false);
        // The tidy tests and the Desktop shortcut expect this folder to exist.
        harness.dir.makeDir("home/Desktop");
    }
    ~MainWindowTest() override {
        // The view goes first and its pending events are drained while the harness, context and
        // recorders it uses are still alive.
        view.reset();
        drainEvents();
    }

    // The window over these pages, the walkthrough already seen unless told.
    void open(PageFactories pages, bool seenWalkthrough = true) {
        // The preference has to be set before the view is built, since showing the window is when
        // the walkthrough would open. Passing false leaves the stored value untouched rather than
        // clearing it.
        if (seenWalkthrough) harness.preferences->setBool(QStringLiteral("hasSeenWalkthrough"), true);
        view = std::make_unique<SweepView>(context, std::move(pages));
        // A fixed size keeps layout-dependent checks, such as the sidebar width, the same on every
        // run.
        view->resize(1120, 760);
        view->show();
        drainEvents();
    }

    SweepView& show(bool seenWalkthrough = true) {
        open(standInPages(), seenWalkthrough);
        // The model's look at the folders that showing the window asks for.
        harness.settle();
        return *view;
    }

    // Makes the folder under the temporary home and grants it through the store. Publishing makes
    // the model and the sidebar see it. The returned URL is the one granted, not standardized.
    FileUrl grant(const std::string& relative) {
        const FileUrl url = FileUrl::fromPath(harness.dir.makeDir("home/" + relative), true);
        stage(model()).grantStore()->grant(url);
        harness.publishGrants();
        return url;
    }

    AppModel& model() { return harness.model(); }

    // The window with the real browse page; the other pages stand in.
    void showWithTheBrowsePage() {
        PageFactories pages = standInPages();
        pages.browse = PageFactories::standard().browse;
        open(std::move(pages));
    }

    // The realm chosen and Browse picked, its folder listed.
    QWidget* openBrowse(const FileUrl& realm) {
        model().selectRealm(realm);
        harness.settle();
        // Segment 1 is Browse and segment 0 is Patrol, as the first test checks by their text.
        QTest::mouseClick(view->pagePicker()->segment(1), Qt::LeftButton);
        // Listing the folder goes through the session executor, and work queued in one round may
        // only run in the next. The five rounds each run it, settle the model and drain the loop.
        for (int round = 0; round < 5; ++round) {
            harness.sessionExecutor->runAll();
            harness.settle();
            drainEvents();
        }
        return page();
    }
    std::string activePath() {
        // Empty when no realm is active. Otherwise it is the standardized path, which is what the
        // tests compare with.
        return model().activeRootURL() ? model().activeRootURL()->standardized().path() : std::string();
    }
    QWidget* page() const { return view->currentPage(); }
    QString pageName() const { return page() ? page()->objectName() : QString(); }
    std::vector<RealmRowView*> rows() const {
        std::vector<RealmRowView*> found;
        // Rows the sidebar keeps hidden are left out, so counts reflect only what the person sees.
        for (auto* row : view->sidebar()->findChildren<RealmRowView*>(QStringLiteral("sidebar.realmRow")))
            if (!row->isHidden()) found.push_back(row);
        return found;
    }
    RealmRowView* row(const FileUrl& realm) const {
        for (RealmRowView* r : rows())
            if (r->property("realmPath").toString().toStdString() == realm.path()) return r;
        return nullptr;
    }
    WalkthroughView* openWalkthrough() const {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* sheet = qobject_cast<WalkthroughView*>(widget); sheet && sheet->isVisible()) return sheet;
        return nullptr;
    }

    // Declaration order is construction order: the harness first, since everything else reads its
    // directory or model, and the view last, over the context.
    ModelHarness harness;
    std::string home;
    tessik::test::ScopedEnv homeEnv, configEnv, dataEnv;
    RecordingShellActions shell;
    RecordingDialogPresenter dialogs;
    ThemeController theme;
    SceneContext context;
    std::unique_ptr<SweepView> view;
};

TEST_F(MainWindowTest, ThePageFollowsTheRealmsAndThePicker) {
    SweepView& sweep = show();
    // With no grants, the welcome page shows and there is no page picker.
    EXPECT_EQ(pageName(), "welcome");
    EXPECT_TRUE(sweep.pagePicker()->isHidden());

    const FileUrl pictures = grant("Pictures");
    // Granting a realm without choosing one leads to the territories.
    EXPECT_EQ(pageName(), "placeholder.territories");
    model().selectRealm(pictures);
    harness.settle();
    // A newly chosen realm opens on Patrol.
    EXPECT_EQ(pageName(), "placeholder.patrol");
    ASSERT_FALSE(sweep.pagePicker()->isHidden());
    EXPECT_EQ(sweep.pagePicker()->segment(0)->text(), "Patrol");
    EXPECT_EQ(sweep.pagePicker()->segment(1)->text(), "Browse");

    QTest::mouseClick(sweep.pagePicker()->segment(1), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(sweep.state().page(), DetailPage::browse);
    EXPECT_EQ(pageName(), "placeholder.browse");

    // Another realm opens on the page last picked; without an active realm the territories show.
    const FileUrl music = grant("Music");
    model().selectRealm(music);
    harness.settle();
    EXPECT_EQ(pageName(), "placeholder.browse");
    model().territories().showTerritories();
    harness.settle();
    EXPECT_EQ(pageName(), "placeholder.territories");
    EXPECT_TRUE(sweep.pagePicker()->isHidden());

    // Patrol is picked here, and the next realm chosen opens on Patrol again.
    QTest::mouseClick(sweep.pagePicker()->segment(0), Qt::LeftButton);
    model().selectRealm(music);
    harness.settle();
    EXPECT_EQ(pageName(), "placeholder.patrol");
}

// The territories page is made once: it is shown again as it was left, and
// what changed while other pages showed is brought up to date as it shows.
// The realm's pages are still made afresh each time.
TEST_F(MainWindowTest, TheTerritoriesPageIsKeptAndCatchesUpWhenItShowsAgain) {
    PageFactories pages = standInPages();
    pages.territories = PageFactories::standard().territories;
    open(std::move(pages));
    // Counts chips visible relative to the page itself, so the count holds whether or not the page
    // is currently on screen.
    const auto chips = [this] {
        int shown = 0;
        for (auto* chip : page()->findChildren<TerritoryChip*>())
            if (chip->isVisibleTo(page())) ++shown;
        return shown;
    };

    const FileUrl pictures = grant("Pictures");
    grant("Music");
    model().territories().loadTerritories();
    harness.settle();
    ASSERT_EQ(pageName(), "territories.page");
    // QPointer turns null if the page is deleted, which is how keeping and remaking are told apart
    // below.
    const QPointer<QWidget> territories = page();
    EXPECT_EQ(chips(), 2);

    model().selectRealm(pictures);
    harness.settle();
    ASSERT_EQ(pageName(), "placeholder.patrol");
    const QPointer<QWidget> patrol = page();
    EXPECT_FALSE(territories.isNull());
    EXPECT_TRUE(territories->isHidden());
    // A grant made while the territories page is hidden. It must show up only once the page shows
    // again.
    grant("Videos");
    model().territories().loadTerritories();
    harness.settle();

    model().territories().showTerritories();
    harness.settle();
    drainEvents();
    EXPECT_EQ(page(), territories.data());
    EXPECT_TRUE(territories->isVisible());
    EXPECT_EQ(chips(), 3);
    // The realm's page was deleted when the territories took over.
    EXPECT_TRUE(patrol.isNull());

    model().selectRealm(pictures);
    harness.settle();
    EXPECT_EQ(pageName(), "placeholder.patrol");
    // A new patrol page, not the one deleted earlier.
    EXPECT_NE(page(), patrol.data());
}

// Made on the frame Browse is first picked in, the browse page took that frame
// past its end: it is made hidden while the realm's page shows, and picking
// Browse shows that page. Only with animations: tests and pictures see pages
// made as they are picked.
TEST_F(MainWindowTest, TheBrowsePageIsMadeAheadWhileTheRealmsPageShows) {
    showWithTheBrowsePage();
    const FileUrl pictures = grant("Pictures");

    // Animations stay on only for the wait, so the browse page can be made on a later frame behind
    // the patrol page.
    Animations::setEnabled(true);
    model().selectRealm(pictures);
    harness.settle();
    ASSERT_EQ(pageName(), "placeholder.patrol");
    QPointer<QWidget> ahead;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        ahead = view->findChild<QWidget*>(QStringLiteral("browse.page"));
        return !ahead.isNull();
    }, 5000)) << "no browse page made behind the realm's page";
    // Switched off again before clicking, so the rest of the test and the teardown run as every
    // other test does.
    Animations::setEnabled(false);
    ASSERT_TRUE(ahead);
    EXPECT_FALSE(ahead->isVisible());
    EXPECT_EQ(pageName(), "placeholder.patrol");

    QTest::mouseClick(view->pagePicker()->segment(1), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(page(), ahead.data());
    EXPECT_TRUE(ahead->isVisible());
}

// Put away, the kept browse page leaves its trail and footer as they were
// while the realm is left, and its next visit, to another realm, shows that
// realm's.
TEST_F(MainWindowTest, AnAwayBrowsePageCatchesUpOnItsNextVisit) {
    showWithTheBrowsePage();
    const FileUrl pictures = grant("Pictures");
    const FileUrl music = grant("Music");
    // One file in Pictures and three in Music, so the two footers differ.
    harness.dir.writeFile("home/Pictures/photo", std::string(10, 'p'));
    for (int i = 0; i < 3; ++i) harness.dir.writeFile("home/Music/song " + std::to_string(i), std::string(20, 's'));
    // The title of the first crumb, or empty when no crumb is found.
    const auto rootCrumb = [](QWidget* browse) {
        auto* crumb = browse->findChild<CrumbButton*>(QStringLiteral("browse.crumb.0"));
        return crumb ? crumb->item().title : QString();
    };
    QWidget* browse = openBrowse(pictures);
    ASSERT_EQ(pageName(), "browse.page");
    auto* footer = browse->findChild<QLabel*>(QStringLiteral("browse.footer"));
    ASSERT_TRUE(footer);
    const QString picturesFooter = footer->text();
    ASSERT_EQ(rootCrumb(browse), "Pictures");

    model().territories().showTerritories();
    harness.settle();
    drainEvents();
    ASSERT_TRUE(browse->isHidden());
    // The footer and trail must stay as Pictures left them while the page is hidden.
    EXPECT_EQ(footer->text(), picturesFooter) << "refreshed while away";
    EXPECT_EQ(rootCrumb(browse), "Pictures") << "refreshed while away";

    ASSERT_EQ(openBrowse(music), browse);
    EXPECT_EQ(rootCrumb(browse), "Music");
    EXPECT_NE(footer->text(), picturesFooter);
    // Music holds three songs, so its footer should mention 3.
    EXPECT_TRUE(footer->text().contains(QStringLiteral("3"))) << footer->text().toStdString();
}

// The browse page is made once too, yet every visit shows it as a new page
// would: at the top, without a current row, with the header's widths and
// sort indicator as made and the filter's undo empty, whichever way the
// person left it; the selection, the filter and the order are the window's
// and the session's and stay.
TEST_F(MainWindowTest, TheKeptBrowsePageStartsEachVisitAfresh) {
    showWithTheBrowsePage();
    const FileUrl pictures = grant("Pictures");
    const FileUrl music = grant("Music");
    // Eighty files sized 1 to 80 bytes, enough rows for the table to scroll and to be sorted by
    // size.
    for (int i = 0; i < 80; ++i) harness.dir.writeFile("home/Pictures/photo " + std::to_string(i), std::string(i + 1, 'p'));
    struct Case {
        const char* leaving;
        std::function<void()> leave;
        FileUrl back;
    } cases[] = {
        {"for Patrol", [&] { QTest::mouseClick(view->pagePicker()->segment(0), Qt::LeftButton); }, pictures},
        {"for the territories", [&] { model().territories().showTerritories(); }, pictures},
        {"for another realm", [&] { model().selectRealm(music); }, pictures},
    };
    QPointer<QWidget> first;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leaving);
        QWidget* browse = openBrowse(pictures);
        ASSERT_EQ(pageName(), "browse.page");
        // The first visit's page is remembered; every later visit must bring back that same
        // widget.
        if (!first) first = browse;
        EXPECT_EQ(browse, first.data()) << "the page was made again";
        auto* table = browse->findChild<BrowseTable*>(QStringLiteral("browse.table"));
        auto* filter = browse->findChild<QLineEdit*>(QStringLiteral("browse.filter"));
        ASSERT_TRUE(table && filter);
        ASSERT_GT(table->model()->rowCount(), 40);

        // Everything the person can leave behind.
        QHeaderView* header = table->horizontalHeader();
        // Widths of sections 1 to 3 as the page made them; only section 2 is resized below.
        const std::vector<int> widths = {header->sectionSize(1), header->sectionSize(2), header->sectionSize(3)};
        header->resizeSection(2, 220);
        filter->setFocus();
        // Typing goes into the filter's undo history, which must be gone on the next visit.
        QTest::keyClicks(filter, "photo");
        drainEvents();
        const int shownRows = table->model()->rowCount();
        table->selectRow(3);
        table->verticalScrollBar()->setValue(table->verticalScrollBar()->maximum());
        // A click on section 0 of the header sorts by that column, moving the indicator away from
        // where it was made.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 20, header->height() / 2));
        drainEvents();
        ASSERT_EQ(header->sortIndicatorSection(), 0);
        // The session's order and the window's selection are expected to outlive the visit, unlike
        // the header.
        const int order = int(model().session()->sortOrder());
        const SweepState::Selection selected = view->state().selection();
        ASSERT_EQ(selected.size(), 1u);

        c.leave();
        harness.settle();
        drainEvents();
        ASSERT_EQ(openBrowse(c.back), browse);
        EXPECT_EQ(table->verticalScrollBar()->value(), 0);
        // The keyboard on the row kept chosen, not on none while one is drawn chosen.
        ASSERT_TRUE(table->currentIndex().isValid());
        EXPECT_TRUE(table->selectionModel()->isRowSelected(table->currentIndex().row(), {}));
        // The indicator is back on section 1, descending, as the page made it, while the session's
        // own order below is unchanged.
        EXPECT_EQ(header->sortIndicatorSection(), 1);
        EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
        EXPECT_EQ(int(model().session()->sortOrder()), order) << "the session's order stays";
        EXPECT_EQ((std::vector<int>{header->sectionSize(1), header->sectionSize(2), header->sectionSize(3)}), widths);
        // The filter shows the session's filter text but has no undo history of its own.
        EXPECT_EQ(filter->text(), QString::fromStdString(model().session()->filterText()));
        EXPECT_FALSE(filter->isUndoAvailable());
        EXPECT_EQ(table->model()->rowCount(), shownRows);
        EXPECT_EQ(view->state().selection(), selected);
        EXPECT_EQ(table->selectedNodes().size(), 1u);

        // Cleared so the next case's typing starts from an empty filter instead of appending to
        // "photo".
        filter->clear();
        drainEvents();
    }
}

TEST_F(MainWindowTest, APaletteChangeKeepsTheContentThePageAndItsState) {
    const FileUrl pictures = grant("Pictures");
    SweepView& sweep = show();
    model().selectRealm(pictures);
    harness.settle();
    QTest::mouseClick(sweep.pagePicker()->segment(1), Qt::LeftButton);
    drainEvents();
    QPointer<SidebarView> oldSidebar = sweep.sidebar();

    // The theme key changes in the preferences, and systemAppearanceChanged makes the controller
    // apply it.
    harness.preferences->setString(QString::fromLatin1(kPaletteThemeKey), QStringLiteral("ember"));
    theme.systemAppearanceChanged();
    drainEvents();
    // The same sidebar widget means the content was restyled, not rebuilt.
    EXPECT_EQ(oldSidebar.data(), sweep.sidebar()) << "the content was made again";
    EXPECT_EQ(sweep.state().page(), DetailPage::browse);
    EXPECT_EQ(sweep.pagePicker()->currentIndex(), 1);
    EXPECT_EQ(pageName(), "placeholder.browse");
}

// The sidebar keeps the width the person gave it through changes of look,
// also when a second change arrives before the first was laid out.
TEST_F(MainWindowTest, ThePaletteChangesKeepTheSidebarWidth) {
    SweepView& sweep = show();
    sweep.resize(1120, 760);
    auto sidebarWidth = [&] { return sweep.sidebar()->width(); };
    auto* split = sweep.findChild<QSplitter*>(QStringLiteral("sweep.split"));
    ASSERT_TRUE(split);
    // 300 plus 820 fills the 1120-pixel window.
    split->setSizes({300, 820});
    drainEvents();
    ASSERT_EQ(sidebarWidth(), 300);

    harness.preferences->setString(QString::fromLatin1(kPaletteThemeKey), QStringLiteral("ember"));
    theme.systemAppearanceChanged();
    drainEvents();
    EXPECT_EQ(sidebarWidth(), 300);

    // Two changes in a row with no drain between them, so the second arrives before the first has
    // been laid out.
    harness.preferences->setString(QString::fromLatin1(kPaletteThemeKey), QStringLiteral("tide"));
    theme.systemAppearanceChanged();
    harness.preferences->setString(QString::fromLatin1(kPaletteThemeKey), QStringLiteral("dusk"));
    theme.systemAppearanceChanged();
    drainEvents();
    EXPECT_EQ(sidebarWidth(), 300);
}

TEST_F(MainWindowTest, ChoosingARealmInTheSidebarSelectsItAndMovesTheHighlight) {
    const FileUrl pictures = grant("Pictures");
    const FileUrl music = grant("Music");
    show();
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_FALSE(row(pictures)->property("active").toBool());

    QTest::mouseClick(row(music)->button(), Qt::LeftButton);
    harness.settle();
    EXPECT_EQ(activePath(), music.standardized().path());
    EXPECT_TRUE(row(music)->property("active").toBool());
    EXPECT_FALSE(row(pictures)->property("active").toBool());
    // The first choice of a realm plays one generic haptic.
    EXPECT_EQ(harness.fakes.haptics->patterns, std::vector<Pattern>{Pattern::generic});

    QTest::mouseClick(row(pictures)->button(), Qt::LeftButton);
    harness.settle();
    EXPECT_EQ(activePath(), pictures.standardized().path());
    EXPECT_TRUE(row(pictures)->property("active").toBool());
    EXPECT_FALSE(row(music)->property("active").toBool());

    // The header leads back to the territories.
    QTest::mouseClick(view->sidebar()->findChild<QAbstractButton*>(QStringLiteral("sidebar.header")), Qt::LeftButton);
    harness.settle();
    EXPECT_FALSE(model().activeRootURL());
    EXPECT_EQ(pageName(), "placeholder.territories");
}

// Every change the sidebar hears of leaves each row showing its realm as the
// model has it (name, shield, highlight); a change of the highlight alone
// moves it without taking the rows away, so the row the keyboard chose keeps
// the focus.
TEST_F(MainWindowTest, TheSidebarRowsFollowEachChangeAndStayWhenOnlyTheHighlightMoves) {
    // A fixed identity that one case saves as the Pictures realm's shield.
    const tessik::RealmIdentity custom(tessik::RealmIdentity::FieldShape::kite, tessik::RealmIdentity::Division::halved,
                                       tessik::RealmIdentity::Tincture::plum, tessik::RealmIdentity::Tincture::sand,
                                       tessik::RealmIdentity::Charge::key, tessik::RealmIdentity::Species::dragon);
    using Grant = std::function<FileUrl(const std::string&)>;
    struct Case {
        const char* change;
        std::function<void(AppModel&, const Grant&, const FileUrl& pictures, const FileUrl& music)> apply;
        bool rowsStay;
    } cases[] = {
        {"another realm chosen",
         [](AppModel& model, const Grant&, const FileUrl&, const FileUrl& music) { model.selectRealm(music); }, true},
        {"back to the territories",
         [](AppModel& model, const Grant&, const FileUrl&, const FileUrl&) { model.territories().showTerritories(); }, true},
        {"a patrol of every realm",
         [](AppModel& model, const Grant&, const FileUrl&, const FileUrl&) { model.patrols().patrolAllRealms(); }, true},
        {"a shield changed",
         [custom](AppModel& model, const Grant&, const FileUrl& pictures, const FileUrl&) {
             model.saveShield(custom, pictures.standardized().path());
         },
         false},
        {"a realm granted",
         [](AppModel&, const Grant& grant, const FileUrl& pictures, const FileUrl&) {
             // For the last case, index 4, this grants "Pictures 4 videos".
             grant(pictures.lastPathComponent() + " videos");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // Grants from earlier cases stay in the model, so each case grants fresh folders, e.g.
        // "Pictures 0" and "Music 0".
        const std::string n = std::to_string(&c - cases);
        const FileUrl pictures = grant("Pictures " + n);
        const FileUrl music = grant("Music " + n);
        show();
        // Focus can only be set and checked once the window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
        model().selectRealm(pictures);
        harness.settle();
        drainEvents();
        std::vector<QPointer<RealmRowView>> before;
        for (RealmRowView* r : rows()) before.emplace_back(r);
        // The keyboard's row, which must keep the focus in the cases where the rows stay.
        row(pictures)->button()->setFocus(Qt::TabFocusReason);

        c.apply(model(), [this](const std::string& folder) { return grant(folder); }, pictures, music);
        harness.settle();
        drainEvents();
        const std::vector<RealmRowView*> after = rows();
        // Every grant, including those of earlier cases, has a row.
        ASSERT_EQ(after.size(), model().grants().size());
        for (RealmRowView* r : after) {
            const std::string path = r->property("realmPath").toString().toStdString();
            // Each row's shield, highlight property and row state must agree with the model after
            // the change.
            EXPECT_EQ(r->button()->identity(), model().realmIdentityStore().identity(path)) << path;
            EXPECT_EQ(r->property("active").toBool(), activePath() == path) << path;
            EXPECT_EQ(r->row().active, activePath() == path) << path;
        }
        // In these cases the same row widgets must remain, in the same order.
        if (c.rowsStay) {
            ASSERT_EQ(after.size(), before.size());
            for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], before[i].data());
            EXPECT_TRUE(row(pictures)->button()->hasFocus());
        }
        // Dropped so the next case's show builds a fresh view.
        view.reset();
    }
}

TEST_F(MainWindowTest, RemovingARealmAsksFirstAndCancelKeepsIt) {
    const FileUrl pictures = grant("Pictures");
    show();
    model().selectRealm(pictures);
    harness.settle();
    const auto remove = [&] {
        auto* action = row(pictures)->findChild<QAction*>(QStringLiteral("sidebar.removeRealmAction"));
        ASSERT_TRUE(action);
        action->trigger();
    };

    remove();
    // Removal asks first and is held pending until the dialog is answered.
    ASSERT_TRUE(dialogs.current());
    EXPECT_EQ(dialogs.current()->title, "Remove Pictures?");
    EXPECT_TRUE(view->sidebar()->pendingRemoval());
    ASSERT_TRUE(dialogs.press("Cancel"));
    harness.settle();
    EXPECT_FALSE(view->sidebar()->pendingRemoval());
    EXPECT_EQ(model().grants().size(), 1u);
    // Cancelling plays no haptic.
    EXPECT_TRUE(harness.fakes.haptics->patterns.empty());

    remove();
    ASSERT_TRUE(dialogs.press("Remove Realm"));
    harness.settle();
    EXPECT_TRUE(model().grants().empty());
    EXPECT_TRUE(stage(model()).grantStore()->grants().empty());
    EXPECT_FALSE(model().activeRootURL());
    // Confirmed removal plays a single levelChange haptic and takes the grant out of the store
    // too.
    EXPECT_EQ(harness.fakes.haptics->patterns, std::vector<Pattern>{Pattern::levelChange});
    EXPECT_TRUE(rows().empty());
    // With the last realm gone the window falls back to the welcome page.
    EXPECT_EQ(pageName(), "welcome");
}

TEST_F(MainWindowTest, AVanishedFolderShowsDisconnectedWithGrantAgainAndCanStillBeRemoved) {
    const FileUrl backup = grant("Backup");
    grant("Music");
    // Removed before the window shows, so the model's first look finds the folder missing.
    ASSERT_EQ(::rmdir(backup.path().c_str()), 0);
    show();
    RealmRowView* gone = row(backup);
    ASSERT_TRUE(gone);
    EXPECT_FALSE(gone->property("connected").toBool());
    EXPECT_FALSE(gone->button()->isEnabled());
    auto* regrant = gone->findChild<QAbstractButton*>(QStringLiteral("sidebar.regrantButton"));
    ASSERT_TRUE(regrant);
    // The ellipsis is part of the button's text.
    EXPECT_EQ(regrant->text(), QStringLiteral("Grant again\u2026"));
    EXPECT_TRUE(gone->findChild<QAction*>(QStringLiteral("sidebar.removeRealmAction")));

    // The folder comes back; "Grant again…" asks for it through the folder panel and reconnects the realm.
    harness.dir.makeDir("home/Backup");
    // Queued before the click, so the fake folder panel answers with the realm's own folder.
    harness.fakes.folderPicker->queueAnswer(backup);
    QTest::mouseClick(regrant, Qt::LeftButton);
    harness.settle();
    EXPECT_EQ(harness.fakes.folderPicker->requests().size(), 1u);
    ASSERT_TRUE(row(backup));
    EXPECT_TRUE(row(backup)->property("connected").toBool());
    EXPECT_TRUE(row(backup)->button()->isEnabled());
    // Granting again reconnects the existing realm; the count stays at two.
    EXPECT_EQ(model().grants().size(), 2u);
}

// A realm's folder moved away and back (the same folder, so its grant finds it
// again): its row follows at each moment the model looks at the folders.
TEST_F(MainWindowTest, ARowFollowsItsFolderGoingAndComingBack) {
    struct Case {
        const char* when;
        std::function<void(AppModel&, SweepView&, const tessik::Grant&)> look;
    } cases[] = {
        {"the window shows again",
         [](AppModel&, SweepView& view, const tessik::Grant&) {
             view.hide();
             view.show();
         }},
        {"a stand-guard watcher reports",
         [](AppModel& model, SweepView&, const tessik::Grant& g) { model.automation().watcherDidSettle(g); }},
        {"a patrol of the realm", [](AppModel& model, SweepView&, const tessik::Grant&) { model.patrols().patrolActiveRealm(); }},
        {"a patrol of every realm", [](AppModel& model, SweepView&, const tessik::Grant&) { model.patrols().patrolAllRealms(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        // A separate folder per case, such as "Backup 0", so cases do not meet over a shared
        // grant.
        const std::string name = std::string("Backup ") + std::to_string(&c - cases);
        const FileUrl backup = grant(name);
        // Taken before the folder moves, for the watcher case to report on.
        const tessik::Grant backupGrant = *stage(model()).grantStore()->grantCovering(backup);
        show();
        model().selectRealm(backup);
        harness.settle();
        ASSERT_TRUE(row(backup));
        ASSERT_TRUE(row(backup)->property("connected").toBool());
        // For case 0 this is "<home>/Backup 0 (moved)".
        const std::string away = home + "/" + name + " (moved)";

        ASSERT_EQ(::rename(backup.path().c_str(), away.c_str()), 0);
        c.look(model(), *view, backupGrant);
        harness.settle();
        drainEvents();
        ASSERT_TRUE(row(backup));
        EXPECT_FALSE(row(backup)->property("connected").toBool()) << "gone";
        EXPECT_FALSE(row(backup)->button()->isEnabled());

        ASSERT_EQ(::rename(away.c_str(), backup.path().c_str()), 0);
        c.look(model(), *view, backupGrant);
        harness.settle();
        drainEvents();
        ASSERT_TRUE(row(backup));
        EXPECT_TRUE(row(backup)->property("connected").toBool()) << "back";
        EXPECT_TRUE(row(backup)->button()->isEnabled());
        // Dropped so the next case shows a fresh view.
        view.reset();
    }
}

TEST_F(MainWindowTest, RealmNamesAreShownAsTheyAreAndShortenedInTheMiddle) {
    struct Case {
        const char* label;
        std::string folder;
        QString shown;
    } cases[] = {
        {"markup", "<b>bold", QStringLiteral("<b>bold")},
        {"ampersand", "Tom & Jerry", QStringLiteral("Tom & Jerry")},
        {"right to left", "\u05DE\u05E1\u05DE\u05DB\u05D9\u05DD", QStringLiteral("\u05DE\u05E1\u05DE\u05DB\u05D9\u05DD")},
        {"invalid bytes", "Caf\xe9", QStringLiteral("Caf\uFFFD")},
        {"255 bytes", std::string(120, 'a') + "MIDDLE" + std::string(129, 'z'),
         QString(120, 'a') + "MIDDLE" + QString(129, 'z')},
    };
    std::vector<tessik::Grant> grants;
    for (const Case& c : cases) {
        tessik::Grant g;
        g.path = home + "/" + c.folder;
        grants.push_back(g);
    }
    // Grants are set directly in the given order; the rows are expected in that same order, which
    // the loop relies on.
    stage(model()).setGrants(grants);
    show();
    const std::vector<RealmRowView*> shown = rows();
    ASSERT_EQ(shown.size(), std::size(cases));
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        RealmRowButton* button = shown[i]->button();
        // name() is the full name; shownName(), checked below, is what fits the sidebar.
        EXPECT_EQ(button->name(), cases[i].shown);
        // An "&" is a letter, never a keyboard shortcut.
        EXPECT_TRUE(button->shortcut().isEmpty());
        EXPECT_EQ(button->accessibleName(), cases[i].shown);
    }
    // The long name fits the sidebar by losing its middle: both ends stay.
    const QString longName = shown.back()->button()->shownName();
    EXPECT_LT(longName.size(), cases[4].shown.size());
    EXPECT_TRUE(longName.startsWith(QStringLiteral("aaaa"))) << longName.toStdString();
    EXPECT_TRUE(longName.endsWith(QStringLiteral("zzzz"))) << longName.toStdString();
    // U+2026 is the ellipsis that replaces the middle.
    EXPECT_TRUE(longName.contains(QChar(0x2026)));
}

TEST_F(MainWindowTest, TheWalkthroughOpensOnceAndAgainFromTheHelpLink) {
    show(false);
    WalkthroughView* sheet = openWalkthrough();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(view->state().showingWalkthrough());
    auto* forward = sheet->findChild<QAbstractButton*>(QStringLiteral("walkthrough.forward"));
    auto* skip = sheet->findChild<QAbstractButton*>(QStringLiteral("walkthrough.skip"));
    auto* body = sheet->findChild<QWidget*>(QStringLiteral("walkthrough.body"));
    auto* dots = sheet->findChild<QWidget*>(QStringLiteral("walkthrough.dots"));
    // Every page's body shows whole at the sheet's fixed size, with room
    // between its last line and the page dots.
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE(page);
        // The body's height must reach the height its text needs at its width, and 16 pixels must
        // lie between that text's bottom and the dots.
        EXPECT_GE(body->height(), body->heightForWidth(body->width()));
        const int bodyBottom = body->mapTo(sheet, QPoint(0, body->heightForWidth(body->width()))).y();
        EXPECT_GE(dots->mapTo(sheet, QPoint(0, 0)).y() - bodyBottom, 16);
        EXPECT_TRUE(skip->isVisible());
        QTest::mouseClick(forward, Qt::LeftButton);
        drainEvents();
    }
    EXPECT_GE(body->height(), body->heightForWidth(body->width()));
    EXPECT_GE(dots->mapTo(sheet, QPoint(0, 0)).y() -
                  body->mapTo(sheet, QPoint(0, body->heightForWidth(body->width()))).y(), 16);
    // On the last page Skip goes away and forward reads "Off you go"; clicking it closes the
    // sheet.
    EXPECT_FALSE(skip->isVisible());
    EXPECT_EQ(forward->text(), "Off you go");
    QTest::mouseClick(forward, Qt::LeftButton);
    drainEvents();
    EXPECT_FALSE(openWalkthrough());
    EXPECT_FALSE(view->state().showingWalkthrough());
    EXPECT_EQ(harness.preferences->boolValue(QStringLiteral("hasSeenWalkthrough")), true);

    // The next time the window comes on screen it stays closed.
    view.reset();
    drainEvents();
    // show(false) leaves the stored preference alone, and finishing set it true, so the sheet
    // stays closed.
    show(false);
    EXPECT_FALSE(openWalkthrough());

    // "How the Kobbin works" opens it; Skip closes it and it counts as seen.
    harness.preferences->remove(QStringLiteral("hasSeenWalkthrough"));
    QTest::mouseClick(view->findChild<QAbstractButton*>(QStringLiteral("sweep.helpLink")), Qt::LeftButton);
    drainEvents();
    sheet = openWalkthrough();
    ASSERT_TRUE(sheet);
    QTest::mouseClick(sheet->findChild<QAbstractButton*>(QStringLiteral("walkthrough.skip")), Qt::LeftButton);
    drainEvents();
    EXPECT_FALSE(openWalkthrough());
    EXPECT_EQ(harness.preferences->boolValue(QStringLiteral("hasSeenWalkthrough")), true);
}

class DesktopTidyTest : public MainWindowTest {
protected:
    void fillDesktop() {
        // Three one-byte files on the temporary Desktop.
        for (const char* name : {"a.png", "b.pdf", "c.txt"}) harness.dir.writeFile(std::string("home/Desktop/") + name, "x");
    }
    QAbstractButton* button(const char* name) const {
        return view->sidebar()->findChild<QAbstractButton*>(QString::fromLatin1(name));
    }
    std::vector<std::string> desktopEntries() const {
        std::vector<std::string> names;
        // Names are sorted because directory order is not fixed.
        for (const auto& entry : std::filesystem::directory_iterator(home + "/Desktop"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(DesktopTidyTest, StashingAsksWithTheCountThenMovesEverythingIntoOneHoard) {
    fillDesktop();
    grant("Desktop");
    // Review-only mode off, so the stash button is enabled.
    stage(model()).setReviewOnlyModeField(false);
    show();
    ASSERT_TRUE(button("tidy.stashButton")->isVisible());
    ASSERT_TRUE(button("tidy.stashButton")->isEnabled());

    // Cancel moves nothing.
    QTest::mouseClick(button("tidy.stashButton"), Qt::LeftButton);
    harness.settle();
    ASSERT_TRUE(dialogs.current());
    EXPECT_EQ(dialogs.current()->title, "Tidy my Desktop");
    // The count of Desktop items, three here, is part of the message.
    EXPECT_TRUE(dialogs.current()->message.startsWith("The Kobbin will move all 3 items into one folder:\n\U0001F5C2 "))
        << dialogs.current()->message.toStdString();
    ASSERT_TRUE(dialogs.press("Cancel"));
    harness.settle();
    EXPECT_FALSE(view->state().showingStashConfirmation());
    EXPECT_EQ(desktopEntries(), (std::vector<std::string>{"a.png", "b.pdf", "c.txt"}));

    QTest::mouseClick(button("tidy.stashButton"), Qt::LeftButton);
    harness.settle();
    ASSERT_TRUE(dialogs.press("Stash it all"));
    harness.settle();
    const std::vector<std::string> after = desktopEntries();
    // Only the one hoard folder is left on the Desktop, and each file must be found inside it.
    ASSERT_EQ(after.size(), 1u);
    for (const char* name : {"a.png", "b.pdf", "c.txt"}) {
        struct stat st {};
        EXPECT_EQ(::stat((home + "/Desktop/" + after[0] + "/" + name).c_str(), &st), 0) << name;
    }
    // A completed stash is recorded on the model.
    EXPECT_TRUE(model().lastStashOperation());
}

TEST_F(DesktopTidyTest, ReviewOnlyHoldsTheTidyButtonsBackAndAHomeDesktopOffersNoTidy) {
    grant("Desktop");
    stage(model()).setReviewOnlyModeField(true);
    show();
    EXPECT_FALSE(button("tidy.stashButton")->isEnabled());
    EXPECT_FALSE(button("tidy.sortButton")->isEnabled());
    // Turning review-only off enables both buttons without showing the window again.
    stage(model()).setReviewOnlyModeField(false);
    EXPECT_TRUE(button("tidy.stashButton")->isEnabled());
    EXPECT_TRUE(button("tidy.sortButton")->isEnabled());
    view.reset();

    // The Desktop is the home folder itself: nothing to grant or tidy, and no Desktop shortcut.
    std::ofstream(home + "/.config/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/\"\n";
    stage(model()).grantStore()->grant(FileUrl::fromPath(home, true));
    harness.publishGrants();
    show();
    EXPECT_TRUE(view->sidebar()->findChild<DesktopTidySection*>()->isHidden());
    // No sidebar shortcut may be named Desktop.
    for (const SidebarShortcut& shortcut : view->sidebar()->state().shortcuts) EXPECT_NE(shortcut.name, "Desktop");
}

TEST_F(DesktopTidyTest, GrantingTheDesktopFromTheSectionShowsTheTidyButtons) {
    show();
    ASSERT_TRUE(button("tidy.grantButton")->isVisible());
    // The fake panel answers with the Desktop, which the section's grant button asks for.
    harness.fakes.folderPicker->queueAnswer(FileUrl::fromPath(home + "/Desktop", true));
    QTest::mouseClick(button("tidy.grantButton"), Qt::LeftButton);
    harness.settle();
    EXPECT_FALSE(button("tidy.grantButton")->isVisible());
    EXPECT_TRUE(button("tidy.stashButton")->isVisible());
    EXPECT_TRUE(button("tidy.sortButton")->isVisible());
}

}  // namespace
}  // namespace varneth::test

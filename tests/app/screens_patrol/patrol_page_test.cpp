#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>

#include <filesystem>
#include <functional>

#include "actions/organise_plan.h"
#include "actions/trash_operation.h"
#include "actions/trash_service.h"
#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/app_model_stager.h"
#include "model/file_actions.h"
#include "model/grant_flow.h"
#include "model/patrol_runs.h"
#include "model/realm_reachability.h"
#include "realms/grant_store.h"
#include "review/heavy_item.h"
#include "review/patrol_progress.h"
#include "review/review_finding.h"
#include "scan/file_kind.h"
#include "screens/common/sweep_state.h"
#include "screens/patrol/findings_card.h"
#include "screens/patrol/findings_list_model.h"
#include "screens/patrol/findings_list_view.h"
#include "screens/patrol/heavy_items.h"
#include "screens/patrol/patrol_header.h"
#include "screens/patrol/patrol_page.h"
#include "screens/patrol/realm_overview.h"
#include "shell/page_factories.h"
#include "shell/scene_content.h"
#include "snapshots/scan_snapshot.h"
#include "snapshots/snapshot_delta.h"
#include "support/app/event_loop.h"
#include "support/app/model_harness.h"
#include "support/app/recording_dialog_presenter.h"
#include "support/app/recording_shell_actions.h"
#include "support/folder_swap.h"
#include "support/scoped_env.h"
#include "ui/animations.h"
#include "ui/frame_steps.h"
#include "ui/kobbin_button.h"
#include "ui/patrol_section.h"
#include "ui/symbol_label_view.h"
#include "ui/text_labels.h"
#include "ui/theme_controller.h"

namespace varneth::test {
namespace {

using Pattern = Haptics::Pattern;

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The patrol page over a model of real stores, a real realm folder below a
// temporary home (with its own Trash), and recording dialogs.
class PatrolPageTest : public ::testing::Test {
protected:
    PatrolPageTest()
        : home(harness.dir.makeDir("home")),
          homeEnv("HOME", home),
          dataEnv("XDG_DATA_HOME", harness.dir.makeDir("home/.local/share")),
          configEnv("XDG_CONFIG_HOME", harness.dir.makeDir("home/.config")),
          theme(harness.preferences, [] { return Appearance::light; }),
          scene{harness.model(), shell, theme, dialogs},
          context{scene, window} {}

    // Sections are made on later frames while animations run; these tests
    // take each state as it settles, without waiting for frames.
    void SetUp() override { Animations::setEnabled(false); }
    void TearDown() override { Animations::setEnabled(true); }

    AppModel& model() { return harness.model(); }

    std::string write(const std::string& relative, size_t bytes) {
        return harness.dir.writeFile("home/" + relative, std::string(bytes, 'x'));
    }

    tessik::FileUrl grantAndSelect(const std::string& name) {
        harness.dir.makeDir("home/" + name);
        realm = tessik::FileUrl::fromPath(home + "/" + name, true);
        stage(model()).grantStore()->grant(realm);
        stage(model()).setGrants(stage(model()).grantStore()->grants());
        model().selectRealm(realm);
        harness.settle();
        return realm;
    }

    PatrolPage& showPage() {
        page = std::make_unique<PatrolPage>(context);
        page->resize(1000, 1400);
        page->show();
        drainEvents();
        return *page;
    }

    template <class T = QWidget>
    T* find(const char* name) const {
        return page->findChild<T*>(QString::fromLatin1(name));
    }
    bool shown(const char* name) const {
        QWidget* w = find(name);
        return w && w->isVisibleTo(page.get());
    }
    QString text(const char* name) const {
        if (auto* label = find<ElidedLabel>(name)) return label->fullText();
        if (auto* label = find<QLabel>(name)) return label->text();
        if (auto* button = find<QAbstractButton>(name)) return button->text();
        if (auto* wrapped = find<WrappedLabel>(name)) return wrapped->text();
        return QStringLiteral("<missing>");
    }
    void click(const char* name) {
        auto* button = find<QAbstractButton>(name);
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isVisibleTo(page.get()) && button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        drainEvents();
    }
    // The banners shown now, by object name, in their order.
    std::vector<QString> banners() const {
        std::vector<QString> names;
        QWidget* box = find("patrol.banners");
        if (!box || !box->isVisibleTo(page.get())) return names;
        for (auto* banner : box->findChildren<StatusBannerView*>(QString(), Qt::FindDirectChildrenOnly))
            if (banner->isVisibleTo(page.get())) names.push_back(banner->objectName());
        return names;
    }
    StatusBannerView* banner(const char* name) const {
        for (auto* view : page->findChildren<StatusBannerView*>(QString::fromLatin1(name)))
            if (view->isVisibleTo(page.get())) return view;
        return nullptr;
    }
    size_t heavyRows() const {
        size_t count = 0;
        for (QWidget* row : page->findChildren<QWidget*>(QStringLiteral("patrol.heavy.row")))
            if (row->isVisibleTo(page.get())) ++count;
        return count;
    }

    ModelHarness harness;
    std::string home;
    tessik::test::ScopedEnv homeEnv, dataEnv, configEnv;
    RecordingShellActions shell;
    RecordingDialogPresenter dialogs;
    ThemeController theme;
    SceneContext scene;
    SweepState window;
    PageContext context;
    tessik::FileUrl realm;
    std::unique_ptr<PatrolPage> page;
};

TEST_F(PatrolPageTest, ARealmIsMappedAndPatrolledAgainFromItsHeader) {
    grantAndSelect("Pictures");
    write("Pictures/a.bin", 50'000);
    write("Pictures/Trips/b.bin", 20'000);
    showPage();

    EXPECT_EQ(text("patrol.header.name"), QStringLiteral("Pictures"));
    EXPECT_EQ(text("patrol.header.date"), QStringLiteral("No baseline yet"));
    EXPECT_EQ(text("patrol.header.patrolButton"), QStringLiteral("Map this realm"));
    EXPECT_TRUE(shown("patrol.firstMapIntro"));
    EXPECT_FALSE(shown("patrol.metrics"));
    EXPECT_FALSE(shown("patrol.heavy"));
    EXPECT_FALSE(shown("patrol.findings"));
    EXPECT_FALSE(shown("patrol.header.stopButton"));
    EXPECT_TRUE(shown("patrol.automations")) << "the realm is granted under exactly its path";
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("patrol.automations.body"))->isVisibleTo(page.get()))
        << "the group starts collapsed";
    click("patrol.automations.toggle");
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("patrol.automations.body"))->isVisibleTo(page.get()));
    EXPECT_TRUE(banners().empty());

    // Each progress report reaches the header's line while the patrol runs.
    std::vector<QString> lines;
    auto* header = find<PatrolHeader>("patrol.header");
    QObject::connect(&model(), &AppModel::fieldChanged, page.get(), [&](AppModel::Field field) {
        if (field != AppModel::Field::patrolProgress || !model().patrolProgress()) return;
        header->refresh();
        if (shown("patrol.header.progress")) lines.push_back(text("patrol.header.progress"));
    });

    click("patrol.header.patrolButton");
    EXPECT_TRUE(model().isPatrolling());
    EXPECT_TRUE(shown("patrol.header.patrolling"));
    EXPECT_EQ(text("patrol.header.patrolling"), QStringLiteral("Patrolling\u2026"));
    EXPECT_FALSE(shown("patrol.header.progress")) << "no line before the first report";
    EXPECT_TRUE(shown("patrol.header.stopButton"));
    EXPECT_FALSE(shown("patrol.header.patrolButton"));
    EXPECT_FALSE(shown("patrol.header.organiseButton"));

    harness.settle();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.front().endsWith(QStringLiteral(" paths checked so far"))) << lines.front().toStdString();
    EXPECT_FALSE(model().isPatrolling());
    EXPECT_FALSE(shown("patrol.header.stopButton"));
    EXPECT_EQ(text("patrol.header.patrolButton"), QStringLiteral("Patrol again"));
    EXPECT_TRUE(text("patrol.header.date").startsWith(QStringLiteral("Last patrolled ")));
    EXPECT_EQ(banners(), std::vector<QString>{QStringLiteral("banner.lastAction")});
    ASSERT_NE(banner("banner.lastAction"), nullptr);
    EXPECT_EQ(banner("banner.lastAction")->message(), QStringLiteral("First patrol of Pictures complete."));
    EXPECT_FALSE(banner("banner.lastAction")->findChild<QAbstractButton*>()->isVisibleTo(page.get()))
        << "nothing to undo after a patrol";
    EXPECT_FALSE(shown("patrol.firstMapIntro"));
    EXPECT_TRUE(shown("patrol.metrics"));
    EXPECT_TRUE(shown("patrol.heavy"));
    EXPECT_TRUE(shown("patrol.firstPatrolCallout"));
    EXPECT_FALSE(shown("patrol.whatChanged"));
    EXPECT_TRUE(shown("patrol.findings"));
    EXPECT_GE(heavyRows(), 1u);
    auto* since = find<MetricCard>("patrol.metrics.sinceLastPatrol");
    EXPECT_EQ(since->value(), QStringLiteral("Baseline"));

    // A second patrol after a new folder appeared: what changed takes the callout's place.
    write("Pictures/Games/big.bin", 300'000);
    click("patrol.header.patrolButton");
    harness.settle();
    EXPECT_FALSE(shown("patrol.firstPatrolCallout"));
    EXPECT_TRUE(shown("patrol.whatChanged"));
    EXPECT_TRUE(shown("patrol.whatChanged.region"));
    EXPECT_TRUE(text("patrol.whatChanged.regionText").startsWith(QStringLiteral("New region discovered")));
    EXPECT_TRUE(since->value().startsWith(QLatin1Char('+'))) << since->value().toStdString();
}

// The findings rows are part of the page: one scroll reaches the last of
// them, the wheel over them scrolls the page, and a row coming into view asks
// again whether its item is there.
// While animations run, a fresh page's sections are made a frame apart with
// the loop idle between: queued work run back to back makes none of them,
// where all of them in one stretch left the window no frame to show.
TEST_F(PatrolPageTest, WithAnimationsTheSectionsComeAFrameApart) {
    grantAndSelect("Pictures");
    write("Pictures/a.bin", 50'000);
    showPage();
    click("patrol.header.patrolButton");
    harness.settle();
    ASSERT_NE(model().latestSnapshot(), nullptr);
    page.reset();

    Animations::setEnabled(true);
    page = std::make_unique<PatrolPage>(context);
    page->resize(1000, 1400);
    page->show();
    QElapsedTimer clock;
    clock.start();
    const char* sections[] = {"patrol.metrics", "patrol.heavy", "patrol.firstPatrolCallout", "patrol.findings"};

    // Each look gives the loop a millisecond. A section made, the ones after
    // it wait for frames of their own; how far apart frames are is the
    // scheduler's own test, since a look taken late under load says nothing of it.
    std::vector<std::pair<const char*, int>> made;
    for (int look = 0; made.size() < std::size(sections) && clock.elapsed() < 5000; ++look) {
        QTest::qWait(1);
        for (const char* name : sections) {
            if (!find(name) || std::any_of(made.begin(), made.end(), [&](const auto& m) { return m.first == name; }))
                continue;
            made.emplace_back(name, look);
            if (made.size() < std::size(sections)) {
                EXPECT_GT(FrameSteps::pending(), 0) << "the sections after " << name << " wait for a frame";
            }
        }
    }
    ASSERT_EQ(made.size(), std::size(sections));
    for (size_t i = 1; i < made.size(); ++i) EXPECT_GT(made[i].second, made[i - 1].second) << made[i].first;
    EXPECT_TRUE(shown("patrol.findings"));
}

TEST_F(PatrolPageTest, TheFindingsAreRowsOfThePageItsOneScrollReaches) {
    grantAndSelect("Pictures");
    std::vector<tessik::ReviewFinding> findings;
    for (int i = 0; i < 7; ++i) {
        const std::string name = "item" + std::to_string(i) + ".bin";
        write("Pictures/" + name, 1000);
        tessik::ReviewFinding f;
        f.id = "regenerableCache:" + name;
        f.url = realm.appending(name);
        f.allocatedSize = 10'000 - i * 100;
        f.reason = tessik::ReviewFinding::Reason::regenerableCache;
        f.explanation = "A cache the application makes again when it needs it, so moving it loses nothing.";
        f.confidence = 0.9;
        findings.push_back(f);
    }
    showPage();
    click("patrol.header.patrolButton");
    harness.settle();
    stage(model()).setFindings(findings);
    page->resize(1000, 900);
    auto* list = find<FindingsListView>("patrol.findings.list");
    ASSERT_NE(list, nullptr);
    FindingsListModel* rows = qobject_cast<FindingsListModel*>(list->model());
    ASSERT_EQ(rows->rowCount(), 7);
    const QModelIndex last = rows->index(6);
    processEventsUntil([&] { return list->visualRect(last).isValid() && list->height() > 0; });
    drainEvents();

    // As tall as its rows: nothing of it scrolls inside the page.
    EXPECT_EQ(list->height(), list->visualRect(last).bottom() + 1);
    EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);
    QScrollArea* area = page->scrollArea();
    QScrollBar* bar = area->verticalScrollBar();
    bar->setValue(bar->maximum());
    drainEvents();
    const QRect lastOnPage(list->viewport()->mapTo(area->viewport(), list->visualRect(last).topLeft()),
                           list->visualRect(last).size());
    EXPECT_TRUE(area->viewport()->rect().contains(lastOnPage)) << "the page's end shows the last finding";

    // The wheel over the rows moves the page.
    area->ensureWidgetVisible(list, 0, 0);
    drainEvents();
    const int before = bar->value();
    ASSERT_GT(before, 0);
    const QPoint over = list->visualRect(rows->index(0)).center();
    QWheelEvent wheel(over, list->viewport()->mapToGlobal(over), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list->viewport(), &wheel);
    drainEvents();
    EXPECT_LT(bar->value(), before) << "the page scrolled up";

    // An item deleted elsewhere while its row was out of view is gone when
    // the row comes back into view.
    const int lastRow = 6;
    bar->setValue(bar->maximum());
    page->grab();
    ASSERT_TRUE(rows->knownExistence(lastRow));
    bar->setValue(0);
    page->grab();
    ASSERT_EQ(::unlink(rows->finding(lastRow).url.path().c_str()), 0);
    bar->setValue(bar->maximum());
    page->grab();
    // The row is drawn as it was known; the answer comes from the executor.
    EXPECT_TRUE(rows->knownExistence(lastRow)) << "no file-system wait while painting";
    drainEvents();
    harness.settle();
    EXPECT_FALSE(rows->knownExistence(lastRow));
}

TEST_F(PatrolPageTest, StoppingAPatrolKeepsNothingAndSaysSo) {
    grantAndSelect("Pictures");
    write("Pictures/a.bin", 1000);
    showPage();
    click("patrol.header.patrolButton");
    harness.fakes.haptics->patterns.clear();
    click("patrol.header.stopButton");
    EXPECT_EQ(harness.fakes.haptics->patterns, std::vector<Pattern>{Pattern::levelChange});
    harness.settle();
    EXPECT_FALSE(model().isPatrolling());
    EXPECT_EQ(model().latestSnapshot(), nullptr);
    EXPECT_TRUE(shown("patrol.firstMapIntro"));
    EXPECT_TRUE(shown("patrol.header.patrolButton"));
    ASSERT_NE(banner("banner.lastAction"), nullptr);
    EXPECT_EQ(banner("banner.lastAction")->message(), QStringLiteral("Patrol stopped. No partial snapshot was saved."));
}

TEST_F(PatrolPageTest, ATrashMoveLeavesTheHeavyItemsAndIsUndoneFromTheBanner) {
    grantAndSelect("Pictures");
    const std::string big = write("Pictures/big.bin", 400'000);
    write("Pictures/small.bin", 4000);
    showPage();
    click("patrol.header.patrolButton");
    harness.settle();
    const size_t rowsBefore = heavyRows();
    ASSERT_GE(rowsBefore, 2u);

    model().fileActions().setReviewOnlyMode(false);
    tessik::ReviewFinding finding;
    finding.id = "regenerableCache:big.bin";
    finding.url = realm.appending("big.bin");
    finding.allocatedSize = 400'000;
    finding.reason = tessik::ReviewFinding::Reason::regenerableCache;
    stage(model()).setFindings({finding});
    auto identity = tessik::TrashService::identity(finding.url);
    ASSERT_TRUE(identity);
    model().fileActions().moveToTrash(finding, *identity);
    harness.settle();
    ASSERT_FALSE(exists(big));
    EXPECT_EQ(heavyRows(), rowsBefore - 1) << "the moved item leaves the list at once";

    StatusBannerView* last = banner("banner.lastAction");
    ASSERT_NE(last, nullptr);
    auto* undo = last->findChild<QAbstractButton*>(QStringLiteral("banner.action"));
    ASSERT_TRUE(undo && undo->isVisibleTo(page.get()));
    EXPECT_EQ(undo->text(), QStringLiteral("Undo"));
    harness.fakes.haptics->patterns.clear();
    QTest::mouseClick(undo, Qt::LeftButton);
    EXPECT_EQ(harness.fakes.haptics->patterns.front(), Pattern::levelChange);
    harness.settle();
    EXPECT_TRUE(exists(big));
    EXPECT_FALSE(model().lastTrashOperation());
    ASSERT_NE(banner("banner.lastAction"), nullptr);
    EXPECT_FALSE(banner("banner.lastAction")->findChild<QAbstractButton*>()->isVisibleTo(page.get()))
        << "nothing left to undo";
}

TEST_F(PatrolPageTest, TheTrustBarAsksBeforeEnablingAndReturnsAtOnce) {
    grantAndSelect("Pictures");
    write("Pictures/a.bin", 1000);
    showPage();
    click("patrol.header.patrolButton");
    harness.settle();
    ASSERT_TRUE(model().reviewOnlyMode());
    EXPECT_EQ(text("patrol.trustBar.button"), QStringLiteral("Enable Trash actions\u2026"));
    EXPECT_FALSE(find<QAbstractButton>("patrol.header.organiseButton")->isEnabled());
    EXPECT_TRUE(shown("patrol.header.enableTrash"));

    harness.fakes.haptics->patterns.clear();
    click("patrol.trustBar.button");
    ASSERT_TRUE(dialogs.current());
    EXPECT_EQ(dialogs.current()->title, QStringLiteral("Enable Trash actions?"));
    EXPECT_TRUE(model().reviewOnlyMode()) << "nothing changes before the answer";
    EXPECT_TRUE(harness.fakes.haptics->patterns.empty());
    ASSERT_TRUE(dialogs.press(QStringLiteral("Enable Trash Actions")));
    drainEvents();
    EXPECT_FALSE(model().reviewOnlyMode());
    EXPECT_EQ(harness.fakes.haptics->patterns, std::vector<Pattern>{Pattern::levelChange});
    auto* label = find<SymbolLabelView>("patrol.trustBar.label");
    EXPECT_EQ(label->text(), QStringLiteral("Trash actions enabled"));
    EXPECT_EQ(text("patrol.trustBar.button"), QStringLiteral("Return to Review Only"));
    EXPECT_TRUE(find<QAbstractButton>("patrol.header.organiseButton")->isEnabled());
    EXPECT_FALSE(shown("patrol.header.enableTrash"));

    click("patrol.trustBar.button");
    EXPECT_TRUE(model().reviewOnlyMode());
    EXPECT_EQ(dialogs.requests().size(), 1u) << "returning to Review Only is never confirmed";
    EXPECT_EQ(label->text(), QStringLiteral("Review Only is on"));

    // The header's link asks the same question; keeping Review Only changes nothing.
    click("patrol.header.enableTrash");
    ASSERT_TRUE(dialogs.press(QStringLiteral("Keep Review Only")));
    drainEvents();
    EXPECT_TRUE(model().reviewOnlyMode());
}

// What the page's widgets are given stays theirs: the trust bar's label keeps
// its weight, and a one-line banner message stands one line high.
TEST_F(PatrolPageTest, LabelsKeepTheFontAndHeightTheyAreGiven) {
    grantAndSelect("Pictures");
    write("Pictures/a.bin", 1000);
    showPage();
    click("patrol.header.patrolButton");
    harness.settle();
    auto* trust = find<SymbolLabelView>("patrol.trustBar.label");
    ASSERT_TRUE(trust && trust->isVisibleTo(page.get()));
    EXPECT_EQ(trust->textLabel()->font().weight(), QFont::DemiBold);

    // One line at the page's width; a label's hint would wrap it on three.
    stage(model()).setLastActionMessage(QStringLiteral("Moved StarfarerSetup.run to the Trash. Nothing else changed."));
    drainEvents();
    StatusBannerView* done = banner("banner.lastAction");
    ASSERT_NE(done, nullptr);
    auto* message = done->findChild<QLabel*>(QStringLiteral("banner.message"));
    ASSERT_NE(message, nullptr);
    EXPECT_LT(message->height(), 2 * message->fontMetrics().lineSpacing())
        << "a wrapped label sized for its width, not for the width of its hint";
}

// Without a file manager, and with nothing to open the folder in, Reveal
// shows nothing: the error banner says so, naming the item; two items in one
// request are counted instead.
TEST_F(PatrolPageTest, ARevealNothingCouldShowIsToldInTheErrorBanner) {
    grantAndSelect("Pictures");
    write("Pictures/holiday.mov", 50'000);
    showPage();
    click("patrol.header.patrolButton");
    harness.settle();
    ASSERT_EQ(banner("banner.error"), nullptr);
    harness.fakes.revealer->failing = true;
    click("patrol.heavy.reveal");
    ASSERT_EQ(harness.fakes.revealer->calls.size(), 1u);
    StatusBannerView* error = banner("banner.error");
    ASSERT_NE(error, nullptr);
    auto* message = error->findChild<QLabel*>(QStringLiteral("banner.message"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("Varneth could not show holiday.mov in a file manager."));

    model().reveal({realm.appending("holiday.mov"), realm.appending("notes.txt")});
    drainEvents();
    EXPECT_EQ(model().errorMessage(), QStringLiteral("Varneth could not show 2 items in a file manager."));

    // A reveal the file manager took leaves the banners as they are.
    stage(model()).setErrorMessage(std::nullopt);
    harness.fakes.revealer->failing = false;
    click("patrol.heavy.reveal");
    EXPECT_EQ(harness.fakes.revealer->calls.size(), 3u);
    EXPECT_EQ(banner("banner.error"), nullptr);
}

TEST_F(PatrolPageTest, HeavyItemsRevealExpandFromMappedAndOrganiseOpensTheSheet) {
    grantAndSelect("Pictures");
    for (int i = 0; i < 7; ++i) write("Pictures/file" + std::to_string(i) + ".bin", size_t(10'000 * (i + 1)));
    showPage();
    click("patrol.header.patrolButton");
    harness.settle();
    EXPECT_EQ(heavyRows(), 5u);
    EXPECT_TRUE(shown("patrol.heavy.showAll"));

    harness.fakes.haptics->patterns.clear();
    click("patrol.heavy.reveal");
    EXPECT_EQ(harness.fakes.haptics->patterns, std::vector<Pattern>{Pattern::generic});
    ASSERT_EQ(harness.fakes.revealer->revealed.size(), 1u);
    const std::string first = model().heavyItems().front().relativePath;
    EXPECT_EQ(harness.fakes.revealer->revealed[0].path(), realm.path() + "/" + first);

    click("patrol.metrics.mappedButton");
    EXPECT_EQ(heavyRows(), model().heavyItems().size());
    EXPECT_FALSE(shown("patrol.heavy.showAll"));

    model().fileActions().setReviewOnlyMode(false);
    drainEvents();
    harness.fakes.haptics->patterns.clear();
    click("patrol.header.organiseButton");
    EXPECT_EQ(harness.fakes.haptics->patterns, std::vector<Pattern>{Pattern::generic});
    harness.settle();
    EXPECT_TRUE(window.showingOrganiseSheet());
    ASSERT_TRUE(window.organiseSheetPlan());
    EXPECT_EQ(window.organiseSheetPlan()->realm.path(), realm.path());
}

// The realm's folder given to something else (another folder, as another
// volume mounted at its place would be; a link to a folder outside; nothing)
// that holds an item of the same name: once the card has looked, the big
// stuff offers no Reveal and a click that came anyway shows nothing. The
// realm's own folder back, the row offers its item again and reveals it.
TEST_F(PatrolPageTest, TheBigStuffRevealsOnlyWhatItSawThroughTheRealmsOwnFolder) {
    grantAndSelect("Pictures");
    write("Pictures/holiday.mov", 50'000);
    showPage();
    click("patrol.header.patrolButton");
    harness.settle();
    auto* reveal = find<QAbstractButton>("patrol.heavy.reveal");
    ASSERT_NE(reveal, nullptr);
    const auto lookAgain = [&] {
        // Shown again, as when the user comes back to the page.
        page->hide();
        page->show();
        harness.settle();
        drainEvents();
    };
    const std::string place = home + "/Pictures";
    const tessik::test::RootSwap::Case cases[] = {{"another folder", tessik::test::RootSwap::otherFolder},
                                                  {"a link to a folder outside", tessik::test::RootSwap::linkToFolder},
                                                  {"nothing", tessik::test::RootSwap::nothing}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        harness.fakes.revealer->calls.clear();
        ASSERT_TRUE(shown("patrol.heavy.reveal"));
        click("patrol.heavy.reveal");
        ASSERT_EQ(harness.fakes.revealer->calls.size(), 1u);
        EXPECT_EQ(harness.fakes.revealer->calls[0], std::vector<tessik::FileUrl>{realm.appending("holiday.mov")});

        write("Impostor/holiday.mov", 50'000);
        tessik::test::RootSwap::swap(place, c.kind, home + "/Impostor");
        lookAgain();
        EXPECT_FALSE(shown("patrol.heavy.reveal"));
        EXPECT_FALSE(model().realmReachability().opens(realm)) << "the sidebar offers \u201CGrant again\u2026\u201D";
        harness.fakes.revealer->calls.clear();
        reveal->click();
        drainEvents();
        EXPECT_TRUE(harness.fakes.revealer->calls.empty()) << "revealed what stands at the realm's path";

        // The realm's own folder back in its place.
        std::filesystem::remove_all(place);
        std::filesystem::remove_all(home + "/Impostor");
        ASSERT_EQ(::rename((place + ".swapped").c_str(), place.c_str()), 0);
        model().grantFlow().lookAtFolders();
        lookAgain();
        ASSERT_TRUE(model().realmReachability().opens(realm));
    }
    ASSERT_TRUE(shown("patrol.heavy.reveal"));
}

// The page is shown again in one realm, and the user moves to another, whose
// folder is away (a link to a folder holding the same names in its place),
// before the look at the first realm's items has answered. That answer is of
// the realm left: it makes no row of the realm shown offer Reveal.
TEST_F(PatrolPageTest, ALookOfTheRealmLeftOffersNoRevealInTheRealmShown) {
    const tessik::FileUrl shownRealm = grantAndSelect("Beta");
    grantAndSelect("Alpha");
    write("Alpha/big.bin", 50'000);
    write("Beta/big.bin", 50'000);
    write("Outside/big.bin", 50'000);
    showPage();
    click("patrol.header.patrolButton");
    harness.settle();
    ASSERT_TRUE(shown("patrol.heavy.reveal"));
    const std::vector<tessik::HeavyItem> items = model().heavyItems();
    const AppModel::SnapshotPtr snapshot = model().latestSnapshot();
    tessik::test::RootSwap::swap(home + "/Beta", tessik::test::RootSwap::linkToFolder, home + "/Outside");

    auto& jobs = *harness.fakes.executor;
    ASSERT_EQ(jobs.pendingCount(), 0u);
    page->hide();
    page->show();
    drainEvents();
    const size_t askedInAlpha = jobs.pendingCount();
    ASSERT_GE(askedInAlpha, 1u) << "showing the page again looks at its items";

    // Beta shown with the same items, its own history as if loaded.
    model().selectRealm(shownRealm);
    stage(model()).setIsLoadingRealmHistory(false);
    stage(model()).setLatestSnapshot(snapshot);
    stage(model()).setHeavyItems(items);
    drainEvents();
    ASSERT_TRUE(shown("patrol.heavy"));
    // Only what was asked in Alpha answers, Beta's own look still waiting.
    for (size_t i = 0; i < askedInAlpha; ++i) jobs.runAt(0);
    drainEvents();
    EXPECT_FALSE(shown("patrol.heavy.reveal")) << "Alpha's item offered on Beta's row";
    harness.settle();
}

TEST_F(PatrolPageTest, LoadingHistoryShowsLoadingTilesAndNothingBelow) {
    grantAndSelect("Pictures");
    write("Pictures/a.bin", 1000);
    model().patrols().patrolActiveRealm();
    harness.settle();
    model().clearActiveRealm();
    model().selectRealm(realm);  // the history load waits in the executor
    showPage();
    EXPECT_TRUE(model().isLoadingRealmHistory());
    EXPECT_FALSE(shown("patrol.firstMapIntro"));
    EXPECT_TRUE(shown("patrol.metrics"));
    EXPECT_TRUE(find<MetricCard>("patrol.metrics.mapped")->isLoading());
    EXPECT_FALSE(shown("patrol.heavy"));
    EXPECT_FALSE(shown("patrol.findings"));
    harness.settle();
    EXPECT_FALSE(find<MetricCard>("patrol.metrics.mapped")->isLoading());
    EXPECT_TRUE(shown("patrol.heavy"));
}

// The realm's total, its net change and its new regions read the whole
// snapshot, so they are counted on the executor; a count that finishes after
// a newer snapshot arrived is dropped.
TEST_F(PatrolPageTest, FiguresAreCountedOnTheExecutorAndOnlyTheNewestCountShows) {
    grantAndSelect("Pictures");
    showPage();
    auto makeSnapshot = [&](std::vector<tessik::SnapshotEntry> entries) {
        auto snapshot = std::make_shared<tessik::ScanSnapshot>();
        snapshot->rootPath = realm.path();
        snapshot->entries = tessik::SnapshotEntries(entries);
        return snapshot;
    };
    auto entry = [](const char* path, int64_t bytes, bool folder) {
        return tessik::SnapshotEntry(path, bytes, tessik::OptionalDate(), tessik::FileKind::other, folder);
    };
    // Only top-level items count towards the total.
    auto older = makeSnapshot({entry("a.bin", 1000, false), entry("Trips", 2000, true), entry("Trips/b", 1500, false)});
    auto newer = makeSnapshot({entry("a.bin", 1000, false), entry("Games", 6000, true), entry("Games/c", 6000, false)});
    stage(model()).setPreviousSnapshot(older);
    stage(model()).setLatestSnapshot(older);
    drainEvents();
    auto& jobs = *harness.fakes.executor;
    const size_t olderJob = jobs.pendingCount() - 1;
    auto* mapped = find<MetricCard>("patrol.metrics.mapped");
    auto* since = find<MetricCard>("patrol.metrics.sinceLastPatrol");
    // Nothing is counted on the GUI thread; until the count arrives the byte
    // figures show the loading state, never an empty or zero figure, and the
    // big stuff names no total.
    EXPECT_TRUE(mapped->isLoading());
    EXPECT_TRUE(since->isLoading());
    EXPECT_FALSE(find<MetricCard>("patrol.metrics.toReview")->isLoading());
    EXPECT_FALSE(text("patrol.heavy.subtitle").contains(QStringLiteral("0 KB")));

    stage(model()).setLatestSnapshot(newer);
    stage(model()).setDeltas({{"Games", tessik::SnapshotDelta::Change::new_, 0, 6000},
                       {"Trips", tessik::SnapshotDelta::Change::removed, 2000, 0},
                       {"Games/c", tessik::SnapshotDelta::Change::new_, 0, 6000}});
    drainEvents();
    ASSERT_EQ(jobs.pendingCount(), olderJob + 2) << "one count for the snapshot and its deltas together";
    jobs.runAt(olderJob + 1);
    drainEvents();
    EXPECT_FALSE(mapped->isLoading());
    EXPECT_EQ(mapped->value(), QStringLiteral("7 KB"));
    EXPECT_EQ(since->value(), QStringLiteral("+4 KB")) << "top-level deltas only";
    ASSERT_TRUE(shown("patrol.whatChanged.region"));
    EXPECT_TRUE(text("patrol.whatChanged.regionText").contains(QStringLiteral("Games")));

    jobs.runAt(olderJob);
    drainEvents();
    EXPECT_EQ(mapped->value(), QStringLiteral("7 KB")) << "the older snapshot's count came last and is dropped";
    EXPECT_TRUE(text("patrol.whatChanged.regionText").contains(QStringLiteral("Games")));

    // The page made again on the same snapshots (back from browsing) shows
    // the last figures at once while it counts them again.
    showPage();
    mapped = find<MetricCard>("patrol.metrics.mapped");
    since = find<MetricCard>("patrol.metrics.sinceLastPatrol");
    EXPECT_FALSE(mapped->isLoading());
    EXPECT_EQ(mapped->value(), QStringLiteral("7 KB"));
    EXPECT_EQ(since->value(), QStringLiteral("+4 KB"));
    // A newer patrol on the same page keeps the figures shown until its own arrive.
    stage(model()).setLatestSnapshot(older);
    drainEvents();
    EXPECT_FALSE(mapped->isLoading());
    EXPECT_EQ(mapped->value(), QStringLiteral("7 KB"));
}

TEST_F(PatrolPageTest, BannersShowTogetherInTheirOrderAndFileThem) {
    grantAndSelect("Pictures");
    showPage();
    auto snapshot = std::make_shared<tessik::ScanSnapshot>();
    snapshot->rootPath = realm.path();
    snapshot->issues.resize(2);
    stage(model()).setLatestSnapshot(snapshot);
    stage(model()).setErrorMessage(QStringLiteral("<b>Could not</b> & more"));
    tessik::OrganisePlan plan;
    plan.realm = realm;
    const std::pair<tessik::FileKind, const char*> kinds[] = {{tessik::FileKind::pdf, "pdf"},
                                                              {tessik::FileKind::archive, "zip"}};
    size_t count = 3;
    for (const auto& [kind, extension] : kinds) {
        tessik::OrganisePlan::CategoryMove move;
        move.kind = kind;
        move.destinationFolderName = std::string(extension) + " files";
        for (size_t i = 0; i < count; ++i) {
            const std::string name = "new" + std::to_string(i) + "." + extension;
            write("Pictures/" + name, 100);
            move.files.push_back(realm.appending(name));
        }
        plan.moves.push_back(move);
        ++count;
    }
    stage(model()).setPendingRuleFilingPlan(plan);
    stage(model()).setLastActionMessage(QStringLiteral("Done."));
    drainEvents();
    EXPECT_EQ(banners(), (std::vector<QString>{QStringLiteral("banner.coverage"), QStringLiteral("banner.error"),
                                               QStringLiteral("banner.ruleFiling"), QStringLiteral("banner.lastAction")}));
    EXPECT_EQ(banner("banner.error")->message(), QStringLiteral("<b>Could not</b> & more"));
    EXPECT_EQ(banner("banner.error")->findChild<QLabel*>(QStringLiteral("banner.message"))->textFormat(),
              Qt::PlainText);
    EXPECT_EQ(banner("banner.ruleFiling")->message(),
              QStringLiteral("The Kobbin can file 7 new arrivals under your rules."));
    auto* file = banner("banner.ruleFiling")->findChild<QAbstractButton*>(QStringLiteral("banner.action"));
    ASSERT_TRUE(file && file->isVisibleTo(page.get()));
    EXPECT_EQ(file->text(), QStringLiteral("File them"));
    harness.fakes.haptics->patterns.clear();
    QTest::mouseClick(file, Qt::LeftButton);
    drainEvents();
    EXPECT_FALSE(model().pendingRuleFilingPlan()) << "the model takes the plan at once";
    EXPECT_EQ(banner("banner.ruleFiling"), nullptr);
    harness.settle();
    // The filing's outcome arrives in the last-action banner, which can put it all back.
    EXPECT_TRUE(exists(home + "/Pictures/pdf files/new0.pdf"));
    StatusBannerView* last = banner("banner.lastAction");
    ASSERT_NE(last, nullptr);
    auto* back = last->findChild<QAbstractButton*>(QStringLiteral("banner.action"));
    ASSERT_TRUE(back && back->isVisibleTo(page.get()));
    EXPECT_EQ(back->text(), QStringLiteral("Put everything back"));
    QTest::mouseClick(back, Qt::LeftButton);
    harness.settle();
    EXPECT_TRUE(exists(home + "/Pictures/new0.pdf"));
    EXPECT_FALSE(exists(home + "/Pictures/pdf files/new0.pdf"));
}

// On another realm's page, the put-back names the folder it will change.
TEST_F(PatrolPageTest, APutBackRidesOnlyWithItsOwnRunAndNamesTheFolderItChanges) {
    const tessik::FileUrl pictures = grantAndSelect("Pictures");
    write("Pictures/a.pdf", 100);
    tessik::OrganisePlan plan;
    plan.realm = pictures;
    plan.moves.push_back({tessik::FileKind::pdf, "PDFs", {pictures.appending("a.pdf")}, 100});

    // The run reported on another realm's page: its put-back says where it acts.
    grantAndSelect("Downloads");
    showPage();
    model().fileActions().organise(plan);
    harness.settle();
    ASSERT_TRUE(exists(home + "/Pictures/PDFs/a.pdf"));
    auto* back = banner("banner.lastAction")->findChild<QAbstractButton*>(QStringLiteral("banner.action"));
    ASSERT_TRUE(back && back->isVisibleTo(page.get()));
    EXPECT_EQ(back->text(), QStringLiteral("Put everything back in Pictures"));
    QTest::mouseClick(back, Qt::LeftButton);
    harness.settle();
    EXPECT_TRUE(exists(home + "/Pictures/a.pdf")) << "it acts where the run happened, as it says";
    EXPECT_FALSE(exists(home + "/Pictures/PDFs")) << "the folder it made went with it";

    // Organised again: a banner about something else (another realm's
    // patrol) carries no put-back, though the run is still on record.
    model().fileActions().organise(plan);
    harness.settle();
    ASSERT_TRUE(model().lastOrganiseOperation());
    stage(model()).setLastActionMessage(QStringLiteral("First patrol of Downloads complete."));
    drainEvents();
    back = banner("banner.lastAction")->findChild<QAbstractButton*>(QStringLiteral("banner.action"));
    EXPECT_FALSE(back && back->isVisibleTo(page.get()));

    // Back on the realm it organised, the run's own banner needs no folder name.
    write("Pictures/b.pdf", 100);
    grantAndSelect("Pictures");
    plan.moves[0].files = {pictures.appending("b.pdf")};
    model().fileActions().organise(plan);
    harness.settle();
    showPage();
    back = banner("banner.lastAction")->findChild<QAbstractButton*>(QStringLiteral("banner.action"));
    ASSERT_TRUE(back && back->isVisibleTo(page.get()));
    EXPECT_EQ(back->text(), QStringLiteral("Put everything back"));
}

TEST_F(PatrolPageTest, AnotherRealmsPatrolHoldsThisPagesButton) {
    grantAndSelect("Pictures");
    showPage();
    stage(model()).setIsPatrolling(true);
    stage(model()).setPatrollingRootURL(tessik::FileUrl::fromPath(home + "/Downloads", true));
    drainEvents();
    EXPECT_TRUE(shown("patrol.header.elsewhere"));
    EXPECT_EQ(find<SymbolLabelView>("patrol.header.elsewhere")->text(),
              QStringLiteral("The Kobbin is off patrolling Downloads \u2014 0 paths so far."));
    EXPECT_TRUE(shown("patrol.header.patrolButton"));
    EXPECT_FALSE(find<QAbstractButton>("patrol.header.patrolButton")->isEnabled());
    EXPECT_EQ(find("patrol.header.patrolHelp")->toolTip(),
              QStringLiteral("One patrol at a time \u2014 the Kobbin finishes Downloads first."));
    EXPECT_FALSE(shown("patrol.header.organiseButton"));
    EXPECT_FALSE(shown("patrol.header.enableTrash"));
    EXPECT_FALSE(shown("patrol.header.stopButton"));
    stage(model()).setIsPatrolling(false);
    stage(model()).setPatrollingRootURL(std::nullopt);
}

// The progress line takes the room it needs beside the realm's name (up to
// its limit) and shortens only a deep folder in the middle, never the count.
TEST_F(PatrolPageTest, TheProgressLineKeepsItsCountWhateverTheFolder) {
    grantAndSelect("Pictures");
    showPage();
    stage(model()).setIsPatrolling(true);
    stage(model()).setPatrollingRootURL(realm);
    for (const char* folder : {"footage", "Trips/2024 Lisbon & Porto/Drone footage/Day 3 (the long one)/raw"}) {
        stage(model()).setPatrolProgress(tessik::PatrolProgress{184302, folder});
        drainEvents();
        SCOPED_TRACE(folder);
        ASSERT_TRUE(shown("patrol.header.progress"));
        const QString line = find<ElidedLabel>("patrol.header.progress")->text();
        EXPECT_TRUE(line.startsWith(QStringLiteral("184,302 paths checked so far"))) << line.toStdString();
        EXPECT_TRUE(line.endsWith(QString::fromUtf8(folder).section(QLatin1Char('/'), -1))) << line.toStdString();
        EXPECT_GE(find("patrol.header.name")->width(), 200) << "the realm's name keeps its room";
        // In the narrowest window the name stays whole and the folder gives way.
        page->resize(660, 1400);
        drainEvents();
        EXPECT_EQ(find<ElidedLabel>("patrol.header.name")->text(), QStringLiteral("Pictures"));
        EXPECT_TRUE(find<ElidedLabel>("patrol.header.progress")->text().startsWith(QStringLiteral("184,302")));
        page->resize(1000, 1400);
        drainEvents();
    }
    stage(model()).setIsPatrolling(false);
    stage(model()).setPatrollingRootURL(std::nullopt);
    stage(model()).setPatrolProgress(std::nullopt);
}

TEST_F(PatrolPageTest, AutomationsOnlyForARealmGrantedUnderItsOwnPath) {
    grantAndSelect("Pictures");
    harness.dir.makeDir("home/Pictures/Trips");
    model().selectRealm(tessik::FileUrl::fromPath(home + "/Pictures/Trips", true));
    harness.settle();
    showPage();
    EXPECT_FALSE(shown("patrol.automations"));
    EXPECT_EQ(text("patrol.header.name"), QStringLiteral("Trips"));
}

TEST_F(PatrolPageTest, TheStandardFactoryMakesThisPage) {
    grantAndSelect("Pictures");
    std::unique_ptr<QWidget> made(PageFactories::standard().patrol(context, nullptr));
    EXPECT_NE(dynamic_cast<PatrolPage*>(made.get()), nullptr);
}

// In the page's narrowest column the header's buttons keep the width their
// titles need in every patrol state, however the state was reached: the
// controls move below the name when they no longer fit beside it, also when
// only the state changed and not the width.
TEST_F(PatrolPageTest, TheHeaderButtonsKeepTheirTitlesWhateverTheStateBefore) {
    grantAndSelect("Pictures");
    write("Pictures/notes.txt", 4000);
    const auto idle = [&] {
        stage(model()).setIsPatrolling(false);
        stage(model()).setPatrollingRootURL(std::nullopt);
        stage(model()).setPatrolProgress(std::nullopt);
    };
    const auto patrollingHere = [&] {
        stage(model()).setIsPatrolling(true);
        stage(model()).setPatrollingRootURL(realm);
        stage(model()).setPatrolProgress(tessik::PatrolProgress{12, "notes"});
    };
    const auto patrollingElsewhere = [&] {
        stage(model()).setIsPatrolling(true);
        stage(model()).setPatrollingRootURL(tessik::FileUrl::fromPath(home + "/Downloads", true));
    };
    const std::vector<std::pair<const char*, std::function<void()>>> states = {
        {"patrolling here", patrollingHere},
        {"idle", idle},
        {"patrolling elsewhere", patrollingElsewhere},
        {"idle again", idle},
        {"patrolling here again", patrollingHere},
        {"after a patrol", [&] {
             idle();
             model().patrols().patrolActiveRealm();
             harness.settle();
         }},
    };
    showPage();
    page->resize(600, 1400);
    drainEvents();
    auto* header = find("patrol.header");
    for (const auto& [name, apply] : states) {
        SCOPED_TRACE(name);
        apply();
        drainEvents();
        for (auto* button : header->findChildren<QAbstractButton*>()) {
            if (!button->isVisibleTo(page.get())) continue;
            EXPECT_GE(button->width(), button->minimumSizeHint().width())
                << button->objectName().toStdString() << " \"" << button->text().toStdString() << "\" is cut";
            const QRect rect(button->mapTo(header, QPoint(0, 0)), button->size());
            EXPECT_TRUE(header->rect().contains(rect)) << button->objectName().toStdString() << " is outside";
        }
    }
    idle();
}

}  // namespace
}  // namespace varneth::test

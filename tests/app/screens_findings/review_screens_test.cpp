/*
 * Drives the review widgets (the findings card with its list, rows, batch bar and Review Only
 * gate, plus the organise sheet and the shield editor) against the model of the FileActionTest
 * fixture. Real files are written through the fixture, a recording dialog presenter stands in for
 * dialogs, and fake haptics, revealer and executor record what the screens ask. Each test grants
 * and selects a realm, stages findings, shows a card through showCard, clicks row parts found by
 * layoutFindingRow or presses keys, then checks dialogs, files on disk, model messages and widget
 * state. Work the screens send off the GUI thread runs when harness.settle() is called, so steps
 * often click, settle, then drain events before checking, and a check made earlier still sees the
 * old state.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <functional>

#include <QApplication>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "actions/organise_plan.h"
#include "actions/trash_service.h"
#include "app/model/file_action_fixture.h"
#include "foundation/byte_format.h"
#include "foundation/file_url.h"
#include "model/app_model_stager.h"
#include "model/file_actions.h"
#include "model/grant_flow.h"
#include "model/realm_reachability.h"
#include "model/services.h"
#include "model/revealer.h"
#include "realms/realm_identity.h"
#include "realms/realm_identity_store.h"
#include "review/review_finding.h"
#include "scan/file_kind.h"
#include "screens/common/sweep_state.h"
#include "screens/organise/organise_sheet.h"
#include "screens/patrol/finding_row_delegate.h"
#include "screens/patrol/findings_card.h"
#include "screens/patrol/findings_list_view.h"
#include "screens/patrol/findings_list_model.h"
#include "screens/patrol/shield_editor.h"
#include "shell/page_factories.h"
#include "shell/scene_content.h"
#include "support/app/recording_dialog_presenter.h"
#include "support/app/recording_shell_actions.h"
#include "support/folder_swap.h"
#include "ui/kobbin_button.h"
#include "ui/look.h"
#include "ui/page_picker.h"
#include "ui/text_labels.h"
#include "ui/theme_controller.h"

namespace varneth::test {
namespace {

using Pattern = Haptics::Pattern;
using Reason = tessik::ReviewFinding::Reason;

// Adds a recording shell, a theme controller and a recording dialog presenter to FileActionTest's
// model, files and harness; together they make the SceneContext the screens are built from.
class ReviewScreens : public FileActionTest {
protected:
    // The appearance is fixed to light, so colours read from the theme do not depend on the
    // machine.
    ReviewScreens() : theme(harness.preferences, [] { return Appearance::light; }) {}

    // A new context on each call, made of the model and the three recording members.
    SceneContext scene() { return SceneContext{model(), shell, theme, dialogs}; }

    // The active realm's organise plan, planned to the end, with a loose image and PDF in it.
    std::optional<tessik::OrganisePlan> organisePlanOfTwoLooseFiles() {
        // The two loose files come first so the plan has something to gather; the planning future
        // runs on the harness, so settle() comes before its result is read.
        write("realm/a.png");
        write("realm/report.pdf");
        QFuture<std::optional<tessik::OrganisePlan>> planning = model().fileActions().activeRealmOrganisePlan();
        harness.settle();
        // A plan not finished after settling gives nullopt, which the callers ASSERT against.
        return planning.isFinished() ? planning.result() : std::nullopt;
    }

    // Like the presenter tests' helper, but the URL comes from the fixture's url(), so the id
    // carries the realm folder too, as in "regenerableCache:realm/a.bin"; tests that need one id
    // in two realms overwrite it.
    tessik::ReviewFinding finding(const std::string& relative, int64_t bytes, Reason reason = Reason::regenerableCache) {
        tessik::ReviewFinding f;
        f.id = std::string(reason.rawValue()) + ":" + relative;
        f.url = url(relative);
        f.allocatedSize = bytes;
        f.reason = reason;
        f.explanation = "Evidence for " + relative;
        f.confidence = 0.9;
        return f;
    }

    // Another file in the item's place: same name, another inode.
    void swap(const std::string& relative) {
        // Written under another name and renamed over the item, so the name stays while the inode
        // changes; a failed rename ends the test here.
        write(relative + ".new", 10);
        ASSERT_EQ(std::rename(path(relative + ".new").c_str(), path(relative).c_str()), 0);
    }

    // The card shown in a window of its own, its rows laid out.
    std::unique_ptr<FindingsCard> showCard() {
        // The context is kept in a member rather than a local, so it lives for the rest of the
        // test; the size gives the rows room to lay out before the first click.
        sceneContext = std::make_unique<SceneContext>(scene());
        auto card = std::make_unique<FindingsCard>(*sceneContext);
        card->resize(760, 900);
        card->show();
        settleList(*card);
        return card;
    }

    void settleList(FindingsCard& card) {
        // Waits until the list is empty or its last row has a valid visual rectangle, meaning
        // every row has been laid out.
        processEventsUntil([&] {
            FindingsListModel* rows = card.listModel();
            return rows->rowCount() == 0 ||
                   card.listView()->visualRect(rows->index(rows->rowCount() - 1)).isValid();
        });
    }

    // Clicks the part of a row the geometry names, as the user would.
    void clickRow(FindingsCard& card, int row, QRect FindingRowGeometry::*part) {
        // Settles the list and scrolls the row into view, then lays the row out from its own view
        // at the row's width to find the part. The click lands at the part's centre offset by the
        // row's top-left in viewport coordinates: a checkbox centred at (20, 30) in a row whose
        // top-left is (0, 120) is clicked at (20, 150).
        settleList(card);
        FindingsListView* view = card.listView();
        view->scrollTo(card.listModel()->index(row));
        const QRect visual = view->visualRect(card.listModel()->index(row));
        ASSERT_TRUE(visual.isValid());
        const FindingRowGeometry g = layoutFindingRow(card.listModel()->rowView(row), visual.width());
        // A part the row does not draw has an empty rectangle; stopping here keeps a click from
        // landing on nothing and passing.
        ASSERT_FALSE((g.*part).isEmpty());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, visual.topLeft() + (g.*part).center());
    }

    template <class T>
    T* child(QWidget& root, const char* name) {
        // Lookups go by object name, so these tests depend on the screens' object names; a failed
        // lookup is reported with the name it sought.
        T* found = root.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Every widget built from a context shares these three, so tests can read the dialogs'
    // requests and the shell's calls.
    RecordingShellActions shell;
    ThemeController theme;
    RecordingDialogPresenter dialogs;
    std::unique_ptr<SceneContext> sceneContext;
};

TEST_F(ReviewScreens, TickedFindingsMoveAfterTheBatchConfirmationExceptOneChangedSinceItsTick) {
    grantAndSelect("realm");
    // The model starts in Review Only, as ReviewOnlyHoldsBackEveryTrashPathUntilItIsConfirmedOff
    // asserts, so trash actions are opened here first.
    model().fileActions().setReviewOnlyMode(false);
    write("realm/a.bin", 4000);
    write("realm/b.bin", 6000);
    write("realm/c.bin", 1000);
    // Sizes of 4000, 6000 and 1000 give the size order b, a, c, and the two ticked below add up to
    // 10 KB.
    const std::vector<tessik::ReviewFinding> listed = {finding("realm/a.bin", 4000), finding("realm/b.bin", 6000),
                                                       finding("realm/c.bin", 1000)};
    stage(model()).setFindings(listed);
    auto card = showCard();
    auto* bar = child<QWidget>(*card, "patrol.findings.batchBar");
    EXPECT_TRUE(bar->isHidden());

    // Size order: b, a, c.
    ASSERT_EQ(card->listModel()->finding(0).id, listed[1].id);
    // Row 0 is b.bin and row 1 is a.bin, so c.bin is never ticked.
    clickRow(*card, 0, &FindingRowGeometry::checkbox);
    clickRow(*card, 1, &FindingRowGeometry::checkbox);
    // Each tick's look at its item, off the GUI thread.
    harness.settle();
    EXPECT_EQ(card->selection().ids().size(), 2u);
    // Each tick plays one generic haptic.
    EXPECT_EQ(harness.fakes.haptics->patterns, (std::vector<Pattern>{Pattern::generic, Pattern::generic}));
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(child<QLabel>(*card, "patrol.findings.batchSummary")->text(), QStringLiteral("2 selected \u00b7 10 KB"));
    auto* batch = child<KobbinButton>(*card, "patrol.findings.batchButton");
    EXPECT_EQ(batch->text(), QStringLiteral("Move 2 to Trash\u2026"));
    EXPECT_TRUE(batch->isEnabled());
    EXPECT_TRUE(child<QWidget>(*card, "patrol.findings.enableTrash")->isHidden());

    // b is replaced after it was ticked: the batch must not move the new file.
    swap("realm/b.bin");
    // The dialog still speaks of 2 items and 10 KB: the replacement is noticed only when the move
    // itself checks each item.
    QTest::mouseClick(batch, Qt::LeftButton);
    ASSERT_TRUE(dialogs.current());
    EXPECT_EQ(dialogs.current()->title, QStringLiteral("Move 2 items to Trash?"));
    EXPECT_EQ(dialogs.current()->message,
              QStringLiteral("Together they hold 10 KB. The Kobbin will check each item hasn't changed since you "
                             "selected it, use only the system Trash, and tell you honestly about anything it had to "
                             "skip."));
    // Confirming starts the move; settle runs it, and drainEvents hands the result to the card
    // before the checks.
    ASSERT_TRUE(dialogs.press(QStringLiteral("Move to Trash")));
    harness.settle();
    drainEvents();

    // a.bin moved; b.bin stayed because its inode no longer matches its tick; c.bin was never
    // ticked.
    EXPECT_FALSE(exists(path("realm/a.bin")));
    EXPECT_TRUE(exists(path("realm/b.bin")));
    EXPECT_TRUE(exists(path("realm/c.bin")));
    // Only a.bin's 4000 bytes count as taken back, and b.bin is named as not moved.
    EXPECT_EQ(model().lastActionMessage(),
              QStringLiteral("Moved 1 of 2 to the Trash \u2014 4 KB taken back. 1 couldn't move; nothing was forced. "
                             "Not moved: \u201Cb.bin\u201D."));
    // The whole selection clears after the batch, b.bin's tick with it, and that hides the bar.
    EXPECT_TRUE(card->selection().ids().empty());
    EXPECT_TRUE(bar->isHidden());
    // The moved finding's row went; the others stay in their order.
    ASSERT_EQ(card->listModel()->rowCount(), 2);
    EXPECT_EQ(card->listModel()->finding(0).id, listed[1].id);
    EXPECT_EQ(card->listModel()->finding(1).id, listed[2].id);

    // Undo brings a.bin back, showing it went to the Trash and was not unlinked.
    model().fileActions().undoLastTrash();
    harness.settle();
    EXPECT_TRUE(exists(path("realm/a.bin")));
}

TEST_F(ReviewScreens, ARowMovesOnlyAfterItsConfirmationAndCancellingEitherDialogLeavesEverything) {
    grantAndSelect("realm");
    model().fileActions().setReviewOnlyMode(false);
    write("realm/cache.bin", 5000);
    write("realm/keep.bin", 100);
    const std::vector<tessik::ReviewFinding> listed = {finding("realm/cache.bin", 5000), finding("realm/keep.bin", 100)};
    stage(model()).setFindings(listed);
    auto card = showCard();
    // Haptics played while the card was shown are cleared before the actions.
    harness.fakes.haptics->patterns.clear();

    // Cancel the row's confirmation: nothing pending, nothing moved, no haptic.
    // The button's look at the item runs off the GUI thread, then the dialog opens.
    clickRow(*card, 0, &FindingRowGeometry::trash);
    // The click starts a look at the item; settle lets it answer before the dialog is expected.
    harness.settle();
    ASSERT_TRUE(dialogs.current());
    EXPECT_EQ(dialogs.current()->title, QStringLiteral("Move cache.bin to Trash?"));
    EXPECT_EQ(dialogs.current()->message,
              QStringLiteral("File \u00b7 5 KB\n") + QString::fromStdString(path("realm/cache.bin")) +
                  QStringLiteral("\n\nVarneth will use the system Trash. It will stop if this item changed after you "
                                 "opened this confirmation."));
    // A pending review exists while the row's confirmation is open, and dismissing clears it.
    EXPECT_TRUE(card->pendingReview());
    ASSERT_TRUE(dialogs.dismiss());
    EXPECT_FALSE(card->pendingReview());
    harness.settle();
    EXPECT_TRUE(exists(path("realm/cache.bin")));
    // Cancelling leaves the model's findings exactly as staged.
    EXPECT_EQ(model().findings(), listed);

    // Cancel the batch: the ticks stay.
    clickRow(*card, 1, &FindingRowGeometry::checkbox);
    // One tick is enough to make the batch button usable; choosing Cancel leaves that tick in
    // place.
    QTest::mouseClick(child<KobbinButton>(*card, "patrol.findings.batchButton"), Qt::LeftButton);
    ASSERT_TRUE(dialogs.press(QStringLiteral("Cancel")));
    harness.settle();
    EXPECT_EQ(card->selection().ids().size(), 1u);
    EXPECT_TRUE(exists(path("realm/keep.bin")));
    EXPECT_EQ(model().findings(), listed);

    // Confirmed, the row's item goes; its identity was read when its button was pressed.
    clickRow(*card, 0, &FindingRowGeometry::trash);
    harness.settle();
    ASSERT_TRUE(dialogs.press(QStringLiteral("Move to Trash")));
    harness.settle();
    drainEvents();
    EXPECT_FALSE(exists(path("realm/cache.bin")));
    EXPECT_EQ(model().lastActionMessage(), QStringLiteral("Moved cache.bin to Trash."));
    // Only the moved finding's row leaves the list, from 2 rows to 1.
    EXPECT_EQ(card->listModel()->rowCount(), 1);

    // An item replaced between the press and the confirmation is refused by the model.
    clickRow(*card, 0, &FindingRowGeometry::trash);
    harness.settle();
    swap("realm/keep.bin");
    ASSERT_TRUE(dialogs.press(QStringLiteral("Move to Trash")));
    harness.settle();
    EXPECT_TRUE(exists(path("realm/keep.bin")));
    EXPECT_TRUE(model().errorMessage());

    // An item that can no longer be read opens nothing.
    const size_t asked = dialogs.requests().size();
    ASSERT_EQ(std::remove(path("realm/keep.bin").c_str()), 0);
    // trashRow is called directly rather than by a click; with the file removed its look reads
    // nothing and no dialog opens.
    card->trashRow(0);
    harness.settle();
    EXPECT_EQ(dialogs.requests().size(), asked);
}

TEST_F(ReviewScreens, ReviewOnlyHoldsBackEveryTrashPathUntilItIsConfirmedOff) {
    grantAndSelect("realm");
    write("realm/a.bin", 4000);
    stage(model()).setFindings({finding("realm/a.bin", 4000)});
    // Review Only is the mode the staged model starts in.
    ASSERT_TRUE(model().reviewOnlyMode());
    auto card = showCard();
    EXPECT_EQ(card->listModel()->rowView(0).trashTitle, QStringLiteral("Review Only"));

    // The row's button does nothing; the batch button is held back with the way out beside it.
    clickRow(*card, 0, &FindingRowGeometry::trash);
    // Checked before any settle, and again after trashRow and settle below, so neither an
    // immediate nor a queued dialog is opened.
    EXPECT_TRUE(dialogs.requests().empty());
    clickRow(*card, 0, &FindingRowGeometry::checkbox);
    EXPECT_FALSE(child<KobbinButton>(*card, "patrol.findings.batchButton")->isEnabled());
    auto* unlock = child<KobbinButton>(*card, "patrol.findings.enableTrash");
    EXPECT_FALSE(unlock->isHidden());
    EXPECT_EQ(unlock->text(), QStringLiteral("Enable Trash actions\u2026"));
    // Calling trashRow directly, past the button, is held back as well.
    card->trashRow(0);
    harness.settle();
    EXPECT_TRUE(dialogs.requests().empty());

    harness.fakes.haptics->patterns.clear();
    QTest::mouseClick(unlock, Qt::LeftButton);
    ASSERT_TRUE(dialogs.current());
    EXPECT_EQ(dialogs.current()->title, QStringLiteral("Enable Trash actions?"));
    // Keeping Review Only changes nothing and plays no haptic.
    ASSERT_TRUE(dialogs.press(QStringLiteral("Keep Review Only")));
    EXPECT_TRUE(model().reviewOnlyMode());
    EXPECT_TRUE(harness.fakes.haptics->patterns.empty());

    QTest::mouseClick(unlock, Qt::LeftButton);
    ASSERT_TRUE(dialogs.press(QStringLiteral("Enable Trash Actions")));
    EXPECT_FALSE(model().reviewOnlyMode());
    // Turning it off plays levelChange once and opens each trash path: unlock hides, the batch
    // button enables and the row's button is renamed.
    EXPECT_EQ(harness.fakes.haptics->patterns, std::vector<Pattern>{Pattern::levelChange});
    EXPECT_TRUE(unlock->isHidden());
    EXPECT_TRUE(child<KobbinButton>(*card, "patrol.findings.batchButton")->isEnabled());
    EXPECT_EQ(card->listModel()->rowView(0).trashTitle, QStringLiteral("Move to Trash"));

    // The shared confirmation used by the page and the settings window: Escape keeps Review Only.
    model().fileActions().setReviewOnlyMode(true);
    int confirmed = 0;
    // The callback counts confirmations; dismissing the dialog, as Escape would, must leave the
    // count at 0.
    confirmEnableTrashActions(*sceneContext, card.get(), [&] { ++confirmed; });
    ASSERT_TRUE(dialogs.dismiss());
    EXPECT_EQ(confirmed, 0);
}

TEST_F(ReviewScreens, SortFilterAndSelectAllKeepTicksAndRevealAsksTheFileManager) {
    grantAndSelect("realm");
    // Every file is 100 bytes on disk, so order and sums come from the findings' sizes, not from
    // the files.
    for (const char* name : {"realm/b.iso", "realm/a.iso", "realm/z.cache"}) write(name, 100);
    const std::vector<tessik::ReviewFinding> listed = {finding("realm/b.iso", 9000, Reason::oldInstaller),
                                                       finding("realm/a.iso", 2000, Reason::oldInstaller),
                                                       finding("realm/z.cache", 5000)};
    stage(model()).setFindings(listed);
    auto card = showCard();
    // The rows' file names in the list's current order.
    const auto order = [&] {
        std::vector<std::string> names;
        for (const auto& f : card->listModel()->rows()) names.push_back(f.url.lastPathComponent());
        return names;
    };
    // Size order: 9000, 5000, 2000.
    EXPECT_EQ(order(), (std::vector<std::string>{"b.iso", "z.cache", "a.iso"}));
    clickRow(*card, 1, &FindingRowGeometry::checkbox);  // z.cache

    auto* sort = child<PagePicker>(*card, "patrol.findings.sort");
    EXPECT_EQ(sort->accessibleName(), QStringLiteral("Sort")) << "what a screen reader calls the picker";
    // Segment 1 of the sort picker is "Name", in the order Size, Name, Kind; re-sorting keeps the
    // tick.
    QTest::mouseClick(sort->segment(1), Qt::LeftButton);
    EXPECT_EQ(order(), (std::vector<std::string>{"a.iso", "b.iso", "z.cache"}));
    EXPECT_EQ(card->selection().ids().size(), 1u);

    // Filter to installers: z.cache is hidden but stays ticked and counted.
    auto* menu = child<QMenu>(*card, "patrol.findings.filterMenu");
    // Filter item 3 is "Old installer" in the filter menu's order.
    menu->findChild<QAction*>(QStringLiteral("patrol.findings.filter.3"))->trigger();
    EXPECT_EQ(order(), (std::vector<std::string>{"a.iso", "b.iso"}));
    EXPECT_EQ(child<KobbinButton>(*card, "patrol.findings.filter")->text(), QStringLiteral("Old installer"));
    // z.cache's 5000 bytes still count though its row is hidden.
    EXPECT_EQ(child<QLabel>(*card, "patrol.findings.batchSummary")->text(), QStringLiteral("1 selected \u00b7 5 KB"));
    // Select all ticks the two listed installers and keeps z.cache's tick, 3 in all; after
    // clearing, Select all of this kind ticks only the two installers.
    QTest::mouseClick(child<KobbinButton>(*card, "patrol.findings.selectAll"), Qt::LeftButton);
    EXPECT_EQ(card->selection().ids().size(), 3u);
    QTest::mouseClick(child<KobbinButton>(*card, "patrol.findings.clearSelection"), Qt::LeftButton);
    EXPECT_TRUE(card->selection().ids().empty());
    QTest::mouseClick(child<KobbinButton>(*card, "patrol.findings.selectKind"), Qt::LeftButton);
    EXPECT_EQ(card->selection().ids().size(), 2u);

    // A filter that matches nothing keeps the controls so it can be changed back.
    menu->findChild<QAction*>(QStringLiteral("patrol.findings.filter.1"))->trigger();
    EXPECT_FALSE(child<QWidget>(*card, "patrol.findings.empty")->isHidden());
    EXPECT_TRUE(card->listView()->isHidden());
    EXPECT_FALSE(child<KobbinButton>(*card, "patrol.findings.selectAll")->isEnabled());
    menu->findChild<QAction*>(QStringLiteral("patrol.findings.filter.0"))->trigger();
    EXPECT_EQ(order().size(), 3u);

    harness.fakes.revealer->revealed.clear();
    // Reveal goes to the fake revealer with the row's URL, so no file manager opens.
    clickRow(*card, 0, &FindingRowGeometry::reveal);
    ASSERT_EQ(harness.fakes.revealer->revealed.size(), 1u);
    EXPECT_EQ(harness.fakes.revealer->revealed[0], card->listModel()->finding(0).url);

    // The disclosure opens under the row and makes it taller.
    const int before = card->listView()->visualRect(card->listModel()->index(0)).height();
    clickRow(*card, 0, &FindingRowGeometry::why);
    EXPECT_TRUE(card->listModel()->isShowingWhy(0));
    // The taller row shows only once the layout catches up, so the test waits for it.
    processEventsUntil([&] { return card->listView()->visualRect(card->listModel()->index(0)).height() > before; });
    EXPECT_GT(card->listView()->visualRect(card->listModel()->index(0)).height(), before);
}

TEST_F(ReviewScreens, SelectAllOfThousandsTicksThemAllOverSeveralTurnsAndClearStopsIt) {
    grantAndSelect("realm");
    std::vector<tessik::ReviewFinding> many;
    // 1200 findings of 1000 to 2199 bytes, so no two share a size and the order is fixed.
    for (int i = 0; i < 1200; ++i) many.push_back(finding("realm/f" + std::to_string(i), 1000 + i));
    stage(model()).setFindings(many);
    auto card = showCard();
    auto* selectAll = child<KobbinButton>(*card, "patrol.findings.selectAll");

    QTest::mouseClick(selectAll, Qt::LeftButton);
    // Select all works in turns through the event loop, so right after the click only part of the
    // list is ticked.
    EXPECT_LT(card->selection().ids().size(), many.size()) << "the first turn ticks only a part";
    EXPECT_TRUE(processEventsUntil([&] { return card->selection().ids().size() == many.size(); }));
    // The summary's first word is the count.
    EXPECT_EQ(child<QLabel>(*card, "patrol.findings.batchSummary")->text().section(' ', 0, 0), QStringLiteral("1200"));

    // Cleared while it still ticks: nothing more is ticked afterwards.
    QTest::mouseClick(child<KobbinButton>(*card, "patrol.findings.clearSelection"), Qt::LeftButton);
    // Select all is started and cleared before its next turn; the two drains give any leftover
    // turn a chance to run, and none may tick anything.
    QTest::mouseClick(selectAll, Qt::LeftButton);
    QTest::mouseClick(child<KobbinButton>(*card, "patrol.findings.clearSelection"), Qt::LeftButton);
    drainEvents();
    drainEvents();
    EXPECT_TRUE(card->selection().ids().empty());
    EXPECT_TRUE(child<QWidget>(*card, "patrol.findings.batchBar")->isHidden());
}

TEST_F(ReviewScreens, TheBarsCountAndBytesFollowEveryTickFilterAndRemovalAsARecountWould) {
    grantAndSelect("realm");
    const std::vector<tessik::ReviewFinding> all = {
        finding("realm/cache", 5000), finding("realm/cache/a.bin", 2000), finding("realm/b.iso", 3000, Reason::oldInstaller),
        finding("realm/c.bin", 700, Reason::duplicateDownload), finding("realm/cache/d", 400)};
    stage(model()).setFindings(all);
    auto card = showCard();
    // A finding's current row by its id, since ticks, filters and restaging move rows.
    auto rowOf = [&](size_t i) { return card->listModel()->rowOf(all[i].id); };
    // What the bar must say, counted afresh over the model's findings.
    auto expectRecount = [&](const char* step) {
        SCOPED_TRACE(step);
        const tessik::FindingsSelection& selection = card->selection();
        const size_t count = selection.selectedFindings(model().findings()).size();
        const int64_t bytes = selection.selectedBytes(model().findings());
        EXPECT_EQ(card->tally().count(), count);
        EXPECT_EQ(card->tally().bytes(), bytes);
        EXPECT_EQ(child<QWidget>(*card, "patrol.findings.batchBar")->isHidden(), count == 0);
        if (count > 0) {
            EXPECT_EQ(child<QLabel>(*card, "patrol.findings.batchSummary")->text(),
                      QString::number(count) + QStringLiteral(" selected \u00b7 ") +
                          QString::fromStdString(tessik::ByteFormat::string(bytes)));
        }
    };
    struct Step {
        const char* name;
        std::function<void()> act;
    };
    // The steps run in order, each on the state the last one left, and the recount after each
    // names its step on failure. They tick a folder and a file inside it, hide ticks behind a
    // filter, select all, and take findings out and put them back.
    const std::vector<Step> steps = {
        {"a file inside the folder", [&] { card->toggleRow(rowOf(1)); }},
        {"the folder hides it", [&] { card->toggleRow(rowOf(0)); }},
        {"an unrelated file", [&] { card->toggleRow(rowOf(2)); }},
        {"a filter leaves hidden ticks counting", [&] { card->chooseFilter(Reason::duplicateDownload); }},
        {"select all of the filtered list",
         [&] {
             QTest::mouseClick(child<KobbinButton>(*card, "patrol.findings.selectAll"), Qt::LeftButton);
             // Select all finishes over event loop turns, so events are drained before the
             // recount.
             drainEvents();
         }},
        {"no filter again", [&] { card->chooseFilter(std::nullopt); }},
        {"the folder unticked shows its file again", [&] { card->toggleRow(rowOf(0)); }},
        {"a ticked finding leaves the list",
         [&] { stage(model()).setFindings({all[0], all[2], all[3], all[4]}); }},
        {"select all, then the folder comes back ticked by it",
         [&] {
             QTest::mouseClick(child<KobbinButton>(*card, "patrol.findings.selectAll"), Qt::LeftButton);
             drainEvents();
             // Staging all five again brings back the file that left the list.
             stage(model()).setFindings(all);
         }},
        {"untick the file that came back", [&] { card->toggleRow(rowOf(1)); }},
        {"clear", [&] { QTest::mouseClick(child<KobbinButton>(*card, "patrol.findings.clearSelection"), Qt::LeftButton); }},
    };
    for (const Step& step : steps) {
        step.act();
        expectRecount(step.name);
    }
}

TEST_F(ReviewScreens, TheKeyboardReachesTheRowsTicksOpensTheEvidenceAndAsksBeforeTheTrash) {
    grantAndSelect("realm");
    // Review Only is turned off so Delete can reach the confirmation.
    model().fileActions().setReviewOnlyMode(false);
    write("realm/big.bin", 9000);
    write("realm/mid.bin", 5000);
    write("realm/small.bin", 1000);
    stage(model()).setFindings({finding("realm/big.bin", 9000), finding("realm/mid.bin", 5000), finding("realm/small.bin", 1000)});
    auto card = showCard();
    // The window must be active for key events to reach the focused list.
    card->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(card.get()));
    FindingsListView* list = card->listView();
    FindingsListModel* rows = card->listModel();

    // Tab from the last control of the selection row lands on the rows, the first one current.
    child<KobbinButton>(*card, "patrol.findings.clearSelection")->setFocus(Qt::TabFocusReason);
    // Tab from Clear selection must land on the list itself, with row 0 current.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), list);
    EXPECT_EQ(list->currentIndex().row(), 0);
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->currentIndex().row(), 1);
    // The id of mid.bin, the 5000-byte row between big and small.
    const std::string mid = rows->finding(1).id;

    struct Press {
        const char* what;
        Qt::Key key;
        bool ticked;
        bool showingWhy;
    };
    // Each press works on the state the last one left, and the current row must stay 1 throughout.
    const std::vector<Press> presses = {
        {"Space ticks the current row", Qt::Key_Space, true, false},
        {"Return opens its evidence", Qt::Key_Return, true, true},
        {"Enter closes it again", Qt::Key_Enter, true, false},
        {"Space again unticks it", Qt::Key_Space, false, false},
    };
    harness.fakes.haptics->patterns.clear();
    for (const Press& press : presses) {
        SCOPED_TRACE(press.what);
        QTest::keyClick(list, press.key);
        EXPECT_EQ(card->selection().ids().count(mid) > 0, press.ticked);
        EXPECT_EQ(rows->isShowingWhy(1), press.showingWhy);
        EXPECT_EQ(list->currentIndex().row(), 1);
    }
    // Two generic haptics, for the tick and the untick; Return and Enter play none.
    EXPECT_EQ(harness.fakes.haptics->patterns, (std::vector<Pattern>{Pattern::generic, Pattern::generic}));

    // Delete asks the row's own confirmation; Shift+Delete is no different and moves nothing by itself.
    QTest::keyClick(list, Qt::Key_Delete);
    harness.settle();
    ASSERT_TRUE(dialogs.current());
    EXPECT_EQ(dialogs.current()->title, QStringLiteral("Move mid.bin to Trash?"));
    ASSERT_TRUE(dialogs.press(QStringLiteral("Cancel")));
    // Shift+Delete also asks first, and the file stays until the dialog is confirmed.
    QTest::keyClick(list, Qt::Key_Delete, Qt::ShiftModifier);
    harness.settle();
    ASSERT_TRUE(dialogs.current());
    EXPECT_EQ(dialogs.current()->title, QStringLiteral("Move mid.bin to Trash?"));
    EXPECT_TRUE(exists(path("realm/mid.bin")));
    ASSERT_TRUE(dialogs.press(QStringLiteral("Move to Trash")));
    harness.settle();
    drainEvents();
    EXPECT_FALSE(exists(path("realm/mid.bin")));
    ASSERT_EQ(rows->rowCount(), 2);
    // After the row goes, the list still has a current row, so the keyboard can carry on.
    EXPECT_TRUE(list->currentIndex().isValid());

    // Review Only holds Delete back as it holds back the row's button.
    model().fileActions().setReviewOnlyMode(true);
    const size_t asked = dialogs.requests().size();
    QTest::keyClick(list, Qt::Key_Delete);
    harness.settle();
    EXPECT_EQ(dialogs.requests().size(), asked);
    EXPECT_TRUE(exists(path("realm/big.bin")));
    EXPECT_TRUE(exists(path("realm/small.bin")));
}

TEST_F(ReviewScreens, TheCurrentRowIsMarkedWhileTheListHasTheFocusInEveryTheme) {
    grantAndSelect("realm");
    write("realm/a.bin", 4000);
    write("realm/b.bin", 2000);
    stage(model()).setFindings({finding("realm/a.bin", 4000), finding("realm/b.bin", 2000)});
    auto card = showCard();
    card->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(card.get()));
    FindingsListView* list = card->listView();
    list->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(list->hasFocus());
    list->setCurrentIndex(card->listModel()->index(1));
    // The rectangles are read once; the rows do not move while the looks change.
    const QRect current = list->visualRect(card->listModel()->index(1));
    const QRect other = list->visualRect(card->listModel()->index(0));
    // A point inside the row's edge, left of its checkbox, where nothing else is drawn.
    const auto sample = [&](const QRect& row) {
        const QImage image = list->viewport()->grab().toImage();
        return image.pixelColor(row.left() + 2, row.center().y());
    };
    // Every palette theme in both appearances; each look is applied and a repaint asked for before
    // sampling.
    for (AppPaletteTheme palette : AppPaletteTheme::allCases())
        for (Appearance appearance : {Appearance::light, Appearance::dark}) {
            SCOPED_TRACE(std::string(palette.rawValue()) + (appearance == Appearance::dark ? " dark" : " light"));
            setCurrentLook(Look{palette, appearance});
            list->viewport()->update();
            EXPECT_NE(sample(current), sample(other)) << "the current row looks like any other";
        }
    // With the default look back and the focus gone, the two rows must sample the same.
    setCurrentLook(Look{});
    list->clearFocus();
    drainEvents();
    EXPECT_EQ(sample(current), sample(other)) << "without the focus no row is marked";
}

TEST_F(ReviewScreens, TrashButtonsAreDestructiveAndTheirColourReadsOnEveryCard) {
    grantAndSelect("realm");
    model().fileActions().setReviewOnlyMode(false);
    write("realm/a.bin", 4000);
    stage(model()).setFindings({finding("realm/a.bin", 4000)});
    auto card = showCard();
    // The batch button has the destructive role, and the row's Trash button is destructive only
    // outside Review Only.
    EXPECT_EQ(child<KobbinButton>(*card, "patrol.findings.batchButton")->role(), KobbinButton::Role::destructive);
    EXPECT_TRUE(card->listModel()->rowView(0).trashDestructive);
    model().fileActions().setReviewOnlyMode(true);
    EXPECT_FALSE(card->listModel()->rowView(0).trashDestructive);

    // Relative luminance as WCAG defines it: each sRGB channel is linearised, then weighted
    // 0.2126, 0.7152 and 0.0722, so white gives 1 and black 0.
    const auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    for (AppPaletteTheme palette : AppPaletteTheme::allCases())
        for (Appearance appearance : {Appearance::light, Appearance::dark}) {
            SCOPED_TRACE(std::string(palette.rawValue()) + (appearance == Appearance::dark ? " dark" : " light"));
            const Look look{palette, appearance};
            const QColor text = KobbinButton::destructiveColor(look);
            // The contrast ratio is the lighter (L + 0.05) over the darker, and 4.5 is the WCAG AA
            // minimum for normal text; white on black gives 1.05 / 0.05 = 21.
            const double a = luminance(text) + 0.05;
            const double b = luminance(look.color(PaletteColor::cardSurface)) + 0.05;
            EXPECT_GE(std::max(a, b) / std::min(a, b), 4.5);
            // Still a red: its red channel leads.
            EXPECT_GT(text.redF(), text.greenF() + 0.15);
            EXPECT_GT(text.redF(), text.blueF() + 0.15);
        }
}

TEST_F(ReviewScreens, AGoneItemOffersNoButtonsAndNoFindingsShowsOnlyTheEmptyText) {
    grantAndSelect("realm");
    // The file is never written, so the look finds nothing there.
    stage(model()).setFindings({finding("realm/never-there.bin", 100)});
    auto card = showCard();
    // Grabbing paints the rows, which makes them ask about their items, and settle lets the answer
    // arrive.
    card->grab();
    harness.settle();
    const FindingRowView row = card->listModel()->rowView(0);
    EXPECT_FALSE(row.exists);
    // A gone row lays out no Trash or Reveal, only the gone note.
    const FindingRowGeometry g = layoutFindingRow(row, 600);
    EXPECT_TRUE(g.trash.isEmpty());
    EXPECT_TRUE(g.reveal.isEmpty());
    EXPECT_FALSE(g.gone.isEmpty());
    // A gone item can still be ticked.
    clickRow(*card, 0, &FindingRowGeometry::checkbox);
    EXPECT_EQ(card->selection().ids().size(), 1u);

    // With no findings the empty text shows and the sort control is hidden; the earlier tick names
    // no listed finding, so the bar hides.
    stage(model()).setFindings({});
    drainEvents();
    EXPECT_TRUE(child<QWidget>(*card, "patrol.findings.empty")->isVisible());
    EXPECT_TRUE(child<QWidget>(*card, "patrol.findings.sort")->isHidden() ||
                !child<QWidget>(*card, "patrol.findings.sort")->isVisible());
    EXPECT_TRUE(child<QWidget>(*card, "patrol.findings.batchBar")->isHidden());
}

// An item deleted in a shell while its row is listed reads "Already gone"
// once the card is shown again, its window comes back, or its Trash button
// finds it missing; only rows drawn are asked.
TEST_F(ReviewScreens, AnItemDeletedElsewhereIsGoneWhenTheCardIsShownAgainOrItsWindowReturns) {
    grantAndSelect("realm");
    model().fileActions().setReviewOnlyMode(false);
    for (const char* name : {"realm/a.bin", "realm/b.bin", "realm/c.bin"}) write(name, 1000);
    // The findings' sizes give the order a, b, c, whatever the 1000-byte files hold.
    stage(model()).setFindings({finding("realm/a.bin", 3000), finding("realm/b.bin", 2000), finding("realm/c.bin", 1000)});
    auto card = showCard();
    FindingsListModel* rows = card->listModel();
    card->grab();
    harness.settle();
    const auto drawnAsThere = [&](const char* relative) {
        // Rebuilds a finding's id from its relative path; the size has no part in the id.
        return rows->knownExistence(rows->rowOf(finding(relative, 0).id));
    };
    // All three rows read as there after the first paint and its answer.
    ASSERT_TRUE(drawnAsThere("realm/a.bin") && drawnAsThere("realm/b.bin") && drawnAsThere("realm/c.bin"));

    // Shown again, as the page is when the user comes back to it.
    ASSERT_EQ(::unlink(path("realm/a.bin").c_str()), 0);
    card->hide();
    card->show();
    // Painting asks; it never waits for the answer, which the executor gives.
    std::vector<std::string> asked;
    // Replaces the card's look with one that records each name asked and calls an item there when
    // lstat succeeds, gone otherwise; lstat does not follow a final link.
    rows->setLook([&asked](const std::vector<tessik::FileUrl>& urls) {
        std::vector<ItemState> states;
        for (const tessik::FileUrl& url : urls) {
            asked.push_back(url.lastPathComponent());
            struct stat info {};
            states.push_back(::lstat(url.path().c_str(), &info) == 0 ? ItemState::there : ItemState::gone);
        }
        return states;
    });
    // Painting and draining alone must not run the look.
    card->grab();
    drainEvents();
    EXPECT_TRUE(asked.empty()) << "nothing asked while painting";
    EXPECT_TRUE(drawnAsThere("realm/a.bin")) << "drawn as last known until the answer arrives";
    harness.settle();
    // The three drawn rows are asked in a single call, three names in all.
    EXPECT_EQ(asked.size(), 3u) << "the rows drawn, asked once, together";
    EXPECT_FALSE(drawnAsThere("realm/a.bin"));
    EXPECT_TRUE(drawnAsThere("realm/b.bin"));

    // Its window regains the focus.
    card->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(card.get()));
    QWidget other;
    other.resize(100, 100);
    other.show();
    // Another window takes the focus, so the card's window can regain it after b.bin is unlinked.
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_EQ(::unlink(path("realm/b.bin").c_str()), 0);
    card->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(card.get()));
    card->grab();
    drainEvents();
    harness.settle();
    EXPECT_FALSE(drawnAsThere("realm/b.bin"));

    // The Trash button of an item gone since its row was drawn opens
    // nothing and the row says it is gone.
    const int c = rows->rowOf(finding("realm/c.bin", 0).id);
    ASSERT_EQ(::unlink(path("realm/c.bin").c_str()), 0);
    card->trashRow(c);
    harness.settle();
    card->grab();
    drainEvents();
    EXPECT_FALSE(dialogs.current());
    EXPECT_FALSE(rows->knownExistence(c));
}

// Neither "Reveal" nor the Trash button, and no "Already gone" note either.
void expectNothingOffered(const FindingRowView& row) {
    // Nothing at all is offered: no existence, and empty rectangles for Reveal, Trash and the gone
    // note.
    EXPECT_FALSE(row.exists);
    const FindingRowGeometry g = layoutFindingRow(row, 600);
    EXPECT_TRUE(g.reveal.isEmpty());
    EXPECT_TRUE(g.trash.isEmpty());
    EXPECT_TRUE(g.gone.isEmpty());
}

// The realm's folder swapped for a link to another folder that holds the
// same names, while its findings are shown: the rows show nothing of what
// stands at the realm's path (neither buttons for the other folder's files
// nor "Already gone" for the realm's own), the Trash button opens nothing,
// a tick holds the item to nothing, and the sidebar is told at once. With the
// folder back, the rows offer their items again, and a tick and the Trash
// button hold each to the realm's own item.
TEST_F(ReviewScreens, ARealmFolderSwappedForALinkShowsNothingOfWhatStandsAtItsPath) {
    const tessik::FileUrl realm = grantAndSelect("realm");
    harness.publishGrants();
    model().fileActions().setReviewOnlyMode(false);
    write("realm/both.bin", 3000);
    write("realm/mine.bin", 2000);
    // other holds a both.bin of the same name, so a look that followed the link would find it.
    write("other/both.bin", 3000);
    const tessik::ReviewFinding both = finding("realm/both.bin", 3000);
    const tessik::ReviewFinding mine = finding("realm/mine.bin", 2000);
    stage(model()).setFindings({both, mine});
    auto card = showCard();
    FindingsListModel* rows = card->listModel();
    // Hides, shows and paints the card, then settles and drains so the rows' looks answer.
    const auto lookAgain = [&] {
        // Shown again, as the page is when the user comes back to it.
        card->hide();
        card->show();
        card->grab();
        harness.settle();
        drainEvents();
    };
    lookAgain();
    ASSERT_TRUE(rows->rowView(rows->rowOf(both.id)).exists);
    ASSERT_TRUE(rows->rowView(rows->rowOf(mine.id)).exists);
    ASSERT_TRUE(model().realmReachability().opens(realm));

    // The realm's folder is set aside as realm.swapped and a link to other takes its place, as the
    // restore below shows.
    tessik::test::RootSwap::swap(path("realm"), tessik::test::RootSwap::linkToFolder, path("other"));
    lookAgain();
    for (const tessik::ReviewFinding& f : {both, mine}) {
        SCOPED_TRACE(f.url.lastPathComponent());
        expectNothingOffered(rows->rowView(rows->rowOf(f.id)));
    }
    EXPECT_FALSE(model().realmReachability().opens(realm)) << "the sidebar offers \u201CGrant again\u2026\u201D";

    // The Trash button's look through the link opens no dialog.
    card->trashRow(rows->rowOf(both.id));
    harness.settle();
    EXPECT_FALSE(dialogs.current());
    clickRow(*card, rows->rowOf(both.id), &FindingRowGeometry::checkbox);
    harness.settle();
    ASSERT_EQ(card->selection().ids().count(both.id), 1u);
    // The tick is made but holds no identity.
    EXPECT_FALSE(card->selection().identity(both.id)) << "the tick read the other folder's file";

    // The folder back where it was.
    ASSERT_EQ(::unlink(path("realm").c_str()), 0);
    ASSERT_EQ(::rename(path("realm.swapped").c_str(), path("realm").c_str()), 0);
    // lookAtFolders makes the model check its realms again; settle runs the check.
    model().grantFlow().lookAtFolders();
    harness.settle();
    ASSERT_TRUE(model().realmReachability().opens(realm));
    card->grab();
    harness.settle();
    drainEvents();
    EXPECT_TRUE(rows->rowView(rows->rowOf(both.id)).exists);
    EXPECT_TRUE(rows->rowView(rows->rowOf(mine.id)).exists);
    // The realm's own file's identity is read directly, to compare with what the tick and the
    // press record.
    const std::optional<tessik::FileIdentity> own = tessik::FileIdentity::read(url("realm/both.bin"));
    ASSERT_TRUE(own);
    // both.bin is still ticked from above, so the first click unticks it and the second ticks it
    // anew, reading the identity now that the folder is back.
    clickRow(*card, rows->rowOf(both.id), &FindingRowGeometry::checkbox);
    clickRow(*card, rows->rowOf(both.id), &FindingRowGeometry::checkbox);
    harness.settle();
    EXPECT_EQ(card->selection().identity(both.id), own);
    card->trashRow(rows->rowOf(both.id));
    harness.settle();
    ASSERT_TRUE(dialogs.current());
    ASSERT_TRUE(card->pendingReview());
    // The pending review holds the identity of the realm's own file.
    EXPECT_EQ(card->pendingReview()->identity, *own);
}

// An item in a folder the user may not read is not gone: its row offers
// nothing and does not call it gone, its Trash button opens nothing and a tick
// holds it to nothing, while the items beside it read as they are. (The
// tests run as root, who reads every folder: the refusal is the system's
// answer given through the Trash service's look.)
TEST_F(ReviewScreens, AnItemInAFolderThatCannotBeReadIsNotCalledGone) {
    // System operations, except that lookIn throws EACCES for any folder named "locked", as the
    // system would for one the user may not read; every other folder gets the real look.
    tessik::FileOperations operations = tessik::FileOperations::system();
    operations.lookIn = [](const tessik::FileUrl& folder, const std::vector<std::string>& names,
                           const tessik::platform::RealmRoot& within) -> std::vector<tessik::ItemLook> {
        if (folder.lastPathComponent() == "locked") throw tessik::FsError::posix(EACCES, folder.path());
        return tessik::FileOperations::system().lookIn(folder, names, within);
    };
    // The trash service is rebuilt on these operations and the model made from the new services
    // before any realm is granted.
    Services services = harness.services();
    services.trashService = std::make_shared<const tessik::TrashService>(operations);
    harness.makeModel(std::move(services));
    const tessik::FileUrl realm = grantAndSelect("realm");
    harness.publishGrants();
    model().fileActions().setReviewOnlyMode(false);
    write("realm/locked/kept.bin", 3000);
    write("realm/here.bin", 2000);
    const tessik::ReviewFinding kept = finding("realm/locked/kept.bin", 3000);
    const tessik::ReviewFinding here = finding("realm/here.bin", 2000);
    // gone.bin is never written, giving a plainly gone item beside the unreadable one.
    const tessik::ReviewFinding gone = finding("realm/gone.bin", 1000);
    stage(model()).setFindings({kept, here, gone});
    auto card = showCard();
    FindingsListModel* rows = card->listModel();
    card->grab();
    harness.settle();
    drainEvents();

    expectNothingOffered(rows->rowView(rows->rowOf(kept.id)));
    EXPECT_TRUE(rows->rowView(rows->rowOf(here.id)).exists);
    // gone.bin shows the gone note, and the realm itself still opens.
    EXPECT_FALSE(layoutFindingRow(rows->rowView(rows->rowOf(gone.id)), 600).gone.isEmpty()) << "Already gone";
    EXPECT_TRUE(model().realmReachability().opens(realm)) << "the realm itself is there";

    card->trashRow(rows->rowOf(kept.id));
    harness.settle();
    EXPECT_FALSE(dialogs.current());
    clickRow(*card, rows->rowOf(kept.id), &FindingRowGeometry::checkbox);
    clickRow(*card, rows->rowOf(here.id), &FindingRowGeometry::checkbox);
    harness.settle();
    // kept.bin's tick holds no identity, while here.bin's holds its real one.
    EXPECT_FALSE(card->selection().identity(kept.id));
    EXPECT_EQ(card->selection().identity(here.id), tessik::FileIdentity::read(url("realm/here.bin")));
}

// A row's Trash button is pressed in one realm, and the user moves to another
// realm whose findings hold an item of the same name (so the same finding id)
// before the button's look at the item has answered. That answer is about the
// realm left: it opens no confirmation over the other realm's rows.
TEST_F(ReviewScreens, ALookAnsweredAfterTheRealmChangedOpensNoConfirmation) {
    // b is granted first and a second, so a is the realm shown at the start and b is the one to
    // move to.
    const tessik::FileUrl shown = grantAndSelect("b");
    grantAndSelect("a");
    harness.publishGrants();
    model().fileActions().setReviewOnlyMode(false);
    write("a/big.bin", 3000);
    write("b/big.bin", 3000);
    // Ids are relative to the realm: the same name in both realms.
    tessik::ReviewFinding left = finding("a/big.bin", 3000);
    tessik::ReviewFinding there = finding("b/big.bin", 3000);
    // Both findings are given one id, so after the move row 0 carries the very id the press was
    // about.
    left.id = there.id = "regenerableCache:big.bin";
    stage(model()).setFindings({left});
    auto card = showCard();
    FindingsListModel* rows = card->listModel();
    card->grab();
    harness.settle();
    drainEvents();
    ASSERT_TRUE(rows->rowView(0).exists);

    // The press's look is queued but unanswered, since no settle comes before the move.
    card->trashRow(0);
    // The user moves on before the look has answered.
    model().selectRealm(shown);
    stage(model()).setFindings({there});
    ASSERT_EQ(rows->rowOf(there.id), 0);
    // settle now answers the look about a/big.bin, and the card must drop that answer.
    harness.settle();
    drainEvents();
    EXPECT_FALSE(dialogs.current()) << "a confirmation for a/big.bin over b's rows";
}

// The rows of one realm are drawn and ask whether their items are there; the
// user moves to another realm whose finding has the same id (the same name
// below its folder) before the answer comes, or before the question has even
// gone out. That answer, of the realm left (its item gone, or its folder
// swapped for a link), marks nothing on the realm shown: its row still offers
// Reveal and Move to Trash, and the sidebar is not told the realm shown is away.
TEST_F(ReviewScreens, ALookOfTheRealmLeftMarksNoRowOfTheRealmShown) {
    struct Case {
        const char* name;
        bool swapped;
        // The question left for the executor before the move, else still
        // waiting to be sent.
        bool sentBeforeTheMove;
    };
    // Each case's folders are numbered, so cases share no files or realms.
    int n = 0;
    for (const Case& c : {Case{"the item gone from the realm left", false, true},
                          Case{"the realm left swapped for a link", true, true},
                          Case{"a question of the realm left sent after the move", false, false}}) {
        SCOPED_TRACE(c.name);
        const std::string left = "left" + std::to_string(n), shown = "shown" + std::to_string(n);
        ++n;
        // shown is granted first and left second, so left is the realm shown at the start.
        const tessik::FileUrl shownRealm = grantAndSelect(shown);
        grantAndSelect(left);
        harness.publishGrants();
        model().fileActions().setReviewOnlyMode(false);
        write(shown + "/big.bin", 3000);
        // In the swapped case left and left-outside both hold big.bin, so after the swap the left
        // path reaches a big.bin through the link; otherwise left has no big.bin and its look
        // finds it gone.
        if (c.swapped) {
            write(left + "/big.bin", 3000);
            write(left + "-outside/big.bin", 3000);
        }
        tessik::ReviewFinding asked = finding(left + "/big.bin", 3000);
        tessik::ReviewFinding there = finding(shown + "/big.bin", 3000);
        asked.id = there.id = "regenerableCache:big.bin";
        stage(model()).setFindings({asked});
        auto card = showCard();
        FindingsListModel* rows = card->listModel();
        card->grab();
        harness.settle();
        drainEvents();
        if (c.swapped)
            tessik::test::RootSwap::swap(path(left), tessik::test::RootSwap::linkToFolder, path(left + "-outside"));

        // Drawn again: the row asks anew.
        auto& jobs = *harness.fakes.executor;
        // No job waits before the rows are drawn again, so every pending job counted below comes
        // from this paint.
        ASSERT_EQ(jobs.pendingCount(), 0u);
        card->hide();
        card->show();
        card->grab();
        // Draining sends the paint's question to the executor; without it the question stays
        // unsent until after the move.
        if (c.sentBeforeTheMove) drainEvents();
        const size_t askedInLeft = jobs.pendingCount();
        ASSERT_EQ(askedInLeft > 0, c.sentBeforeTheMove);

        // Records each realmSeen the rows emit from here on.
        QSignalSpy seen(rows, &FindingsListModel::realmSeen);
        model().selectRealm(shownRealm);
        stage(model()).setFindings({there});
        ASSERT_EQ(rows->rowOf(there.id), 0);
        if (c.sentBeforeTheMove) {
            // Runs the front job once for each question the left realm queued, so those answers
            // arrive after the realm shown has taken over.
            for (size_t i = 0; i < askedInLeft; ++i) jobs.runAt(0);
        } else {
            // The first question out after the move (the history load waits).
            const size_t moved = jobs.pendingCount();
            drainEvents();
            if (jobs.pendingCount() > moved) jobs.runAt(moved);
        }
        drainEvents();
        ASSERT_EQ(rows->rowCount(), 1);
        EXPECT_EQ(rows->knownState(0), ItemState::there);
        // Every realmSeen emitted must carry true; a false would report the realm shown as away.
        for (const QList<QVariant>& args : seen) EXPECT_TRUE(args.at(0).toBool()) << "the realm shown called away";

        card->listView()->setCurrentIndex(rows->index(0));
        // The Menu key on the current row opens its context menu, whose Reveal and Move to Trash
        // must both be enabled.
        QTest::keyClick(card->listView(), Qt::Key_Menu);
        drainEvents();
        auto* menu = card->listView()->findChild<QMenu*>(QStringLiteral("patrol.findings.rowMenu"));
        ASSERT_NE(menu, nullptr);
        for (const char* action : {"patrol.findings.rowMenu.reveal", "patrol.findings.rowMenu.trash"}) {
            auto* item = menu->findChild<QAction*>(QString::fromLatin1(action));
            ASSERT_NE(item, nullptr) << action;
            EXPECT_TRUE(item->isEnabled()) << action;
        }
        // The menu is closed and the work settled, so the next case starts with nothing pending.
        menu->close();
        drainEvents();
        harness.settle();
    }
}

TEST_F(ReviewScreens, OrganiseSheetRefusesABadFolderNameStoresATrimmedOneOrganisesAndPutsBack) {
    tessik::FileUrl realm = grantAndSelect("realm");
    const std::optional<tessik::OrganisePlan> plan = organisePlanOfTwoLooseFiles();
    ASSERT_TRUE(plan);
    SweepState window;
    sceneContext = std::make_unique<SceneContext>(scene());
    const PageContext context{*sceneContext, window};
    // The sheet is built through the page factories, and the cast checks it is an OrganiseSheet.
    std::unique_ptr<QDialog> dialog(PageFactories::standard().organiseSheet(context, *plan, nullptr));
    auto* sheet = qobject_cast<OrganiseSheet*>(dialog.get());
    ASSERT_NE(sheet, nullptr);
    sheet->show();
    EXPECT_EQ(child<QLabel>(*sheet, "organise.summary")->text(),
              QStringLiteral("The Kobbin will gather 2 loose files into 2 folders. Nothing is deleted, nothing leaves "
                             "this realm, and one click puts everything back."));

    QTest::mouseClick(child<QAbstractButton>(*sheet, "organise.row.pdf.edit"), Qt::LeftButton);
    drainEvents();
    auto* field = child<QLineEdit>(*sheet, "organise.field");
    ASSERT_NE(field, nullptr);
    // The field starts with the plan's current folder name for PDFs.
    EXPECT_EQ(field->text(), QStringLiteral("PDFs"));
    // "Save" and "Cancel" are both of the small size, side by side alike.
    auto* save = child<QWidget>(*sheet, "organise.save");
    auto* cancel = child<QWidget>(*sheet, "organise.cancel");
    EXPECT_EQ(save->height(), cancel->height());
    EXPECT_LT(save->height(), child<QWidget>(*sheet, "organise.organise")->height()) << "smaller than the sheet's own";
    EXPECT_EQ(save->geometry().center().y(), cancel->geometry().center().y());
    // "../outside" is refused by the folder-name check.
    field->clear();
    QTest::keyClicks(field, QStringLiteral("../outside"));
    QTest::mouseClick(child<QAbstractButton>(*sheet, "organise.save"), Qt::LeftButton);
    drainEvents();
    // Refused with the reason under the field; nothing stored, still editing.
    EXPECT_NE(sheet->findChild<WrappedLabel*>(QStringLiteral("organise.refusal")), nullptr);
    // No override is stored and the edit stays open.
    EXPECT_TRUE(model().fileActions().organiseOverrides(realm).empty());
    ASSERT_TRUE(sheet->editingKind());

    // The field is looked up again after the refusal rather than reused.
    field = child<QLineEdit>(*sheet, "organise.field");
    field->clear();
    // The surrounding spaces are trimmed on save, so "Papers" is what gets stored.
    QTest::keyClicks(field, QStringLiteral("  Papers  "));
    harness.fakes.haptics->patterns.clear();
    QTest::keyClick(field, Qt::Key_Return);
    drainEvents();
    EXPECT_TRUE(harness.fakes.haptics->patterns.empty()) << "Return saves without the haptic";
    EXPECT_FALSE(sheet->editingKind());
    EXPECT_EQ(model().fileActions().organiseOverrides(realm), (std::map<tessik::FileKind::Value, std::string>{{tessik::FileKind::pdf, "Papers"}}));
    EXPECT_NE(sheet->findChild<QLabel*>(QStringLiteral("organise.row.pdf.remembered")), nullptr);
    // The row's label shows the new name once the work settles.
    harness.settle();
    drainEvents();
    EXPECT_EQ(child<ElidedLabel>(*sheet, "organise.row.pdf.label")->fullText(),
              QStringLiteral("1 pdf file \u2192 Papers"));

    // Organise closes the sheet at once; the files move only when events drain and settle runs.
    QTest::mouseClick(child<QAbstractButton>(*sheet, "organise.organise"), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible()) << "the sheet closes before anything moves";
    EXPECT_TRUE(exists(path("realm/report.pdf")));
    drainEvents();
    harness.settle();
    EXPECT_TRUE(exists(path("realm/Papers/report.pdf")));
    // The PNG goes to the default "Images" and the PDF to the overridden "Papers".
    EXPECT_TRUE(exists(path("realm/Images/a.png")));

    // Undo puts both loose files back in the realm's top folder.
    model().fileActions().undoLastOrganise();
    harness.settle();
    EXPECT_TRUE(exists(path("realm/report.pdf")));
    EXPECT_TRUE(exists(path("realm/a.png")));
}

// A folder's name edited by keyboard: Escape ends only the edit, the name as
// it was, and Return saves it; after either the sheet is still open and the
// keyboard is on that row's edit button.
TEST_F(ReviewScreens, OrganiseSheetNameEditEndsByKeyboardOnItsRow) {
    tessik::FileUrl realm = grantAndSelect("realm");
    const std::optional<tessik::OrganisePlan> plan = organisePlanOfTwoLooseFiles();
    ASSERT_TRUE(plan);
    SweepState window;
    sceneContext = std::make_unique<SceneContext>(scene());
    const PageContext context{*sceneContext, window};
    struct Case {
        Qt::Key key;
        const char* label;
        bool stored;
    };
    // Escape keeps "PDFs" and stores nothing; Return stores "Papers". The cases share one realm,
    // and the Escape case runs first and leaves no override.
    for (const Case& c : {Case{Qt::Key_Escape, "1 pdf file \u2192 PDFs", false},
                          Case{Qt::Key_Return, "1 pdf file \u2192 Papers", true}}) {
        SCOPED_TRACE(c.key == Qt::Key_Escape ? "Escape" : "Return");
        // A fresh sheet for each case.
        std::unique_ptr<QDialog> dialog(PageFactories::standard().organiseSheet(context, *plan, nullptr));
        auto* sheet = qobject_cast<OrganiseSheet*>(dialog.get());
        ASSERT_NE(sheet, nullptr);
        sheet->show();
        sheet->activateWindow();
        // The sheet is activated both ways and waited on, so key events go to its widgets.
        QApplication::setActiveWindow(sheet);
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        auto* edit = child<QAbstractButton>(*sheet, "organise.row.pdf.edit");
        ASSERT_NE(edit, nullptr);
        edit->setFocus(Qt::TabFocusReason);
        // Space on the focused edit button opens the field, which must take the focus.
        QTest::keyClick(edit, Qt::Key_Space);
        drainEvents();
        auto* field = child<QLineEdit>(*sheet, "organise.field");
        ASSERT_NE(field, nullptr);
        ASSERT_EQ(QApplication::focusWidget(), field);
        // Selecting all first makes the typed name replace the old one rather than add to it.
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("Papers"));
        QTest::keyClick(field, c.key);
        drainEvents();
        harness.settle();
        drainEvents();

        EXPECT_TRUE(sheet->isVisible()) << "the key closed the sheet";
        EXPECT_FALSE(sheet->editingKind());
        QWidget* focus = QApplication::focusWidget();
        EXPECT_EQ(focus ? focus->objectName().toStdString() : "(nothing)", "organise.row.pdf.edit");
        auto* label = child<ElidedLabel>(*sheet, "organise.row.pdf.label");
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->fullText(), QString::fromUtf8(c.label));
        EXPECT_EQ(model().fileActions().organiseOverrides(realm).count(tessik::FileKind::pdf) > 0, c.stored);
    }
}

TEST_F(ReviewScreens, ShieldPicksAreSavedAtOnceAndTheResetLinkPutsBackTheDerivedDesign) {
    tessik::FileUrl realm = grantAndSelect("realm");
    // The identity store is keyed by the realm's path; the derived design is what it gives before
    // any pick.
    const std::string key = realm.path();
    const tessik::RealmIdentity derived = model().realmIdentityStore().identity(key);
    SweepState window;
    sceneContext = std::make_unique<SceneContext>(scene());
    QWidget anchor;
    anchor.resize(100, 100);
    anchor.show();
    openShieldEditor(PageContext{*sceneContext, window}, &anchor);
    ShieldEditor* editor = nullptr;
    // The editor is found among the visible top-level widgets.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* e = top->findChild<ShieldEditor*>(); e && e->isVisible()) editor = e;
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->draft(), derived);

    // Plum, unless the primary is already plum, then teal, so the pick changes the primary in
    // every case.
    const tessik::RealmIdentity::Tincture other =
        derived.primary == tessik::RealmIdentity::Tincture::plum ? tessik::RealmIdentity::Tincture::teal
                                                                 : tessik::RealmIdentity::Tincture::plum;
    // The chip's object name is the prefix followed by the tincture's raw value.
    const QString chip = QStringLiteral("shieldEditor.primary.") + QString::fromUtf8(other.rawValue().data(), qsizetype(other.rawValue().size()));
    harness.fakes.haptics->patterns.clear();
    QTest::mouseClick(editor->findChild<QAbstractButton*>(chip), Qt::LeftButton);
    EXPECT_EQ(editor->draft().primary, other);
    // The draft changes on the click, the store after settle, and one generic haptic plays.
    harness.settle();
    EXPECT_EQ(model().realmIdentityStore().identity(key).primary, other);
    EXPECT_EQ(harness.fakes.haptics->patterns, std::vector<Pattern>{Pattern::generic});

    // The same option again still saves (unchanged).
    QTest::mouseClick(editor->findChild<QAbstractButton*>(chip), Qt::LeftButton);
    // Picking the same chip again still saves and plays a second haptic.
    harness.settle();
    EXPECT_EQ(harness.fakes.haptics->patterns.size(), 2u);

    QTest::mouseClick(editor->findChild<QAbstractButton*>(QStringLiteral("shieldEditor.reset")), Qt::LeftButton);
    harness.settle();
    drainEvents();
    // Reset puts both the store and the draft back to the derived design.
    EXPECT_EQ(model().realmIdentityStore().identity(key), derived);
    EXPECT_EQ(editor->draft(), derived);

    // A palette change while it is open repaints it in the new theme.
    harness.preferences->setString(QString::fromLatin1(kPaletteThemeKey), QStringLiteral("ember"));
    // The expected window colour is ember's paper resolved for light, the appearance the fixture
    // fixed.
    EXPECT_EQ(editor->palette().color(QPalette::Window),
              AppPalette::paper(AppPaletteTheme::ember).resolve(Appearance::light));
    harness.preferences->setString(QString::fromLatin1(kPaletteThemeKey), QStringLiteral("woodland"));
    editor->window()->close();
    drainEvents();
}

}  // namespace
}  // namespace varneth::test

/*
 * Tests for the app model's Trash actions, driven through `fileActions()`: moving one finding,
 * moving a ticked selection, undoing the last move, and switching Review Only. Each test stages
 * model state and spies on `fieldChanged`. It then starts an action and calls `harness.settle()`
 * so the executor runs the queued work and its result comes back. After that it checks the files
 * on disk, the order of emitted fields, the findings left, the `lastTrashOperation` record, the
 * messages and the haptics. A refusal never reaches the executor: its future is already finished
 * and only `errorMessage` changes.
 */
#include <QFuture>
#include <gtest/gtest.h>

#include <cstdio>

#include "actions/file_identity.h"
#include "actions/trash_operation.h"
#include "actions/trash_service.h"
#include "file_action_fixture.h"
#include "foundation/file_url.h"
#include "model/app_model_stager.h"
#include "model/file_actions.h"
#include "model/preferences_store.h"
#include "model/services.h"
#include "model/url_containment.h"
#include "review/findings_selection.h"
#include "review/review_finding.h"

namespace varneth::test {
namespace {

using Field = AppModel::Field;
using Pattern = Haptics::Pattern;

// Messages are compared exactly, so any change to the model's wording must be made here as well.
const QString reviewOnlyText = QStringLiteral("Review Only stopped that Trash action. Nothing was changed.");
const QString outsideText =
    QStringLiteral("Varneth stopped because that item is outside the active realm. Nothing was changed.");
const QString changedText = QStringLiteral(
    "Varneth stopped because that item changed after you reviewed it. Patrol again before deciding. Nothing was "
    "changed.");

// Helpers that build findings below the home folder, capture an item's identity at review time,
// and replace an item behind the model's back.
class AppModelTrash : public FileActionTest {
protected:
    // A finding of the file at `relative` (below the home folder).
    tessik::ReviewFinding finding(const std::string& relative, int64_t bytes = 5000,
                                  tessik::ReviewFinding::Reason reason = tessik::ReviewFinding::Reason::regenerableCache) {
        // The id is the reason's raw value, a colon, then the relative path, so "realm/a.bin"
        // under regenerableCache gets id "regenerableCache:realm/a.bin". Two findings of one file
        // under different reasons therefore get different ids.
        tessik::ReviewFinding f;
        f.id = std::string(reason.rawValue()) + ":" + relative;
        f.url = url(relative);
        f.allocatedSize = bytes;
        f.reason = reason;
        return f;
    }

    // Stands for the identity the user reviewed. If it cannot be read, the failure is recorded
    // without stopping the test and a default identity is returned.
    tessik::FileIdentity identityOf(const std::string& relative) {
        auto identity = tessik::TrashService::identity(url(relative));
        EXPECT_TRUE(identity.has_value()) << relative;
        return identity.value_or(tessik::FileIdentity{});
    }

    // Puts another file in the item's place: same name, another inode.
    void swap(const std::string& relative) {
        // The 10-byte sibling is renamed over the item, so the path stays the same but the inode
        // changes. An identity captured earlier no longer matches it.
        write(relative + ".new", 10);
        ASSERT_EQ(std::rename(path(relative + ".new").c_str(), path(relative).c_str()), 0);
    }

    // Appends to the current findings rather than replacing them, then moves the file and asserts
    // it is gone. This leaves a real undo record for later steps to compare against.
    void trashOne(const std::string& relative) {
        tessik::ReviewFinding f = finding(relative);
        auto findings = model().findings();
        findings.push_back(f);
        stage(model()).setFindings(findings);
        model().fileActions().moveToTrash(f, identityOf(relative));
        harness.settle();
        ASSERT_FALSE(exists(path(relative)));
    }

    // Review Only starts on (see the last test), and every Trash action is refused until it is
    // switched off.
    void allowTrash() { model().fileActions().setReviewOnlyMode(false); }
};

// Covers the full cycle: a deferred move, its effects on the model, a relisting of the open
// folder, an undo, and a second undo with nothing left to do.
TEST_F(AppModelTrash, OneFindingGoesToTheTrashOffTheGuiThreadAndComesBackWithUndo) {
    tessik::FileUrl realm = grantAndSelect("realm");
    write("realm/cache.bin", 5000);
    write("realm/keep.bin");
    listOpenFolder();
    allowTrash();
    tessik::ReviewFinding target = finding("realm/cache.bin");
    // Same URL and size as `target`, but a different reason and so a different id; the test checks
    // that removal goes by id, not by file.
    tessik::ReviewFinding sameFileOtherReason = finding("realm/cache.bin", 5000, tessik::ReviewFinding::Reason::rapidGrowth);
    tessik::ReviewFinding other = finding("realm/keep.bin");
    stage(model()).setFindings({sameFileOtherReason, target, other});
    stage(model()).setLastActionMessage(QStringLiteral("earlier"));

    // The spy is attached before the call so that no emission, including any synchronous one, is
    // missed.
    QSignalSpy spy(&model(), &AppModel::fieldChanged);
    QFuture<void> done = model().fileActions().moveToTrash(target, identityOf("realm/cache.bin"));
    // Nothing has moved on the GUI thread: the move waits for the executor.
    EXPECT_TRUE(exists(path("realm/cache.bin")));
    // Zero emissions at this point show the model changes no field until the executor's result
    // arrives.
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(done.isFinished());
    harness.settle();

    EXPECT_TRUE(done.isFinished());
    EXPECT_FALSE(exists(path("realm/cache.bin")));
    EXPECT_TRUE(exists(homeTrash() + "/files/cache.bin"));
    // Fields are emitted in this fixed order, with the error cleared last.
    EXPECT_EQ(fieldsOf(spy), (std::vector<Field>{Field::findings, Field::lastTrashOperation,
                                                 Field::liveRemovedBytesByPath, Field::lastActionMessage,
                                                 Field::errorMessage}));
    // Only that finding leaves; the same file under another reason stays.
    EXPECT_EQ(model().findings(), (std::vector<tessik::ReviewFinding>{sameFileOtherReason, other}));
    ASSERT_TRUE(model().lastTrashOperation());
    ASSERT_EQ(model().lastTrashOperation()->moved.size(), 1u);
    EXPECT_EQ(model().lastTrashOperation()->moved[0].originalURL, url("realm/cache.bin"));
    // The live removal is keyed by the path relative to the realm ("cache.bin", not
    // "realm/cache.bin"), and its value is the finding's allocatedSize of 5000.
    EXPECT_EQ(model().liveRemovedBytesByPath(), (AppModel::LiveRemovals{{"cache.bin", 5000}}));
    EXPECT_EQ(harness.fakes.haptics->patterns, std::vector<Pattern>{Pattern::levelChange});
    EXPECT_EQ(model().lastActionMessage(), QStringLiteral("Moved cache.bin to Trash."));
    EXPECT_FALSE(model().errorMessage());
    // The open folder is listed again without the item.
    EXPECT_EQ(model().session()->listing(), tessik::ScanSession::Listing::loading);
    listOpenFolder();
    ASSERT_EQ(model().session()->nodes().size(), 1u);
    EXPECT_EQ(model().session()->nodes()[0].displayName(), "keep.bin");

    spy.clear();
    // The undo also waits for the executor, so the file is still absent until settle runs.
    model().fileActions().undoLastTrash();
    EXPECT_FALSE(exists(path("realm/cache.bin")));
    harness.settle();
    EXPECT_TRUE(exists(path("realm/cache.bin")));
    // The Trash's info entry is removed along with the restored file, so nothing is left behind in
    // the Trash.
    EXPECT_FALSE(exists(homeTrash() + "/info/cache.bin.trashinfo"));
    EXPECT_EQ(fieldsOf(spy), (std::vector<Field>{Field::lastTrashOperation, Field::liveRemovedBytesByPath,
                                                 Field::lastActionMessage, Field::errorMessage}));
    EXPECT_FALSE(model().lastTrashOperation());
    EXPECT_TRUE(model().liveRemovedBytesByPath().empty());
    EXPECT_EQ(model().lastActionMessage(), QStringLiteral("Restored 1 item from Trash."));
    // Restored items come back with the next patrol, not into the list; undo plays nothing.
    EXPECT_EQ(model().findings().size(), 2u);
    EXPECT_EQ(harness.fakes.haptics->patterns.size(), 1u);
    // A second undo has nothing to do.
    spy.clear();
    model().fileActions().undoLastTrash();
    harness.settle();
    // With no record left, the second undo emits nothing at all, not even an error.
    EXPECT_EQ(spy.count(), 0);
    (void)realm;
}

// Each case is refused before any work is queued: the message changes only in `errorMessage`, and
// the file stays in place.
TEST_F(AppModelTrash, RefusalsBeforeAnyMoveSetOnlyTheErrorMessage) {
    struct Case {
        const char* name;
        bool reviewOnly;
        bool listed;
        bool realmActive;
        std::string item;
        QString expected;
    };
    const Case cases[] = {
        {"Review Only on", true, true, true, "realm/a.bin", reviewOnlyText},
        {"a finding no longer listed", false, false, true, "realm/a.bin", outsideText},
        {"no active realm", false, true, false, "realm/a.bin", outsideText},
        {"an item outside the realm", false, true, true, "elsewhere.bin", outsideText},
        {"a sibling whose name starts like the realm", false, true, true, "realm2/a.bin", outsideText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh model for each case, so a realm or setting from an earlier case cannot carry
        // over.
        harness.destroyModel();
        if (c.realmActive) grantAndSelect("realm");
        write("realm/a.bin");
        write("elsewhere.bin");
        write("realm2/a.bin");
        model().fileActions().setReviewOnlyMode(c.reviewOnly);
        tessik::ReviewFinding f = finding(c.item);
        // When `listed` is false, the finding is never staged; the model answers with the same
        // outside-the-realm text.
        if (c.listed) stage(model()).setFindings({f});
        stage(model()).setLastActionMessage(QStringLiteral("kept"));

        QSignalSpy spy(&model(), &AppModel::fieldChanged);
        QFuture<void> done = model().fileActions().moveToTrash(f, identityOf(c.item));
        // Already finished, with nothing pending on the executor, so the refusal happened
        // synchronously.
        EXPECT_TRUE(done.isFinished());
        EXPECT_EQ(harness.fakes.executor->pendingCount(), 0u);
        // Exactly one emission, and the staged "kept" action message survives it.
        EXPECT_EQ(fieldsOf(spy), std::vector<Field>{Field::errorMessage});
        EXPECT_EQ(model().errorMessage(), c.expected);
        EXPECT_EQ(model().lastActionMessage(), QStringLiteral("kept"));
        // In the realm2 case, "realm2/a.bin" shares a string prefix with "realm" but is still
        // refused. Containment is therefore judged by path components, not by text prefix.
        EXPECT_TRUE(exists(path(c.item)));
    }
}

// A stale identity is only detected during the move on the executor, so the check happens after
// settle. The undo record from `trashOne` must survive each such failure.
TEST_F(AppModelTrash, AnItemChangedOrGoneSinceReviewStaysListedAndTheEarlierUndoStays) {
    grantAndSelect("realm");
    allowTrash();
    write("realm/first.bin");
    trashOne("realm/first.bin");
    // Kept so each case can confirm the failed move did not replace this earlier record.
    const auto earlier = model().lastTrashOperation();
    ASSERT_TRUE(earlier);

    struct Case {
        const char* name;
        std::function<void(const std::string&)> change;
        QString expected;
    };
    const Case cases[] = {
        {"replaced by another file", [this](const std::string& item) { swap(item); }, changedText},
        {"deleted", [this](const std::string& item) { std::remove(path(item).c_str()); }, changedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("realm/item.bin");
        tessik::ReviewFinding f = finding("realm/item.bin");
        stage(model()).setFindings({f});
        // Captured before the change so the move is asked for with the identity as it was
        // reviewed.
        const tessik::FileIdentity reviewed = identityOf("realm/item.bin");
        c.change("realm/item.bin");
        const auto patterns = harness.fakes.haptics->patterns;
        QSignalSpy spy(&model(), &AppModel::fieldChanged);
        // The change is detected during the executor's work; after settle only `errorMessage` is
        // emitted, and the finding stays listed.
        model().fileActions().moveToTrash(f, reviewed);
        harness.settle();
        EXPECT_EQ(fieldsOf(spy), std::vector<Field>{Field::errorMessage});
        EXPECT_EQ(model().errorMessage(), c.expected);
        EXPECT_EQ(model().findings(), std::vector<tessik::ReviewFinding>{f});
        // No haptic plays for a refused move.
        EXPECT_EQ(harness.fakes.haptics->patterns, patterns);
        ASSERT_TRUE(model().lastTrashOperation());
        // The earlier record's moved entries are unchanged, so the earlier move can still be
        // undone.
        EXPECT_EQ(model().lastTrashOperation()->moved, earlier->moved);
    }

    // The realm's own folder is listed, inside, but never goes: the service refuses it.
    tessik::ReviewFinding root;
    // An id with an empty relative part, for the realm folder itself. The finding is listed and
    // inside the realm, so it passes those checks and only the service refuses it, with a
    // different message.
    root.id = "regenerableCache:";
    root.url = url("realm");
    stage(model()).setFindings({root});
    model().fileActions().moveToTrash(root, identityOf("realm"));
    harness.settle();
    EXPECT_EQ(model().errorMessage(), QStringLiteral("Varneth could not move that item to Trash. Nothing was changed."));
    EXPECT_TRUE(exists(path("realm")));
}

// Four listed, three ticked in different ways, plus one stale tick. The batch moves only the
// unchanged item and names the rest.
TEST_F(AppModelTrash, ABatchMovesWhatIsUnchangedAndNamesWhatItCouldNotMove) {
    grantAndSelect("realm");
    allowTrash();
    write("realm/a.bin");
    write("realm/b.bin");
    write("realm/c.bin");
    write("realm/d.bin");
    const std::vector<tessik::ReviewFinding> listed = {finding("realm/a.bin", 4000), finding("realm/b.bin", 7000),
                                                       finding("realm/c.bin", 9000), finding("realm/d.bin", 1000)};
    stage(model()).setFindings(listed);
    tessik::FindingsSelection selection;
    selection.toggle(listed[0]);
    selection.toggle(listed[1]);
    // Toggling by id alone gives the selection no recorded item for c.
    selection.toggle(listed[2].id);  // ticked by id alone: its item was never read
    // This id matches no listed finding, so it is left out of the "of 3" count.
    selection.toggle("regenerableCache:realm/gone.bin");  // ticked, no longer listed: not counted
    // b was ticked with its old identity; after the swap the service will not move it.
    swap("realm/b.bin");              // replaced after its tick

    QSignalSpy spy(&model(), &AppModel::fieldChanged);
    QFuture<void> done = model().fileActions().moveFindingsToTrash(selection);
    EXPECT_TRUE(exists(path("realm/a.bin")));
    harness.settle();
    EXPECT_TRUE(done.isFinished());

    EXPECT_FALSE(exists(path("realm/a.bin")));
    EXPECT_TRUE(exists(path("realm/b.bin")));
    EXPECT_TRUE(exists(path("realm/c.bin")));
    EXPECT_EQ(fieldsOf(spy), (std::vector<Field>{Field::findings, Field::lastTrashOperation,
                                                 Field::liveRemovedBytesByPath, Field::lastActionMessage,
                                                 Field::errorMessage}));
    // Three ticked and listed (a, b, c), one moved. a's 4000 bytes are shown as 4 KB, and b and c
    // are named in order.
    EXPECT_EQ(model().lastActionMessage(),
              QStringLiteral("Moved 1 of 3 to the Trash \u2014 4 KB taken back. 2 couldn't move; nothing was forced. "
                             "Not moved: \u201Cb.bin\u201D and \u201Cc.bin\u201D."));
    EXPECT_FALSE(model().errorMessage());
    // Only a's finding leaves; b and c failed and d was never ticked.
    EXPECT_EQ(model().findings(), (std::vector<tessik::ReviewFinding>{listed[1], listed[2], listed[3]}));
    EXPECT_EQ(model().liveRemovedBytesByPath(), (AppModel::LiveRemovals{{"a.bin", 4000}}));
    EXPECT_EQ(harness.fakes.haptics->patterns, std::vector<Pattern>{Pattern::levelChange});
    ASSERT_TRUE(model().lastTrashOperation());
    EXPECT_EQ(model().lastTrashOperation()->moved.size(), 1u);
    // The record holds one failure even though the message names two; c, ticked by id alone, is
    // named but not counted among the record's failures.
    EXPECT_EQ(model().lastTrashOperation()->failures.size(), 1u);
}

// When a batch moves nothing, the outcome goes to the error banner instead of replacing the
// previous move's message and undo.
TEST_F(AppModelTrash, ABatchThatMovesNothingReportsItAsAnErrorAndKeepsTheEarlierUndo) {
    grantAndSelect("realm");
    allowTrash();
    write("realm/first.bin");
    trashOne("realm/first.bin");
    const auto earlier = model().lastTrashOperation();
    write("realm/a.bin");
    tessik::ReviewFinding a = finding("realm/a.bin");
    stage(model()).setFindings({a});
    tessik::FindingsSelection selection;
    selection.toggle(a);
    swap("realm/a.bin");
    // A previous error, so the test shows the batch's report replaces it.
    stage(model()).setErrorMessage(QStringLiteral("old"));
    const auto earlierMessage = model().lastActionMessage();

    model().fileActions().moveFindingsToTrash(selection);
    harness.settle();
    // Nothing moved: the error banner says so, and the earlier move keeps its
    // message beside its undo.
    EXPECT_EQ(model().errorMessage(),
              QStringLiteral("Moved 0 of 1 to the Trash \u2014 0 KB taken back. 1 couldn't move; nothing was forced. "
                             "Not moved: \u201Ca.bin\u201D."));
    EXPECT_EQ(model().lastActionMessage(), earlierMessage);
    // Still one haptic, from `trashOne`; a batch that moves nothing plays none.
    EXPECT_EQ(harness.fakes.haptics->patterns.size(), 1u);  // the earlier move's only
    EXPECT_EQ(model().lastTrashOperation()->moved, earlier->moved);
    EXPECT_EQ(model().findings(), std::vector<tessik::ReviewFinding>{a});
}

// Both findings count toward the total but the file moves once: "1 of 2" with 5000 bytes shown as
// 5 KB. Only the later-listed finding, cache, is removed; growth stays.
TEST_F(AppModelTrash, TwoFindingsOfOneFileMoveItOnceAndOnlyTheLastRecordedLeaves) {
    grantAndSelect("realm");
    allowTrash();
    write("realm/a.bin");
    tessik::ReviewFinding growth = finding("realm/a.bin", 5000, tessik::ReviewFinding::Reason::rapidGrowth);
    tessik::ReviewFinding cache = finding("realm/a.bin", 5000);
    stage(model()).setFindings({growth, cache});
    tessik::FindingsSelection selection;
    selection.selectAll(model().findings());
    model().fileActions().moveFindingsToTrash(selection);
    harness.settle();
    EXPECT_EQ(model().lastActionMessage(), QStringLiteral("Moved 1 of 2 to the Trash \u2014 5 KB taken back."));
    EXPECT_EQ(model().findings(), std::vector<tessik::ReviewFinding>{growth});
}

// Review Only is still on here because `allowTrash` was not called, so the batch is refused
// synchronously with nothing queued.
TEST_F(AppModelTrash, ReviewOnlyBlocksTheBatchAndNoActiveRealmRefusesIt) {
    grantAndSelect("realm");
    write("realm/a.bin");
    tessik::ReviewFinding a = finding("realm/a.bin");
    stage(model()).setFindings({a});
    tessik::FindingsSelection selection;
    selection.toggle(a);

    QSignalSpy spy(&model(), &AppModel::fieldChanged);
    model().fileActions().moveFindingsToTrash(selection);
    EXPECT_EQ(harness.fakes.executor->pendingCount(), 0u);
    EXPECT_EQ(fieldsOf(spy), std::vector<Field>{Field::errorMessage});
    EXPECT_EQ(model().errorMessage(), reviewOnlyText);
    EXPECT_TRUE(exists(path("realm/a.bin")));

    // The second attempt runs with Trash allowed and no active realm.
    allowTrash();
    model().clearActiveRealm();
    // Staged again so the finding is listed when the second batch runs.
    stage(model()).setFindings({a});
    model().fileActions().moveFindingsToTrash(selection);
    harness.settle();
    // Without an active realm, the batch gets the same outside-the-realm text as a single move.
    EXPECT_EQ(model().errorMessage(), outsideText);
    EXPECT_TRUE(exists(path("realm/a.bin")));
}

// Undo moves back what it can and narrows its record to exactly the items it could not restore. It
// can then be retried until the record is empty.
TEST_F(AppModelTrash, UndoRetriesExactlyTheItemsItCouldNotPutBack) {
    grantAndSelect("realm");
    allowTrash();
    write("realm/a.bin");
    write("realm/b.bin");
    write("realm/c.bin");
    std::vector<tessik::ReviewFinding> listed = {finding("realm/a.bin"), finding("realm/b.bin"),
                                                 finding("realm/c.bin")};
    stage(model()).setFindings(listed);
    tessik::FindingsSelection selection;
    selection.selectAll(listed);
    model().fileActions().moveFindingsToTrash(selection);
    harness.settle();
    ASSERT_EQ(model().lastTrashOperation()->moved.size(), 3u);
    ASSERT_EQ(model().liveRemovedBytesByPath().size(), 3u);

    // Something new stands where b was.
    write("realm/b.bin", 3);
    model().fileActions().undoLastTrash();
    harness.settle();
    // Two of three come back, and the message reads exactly "Restored 2 item" as the model formats
    // it.
    EXPECT_EQ(model().lastActionMessage(), QStringLiteral("Restored 2 item from Trash."));
    EXPECT_EQ(model().errorMessage(),
              QStringLiteral("Some items could not be restored because their original path is occupied or the Trash "
                             "item is gone. Not restored: \u201Cb.bin\u201D."));
    ASSERT_TRUE(model().lastTrashOperation());
    // The record now holds only b with no failures, and b's live removal keeps the default 5000
    // bytes.
    ASSERT_EQ(model().lastTrashOperation()->moved.size(), 1u);
    EXPECT_EQ(model().lastTrashOperation()->moved[0].originalURL, url("realm/b.bin"));
    EXPECT_TRUE(model().lastTrashOperation()->failures.empty());
    EXPECT_EQ(model().liveRemovedBytesByPath(), (AppModel::LiveRemovals{{"b.bin", 5000}}));

    // Still occupied: nothing comes back; the error says so, and the message
    // that offers the undo stays with it for another try.
    model().fileActions().undoLastTrash();
    harness.settle();
    EXPECT_EQ(model().lastActionMessage(), QStringLiteral("Restored 2 item from Trash."));
    EXPECT_TRUE(model().errorMessage()->startsWith(QStringLiteral("Some items could not be restored")));
    ASSERT_TRUE(model().lastTrashOperation());
    EXPECT_EQ(model().lastTrashOperation()->moved.size(), 1u);

    // Once the occupant is removed, the third undo restores b, clears the record and clears the
    // error.
    std::remove(path("realm/b.bin").c_str());
    model().fileActions().undoLastTrash();
    harness.settle();
    EXPECT_EQ(model().lastActionMessage(), QStringLiteral("Restored 1 item from Trash."));
    EXPECT_FALSE(model().errorMessage());
    EXPECT_FALSE(model().lastTrashOperation());
    EXPECT_TRUE(exists(path("realm/b.bin")));
}

// The undo is queued behind the pending move rather than refused for lack of a record. After
// settle, the moved file is back.
TEST_F(AppModelTrash, AnUndoAskedForWhileAMoveRunsUndoesThatMove) {
    grantAndSelect("realm");
    allowTrash();
    write("realm/a.bin");
    tessik::ReviewFinding a = finding("realm/a.bin");
    stage(model()).setFindings({a});
    model().fileActions().moveToTrash(a, identityOf("realm/a.bin"));
    QFuture<void> undo = model().fileActions().undoLastTrash();
    // The undo's future waits for the move ahead of it on the executor.
    EXPECT_FALSE(undo.isFinished());
    harness.settle();
    EXPECT_TRUE(undo.isFinished());
    EXPECT_TRUE(exists(path("realm/a.bin")));
    EXPECT_FALSE(model().lastTrashOperation());
    EXPECT_EQ(model().lastActionMessage(), QStringLiteral("Restored 1 item from Trash."));
}

// A move whose result arrives after a different realm was selected must not alter the new realm's
// findings or live removals. Its record is still kept and can be undone.
TEST_F(AppModelTrash, AMoveThatEndsAfterAnotherRealmWasSelectedLeavesThatRealmsListAlone) {
    grantAndSelect("realm");
    harness.dir.makeDir("home/other");
    // A second granted realm to switch to while the move is in flight.
    stage(model()).grantStore()->grant(url("other", true));
    allowTrash();
    for (bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "a batch" : "one finding");
        // Reselected each pass because the previous pass ended with "other" selected.
        model().selectRealm(url("realm", true));
        harness.settle();
        write("realm/a.bin");
        tessik::ReviewFinding a = finding("realm/a.bin");
        stage(model()).setFindings({a});
        tessik::FindingsSelection selection;
        selection.toggle(a);
        if (batch)
            model().fileActions().moveFindingsToTrash(selection);
        else
            model().fileActions().moveToTrash(a, identityOf("realm/a.bin"));
        // Runs only the queued move; its result is delivered through the event loop and has not
        // arrived yet.
        harness.fakes.executor->runNext();  // the move; its result is on its way
        model().selectRealm(url("other", true));
        stage(model()).setFindings({a});  // another realm may list the same id
        // Delivers the result now that "other" is active.
        drainEvents();
        EXPECT_FALSE(exists(path("realm/a.bin")));
        // The finding with the same id stays listed in the other realm, and no live removal is
        // recorded there.
        EXPECT_EQ(model().findings(), std::vector<tessik::ReviewFinding>{a});
        EXPECT_TRUE(model().liveRemovedBytesByPath().empty());
        // The move itself is reported and can be undone from anywhere.
        EXPECT_TRUE(model().lastTrashOperation());
        model().fileActions().undoLastTrash();
        harness.settle();
        EXPECT_TRUE(exists(path("realm/a.bin")));
    }
}

// The first group checks `isInside` directly, normalising the path before comparing components.
// The rest runs a move in a realm rooted at "/".
TEST_F(AppModelTrash, InARealmRootedAtTheFileSystemRootEveryItemIsInsideAndKeyedWithoutTheLeadingSlash) {
    // The root contains everything, and a trailing slash on the item or the realm makes no
    // difference.
    EXPECT_TRUE(varneth::isInside(tessik::FileUrl::fromPath("/a/b"), tessik::FileUrl::fromPath("/", true)));
    EXPECT_TRUE(varneth::isInside(tessik::FileUrl::fromPath("/r/"), tessik::FileUrl::fromPath("/r")));
    // "/r/./x/../y" resolves to "/r/y", which is inside; "/r/../y" resolves to "/y", which is
    // outside, as is "/r2/y".
    EXPECT_TRUE(varneth::isInside(tessik::FileUrl::fromPath("/r/./x/../y"), tessik::FileUrl::fromPath("/r")));
    EXPECT_FALSE(varneth::isInside(tessik::FileUrl::fromPath("/r2/y"), tessik::FileUrl::fromPath("/r")));
    EXPECT_FALSE(varneth::isInside(tessik::FileUrl::fromPath("/r/../y"), tessik::FileUrl::fromPath("/r")));

    // A Trash that only records, so nothing outside the temporary folder moves.
    std::vector<tessik::FileUrl> trashed;
    Services services = harness.services();
    tessik::FileOperations operations = tessik::FileOperations::system();
    // Replaces the real Trash step: it records the item and returns a made-up location, so nothing
    // outside the temporary folder moves.
    operations.trashItem = [&trashed](const tessik::FileUrl& item, const tessik::platform::RealmRoot&,
                                      const tessik::FileIdentity&) {
        trashed.push_back(item);
        return tessik::FileUrl::fromPath("/nowhere/" + item.lastPathComponent());
    };
    services.trashService = std::make_shared<const tessik::TrashService>(operations);
    AppModel& m = harness.makeModel(std::move(services));
    // Granting and selecting "/" makes every temporary file part of the active realm.
    stage(m).grantStore()->grant(tessik::FileUrl::fromPath("/", true));
    m.selectRealm(tessik::FileUrl::fromPath("/", true));
    harness.settle();
    m.fileActions().setReviewOnlyMode(false);
    write("deep/a.bin");
    tessik::ReviewFinding f = finding("deep/a.bin");
    stage(m).setFindings({f});
    m.fileActions().moveToTrash(f, identityOf("deep/a.bin"));
    harness.settle();
    ASSERT_EQ(trashed.size(), 1u);
    // The key is the absolute path with its leading slash stripped, the realm-relative form when
    // the realm is "/".
    EXPECT_EQ(m.liveRemovedBytesByPath(), (AppModel::LiveRemovals{{path("deep/a.bin").substr(1), 5000}}));
}

// Review Only starts on. Each switch is saved to preferences and announced in the action message,
// while the error message is left as it was.
TEST_F(AppModelTrash, ReviewOnlySwitchesStoresAndSaysSoLeavingTheErrorAlone) {
    AppModel& m = model();
    EXPECT_TRUE(m.reviewOnlyMode());
    stage(m).setErrorMessage(QStringLiteral("kept"));
    QSignalSpy spy(&m, &AppModel::fieldChanged);
    m.fileActions().setReviewOnlyMode(false);
    // Exactly two fields change, so `errorMessage` is not touched.
    EXPECT_EQ(fieldsOf(spy), (std::vector<Field>{Field::reviewOnlyMode, Field::lastActionMessage}));
    EXPECT_FALSE(m.reviewOnlyMode());
    // Stored as a JSON boolean under the model's own key.
    EXPECT_EQ(harness.preferences->value(QString::fromLatin1(AppModel::reviewOnlyModeKey)), QJsonValue(false));
    EXPECT_EQ(m.lastActionMessage(),
              QStringLiteral("Trash actions are enabled. Every item still requires a separate confirmation."));
    EXPECT_EQ(m.errorMessage(), QStringLiteral("kept"));
    // The stored value survives a restart.
    harness.destroyModel();
    // The recreated model reads the saved false, not the default of true.
    EXPECT_FALSE(harness.model().reviewOnlyMode());

    // Switching back on stores true and replaces the message with the Review Only notice.
    harness.model().fileActions().setReviewOnlyMode(true);
    EXPECT_EQ(harness.preferences->value(QString::fromLatin1(AppModel::reviewOnlyModeKey)), QJsonValue(true));
    EXPECT_EQ(harness.model().lastActionMessage(),
              QStringLiteral("Review Only is on. Varneth cannot move anything to Trash."));
}

}  // namespace
}  // namespace varneth::test

// A realm's folder whose path another program gives to something else (a link
// to another folder or to "/", a file, another folder, nothing) between the
// check of the grant and the work: nothing outside the realm is read into a
// snapshot or moved.

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

#include <string>
#include <vector>

#include <QFuture>

#include "actions/organise_plan.h"
#include "actions/trash_service.h"
#include "file_action_fixture.h"
#include "foundation/errors.h"
#include "foundation/file_url.h"
#include "model/app_model_stager.h"
#include "model/file_actions.h"
#include "model/patrol_runs.h"
#include "model/realm_reachability.h"
#include "realms/scoped_access.h"
#include "review/findings_selection.h"
#include "review/review_finding.h"
#include "snapshots/snapshot_store.h"
#include "support/folder_swap.h"
#include "support/full_descriptor_table.h"

namespace varneth::test {
namespace {

using tessik::test::RootSwap;

const QString noAccessText =
    QStringLiteral("Varneth no longer has access to this location. Grant access again to patrol it.");

class AppModelHeldRoot : public FileActionTest {
protected:
    // The realm "realmN" and "outsideN" beside it, both holding Downloads/report (1).pdf.
    struct Pair {
        std::string realm, outside;
    };
    Pair makePair(size_t n) {
        Pair pair{"realm" + std::to_string(n), "outside" + std::to_string(n)};
        write(pair.realm + "/Downloads/report (1).pdf", 20000);
        write(pair.outside + "/Downloads/report (1).pdf", 20000);
        write(pair.outside + "/private.txt", 7000);
        return pair;
    }

    tessik::ReviewFinding duplicate(const std::string& realm) {
        tessik::ReviewFinding finding;
        finding.reason = tessik::ReviewFinding::Reason::duplicateDownload;
        finding.id = std::string(finding.reason.rawValue()) + ":Downloads/report (1).pdf";
        finding.url = url(realm + "/Downloads/report (1).pdf");
        finding.allocatedSize = 20480;
        return finding;
    }

    // The finding of a file the realm holds, as a patrol would list it.
    tessik::ReviewFinding trashable(const std::string& relative) {
        tessik::ReviewFinding made;
        made.reason = tessik::ReviewFinding::Reason::duplicateDownload;
        made.url = url(relative);
        made.id = std::string(made.reason.rawValue()) + ":" + made.url.lastPathComponent();
        made.allocatedSize = 20480;
        return made;
    }

    size_t storedPatrols(const std::string& realm) {
        return model().snapshotStore()->newestSnapshots(url(realm, true).standardized().path(), 8).size();
    }
};

TEST_F(AppModelHeldRoot, APatrolWhoseRealmFolderWasSwappedAfterItsGrantWasCheckedSavesNothing) {
    const auto cases = RootSwap::cases();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Pair pair = makePair(i);
        const tessik::FileUrl realm = grantAndSelect(pair.realm);
        harness.publishGrants();
        ASSERT_TRUE(model().realmReachability().opens(realm));
        QFuture<void> done = model().patrols().patrolActiveRealm();
        // The grant was checked on the GUI thread; the walk has not begun.
        RootSwap::swap(path(pair.realm), cases[i].kind, path(pair.outside));
        harness.settle();
        ASSERT_TRUE(done.isFinished());

        EXPECT_EQ(storedPatrols(pair.realm), 0u);
        EXPECT_FALSE(model().latestSnapshot());
        EXPECT_TRUE(model().findings().empty());
        ASSERT_TRUE(model().errorMessage());
        if (cases[i].kind == RootSwap::nothing)
            EXPECT_TRUE(model().errorMessage()->startsWith(QStringLiteral("The patrol could not finish: the folder ")))
                << model().errorMessage()->toStdString();
        else
            EXPECT_EQ(model().errorMessage(), noAccessText);
        EXPECT_FALSE(model().lastActionMessage());
        // The sidebar offers "Grant again…" for it.
        EXPECT_FALSE(model().realmReachability().opens(realm));
    }
}

TEST_F(AppModelHeldRoot, ATrashMoveAfterTheRealmFolderWasSwappedForALinkMovesNothing) {
    for (bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "ticked and moved in a batch" : "one finding moved");
        const Pair pair = makePair(batch ? 1 : 0);
        grantAndSelect(pair.realm);
        model().fileActions().setReviewOnlyMode(false);
        const tessik::ReviewFinding finding = duplicate(pair.realm);
        stage(model()).setFindings({finding});
        RootSwap::swap(path(pair.realm), RootSwap::linkToFolder, path(pair.outside));

        // Ticked after the swap: what the tick reads is the other folder's file.
        if (batch) {
            tessik::FindingsSelection selection;
            selection.toggle(finding);
            ASSERT_TRUE(selection.identity(finding.id));
            model().fileActions().moveFindingsToTrash(selection);
        } else {
            model().fileActions().moveToTrash(finding, *tessik::TrashService::identity(finding.url));
        }
        harness.settle();

        EXPECT_TRUE(exists(path(pair.outside + "/Downloads/report (1).pdf")));
        EXPECT_TRUE(exists(path(pair.realm + ".swapped/Downloads/report (1).pdf")));
        EXPECT_FALSE(exists(homeTrash() + "/files/report (1).pdf"));
        EXPECT_FALSE(model().lastTrashOperation());
        EXPECT_EQ(model().findings().size(), 1u);
        // Nothing was tried: the realm's folder is not the granted one, which is what it says.
        EXPECT_EQ(model().errorMessage().value_or(QString()),
                  batch ? QStringLiteral("Varneth no longer has access to this realm. Grant access again to move "
                                         "these items to the Trash.")
                        : QStringLiteral("Varneth no longer has access to this realm. Grant access again to move that "
                                         "item to Trash."));
    }
}

TEST_F(AppModelHeldRoot, AnOrganiseOrPutBackAfterTheRealmFolderWasSwappedMovesNothingOutside) {
    for (bool putBack : {false, true}) {
        SCOPED_TRACE(putBack ? "put back" : "organise");
        const Pair pair = makePair(putBack ? 1 : 0);
        grantAndSelect(pair.realm);
        write(pair.realm + "/a.png");
        write(pair.outside + "/a.png");
        QFuture<std::optional<tessik::OrganisePlan>> planning = model().fileActions().activeRealmOrganisePlan();
        harness.settle();
        ASSERT_TRUE(planning.isFinished() && planning.result());
        const tessik::OrganisePlan plan = *planning.result();
        ASSERT_FALSE(plan.moves.empty());
        if (putBack) {
            model().fileActions().organise(plan);
            harness.settle();
            ASSERT_TRUE(model().lastOrganiseOperation());
            ASSERT_TRUE(exists(path(pair.realm + "/Images/a.png")));
            // The other folder holds a folder of that name too.
            write(pair.outside + "/Images/a.png");
            model().fileActions().undoLastOrganise();
        } else {
            model().fileActions().organise(plan);
        }
        // The realm's access was opened on the GUI thread; the moves have not begun.
        RootSwap::swap(path(pair.realm), RootSwap::linkToFolder, path(pair.outside));
        harness.settle();

        const std::string aside = pair.realm + ".swapped";
        EXPECT_TRUE(exists(path(pair.outside + "/a.png")));
        EXPECT_FALSE(exists(path(pair.outside + "/.varneth-organise.json")));
        if (putBack) {
            EXPECT_TRUE(exists(path(pair.outside + "/Images/a.png")));
            EXPECT_TRUE(exists(path(aside + "/Images/a.png")));
            EXPECT_FALSE(exists(path(aside + "/a.png")));
            // Still there to put back once the folder is.
            EXPECT_TRUE(model().lastOrganiseOperation());
        } else {
            EXPECT_FALSE(exists(path(pair.outside + "/Images")));
            EXPECT_TRUE(exists(path(aside + "/a.png")));
            EXPECT_FALSE(exists(path(aside + "/Images")));
        }
        EXPECT_TRUE(model().errorMessage());
    }
}

// A put-back asked for once the folder it belongs to was swapped does nothing
// outside it, keeps its record for another try and says why.
TEST_F(AppModelHeldRoot, APutBackAfterItsFolderWasSwappedSaysWhyAndKeepsItsRecord) {
    for (bool stash : {true, false}) {
        SCOPED_TRACE(stash ? "Desktop stash" : "organise");
        const std::string folder = stash ? "Desktop" : "photos";
        const std::string outside = folder + "-outside";
        write(folder + "/a.png");
        write(outside + "/private.txt");
        if (stash) {
            harness.dir.makeDir("home/Desktop");
            stage(model()).grantStore()->grant(url("Desktop", true));
            harness.publishGrants();
            model().fileActions().tidyDesktop();
        } else {
            grantAndSelect(folder);
            QFuture<std::optional<tessik::OrganisePlan>> planning = model().fileActions().activeRealmOrganisePlan();
            harness.settle();
            ASSERT_TRUE(planning.isFinished() && planning.result());
            model().fileActions().organise(*planning.result());
        }
        harness.settle();
        ASSERT_TRUE(stash ? model().lastStashOperation().has_value() : model().lastOrganiseOperation().has_value());
        ASSERT_FALSE(exists(path(folder + "/a.png")));

        RootSwap::swap(path(folder), RootSwap::linkToFolder, path(outside));
        harness.publishGrants();
        stage(model()).setErrorMessage(std::nullopt);
        if (stash)
            model().fileActions().undoLastStash();
        else
            model().fileActions().undoLastOrganise();
        harness.settle();

        EXPECT_FALSE(exists(path(outside + "/a.png")));
        EXPECT_TRUE(stash ? model().lastStashOperation().has_value() : model().lastOrganiseOperation().has_value())
            << "kept for another try";
        EXPECT_EQ(model().errorMessage().value_or(QString()),
                  stash ? QStringLiteral("Varneth no longer has access to the Desktop. Grant access again to put these "
                                         "items back.")
                        : QStringLiteral("Varneth no longer has access to this realm. Grant access again to put these "
                                         "items back."));
    }
}

// The descriptor table full while the realm's folder is opened for a file
// action: nothing moves and the message names that, not a swap.
TEST_F(AppModelHeldRoot, AFolderThatCannotBeOpenedForAnActionIsNamedForWhatStoppedIt) {
    harness.dir.makeDir("home/Desktop");
    const std::string tooMany = tessik::FsError::posix(EMFILE).description();
    struct Case {
        const char* name;
        std::function<void()> prepare;  // runs with descriptors to spare
        std::function<void()> act;      // runs with none left
        std::string folder;             // what the message names
        std::function<bool()> unmoved;
    };
    const std::vector<Case> cases = {
        {"a Trash move",
         [this] {
             write("music/report (1).pdf", 20000);
             grantAndSelect("music");
             model().fileActions().setReviewOnlyMode(false);
             stage(model()).setFindings({trashable("music/report (1).pdf")});
         },
         [this] {
             const tessik::ReviewFinding item = trashable("music/report (1).pdf");
             model().fileActions().moveToTrash(item, *tessik::TrashService::identity(item.url));
         },
         "music", [this] { return exists(path("music/report (1).pdf")); }},
        {"a Desktop stash",
         [this] {
             write("Desktop/note.txt");
             stage(model()).grantStore()->grant(url("Desktop", true));
             harness.publishGrants();
         },
         [this] { model().fileActions().tidyDesktop(); }, "Desktop",
         [this] { return exists(path("Desktop/note.txt")); }},
        {"an organise put-back",
         [this] {
             write("photos/a.png");
             grantAndSelect("photos");
             QFuture<std::optional<tessik::OrganisePlan>> planning = model().fileActions().activeRealmOrganisePlan();
             harness.settle();
             ASSERT_TRUE(planning.isFinished() && planning.result());
             model().fileActions().organise(*planning.result());
             harness.settle();
             ASSERT_TRUE(exists(path("photos/Images/a.png")));
         },
         [this] { model().fileActions().undoLastOrganise(); }, "photos",
         [this] { return exists(path("photos/Images/a.png")) && model().lastOrganiseOperation().has_value(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        stage(model()).setErrorMessage(std::nullopt);
        {
            tessik::test::FullDescriptorTable exhausted;
            if (!exhausted.full()) GTEST_SKIP() << "the descriptor limit cannot be lowered here";
            c.act();
            harness.settle();
        }
        EXPECT_TRUE(c.unmoved());
        EXPECT_EQ(model().errorMessage().value_or(QString()).toStdString(),
                  "Varneth could not open the folder " + c.folder + " (" + tooMany + "). Nothing was changed.");
    }
}

// Undo of a Trash move puts the item back only into the granted folder: with
// another folder (or a link to one) holding the same Downloads/ at the realm's
// path, nothing goes there, the undo stays for another try and the banner says
// why, whether the swap came before Undo or while it waited for its turn.
TEST_F(AppModelHeldRoot, UndoOfATrashMovePutsBackOnlyIntoTheGrantedFolder) {
    size_t n = 0;
    for (const RootSwap::Kind kind : {RootSwap::otherFolder, RootSwap::linkToFolder}) {
        for (const bool whileWaiting : {false, true}) {
            SCOPED_TRACE(std::to_string(int(kind)) + (whileWaiting ? " swapped while Undo waits" : " swapped before Undo"));
            const Pair pair = makePair(n++);
            grantAndSelect(pair.realm);
            model().fileActions().setReviewOnlyMode(false);
            const tessik::ReviewFinding finding = duplicate(pair.realm);
            stage(model()).setFindings({finding});
            model().fileActions().moveToTrash(finding, *tessik::TrashService::identity(finding.url));
            harness.settle();
            ASSERT_TRUE(model().lastTrashOperation());
            // The other folder's own copy leaves, so the name is free there.
            ASSERT_EQ(::unlink(path(pair.outside + "/Downloads/report (1).pdf").c_str()), 0);

            if (!whileWaiting) RootSwap::swap(path(pair.realm), kind, path(pair.outside));
            model().fileActions().undoLastTrash();
            if (whileWaiting) RootSwap::swap(path(pair.realm), kind, path(pair.outside));
            harness.settle();

            EXPECT_FALSE(exists(path(pair.outside + "/Downloads/report (1).pdf")));
            EXPECT_FALSE(exists(path(pair.realm + ".swapped/Downloads/report (1).pdf")));
            EXPECT_TRUE(model().lastTrashOperation()) << "kept for another try";
            EXPECT_EQ(model().errorMessage().value_or(QString()),
                      QStringLiteral("Varneth no longer has access to the realm these items came from. Grant access "
                                     "again to restore them."));
        }
    }
}

// A put-back whose made folder now leads out through a link moves nothing
// through it and says so, not that a free place is taken.
TEST_F(AppModelHeldRoot, AnOrganisePutBackThroughAMadeFolderSwappedForALinkOutSaysSo) {
    write("photos/a.png");
    write("outside/Images/a.png");
    grantAndSelect("photos");
    QFuture<std::optional<tessik::OrganisePlan>> planning = model().fileActions().activeRealmOrganisePlan();
    harness.settle();
    ASSERT_TRUE(planning.isFinished() && planning.result());
    model().fileActions().organise(*planning.result());
    harness.settle();
    ASSERT_TRUE(exists(path("photos/Images/a.png")));
    ASSERT_EQ(::rename(path("photos/Images").c_str(), path("photos-Images-aside").c_str()), 0);
    ASSERT_EQ(::symlink(path("outside/Images").c_str(), path("photos/Images").c_str()), 0);

    model().fileActions().undoLastOrganise();
    harness.settle();

    EXPECT_FALSE(exists(path("photos/a.png")));
    EXPECT_TRUE(exists(path("outside/Images/a.png")));
    EXPECT_TRUE(model().lastOrganiseOperation());
    EXPECT_EQ(model().errorMessage().value_or(QString()),
              QStringLiteral("Some items could not be put back because the way to their folder now passes through a "
                             "symbolic link. Not put back: \u201Ca.png\u201D."));
}

TEST_F(AppModelHeldRoot, BrowseShowsNothingOfAFolderThatTookTheRealmsPlace) {
    const Pair pair = makePair(0);
    const tessik::FileUrl realm = grantAndSelect(pair.realm);
    ASSERT_EQ(model().session()->listing(), tessik::ScanSession::Listing::listed);
    RootSwap::swap(path(pair.realm), RootSwap::linkToFolder, path(pair.outside));
    model().session()->reload();
    listOpenFolder();
    EXPECT_EQ(model().session()->listing(), tessik::ScanSession::Listing::failed);
    for (const auto& node : model().session()->nodes()) EXPECT_NE(node.displayName(), "private.txt");
    // Opened afresh, as selecting the realm again does.
    model().session()->openRoot(realm);
    listOpenFolder();
    EXPECT_EQ(model().session()->listing(), tessik::ScanSession::Listing::failed);
    EXPECT_TRUE(model().session()->nodes().empty());
}

}  // namespace
}  // namespace varneth::test

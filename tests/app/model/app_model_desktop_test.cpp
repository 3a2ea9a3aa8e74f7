/*
 * Drives the model's Desktop features over a temporary home folder. It covers finding the Desktop
 * from the XDG user-dirs file, granting it through the folder picker, previewing what a tidy would
 * stash, tidying the Desktop's items into a Hoard folder, and putting them back. File moves run on
 * the harness's executor, so each test calls harness.settle() before it checks results. A
 * QSignalSpy on fieldChanged records which model fields changed and in what order. Failing moves
 * come from a StashService whose FileOperations::moveItem is wrapped, handed to a newly made
 * model.
 */
#include <QFuture>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "actions/file_operations.h"
#include "actions/stash_journal_file.h"
#include "actions/stash_operation.h"
#include "actions/stash_service.h"
#include "file_action_fixture.h"
#include "foundation/date.h"
#include "foundation/file_url.h"
#include "model/app_model_stager.h"
#include "model/file_actions.h"
#include "model/grant_flow.h"
#include "model/services.h"
#include "realms/grant.h"
#include "realms/scoped_access.h"

namespace varneth::test {
namespace {

using Field = AppModel::Field;
using Pattern = Haptics::Pattern;

// The banner a tidy shows when no grant covers the Desktop.
const QString noAccessText =
    QStringLiteral("Varneth no longer has access to the Desktop. Grant access again to tidy it.");

class AppModelDesktop : public FileActionTest {
protected:
    // Every test starts with a Desktop folder in the temporary home, so desktop() names a folder
    // that exists.
    AppModelDesktop() { harness.dir.makeDir("home/Desktop"); }

    tessik::FileUrl desktop() const { return url("Desktop", true); }
    // Grants the whole home folder, not the Desktop itself. publishGrants lets the model see the
    // store's new grant, which covers the Desktop.
    void grantHome() {
        stage(model()).grantStore()->grant(tessik::FileUrl::fromPath(home, true));
        harness.publishGrants();
    }
    // Meaningful only after tidy() has set model_hoardName. Before that the name part is empty.
    std::string hoard() const { return path("Desktop/" + model_hoardName); }
    // The Hoard name a tidy of the Desktop would use now.
    std::string proposedHoardName() const {
        // Asks a default StashService directly, outside the model, so the preview and the folder a
        // tidy makes can both be checked against it.
        return tessik::StashService().proposedHoardName(desktop(), tessik::platform::RealmRoot::unheld(desktop()));
    }

    // Tidies the Desktop now and remembers the Hoard's name.
    void tidy() {
        // Taken just before the tidy, so hoard() names the folder this tidy creates.
        model_hoardName = proposedHoardName();
        model().fileActions().tidyDesktop();
        harness.settle();
    }

    // Set by tidy(). Read by hoard() and by the put-back checks.
    std::string model_hoardName;
};

TEST_F(AppModelDesktop, TheDesktopIsTheXdgDesktopFolderAndNoneWhenThatIsTheHomeFolder) {
    EXPECT_EQ(AppModel::desktopURL(), desktop());
    // desktopURL is static yet sees the rewritten file at once, with no new model needed.
    std::ofstream(path(".config/user-dirs.dirs")) << "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n";
    EXPECT_EQ(AppModel::desktopURL(), url("Bureau", true));
    // A Desktop that is the home folder itself counts as no Desktop.
    std::ofstream(path(".config/user-dirs.dirs")) << "XDG_DESKTOP_DIR=\"$HOME/\"\n";
    EXPECT_FALSE(AppModel::desktopURL());
    // Without a Desktop there is nothing to grant: no panel opens.
    model().grantFlow().grantDesktop();
    EXPECT_TRUE(harness.fakes.folderPicker->requests().empty());
}

TEST_F(AppModelDesktop, AGrantOfTheHomeFolderCoversTheDesktop) {
    EXPECT_FALSE(model().grantedDesktopURL());
    grantHome();
    EXPECT_EQ(model().grantedDesktopURL(), desktop());
}

TEST_F(AppModelDesktop, GrantingTheDesktopAsksStartingThereThenGrantsAndSelectsWhateverWasPicked) {
    for (const char* picked : {"Desktop", "Elsewhere"}) {
        SCOPED_TRACE(picked);
        // A new model for each pass, so the previous pass's grant and selection don't carry over.
        harness.destroyModel();
        harness.dir.makeDir(std::string("home/") + picked);
        const tessik::FileUrl folder = url(picked, true);
        // The picker answers with this queued folder. For Elsewhere, the model grants and selects
        // what was picked, not the Desktop it suggested.
        harness.fakes.folderPicker->queueAnswer(folder);
        QFuture<void> done = model().grantFlow().grantDesktop();
        harness.settle();
        EXPECT_TRUE(done.isFinished());
        const auto& request = harness.fakes.folderPicker->requests().back();
        EXPECT_EQ(request.prompt, QStringLiteral("Grant the Desktop"));
        EXPECT_EQ(request.directoryURL, desktop());
        EXPECT_EQ(model().grants(), stage(model()).grantStore()->grants());
        EXPECT_TRUE(model().territoriesAreStale());
        EXPECT_EQ(model().activeRootURL(), folder);
    }
    // A cancelled panel changes nothing.
    harness.destroyModel();
    // The grants are taken after the model is remade. A cancelled panel must leave them equal and
    // emit no field change at all.
    const auto grants = model().grants();
    harness.fakes.folderPicker->queueAnswer(std::nullopt);
    QSignalSpy spy(&model(), &AppModel::fieldChanged);
    model().grantFlow().grantDesktop();
    harness.settle();
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(model().grants(), grants);
}

TEST_F(AppModelDesktop, PreviewsCountAndNameOffTheGuiThreadAndOnlyWithAccess) {
    write("Desktop/a.txt");
    write("Desktop/b.txt");
    write("Desktop/.hidden");
    // With no grant, both previews come back already finished and empty, without waiting on the
    // executor.
    QFuture<std::optional<int>> count = model().fileActions().desktopStashableCount();
    QFuture<std::optional<QString>> name = model().fileActions().desktopHoardNamePreview();
    ASSERT_TRUE(count.isFinished() && name.isFinished());
    EXPECT_EQ(count.result(), std::nullopt);
    EXPECT_EQ(name.result(), std::nullopt);

    grantHome();
    count = model().fileActions().desktopStashableCount();
    name = model().fileActions().desktopHoardNamePreview();
    // With access, the count runs on the executor and stays pending until settle().
    EXPECT_FALSE(count.isFinished());
    harness.settle();
    ASSERT_TRUE(count.isFinished() && name.isFinished());
    // Three files were written but the hidden one isn't counted, which gives 2.
    EXPECT_EQ(count.result(), std::optional<int>(2));
    EXPECT_EQ(name.result(), std::optional<QString>(QString::fromStdString(proposedHoardName())));
}

TEST_F(AppModelDesktop, TidyStashesOffTheGuiThreadAndPutBackBringsEverythingHome) {
    grantHome();
    write("Desktop/a.txt");
    write("Desktop/b.txt");
    write("Desktop/c.txt");
    // A leftover error that the tidy must clear. Clearing it is the last of the three field
    // changes recorded.
    stage(model()).setErrorMessage(QStringLiteral("old"));

    QSignalSpy spy(&model(), &AppModel::fieldChanged);
    model_hoardName = proposedHoardName();
    QFuture<void> done = model().fileActions().tidyDesktop();
    // The tap plays at once; the files move later, on the executor.
    EXPECT_EQ(harness.fakes.haptics->patterns, std::vector<Pattern>{Pattern::generic});
    EXPECT_TRUE(exists(path("Desktop/a.txt")));
    harness.settle();
    EXPECT_TRUE(done.isFinished());
    EXPECT_EQ(fieldsOf(spy),
              (std::vector<Field>{Field::lastStashOperation, Field::lastActionMessage, Field::errorMessage}));
    EXPECT_EQ(model().lastActionMessage(), QStringLiteral("Done. 3 items stashed. Your Desktop is yours again."));
    EXPECT_FALSE(model().errorMessage());
    // Still one pattern, so finishing a successful tidy plays no second haptic.
    EXPECT_EQ(harness.fakes.haptics->patterns, std::vector<Pattern>{Pattern::generic});
    EXPECT_TRUE(exists(hoard() + "/a.txt"));
    EXPECT_FALSE(exists(path("Desktop/a.txt")));
    ASSERT_TRUE(model().lastStashOperation());
    EXPECT_EQ(model().lastStashOperation()->moved.size(), 3u);

    spy.clear();
    model().fileActions().undoLastStash();
    harness.settle();
    EXPECT_EQ(fieldsOf(spy),
              (std::vector<Field>{Field::lastStashOperation, Field::lastActionMessage, Field::errorMessage}));
    EXPECT_EQ(model().lastActionMessage(), QStringLiteral("Put everything back."));
    // A complete put-back adds levelChange and clears the record.
    EXPECT_EQ(harness.fakes.haptics->patterns, (std::vector<Pattern>{Pattern::generic, Pattern::levelChange}));
    EXPECT_FALSE(model().lastStashOperation());
    EXPECT_TRUE(exists(path("Desktop/a.txt")));
    // The Hoard and its journal stay.
    EXPECT_TRUE(exists(hoard() + "/" + std::string(tessik::StashService::journalFileName)));
}

TEST_F(AppModelDesktop, OneItemTakesThePluralAndAnEmptyDesktopKeepsTheEarlierPutBack) {
    grantHome();
    write("Desktop/only.txt");
    tidy();
    EXPECT_EQ(model().lastActionMessage(), QStringLiteral("Done. 1 item stashed. Your Desktop is yours again."));
    const auto record = model().lastStashOperation();
    ASSERT_TRUE(record);

    // Only the first tidy's Hoard is left on the Desktop, and it isn't tidied. The message says
    // there was nothing to tidy, and the earlier record stays so it can still be put back.
    tidy();
    EXPECT_EQ(model().lastActionMessage(),
              QStringLiteral("There was nothing to tidy \u2014 your Desktop is already clear."));
    ASSERT_TRUE(model().lastStashOperation());
    EXPECT_EQ(model().lastStashOperation()->moved, record->moved);
}

TEST_F(AppModelDesktop, WithoutAccessTheTidyRefusesAndThePutBackWaits) {
    write("Desktop/a.txt");
    // With no grant yet, the tidy is refused with noAccessText and a.txt stays where it is.
    model().fileActions().tidyDesktop();
    harness.settle();
    EXPECT_EQ(model().errorMessage(), noAccessText);
    EXPECT_TRUE(exists(path("Desktop/a.txt")));

    grantHome();
    tidy();
    ASSERT_TRUE(model().lastStashOperation());
    // The home grant is revoked after a successful tidy, so the put-back finds no access.
    stage(model()).grantStore()->revoke(stage(model()).grantStore()->grants().front().id);
    // A marker the refused put-back must leave alone; the spy shows no lastActionMessage change.
    stage(model()).setLastActionMessage(QStringLiteral("kept"));
    QSignalSpy spy(&model(), &AppModel::fieldChanged);
    model().fileActions().undoLastStash();
    harness.settle();
    // Nothing moves and the record waits, and the banner says why; the
    // folders are looked at again, so the sidebar shows what was found.
    EXPECT_EQ(fieldsOf(spy),
              (std::vector<AppModel::Field>{AppModel::Field::errorMessage, AppModel::Field::realmReachability}));
    EXPECT_EQ(model().errorMessage(),
              QStringLiteral("Varneth no longer has access to the Desktop. Grant access again to put these items back."));
    EXPECT_TRUE(model().lastStashOperation());
    EXPECT_FALSE(exists(path("Desktop/a.txt")));
}

TEST_F(AppModelDesktop, APartialPutBackKeepsExactlyTheItemsStillMissing) {
    grantHome();
    write("Desktop/a.txt");
    write("Desktop/b.txt");
    tidy();
    write("Desktop/b.txt", 3);  // a new b.txt where the old one was

    model().fileActions().undoLastStash();
    harness.settle();
    // a.txt came back while b.txt is named in the error. The record shrinks to that one item,
    // keeping its Hoard folder and no failures.
    EXPECT_EQ(model().lastActionMessage(), QStringLiteral("Put 1 item back."));
    EXPECT_EQ(model().errorMessage(),
              QStringLiteral("Some items could not be put back because their original path is occupied again. Not put "
                             "back: \u201Cb.txt\u201D."));
    // A partial put-back adds no levelChange; only the tidy's generic tap is there.
    EXPECT_EQ(harness.fakes.haptics->patterns, std::vector<Pattern>{Pattern::generic});
    ASSERT_TRUE(model().lastStashOperation());
    ASSERT_EQ(model().lastStashOperation()->moved.size(), 1u);
    EXPECT_EQ(model().lastStashOperation()->moved[0].originalURL, url("Desktop/b.txt"));
    EXPECT_EQ(model().lastStashOperation()->hoardFolder, url("Desktop/" + model_hoardName, true));
    EXPECT_TRUE(model().lastStashOperation()->failures.empty());

    // Still occupied: nothing came back; the error says so, and the message
    // that offers the put-back stays with it for another try.
    model().fileActions().undoLastStash();
    harness.settle();
    EXPECT_EQ(model().lastActionMessage(), QStringLiteral("Put 1 item back."));
    EXPECT_TRUE(model().errorMessage()->startsWith(QStringLiteral("Some items could not be put back")));
    ASSERT_TRUE(model().lastStashOperation());
    EXPECT_EQ(model().lastStashOperation()->moved.size(), 1u);

    // Freeing the path lets the third put-back finish. The file at the path is then checked by its
    // first byte and its 100-byte size.
    std::remove(path("Desktop/b.txt").c_str());
    model().fileActions().undoLastStash();
    harness.settle();
    EXPECT_EQ(model().lastActionMessage(), QStringLiteral("Put everything back."));
    EXPECT_FALSE(model().lastStashOperation());
    EXPECT_EQ(std::ifstream(path("Desktop/b.txt")).get(), 'x');
    EXPECT_EQ(std::ifstream(path("Desktop/b.txt")).seekg(0, std::ios::end).tellg(), 100);
}

TEST_F(AppModelDesktop, FailedMovesAreCountedAndNamed) {
    // A stash that cannot move c.txt (or, the second time, anything).
    bool failAll = false;
    Services services = harness.services();
    tessik::FileOperations operations = tessik::FileOperations::system();
    // `real` copies the system moveItem at capture time, before the assignment replaces it, so the
    // call below reaches the real move, not the wrapper again. failAll is captured by reference so
    // the test can switch it on later.
    operations.moveItem = [&failAll, real = operations.moveItem](const tessik::FileUrl& from, const tessik::FileUrl& to,
                                                                 const tessik::platform::RealmRoot& within) {
        if (failAll || from.lastPathComponent() == "c.txt") throw std::runtime_error("Device or resource busy");
        real(from, to, within);
    };
    services.stashService = std::make_shared<const tessik::StashService>(operations);
    // A new model built on these services, so its tidy uses the failing StashService.
    harness.makeModel(std::move(services));
    grantHome();
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) write(std::string("Desktop/") + name);

    tidy();
    // When some moves fail, the message reads "Stashed N items" instead of "Done.", and the error
    // names each item not moved.
    EXPECT_EQ(model().lastActionMessage(), QStringLiteral("Stashed 3 items. Your Desktop is yours again."));
    EXPECT_EQ(model().errorMessage(), QStringLiteral("1 item could not be moved. Nothing else was changed. Not "
                                                     "moved: \u201Cc.txt\u201D."));
    EXPECT_TRUE(exists(path("Desktop/c.txt")));
    const auto record = model().lastStashOperation();
    ASSERT_TRUE(record);

    // From here every move fails, both the new e.txt and the c.txt still on the Desktop.
    failAll = true;
    write("Desktop/e.txt");
    stage(model()).setLastActionMessage(QStringLiteral("kept"));
    tidy();
    // Nothing moved, so the marker message stays and the error joins both names with "and".
    EXPECT_EQ(model().lastActionMessage(), QStringLiteral("kept"));
    EXPECT_EQ(model().errorMessage(), QStringLiteral("Varneth could not tidy the Desktop. Nothing was changed. Not "
                                                     "moved: \u201Cc.txt\u201D and \u201Ce.txt\u201D."));
    // Nothing moved, so the earlier put-back stays.
    EXPECT_EQ(model().lastStashOperation()->moved, record->moved);
}

TEST_F(AppModelDesktop, AJournalLeftByHandNeverMovesAnything) {
    grantHome();
    // A folder holding a stash journal that claims a file in it came from the Desktop.
    harness.dir.makeDir("home/Desktop/Old");
    write("Desktop/Old/secret.txt");
    // A journal written by hand in Desktop/Old, claiming Old/secret.txt came from
    // Desktop/secret.txt, dated Date(0).
    tessik::StashJournalFile{url("Desktop/Old", true),
                             {{url("Desktop/secret.txt"), url("Desktop/Old/secret.txt")}},
                             tessik::Date(0)}
        .write(url("Desktop/Old", true), tessik::StashService::journalFileName);
    write("Desktop/loose.txt");

    // Nothing to put back yet: the journal is not a record of ours.
    model().fileActions().undoLastStash();
    harness.settle();
    EXPECT_FALSE(exists(path("Desktop/secret.txt")));

    // Only loose.txt goes into the new Hoard. The put-back after it returns loose.txt, while
    // secret.txt stays in Old.
    tidy();
    EXPECT_TRUE(exists(path("Desktop/Old")));  // left alone, as a Hoard
    EXPECT_TRUE(exists(hoard() + "/loose.txt"));
    model().fileActions().undoLastStash();
    harness.settle();
    EXPECT_TRUE(exists(path("Desktop/loose.txt")));
    EXPECT_TRUE(exists(path("Desktop/Old/secret.txt")));
    EXPECT_FALSE(exists(path("Desktop/secret.txt")));
}

}  // namespace
}  // namespace varneth::test

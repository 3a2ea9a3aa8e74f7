/*
 * Exercises the file actions that organise a realm: plans computed on the executor and handed back
 * through a QFuture, organise runs that move files into per-kind folders and leave a record and a
 * journal file, undo that puts items back, and the per-realm overrides and rules kept in the
 * preferences store under keys built from the realm's path. Each test grants a realm through the
 * fixture, drives the model, calls harness.settle() so queued work and its results reach the
 * model, then checks files on disk, the model's messages and recorded operation, and haptics.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>

#include "actions/organise_defaults.h"
#include "actions/organise_plan.h"
#include "actions/stash_journal_file.h"
#include "actions/stash_operation.h"
#include "file_action_fixture.h"
#include "foundation/date.h"
#include "foundation/file_url.h"
#include "model/app_model_stager.h"
#include "model/file_actions.h"
#include "model/grant_flow.h"
#include "model/preferences_store.h"
#include "platform/json_preferences_store.h"
#include "realms/realm_rule.h"
#include "realms/scoped_access.h"
#include "scan/file_kind.h"

namespace varneth::test {
namespace {

using Field = AppModel::Field;
using Pattern = Haptics::Pattern;
using Kind = tessik::FileKind;

// Expected banner when an organise run targets a folder no grant covers; it is compared whole, so
// any change to the model's wording must be mirrored here.
const QString noAccessText =
    QStringLiteral("Varneth no longer has access to this realm. Grant access again to organise it.");

// Builds the expected refusal for a name that is not one name; the name sits between curly quotes,
// so the empty name gives a pair of quotes with nothing inside.
QString refusalOf(const QString& name) {
    return QStringLiteral("Varneth can\u2019t use \u201C") + name +
           QStringLiteral("\u201D as a folder name. A folder name is one name: not empty, not \u201C.\u201D or "
                          "\u201C..\u201D, without \u201C/\u201D, and at most 255 bytes. Nothing was changed.");
}

class AppModelOrganise : public FileActionTest {
protected:
    // Lets the pending work run through settle(), then requires the future to be finished before
    // reading it, since result() on an unfinished QFuture would block the test instead of failing
    // it.
    template <class T>
    T await(QFuture<T> future) {
        harness.settle();
        EXPECT_TRUE(future.isFinished());
        return future.result();
    }

    // Flattens a plan into folder/file pairs in the plan's own order, so a move to Images holding
    // a.png then b.png gives Images/a.png then Images/b.png; tests compare these vectors exactly,
    // so order is part of what they check.
    std::vector<std::string> namesOf(const tessik::OrganisePlan& plan) {
        std::vector<std::string> names;
        for (const auto& move : plan.moves)
            for (const auto& file : move.files) names.push_back(move.destinationFolderName + "/" + file.lastPathComponent());
        return names;
    }

    // Preference key for a realm: the prefix followed directly by the realm's path, so realmRules.
    // with /h/realm gives realmRules./h/realm.
    QString key(const char* prefix, const tessik::FileUrl& realm) {
        return QString::fromLatin1(prefix) + QString::fromStdString(realm.path());
    }
};

TEST_F(AppModelOrganise, ARealmIsPlannedOffTheGuiThreadOrganisedAndPutBack) {
    tessik::FileUrl realm = grantAndSelect("realm");
    write("realm/b.png");
    write("realm/a.png");
    write("realm/report.pdf");
    write("realm/notes.txt");
    // The hidden file and the Projects folder are left out of the plan; the expected names list
    // only the four visible files.
    write("realm/.hidden");
    harness.dir.makeDir("home/realm/Projects");

    QFuture<std::optional<tessik::OrganisePlan>> planning = model().fileActions().activeRealmOrganisePlan();
    // Planning has not run when the call returns, so it is queued rather than computed on the
    // calling thread.
    EXPECT_FALSE(planning.isFinished());
    std::optional<tessik::OrganisePlan> plan = await(planning);
    ASSERT_TRUE(plan);
    // a.png comes before b.png although b.png was written first, so files within a move come in
    // name order, not write order.
    EXPECT_EQ(namesOf(*plan), (std::vector<std::string>{"Images/a.png", "Images/b.png", "PDFs/report.pdf",
                                                         "Documents/notes.txt"}));

    QSignalSpy spy(&model(), &AppModel::fieldChanged);
    model().fileActions().organise(*plan);
    // The file has not moved right after organise() returns; the move happens only once settle()
    // runs the queued work.
    EXPECT_TRUE(exists(path("realm/a.png")));
    harness.settle();
    // The record's signal comes first, then the message, then the error field.
    EXPECT_EQ(fieldsOf(spy),
              (std::vector<Field>{Field::lastOrganiseOperation, Field::lastActionMessage, Field::errorMessage}));
    EXPECT_EQ(model().lastActionMessage(),
              QStringLiteral("Done. 4 files filed into 3 folders. Your realm, tidied \u2014 you did nothing, which was "
                             "the plan."));
    // One levelChange haptic on full success; the partial-failure test below expects none.
    EXPECT_EQ(harness.fakes.haptics->patterns, std::vector<Pattern>{Pattern::levelChange});
    EXPECT_TRUE(exists(path("realm/Images/a.png")));
    EXPECT_TRUE(exists(path("realm/PDFs/report.pdf")));
    // The journal file is written into the realm itself and stays there after the undo.
    EXPECT_TRUE(exists(path("realm/") + std::string(tessik::OrganiseDefaults::journalFileName)));
    ASSERT_TRUE(model().lastOrganiseOperation());
    EXPECT_EQ(model().lastOrganiseOperation()->moved.size(), 4u);
    // The open folder is listed again.
    EXPECT_EQ(model().session()->listing(), tessik::ScanSession::Listing::loading);

    // Put back from another realm: the run's own folder is opened (not the active realm).
    grantAndSelect("other");
    model().fileActions().undoLastOrganise();
    harness.settle();
    EXPECT_EQ(model().lastActionMessage(), QStringLiteral("Put everything back."));
    EXPECT_FALSE(model().errorMessage());
    // A complete undo clears the record, so a second undo has nothing to act on.
    EXPECT_FALSE(model().lastOrganiseOperation());
    EXPECT_TRUE(exists(path("realm/a.png")));
    EXPECT_TRUE(exists(path("realm/notes.txt")));
    // The folders the run made go with it once empty; the journal stays.
    EXPECT_FALSE(exists(path("realm/Images")));
    EXPECT_FALSE(exists(path("realm/PDFs")));
    EXPECT_TRUE(exists(path("realm/") + std::string(tessik::OrganiseDefaults::journalFileName)));
    (void)realm;
}

TEST_F(AppModelOrganise, WithoutAccessNothingIsPlannedOrganisedOrPutBack) {
    write("loose/a.png");
    tessik::FileUrl loose = url("loose", true);
    // No grant covers loose, so both planners give nullopt rather than an empty plan.
    EXPECT_EQ(await(model().fileActions().desktopOrganisePlan()), std::nullopt);
    EXPECT_EQ(await(model().fileActions().activeRealmOrganisePlan()), std::nullopt);

    // A plan built by hand, so organise() is reached without any planner having checked access.
    tessik::OrganisePlan plan{loose, {{Kind::image, "Images", {url("loose/a.png")}, 100}}};
    model().fileActions().organise(plan);
    harness.settle();
    EXPECT_EQ(model().errorMessage(), noAccessText);
    EXPECT_TRUE(exists(path("loose/a.png")));

    // A run whose folder lost its grant waits for access to come back.
    stage(model()).grantStore()->grant(loose);
    // Once the grant is published the same plan goes through and leaves a record.
    harness.publishGrants();
    model().fileActions().organise(plan);
    harness.settle();
    ASSERT_TRUE(model().lastOrganiseOperation());
    // Revoking after the run leaves a record whose folder no grant covers any more.
    stage(model()).grantStore()->revoke(stage(model()).grantStore()->grants().front().id);
    QSignalSpy spy(&model(), &AppModel::fieldChanged);
    model().fileActions().undoLastOrganise();
    harness.settle();
    // Nothing moves and the record waits, and the banner says why; the
    // folders are looked at again, so the sidebar shows what was found.
    EXPECT_EQ(fieldsOf(spy),
              (std::vector<AppModel::Field>{AppModel::Field::errorMessage, AppModel::Field::realmReachability}));
    // The undo wording differs from the organise refusal only in its last clause.
    EXPECT_EQ(model().errorMessage(),
              QStringLiteral("Varneth no longer has access to this realm. Grant access again to put these items back."));
    // The record is kept, so undo can still succeed once access is granted again.
    EXPECT_TRUE(model().lastOrganiseOperation());
    EXPECT_TRUE(exists(path("loose/Images/a.png")));
}

TEST_F(AppModelOrganise, TheDesktopPlanUsesTheDesktopsOverrides) {
    harness.dir.makeDir("home/Desktop");
    write("Desktop/shot.png");
    stage(model()).grantStore()->grant(tessik::FileUrl::fromPath(home, true));
    // The override is saved for the Desktop folder, not the home grant that covers it, and the
    // Desktop plan reads it: shot.png goes to Pictures.
    model().fileActions().saveOrganiseOverride("Pictures", Kind::image, url("Desktop", true));
    auto plan = await(model().fileActions().desktopOrganisePlan());
    ASSERT_TRUE(plan);
    // The plan's realm is the Desktop folder itself, although the grant is on home.
    EXPECT_EQ(plan->realm, url("Desktop", true));
    EXPECT_EQ(namesOf(*plan), std::vector<std::string>{"Pictures/shot.png"});
}

TEST_F(AppModelOrganise, FolderNamesThatAreNotOneNameAreRefusedBeforeAnythingMoves) {
    tessik::FileUrl realm = grantAndSelect("realm");
    write("realm/a.png");
    write("realm/b.pdf");
    // Each bad name is tried three ways: saving an override, adding a rule, and running a plan
    // that carries it.
    for (const char* bad : {"..", ".", "", "a/b", "../escape"}) {
        SCOPED_TRACE(bad);
        // The error is cleared before each check so a message left by the previous attempt cannot
        // satisfy the expectation.
        stage(model()).setErrorMessage(std::nullopt);
        model().fileActions().saveOrganiseOverride(bad, Kind::image, realm);
        EXPECT_EQ(model().errorMessage(), refusalOf(QString::fromLatin1(bad)));
        // Nothing is stored under the realm's override key, so a refused name never reaches the
        // preferences.
        EXPECT_FALSE(harness.preferences->value(key("organise.overrides.", realm)));

        stage(model()).setErrorMessage(std::nullopt);
        model().fileActions().addRealmRule(Kind::image, bad, true, realm);
        EXPECT_EQ(model().errorMessage(), refusalOf(QString::fromLatin1(bad)));
        EXPECT_TRUE(model().fileActions().realmRules(realm).empty());

        // A plan carrying such a name (stored by hand, say) moves nothing at all.
        tessik::OrganisePlan plan{realm, {{Kind::image, bad, {url("realm/a.png")}, 100},
                                          {Kind::pdf, "PDFs", {url("realm/b.pdf")}, 100}}};
        model().fileActions().organise(plan);
        harness.settle();
        EXPECT_EQ(model().errorMessage(), refusalOf(QString::fromLatin1(bad)));
        // The PDF move is valid yet does not happen either: the whole plan is refused before any
        // file moves.
        EXPECT_TRUE(exists(path("realm/a.png")));
        EXPECT_TRUE(exists(path("realm/b.pdf")));
        EXPECT_FALSE(model().lastOrganiseOperation());
    }
}

TEST_F(AppModelOrganise, FailedMovesAreCountedAndNamedAndARunThatMovedNothingKeepsTheEarlierRecord) {
    tessik::FileUrl realm = grantAndSelect("realm");
    write("realm/a.png");
    write("realm/b.png");
    write("realm/c.pdf");
    write("realm/Images/b.png");  // already taken at the destination
    auto plan = await(model().fileActions().activeRealmOrganisePlan());
    ASSERT_TRUE(plan);
    model().fileActions().organise(*plan);
    harness.settle();
    // Three planned files with one destination taken: a.png and c.pdf move, giving 2 files into 2
    // folders, and b.png is named as not moved.
    EXPECT_EQ(model().lastActionMessage(), QStringLiteral("Filed 2 files into 2 folders."));
    EXPECT_EQ(model().errorMessage(), QStringLiteral("1 item could not be moved. Nothing else was changed. Not "
                                                     "moved: \u201Cb.png\u201D."));
    // A run with any failed move gives no haptic.
    EXPECT_TRUE(harness.fakes.haptics->patterns.empty());
    const auto record = model().lastOrganiseOperation();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->moved.size(), 2u);

    // Every move fails: the files it planned are gone.
    stage(model()).setLastActionMessage(QStringLiteral("kept"));
    // Neither x.png nor y.png exists, so every move of this hand-built plan fails.
    tessik::OrganisePlan stale{realm, {{Kind::image, "Images", {url("realm/x.png"), url("realm/y.png")}, 0}}};
    model().fileActions().organise(stale);
    harness.settle();
    // A run that moved nothing leaves lastActionMessage untouched, so the seeded text stays.
    EXPECT_EQ(model().lastActionMessage(), QStringLiteral("kept"));
    EXPECT_EQ(model().errorMessage(), QStringLiteral("Varneth could not organise this realm. Nothing was changed. Not "
                                                     "moved: \u201Cx.png\u201D and \u201Cy.png\u201D."));
    // The earlier record survives: a run with no moves does not replace it.
    EXPECT_EQ(model().lastOrganiseOperation()->moved, record->moved);
}

TEST_F(AppModelOrganise, APartialPutBackKeepsTheItemsStillMissing) {
    grantAndSelect("realm");
    write("realm/a.png");
    write("realm/b.png");
    auto plan = await(model().fileActions().activeRealmOrganisePlan());
    model().fileActions().organise(*plan);
    harness.settle();
    // Writing a.png at its old path again blocks only that item's return; b.png comes back.
    write("realm/a.png", 1);  // the old place is taken again
    model().fileActions().undoLastOrganise();
    harness.settle();
    EXPECT_EQ(model().lastActionMessage(), QStringLiteral("Put 1 item back."));
    EXPECT_EQ(model().errorMessage(),
              QStringLiteral("Some items could not be put back because their original path is occupied again. Not put "
                             "back: \u201Ca.png\u201D."));
    ASSERT_TRUE(model().lastOrganiseOperation());
    // The record keeps only the item still missing, so a later undo can retry a.png alone.
    ASSERT_EQ(model().lastOrganiseOperation()->moved.size(), 1u);
    EXPECT_EQ(model().lastOrganiseOperation()->moved[0].originalURL, url("realm/a.png"));
    EXPECT_EQ(model().lastOrganiseOperation()->hoardFolder, url("realm", true));
}

TEST_F(AppModelOrganise, AnOrganiseJournalLeftByHandIsNeverReadBack) {
    tessik::FileUrl realm = grantAndSelect("realm");
    harness.dir.makeDir("home/realm/Images");
    write("realm/Images/kept.png");
    // A journal written straight to disk, pairing kept.png's old place with its current one, while
    // the model itself holds no record.
    tessik::StashJournalFile{realm, {{url("realm/kept.png"), url("realm/Images/kept.png")}}, tessik::Date(0)}
        .write(realm, tessik::OrganiseDefaults::journalFileName);
    // Undo acts only on the model's own record, so with none it moves nothing despite the journal
    // on disk.
    model().fileActions().undoLastOrganise();
    harness.settle();
    EXPECT_TRUE(exists(path("realm/Images/kept.png")));
    EXPECT_FALSE(exists(path("realm/kept.png")));
    // Nor is it planned.
    auto plan = await(model().fileActions().activeRealmOrganisePlan());
    ASSERT_TRUE(plan);
    // The plan exists but is empty: the realm holds only the Images folder and the journal file,
    // and neither is proposed for a move.
    EXPECT_TRUE(plan->moves.empty());
}

TEST_F(AppModelOrganise, OverridesKeepUnknownKeysAndRulesWinOverThem) {
    const tessik::FileUrl realm = url("realm", true);
    const QString overridesKey = key("organise.overrides.", realm);
    // Seeds the stored overrides with one known kind and one key that names no kind.
    harness.preferences->setValue(overridesKey, QJsonObject{{"screenshot", "Shots"}, {"notAKind", "Elsewhere"}});
    model().fileActions().saveOrganiseOverride("Pictures", Kind::image, realm);
    // Saving adds the image entry while keeping both stored keys, notAKind included.
    EXPECT_EQ(harness.preferences->value(overridesKey),
              QJsonValue(QJsonObject{{"screenshot", "Shots"}, {"notAKind", "Elsewhere"}, {"image", "Pictures"}}));
    // Reading drops keys that are not kinds, so only screenshot and image come back.
    EXPECT_EQ(model().fileActions().organiseOverrides(realm),
              (std::map<Kind::Value, std::string>{{Kind::screenshot, "Shots"}, {Kind::image, "Pictures"}}));

    // A rule for screenshot wins on reading: Captures replaces Shots, while image keeps its
    // override.
    model().fileActions().addRealmRule(Kind::screenshot, "Captures", false, realm);
    EXPECT_EQ(model().fileActions().organiseOverrides(realm),
              (std::map<Kind::Value, std::string>{{Kind::screenshot, "Captures"}, {Kind::image, "Pictures"}}));

    // One value that is not a string voids the stored dictionary.
    harness.preferences->setValue(overridesKey, QJsonObject{{"image", "Pictures"}, {"pdf", 3}});
    // With pdf stored as 3 the whole dictionary is ignored, leaving only the rule's screenshot
    // entry.
    EXPECT_EQ(model().fileActions().organiseOverrides(realm), (std::map<Kind::Value, std::string>{{Kind::screenshot, "Captures"}}));
    model().fileActions().saveOrganiseOverride("Papers", Kind::pdf, realm);
    // Saving over a voided dictionary starts from empty: only the new pdf entry is written and
    // image is gone.
    EXPECT_EQ(harness.preferences->value(overridesKey), QJsonValue(QJsonObject{{"pdf", "Papers"}}));
}

TEST_F(AppModelOrganise, RulesAreStoredUnderTheRealmsPathAndReadBackAfterARestart) {
    // A real JSON store on disk, so the second model reads what the first one wrote.
    const std::string preferencesPath = harness.dir.path() + "/config/preferences.json";
    // A path with a space and a nested folder, checking the key is the path as it stands.
    const tessik::FileUrl realm = url("my realm/inner", true);
    std::vector<tessik::RealmRule> rules;
    {
        auto store = std::make_shared<JsonPreferencesStore>(preferencesPath);
        AppModel model(harness.services(), store, harness.fakes.platform());
        model.fileActions().addRealmRule(Kind::pdf, "Papers", true, realm);
        // The second rule goes through a URL made from the same path without the directory flag,
        // and lands in the same list, so both forms reach one key.
        model.fileActions().addRealmRule(Kind::screenshot, "Shots", false, tessik::FileUrl::fromPath(realm.path()));
        rules = model.fileActions().realmRules(realm);
        ASSERT_EQ(rules.size(), 2u);
        EXPECT_EQ(rules[0].kind, Kind::pdf);
        EXPECT_EQ(rules[0].destinationFolderName, "Papers");
        EXPECT_TRUE(rules[0].applyAfterPatrol);
        EXPECT_NE(rules[0].id, rules[1].id);
        // Rules are stored as an array under realmRules. plus the plain path, each entry carrying
        // its id as a UUID string.
        const auto stored = store->value(QStringLiteral("realmRules.") + QString::fromStdString(path("my realm/inner")));
        ASSERT_TRUE(stored && stored->isArray());
        EXPECT_EQ(stored->toArray().at(0).toObject().value("id").toString().toStdString(), rules[0].id.uuidString());
        // flush() before the store goes out of scope, so the file holds both rules when it is
        // reopened.
        store->flush();
    }
    // Lets any work the first model queued finish before the second model is built.
    harness.settle();
    auto store = std::make_shared<JsonPreferencesStore>(preferencesPath);
    AppModel model(harness.services(), store, harness.fakes.platform());
    EXPECT_EQ(model.fileActions().realmRules(realm), rules);
    // The parent folder has no rules: the key is the exact path, not a prefix of it.
    EXPECT_TRUE(model.fileActions().realmRules(url("my realm", true)).empty());
}

TEST_F(AppModelOrganise, TheTwentyFirstRuleAndUndecodableRulesChangeNothing) {
    const tessik::FileUrl realm = url("realm", true);
    // Fills the realm up to twenty rules, F0 to F19.
    for (int i = 0; i < 20; ++i) model().fileActions().addRealmRule(Kind::other, "F" + std::to_string(i), false, realm);
    ASSERT_EQ(model().fileActions().realmRules(realm).size(), 20u);
    model().fileActions().addRealmRule(Kind::pdf, "Papers", true, realm);
    // The twenty-first add is ignored: the count stays 20 and the last rule is still F19.
    EXPECT_EQ(model().fileActions().realmRules(realm).size(), 20u);
    EXPECT_EQ(model().fileActions().realmRules(realm).back().destinationFolderName, "F19");

    // Three stored values that cannot be decoded: a string rather than an array, an entry missing
    // fields, and an id that is not a UUID; each yields no rules at all.
    for (const QJsonValue& damaged :
         {QJsonValue(QStringLiteral("[]")), QJsonValue(QJsonArray{QJsonObject{{"kind", "pdf"}}}),
          QJsonValue(QJsonArray{QJsonObject{{"id", "not a uuid"}, {"kind", "pdf"}, {"destinationFolderName", "P"},
                                            {"applyAfterPatrol", true}}})}) {
        harness.preferences->setValue(key("realmRules.", realm), damaged);
        EXPECT_TRUE(model().fileActions().realmRules(realm).empty());
    }
}

class AppModelRuleFiling : public AppModelOrganise {
protected:
    // Opens patrol access for the realm and stores it in the model, which rule-filing proposals
    // need.
    tessik::FileUrl patrolled(const std::string& name) {
        tessik::FileUrl realm = grantAndSelect(name);
        stage(model()).setPatrolAccess(model().grantFlow().openAccess(realm));
        return realm;
    }
};

TEST_F(AppModelRuleFiling, AfterAPatrolOnlyTheKindsOfAfterPatrolRulesAreProposedThenFiledOnRequest) {
    tessik::FileUrl realm = patrolled("realm");
    // The screenshot and photo match no after-patrol rule, since the image rule was added without
    // that flag.
    write("realm/Screenshot 2024-01-01 at 10.00.00.png");
    write("realm/photo.jpg");
    model().fileActions().addRealmRule(Kind::pdf, "Papers", true, realm);
    model().fileActions().addRealmRule(Kind::image, "Pictures", false, realm);

    // No PDF: nothing to propose.
    model().fileActions().proposeRuleFiling(realm);
    harness.settle();
    // With no PDF present nothing is proposed, even though a rule exists.
    EXPECT_FALSE(model().pendingRuleFilingPlan());

    write("realm/b.pdf");
    write("realm/a.pdf");
    // The returned future finishes once the plan has been placed in pendingRuleFilingPlan.
    QFuture<void> proposing = model().fileActions().proposeRuleFiling(realm);
    harness.settle();
    EXPECT_TRUE(proposing.isFinished());
    ASSERT_TRUE(model().pendingRuleFilingPlan());
    // Only the PDFs are proposed, in name order.
    EXPECT_EQ(namesOf(*model().pendingRuleFilingPlan()), (std::vector<std::string>{"Papers/a.pdf", "Papers/b.pdf"}));

    QSignalSpy spy(&model(), &AppModel::fieldChanged);
    model().fileActions().applyPendingRuleFiling();
    // The first signal is for the pending plan, cleared before the filing's own signals follow.
    EXPECT_EQ(fieldsOf(spy).front(), Field::pendingRuleFilingPlan);
    harness.settle();
    EXPECT_FALSE(model().pendingRuleFilingPlan());
    EXPECT_TRUE(exists(path("realm/Papers/a.pdf")));
    // photo.jpg stays where it was because its image rule lacks the after-patrol flag.
    EXPECT_TRUE(exists(path("realm/photo.jpg")));
    EXPECT_EQ(model().lastActionMessage(),
              QStringLiteral("Done. 2 files filed into 1 folder. Your realm, tidied \u2014 you did nothing, which was "
                             "the plan."));
    // Nothing pending: nothing happens.
    spy.clear();
    model().fileActions().applyPendingRuleFiling();
    harness.settle();
    // With nothing pending, apply emits no signal at all.
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(AppModelRuleFiling, NoProposalWithoutPatrolAccessRulesOrWhenAnotherRealmWasSelectedMeanwhile) {
    tessik::FileUrl realm = patrolled("realm");
    write("realm/a.pdf");
    model().fileActions().addRealmRule(Kind::pdf, "Papers", true, realm);

    // Without patrol access the call clears the pending plan and queues nothing on the executor.
    stage(model()).setPatrolAccess(nullptr);
    stage(model()).setPendingRuleFilingPlan(tessik::OrganisePlan{realm, {}});
    model().fileActions().proposeRuleFiling(realm);
    EXPECT_FALSE(model().pendingRuleFilingPlan());
    EXPECT_EQ(harness.fakes.executor->pendingCount(), 0u);

    stage(model()).setPatrolAccess(model().grantFlow().openAccess(realm));
    // A folder with no rules gets no proposal.
    model().fileActions().proposeRuleFiling(url("unruled", true));
    EXPECT_FALSE(model().pendingRuleFilingPlan());

    model().fileActions().proposeRuleFiling(realm);
    harness.dir.makeDir("home/other");
    stage(model()).grantStore()->grant(url("other", true));
    // Selecting another realm while the proposal is still queued means its result is dropped when
    // it arrives.
    model().selectRealm(url("other", true));
    harness.settle();
    EXPECT_FALSE(model().pendingRuleFilingPlan());
}

}  // namespace
}  // namespace varneth::test

/*
 * Tests the automation presenter's pure functions, then the automation card widget built over a
 * staged model. The presenter tests check cadence and kind names, realm titles, folder-name
 * trimming and refusal, and the state that present() derives from an Input. The fixture makes a
 * realm, publishes one grant for it and makes it the active root, so every card built by makeCard
 * reads that grant's cadence and that realm's rules. The card tests find controls by object name,
 * click or type into them, and then compare what the model and the preferences store hold.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>

#include "foundation/file_url.h"
#include "foundation/uuid.h"
#include "model/app_model.h"
#include "model/app_model_stager.h"
#include "model/automation.h"
#include "model/file_actions.h"
#include "model/preferences_store.h"
#include "realms/grant.h"
#include "realms/realm_rule.h"
#include "review/patrol_cadence.h"
#include "scan/file_kind.h"
#include "screens/common/sweep_state.h"
#include "screens/patrol/automation_card_view.h"
#include "screens/patrol/automation_presenter.h"
#include "shell/page_factories.h"
#include "shell/scene_content.h"
#include "support/app/event_loop.h"
#include "support/app/model_harness.h"
#include "support/app/recording_dialog_presenter.h"
#include "support/app/recording_shell_actions.h"
#include "ui/page_picker.h"
#include "ui/theme_controller.h"

// Lets gtest print a QString in a failed expectation as its quoted text instead of as raw bytes.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace varneth {
namespace {

using tessik::FileKind;
using tessik::PatrolCadence;
using tessik::RealmRule;

// ---- Presenter ----

TEST(AutomationPresenter, NamesOfCadencesAndKinds) {
    // The labels are listed in the order of PatrolCadence::allCases(), so index i pairs each case
    // with its name; the kinds array below follows FileKind::allCases() the same way.
    const QString cadences[] = {"Off", "Daily", "Weekly", "Stand Guard"};
    for (size_t i = 0; i < PatrolCadence::count; ++i)
        EXPECT_EQ(AutomationPresenter::cadenceName(PatrolCadence::allCases()[i]), cadences[i]);
    const QString kinds[] = {"Screenshot", "Image",    "Video",       "Audio",  "Pdf",  "Archive",
                             "Installer",  "Document", "Application", "Folder", "Other"};
    for (size_t i = 0; i < FileKind::count; ++i)
        EXPECT_EQ(AutomationPresenter::kindName(FileKind::allCases()[i]), kinds[i]);
    // The offered kinds are every kind but one: the size is count minus one, the loop below shows
    // that folder is the kind left out, and screenshot and other are still at the two ends as in
    // allCases.
    const auto offered = AutomationPresenter::draftKinds();
    ASSERT_EQ(offered.size(), FileKind::count - 1);
    EXPECT_EQ(offered.front(), FileKind::screenshot);
    EXPECT_EQ(offered.back(), FileKind::other);
    for (FileKind kind : offered) EXPECT_NE(kind, FileKind::folder);
}

// A trailing slash is ignored when taking the last component, and "/" has no component at all, so
// the whole path comes back as the title.
TEST(AutomationPresenter, TitleIsTheLastComponentOrTheWholePath) {
    EXPECT_EQ(AutomationPresenter::realmTitle("/home/ada/Pictures"), "Pictures");
    EXPECT_EQ(AutomationPresenter::realmTitle("/home/ada/Pictures/"), "Pictures");
    EXPECT_EQ(AutomationPresenter::realmTitle("/"), "/");
}

// Each case gives what was typed, what trimming must leave, and whether the trimmed name is
// refused; trimming strips surrounding whitespace, including the newline, but keeps inner spaces
// and "&".
TEST(AutomationPresenter, FolderNamesFollowTheOneComponentRule) {
    struct Case {
        QString typed;
        QString trimmed;
        bool refused;
    } cases[] = {
        {"Screenshots", "Screenshots", false},
        {"  Installers \n", "Installers", false},
        {"Files & Folders", "Files & Folders", false},
        {"a/b", "a/b", true},
        {" .. ", "..", true},
        {".", ".", true},
        {QString(256, 'x'), QString(256, 'x'), true},
        {QString(255, 'x'), QString(255, 'x'), false},
        // 128 two-byte letters: 256 bytes, though only 128 characters.
        {QString(128, QChar(0x00E9)), QString(128, QChar(0x00E9)), true},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
         true},
    };
    // Refusal is judged on the trimmed value, so " .. " is refused as "..". A NUL inside a name is
    // refused, as is 256 'x'. The 255-byte limit counts bytes, not characters.
    for (const Case& c : cases) {
        const QString trimmed = AutomationPresenter::trimmedFolderName(c.typed);
        EXPECT_EQ(trimmed, c.trimmed);
        // The typed text is streamed so a failure names the case that broke.
        EXPECT_EQ(AutomationPresenter::folderNameRefusal(trimmed).has_value(), c.refused) << c.typed.toStdString();
    }
    // Blank: no message, Add is just not offered.
    EXPECT_FALSE(AutomationPresenter::folderNameRefusal(QString()));
    // Only the "a/b" message is checked word for word: it quotes the typed name and states every
    // rule at once, whichever rule failed.
    EXPECT_EQ(*AutomationPresenter::folderNameRefusal("a/b"),
              QStringLiteral("Varneth can\u2019t use \u201Ca/b\u201D as a folder name. A folder name is one name: not "
                             "empty, not \u201C.\u201D or \u201C..\u201D, without \u201C/\u201D, and at most 255 "
                             "bytes. Nothing was changed."));
}

// cadenceIndex is the cadence's position in allCases, off 0 through standGuard 3. The note shows
// only for standGuard. Add is enabled once the trimmed draft is non-empty, so "   " leaves it off
// while " x " turns it on. "Papers" also turns it on even though a rule already files into
// "Papers".
TEST(AutomationPresenter, StateFromCadenceRulesAndDraft) {
    AutomationPresenter::Input input;
    input.grantPath = "/home/ada/Downloads";
    // Rule fields in order: id, kind, destination folder name, apply-after-patrol flag.
    input.rules = {{tessik::Uuid::random(), FileKind::pdf, "Papers", false},
                   {tessik::Uuid::random(), FileKind::installer, "Installers", true}};
    struct Case {
        PatrolCadence cadence;
        QString draft;
        int index;
        bool note;
        bool add;
    } cases[] = {
        {PatrolCadence::off, "", 0, false, false},
        {PatrolCadence::daily, "   ", 1, false, false},
        {PatrolCadence::weekly, " x ", 2, false, true},
        {PatrolCadence::standGuard, "Papers", 3, true, true},
    };
    for (const Case& c : cases) {
        input.cadence = c.cadence;
        input.draftFolderName = c.draft;
        const auto state = AutomationPresenter::present(input);
        EXPECT_EQ(state.title, "Downloads");
        EXPECT_EQ(state.cadenceIndex, c.index);
        EXPECT_EQ(state.showsStandGuardNote, c.note);
        EXPECT_EQ(state.addEnabled, c.add) << c.draft.toStdString();
    }
    // The input still holds the last case's cadence and draft. Rules come out in input order, each
    // row keeping its rule's id, and the remove button's accessible name spells the kind in lower
    // case.
    const auto state = AutomationPresenter::present(input);
    ASSERT_EQ(state.rules.size(), 2u);
    EXPECT_EQ(state.rules[0].kindName, "Pdf");
    EXPECT_EQ(state.rules[0].removeAccessibleName, "Remove filing rule for pdf files");
    EXPECT_FALSE(state.rules[0].showsAfterPatrol);
    EXPECT_EQ(state.rules[1].folderName, "Installers");
    EXPECT_TRUE(state.rules[1].showsAfterPatrol);
    EXPECT_EQ(state.rules[1].id, input.rules[1].id);
}

// ---- The card on screen ----

class AutomationCardTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so harness_, shell_, dialogs_, theme_ and
    // window_ already exist when scene_ and page_ are built from them. The theme always reports
    // the light appearance.
    AutomationCardTest()
        : theme_(harness_.preferences, [] { return Appearance::light; }),
          scene_{harness_.model(), shell_, theme_, dialogs_},
          page_{scene_, window_} {
        // grant_ covers the new realm's path and becomes the only published grant, and the same
        // realm becomes the active root, so a card built afterwards finds a grant for it.
        realm_ = harness_.makeRealm("Downloads");
        grant_.id = tessik::Uuid::random();
        grant_.path = realm_.path();
        AppModel& model = harness_.model();
        stage(model).setGrants({grant_});
        stage(model).setActiveRootURL(realm_);
    }

    // The card has no parent and is owned by the returned pointer. It is sized, shown and given a
    // drained event queue, so isVisible checks reflect a laid-out window.
    std::unique_ptr<QWidget> makeCard() {
        std::unique_ptr<QWidget> card(makeAutomationCard(page_, nullptr));
        card->resize(640, 420);
        card->show();
        test::drainEvents();
        return card;
    }

    // A missing child is recorded as a non-fatal failure that names the object; the null pointer
    // is still returned to the caller.
    template <class T>
    static T* child(QWidget& card, const char* name) {
        T* found = card.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // The field is cleared first so each call types only the new name. Events are drained after
    // the click so whatever Add queued has run before the caller checks.
    static void typeAndAdd(QWidget& card, const QString& name) {
        auto* field = child<QLineEdit>(card, "automation.add.folderName");
        field->clear();
        QTest::keyClicks(field, name);
        QTest::mouseClick(child<QAbstractButton>(card, "automation.add.button"), Qt::LeftButton);
        test::drainEvents();
    }

    static std::vector<QWidget*> ruleRows(QWidget& card) {
        // Rows removed by a refresh are gone once the events have run.
        const auto rows = card.findChildren<QWidget*>(QStringLiteral("automation.rule"));
        return {rows.begin(), rows.end()};
    }

    AppModel& model() { return harness_.model(); }
    // Rules are read from the model's file actions, not from the card, so tests see what was
    // actually saved for the realm.
    std::vector<RealmRule> storedRules() { return model().fileActions().realmRules(realm_); }

    test::ModelHarness harness_;
    test::RecordingShellActions shell_;
    test::RecordingDialogPresenter dialogs_;
    ThemeController theme_;
    SweepState window_;
    SceneContext scene_;
    PageContext page_;
    tessik::FileUrl realm_;
    tessik::Grant grant_;
};

// Only one phrase of the note is pinned; the failure prints the whole note.
TEST(AutomationPresenter, StandGuardNoteIsQuotedExactly) {
    EXPECT_TRUE(AutomationPresenter::standGuardNote.contains(QStringLiteral("memory: it's a standing order with the system")))
        << AutomationPresenter::standGuardNote.toStdString();
}

// A new card shows index 0 (Off) with the note hidden. Clicking the index-3 button stores
// standGuard in the model and under the preferences key "cadence." plus the grant's UUID string,
// shows the note, and adds exactly one haptic pattern.
TEST_F(AutomationCardTest, CadenceStartsOffAndIsStoredWhenChosen) {
    auto card = makeCard();
    auto* picker = child<PagePicker>(*card, "automation.cadencePicker");
    auto* note = child<QWidget>(*card, "automation.standGuardNote");
    EXPECT_EQ(picker->currentIndex(), 0);
    EXPECT_FALSE(note->isVisible());
    // The count is compared by difference, so only patterns recorded by the click are counted.
    const size_t hapticsBefore = harness_.fakes.haptics->patterns.size();

    QTest::mouseClick(child<QAbstractButton>(*card, "automation.cadence.3"), Qt::LeftButton);
    EXPECT_EQ(model().automation().cadence(grant_), PatrolCadence::standGuard);
    EXPECT_EQ(harness_.preferences->stringValue(QStringLiteral("cadence.") +
                                                QString::fromStdString(grant_.id.uuidString())),
              QStringLiteral("standGuard"));
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(harness_.fakes.haptics->patterns.size(), hapticsBefore + 1);

    // Index 2 is weekly; leaving Stand Guard hides the note again.
    QTest::mouseClick(child<QAbstractButton>(*card, "automation.cadence.2"), Qt::LeftButton);
    EXPECT_EQ(model().automation().cadence(grant_), PatrolCadence::weekly);
    EXPECT_FALSE(note->isVisible());

    // A new card reads the stored cadence.
    card.reset();
    // The first card is already destroyed, so index 2 on this new card can come only from the
    // stored cadence.
    auto again = makeCard();
    EXPECT_EQ(child<PagePicker>(*again, "automation.cadencePicker")->currentIndex(), 2);
}

// The rules section starts hidden until the disclosure is clicked. The kind picker starts on
// Screenshot, the first offered kind, and Add stays disabled for an empty field and for a field
// holding only spaces.
TEST_F(AutomationCardTest, AddAndRemoveRules) {
    auto card = makeCard();
    auto* disclosure = child<QAbstractButton>(*card, "automation.rulesDisclosure");
    auto* rules = child<QWidget>(*card, "automation.rules");
    EXPECT_FALSE(rules->isVisible());
    QTest::mouseClick(disclosure, Qt::LeftButton);
    EXPECT_TRUE(rules->isVisible());

    auto* kind = child<QComboBox>(*card, "automation.add.kind");
    auto* after = child<QCheckBox>(*card, "automation.add.afterPatrol");
    auto* add = child<QAbstractButton>(*card, "automation.add.button");
    EXPECT_EQ(kind->currentText(), "Screenshot");
    EXPECT_FALSE(add->isEnabled());
    QTest::keyClicks(child<QLineEdit>(*card, "automation.add.folderName"), "   ");
    EXPECT_FALSE(add->isEnabled());

    kind->setCurrentIndex(kind->findText("Pdf"));
    after->setChecked(true);
    // "  Papers  " is stored trimmed. Add clears the name field and the after-patrol box but keeps
    // the kind, so only the first rule applies after patrol and both "Installers" and "Setups" are
    // Installer rules.
    typeAndAdd(*card, "  Papers  ");
    kind->setCurrentIndex(kind->findText("Installer"));
    typeAndAdd(*card, "Installers");
    typeAndAdd(*card, "Setups");

    // Rules are stored in the order they were added.
    auto stored = storedRules();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].kind, FileKind::pdf);
    EXPECT_EQ(stored[0].destinationFolderName, "Papers");
    EXPECT_TRUE(stored[0].applyAfterPatrol);
    EXPECT_FALSE(stored[1].applyAfterPatrol);
    EXPECT_EQ(kind->currentText(), "Installer") << "the kind stays after Add";
    EXPECT_TRUE(child<QLineEdit>(*card, "automation.add.folderName")->text().isEmpty());
    EXPECT_FALSE(after->isChecked());

    // A row carries the after-patrol marker only when its rule applies after patrol, and its
    // remove button is named for screen readers by kind.
    auto rows = ruleRows(*card);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->findChild<QLabel*>("automation.rule.kind")->text(), "Pdf");
    EXPECT_NE(rows[0]->findChild<QWidget*>("automation.rule.afterPatrol"), nullptr);
    EXPECT_EQ(rows[1]->findChild<QWidget*>("automation.rule.afterPatrol"), nullptr);
    EXPECT_EQ(rows[0]->findChild<QAbstractButton*>("automation.rule.remove")->accessibleName(),
              "Remove filing rule for pdf files");

    // Removing the middle rule keeps the others in order.
    QTest::mouseClick(rows[1]->findChild<QAbstractButton*>("automation.rule.remove"), Qt::LeftButton);
    test::drainEvents();
    stored = storedRules();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].destinationFolderName, "Papers");
    EXPECT_EQ(stored[1].destinationFolderName, "Setups");
    // Rows are looked up again because the refresh replaced the earlier row widgets.
    rows = ruleRows(*card);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1]->findChild<QLabel*>("automation.rule.folder")->text(), "Setups");
}

// A refused name stores nothing and shows the refusal next to the field, and the typed text stays
// there to edit. The model's general error message stays empty.
TEST_F(AutomationCardTest, RefusesANameThatIsNotOneFolderAndKeepsWhatWasTyped) {
    auto card = makeCard();
    QTest::mouseClick(child<QAbstractButton>(*card, "automation.rulesDisclosure"), Qt::LeftButton);
    auto* refusal = child<QWidget>(*card, "automation.add.refusal");
    auto* field = child<QLineEdit>(*card, "automation.add.folderName");
    for (const char* name : {"a/b", ".."}) {
        typeAndAdd(*card, QString::fromLatin1(name));
        EXPECT_TRUE(storedRules().empty()) << name;
        EXPECT_TRUE(refusal->isVisible()) << name;
        EXPECT_EQ(field->text(), QString::fromLatin1(name));
    }
    EXPECT_FALSE(model().errorMessage()) << "the card says it itself, next to the field";
    // Editing the name takes the message away.
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_FALSE(refusal->isVisible());
    typeAndAdd(*card, "ab");
    EXPECT_EQ(storedRules().size(), 1u);
}

// With 20 rules already saved, adding a 21st leaves the stored list and the 20 rows unchanged. The
// field and the after-patrol box are still cleared, as after an Add that succeeds.
TEST_F(AutomationCardTest, TwentyRulesAtMost) {
    std::vector<RealmRule> full;
    for (int i = 0; i < 20; ++i)
        full.push_back({tessik::Uuid::random(), FileKind::image, "Pictures " + std::to_string(i), false});
    // Saved before the card exists, so the card reads all 20 when it is built.
    model().fileActions().saveRealmRules(full, realm_);
    auto card = makeCard();
    QTest::mouseClick(child<QAbstractButton>(*card, "automation.rulesDisclosure"), Qt::LeftButton);
    child<QCheckBox>(*card, "automation.add.afterPatrol")->setChecked(true);
    typeAndAdd(*card, "One more");
    EXPECT_EQ(storedRules(), full);
    EXPECT_EQ(ruleRows(*card).size(), 20u);
    EXPECT_TRUE(child<QLineEdit>(*card, "automation.add.folderName")->text().isEmpty());
    EXPECT_FALSE(child<QCheckBox>(*card, "automation.add.afterPatrol")->isChecked());
}

// When no grant covers the active root, makeAutomationCard gives a placeholder named
// "automation.none" that has no cadence picker.
TEST_F(AutomationCardTest, NoCardWithoutAGrantForTheActiveRealm) {
    stage(model()).setActiveRootURL(harness_.makeRealm("Elsewhere"));
    auto card = makeCard();
    EXPECT_EQ(card->objectName(), "automation.none");
    EXPECT_EQ(card->findChild<QWidget*>("automation.cadencePicker"), nullptr);
}

// The active root is a folder inside the granted realm. The card uses that realm's grant and shows
// its daily cadence at index 1.
TEST_F(AutomationCardTest, AFolderInsideARealmUsesThatRealmsSettings) {
    model().automation().setCadence(PatrolCadence::daily, grant_);
    stage(model()).setActiveRootURL(harness_.makeRealm("Downloads/Inner"));
    auto card = makeCard();
    EXPECT_EQ(child<PagePicker>(*card, "automation.cadencePicker")->currentIndex(), 1);
}

}  // namespace
}  // namespace varneth

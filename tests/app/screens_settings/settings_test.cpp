/*
 * Tests the settings screen in two layers. SettingsPresenter::present maps stored preference
 * strings and two flags to a SettingsState of indices, labels, swatches and the review-only row.
 * SettingsView is built on a SceneContext over a model harness and clicked through with QTest, and
 * the tests check what it writes to preferences, the current look, haptics, the login item and the
 * dialogs. The fixture turns animations off and restores the look afterwards, so one test's theme
 * does not carry into the next.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include "model/app_model.h"
#include "screens/settings/settings_presenter.h"
#include "screens/settings/settings_view.h"
#include "shell/sweep_view.h"
#include "support/app/stand_in_pages.h"
#include "support/app/event_loop.h"
#include "support/app/model_harness.h"
#include "support/app/recording_dialog_presenter.h"
#include "support/app/recording_shell_actions.h"
#include "ui/animations.h"
#include "ui/kobbin_button.h"
#include "ui/look.h"
#include "ui/text_labels.h"
#include "ui/theme_controller.h"

// Lets gtest show QString values in failure messages as quoted text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace varneth {
namespace {

// Stored values must match exactly: none and "system" give index 0, "light" 1 and "dark" 2, while
// a miscased "Dark" or an unknown name gives -1 and no option is chosen; the other arguments stay
// fixed since only the appearance is under test.
TEST(SettingsPresenter, AppearanceAndSwatchFollowTheStoredValues) {
    struct Case {
        std::optional<QString> appTheme;
        int index;
    } appearance[] = {{std::nullopt, 0}, {"system", 0}, {"light", 1}, {"dark", 2}, {"Dark", -1}, {"sepia", -1}};
    for (const Case& c : appearance)
        EXPECT_EQ(SettingsPresenter::present(c.appTheme, {}, false, true).appearanceIndex, c.index)
            << c.appTheme.value_or("(none)").toStdString();
    EXPECT_EQ(SettingsPresenter::present({}, {}, false, true).appearanceLabels, QStringList({"System", "Light", "Dark"}));

    struct Ring {
        std::optional<QString> stored;
        QString ringed;  // empty: none
    } rings[] = {{std::nullopt, "woodland"}, {"ember", "ember"}, {"dusk", "dusk"}, {"mauve", ""}, {"Ember", ""}};
    for (const Ring& r : rings) {
        const SettingsState state = SettingsPresenter::present({}, r.stored, false, true);
        QStringList names, ringed;
        for (const auto& swatch : state.swatches) {
            names << swatch.name;
            if (swatch.ringed) ringed << swatch.rawValue;
        }
        EXPECT_EQ(names, QStringList({"Woodland", "Ember", "Tide", "Dusk"}));
        EXPECT_EQ(ringed, r.ringed.isEmpty() ? QStringList() : QStringList{r.ringed});
    }
}

// The last argument is the review-only flag: true gives the green locked status and a plain switch
// whose ellipsis marks a confirmation to come, false gives the red warning status and a prominent
// switch.
TEST(SettingsPresenter, ReviewOnlyRowReadsTheMode) {
    const auto on = SettingsPresenter::present({}, {}, false, true).reviewOnly;
    EXPECT_EQ(on.statusText, "Review Only is on");
    EXPECT_EQ(on.statusSymbol, Symbol::lockShieldFill);
    EXPECT_EQ(on.statusColour, PaletteColor::fernDark);
    EXPECT_EQ(on.switchTitle, "Enable Trash actions\u2026");
    EXPECT_FALSE(on.switchProminent);
    const auto off = SettingsPresenter::present({}, {}, false, false).reviewOnly;
    EXPECT_EQ(off.statusText, "Trash actions enabled");
    EXPECT_EQ(off.statusSymbol, Symbol::exclamationmarkShieldFill);
    EXPECT_EQ(off.statusColour, PaletteColor::red);
    EXPECT_EQ(off.switchTitle, "Return to Review Only");
    EXPECT_TRUE(off.switchProminent);
}

// SetUp saves the current look before building the view; TearDown destroys the view first and
// drains events so queued work for it runs, then restores the look and animations.
class SettingsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        Animations::setEnabled(false);
        look_ = currentLook();
        view_ = std::make_unique<SettingsView>(scene_);
        view_->resize(520, 440);
        view_->show();
        test::drainEvents();
    }
    void TearDown() override {
        view_.reset();
        test::drainEvents();
        setCurrentLook(look_);
        Animations::setEnabled(true);
    }
    // Looks a child of the view up by object name, as a button unless another type is given.
    template <typename T = QAbstractButton>
    T* find(const char* name) {
        return view_->findChild<T*>(QString::fromLatin1(name));
    }
    std::optional<QString> stored(const char* key) { return harness_.preferences->stringValue(QString::fromLatin1(key)); }
    QString reviewStatus() {
        return find<QLabel>("settings.reviewOnly.statusText")->text();
    }

    // Members are initialised in declaration order, so the harness must come before model_, and
    // model_, shell_, theme_ and dialogs_ before scene_, which holds all four.
    test::ModelHarness harness_;
    AppModel& model_ = harness_.model();
    test::RecordingShellActions shell_;
    ThemeController theme_{harness_.preferences, [] { return Appearance::light; }};
    test::RecordingDialogPresenter dialogs_;
    SceneContext scene_{model_, shell_, theme_, dialogs_};
    std::unique_ptr<SettingsView> view_;
    Look look_;
};

TEST_F(SettingsViewTest, SwatchStoresTheThemeAndTheMainWindowFollows) {
    SweepView main(scene_, test::standInPages());
    main.resize(1000, 700);
    main.show();
    test::drainEvents();
    // A guarded pointer to the sidebar tells whether the main window was rebuilt: a rebuilt window
    // would leave it null or pointing elsewhere.
    QPointer<QWidget> oldSidebar = reinterpret_cast<QWidget*>(main.sidebar());
    ASSERT_TRUE(find<SwatchButton>("settings.swatch.woodland")->isRinged());

    QTest::mouseClick(find("settings.swatch.ember"), Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(stored(kPaletteThemeKey), "ember");
    // A swatch pick plays exactly one generic haptic pattern, while the appearance picker plays
    // none.
    EXPECT_EQ(harness_.fakes.haptics->patterns, std::vector{Haptics::Pattern::generic});
    EXPECT_EQ(currentLook().theme, AppPaletteTheme::ember);
    EXPECT_EQ(oldSidebar.data(), reinterpret_cast<QWidget*>(main.sidebar())) << "the main window was made again";
    auto* title = main.findChild<QLabel*>(QStringLiteral("sweep.title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->palette().color(QPalette::WindowText), currentLook().color(PaletteColor::ink))
        << "the main window follows in the new colours";
    EXPECT_TRUE(find<SwatchButton>("settings.swatch.ember")->isRinged());
    EXPECT_FALSE(find<SwatchButton>("settings.swatch.woodland")->isRinged());

    // A theme stored elsewhere that names none: no ring, woodland colours.
    harness_.preferences->setString(QString::fromLatin1(kPaletteThemeKey), "mauve");
    test::drainEvents();
    for (const char* name : {"settings.swatch.woodland", "settings.swatch.ember", "settings.swatch.tide",
                             "settings.swatch.dusk"})
        EXPECT_FALSE(find<SwatchButton>(name)->isRinged()) << name;
    EXPECT_EQ(currentLook().theme, AppPaletteTheme::woodland);
}

TEST_F(SettingsViewTest, AppearancePickerStoresItsValue) {
    QTest::mouseClick(find("settings.appearance.dark"), Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(stored(kAppThemeKey), "dark");
    EXPECT_EQ(currentLook().appearance, Appearance::dark);
    EXPECT_TRUE(harness_.fakes.haptics->patterns.empty());
    // "sepia" matches no option, so all three picker buttons must end unchecked.
    harness_.preferences->setString(QString::fromLatin1(kAppThemeKey), "sepia");
    test::drainEvents();
    for (const char* name : {"settings.appearance.system", "settings.appearance.light", "settings.appearance.dark"})
        EXPECT_FALSE(find(name)->isChecked()) << name;
}

TEST_F(SettingsViewTest, LaunchAtLoginShowsWhatTheModelKept) {
    auto& login = *harness_.fakes.loginItems;
    // With the fake login-item service set to fail, the click must leave both model and checkbox
    // off: the box shows what the model kept, not what was clicked.
    login.failure = "refused";
    QTest::mouseClick(find<QCheckBox>("settings.launchAtLogin"), Qt::LeftButton);
    test::drainEvents();
    EXPECT_FALSE(model_.launchAtLogin());
    EXPECT_FALSE(find<QCheckBox>("settings.launchAtLogin")->isChecked()) << "a refused change leaves the box as it was";
    login.failure.reset();
    QTest::mouseClick(find<QCheckBox>("settings.launchAtLogin"), Qt::LeftButton);
    test::drainEvents();
    EXPECT_TRUE(model_.launchAtLogin());
    EXPECT_TRUE(find<QCheckBox>("settings.launchAtLogin")->isChecked());
}

// On Linux the Kobbin keeps watch from the tray, and the window says so in
// both places it speaks of it.
TEST_F(SettingsViewTest, TheWindowSpeaksOfTheTray) {
    QStringList texts;
    for (auto* label : view_->findChildren<QLabel*>()) texts << label->text();
    for (auto* label : view_->findChildren<WrappedLabel*>()) texts << label->text();
    for (const QString& sentence :
         {QStringLiteral("The Kobbin in the tray keeps watch without the window open."),
          QStringLiteral("Automatic patrols run while Varneth or the Kobbin in the tray is open. Nothing runs behind "
                         "your back.")})
        EXPECT_TRUE(texts.contains(sentence)) << sentence.toStdString();
    for (const QString& text : texts) EXPECT_FALSE(text.contains(QStringLiteral("menu-bar"))) << text.toStdString();
}

TEST_F(SettingsViewTest, WalkthroughLinkOnlyClearsTheFlag) {
    harness_.preferences->setBool("hasSeenWalkthrough", true);
    QTest::mouseClick(find("settings.showWalkthrough"), Qt::LeftButton);
    // The link only resets the flag; opening the main window is left to others, so none is opened
    // here.
    EXPECT_EQ(harness_.preferences->boolValue("hasSeenWalkthrough"), false);
    EXPECT_EQ(shell_.mainWindowOpened, 0);
}

TEST_F(SettingsViewTest, TrashActionsComeBackOnlyAfterConfirmingAndReviewOnlyReturnsAtOnce) {
    ASSERT_TRUE(model_.reviewOnlyMode());
    EXPECT_EQ(reviewStatus(), "Review Only is on");
    auto* toggle = find<KobbinButton>("settings.reviewOnly.switch");
    EXPECT_EQ(toggle->text(), "Enable Trash actions\u2026");

    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(dialogs_.current());
    EXPECT_EQ(dialogs_.current()->title, "Enable Trash actions?");
    ASSERT_TRUE(dialogs_.press("Keep Review Only"));
    EXPECT_TRUE(model_.reviewOnlyMode());
    EXPECT_TRUE(harness_.fakes.haptics->patterns.empty());

    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(dialogs_.press("Enable Trash Actions"));
    // The harness settles after the confirmation so the model's change and the view's update are
    // in place before they are read.
    harness_.settle();
    EXPECT_FALSE(model_.reviewOnlyMode());
    EXPECT_EQ(harness_.fakes.haptics->patterns, std::vector{Haptics::Pattern::levelChange});
    EXPECT_EQ(reviewStatus(), "Trash actions enabled");
    EXPECT_EQ(toggle->text(), "Return to Review Only");
    EXPECT_EQ(toggle->kind(), KobbinButton::Kind::primary);

    // Counting dialog requests before the click shows that returning to Review Only asks nothing.
    const size_t asked = dialogs_.requests().size();
    QTest::mouseClick(toggle, Qt::LeftButton);
    harness_.settle();
    EXPECT_TRUE(model_.reviewOnlyMode());
    EXPECT_EQ(dialogs_.requests().size(), asked) << "no confirmation to return to Review Only";
    EXPECT_EQ(reviewStatus(), "Review Only is on");
}

}  // namespace
}  // namespace varneth

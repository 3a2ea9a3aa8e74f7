/*
 * A shared fixture for keyboard tests. It builds the application with its real windows over a
 * model harness whose HOME and XDG config and data directories point into a temporary directory.
 * It then offers helpers to grant a folder, patrol it, switch pages and change the look. SetUp
 * turns animations off, saves the palette and look, marks the walkthrough as seen and installs the
 * context-menu key filter; TearDown closes dialogs, destroys the app and puts all of these back.
 * The app is built lazily by app(), so preferences written before the first call are already in
 * place when it is made. Two pixel checks compare window grabs taken with and without focus, using
 * contrastRatio.
 */
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <functional>
#include <sys/time.h>
#include <string>
#include <vector>
#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/app_model_stager.h"
#include "model/file_actions.h"
#include "model/patrol_runs.h"
#include "model/territories.h"
#include "platform/qt_dialog_presenter.h"
#include "realms/grant.h"
#include "realms/grant_store.h"
#include "review/heavy_item.h"
#include "review/review_finding.h"
#include "scan/file_kind.h"
#include "screens/navigation/sidebar.h"
#include "screens/navigation/walkthrough.h"
#include "shell/sweep_view.h"
#include "shell/varneth_app.h"
#include "shell/windows.h"
#include "snapshots/scan_snapshot.h"
#include "snapshots/snapshot_delta.h"
#include "support/app/event_loop.h"
#include "support/app/model_harness.h"
#include "support/scoped_env.h"
#include "ui/animations.h"
#include "ui/focus_order.h"
#include "ui/focus_ring.h"
#include "ui/kobbin_button.h"
#include "ui/keyboard_context_menu.h"
#include "ui/look.h"
#include "ui/page_picker.h"

using namespace varneth;
using tessik::FileUrl;

namespace {

struct LookCase {
    const char* theme;
    const char* appearance;
};

// Every colour theme, light and dark.
inline std::vector<LookCase> allLooks() {
    // Eight cases, four themes times two appearances, in theme-major order: woodland light,
    // woodland dark, ember light, and so on.
    std::vector<LookCase> looks;
    for (const char* theme : {"woodland", "ember", "tide", "dusk"})
        for (const char* appearance : {"light", "dark"}) looks.push_back({theme, appearance});
    return looks;
}

// Builds a label such as `ok [QPushButton "OK"]` for failure messages; an empty object name
// becomes "(unnamed)", and quoted text is added only for a button with non-empty text.
inline std::string describe(const QWidget* widget) {
    std::string name = widget->objectName().toStdString();
    if (name.empty()) name = "(unnamed)";
    name += " [";
    name += widget->metaObject()->className();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget); button && !button->text().isEmpty())
        name += " \"" + button->text().toStdString() + "\"";
    return name + "]";
}

// The application with its real windows and pages over a model in a
// temporary home, the looks put back after each test.
class KeyboardTest : public ::testing::Test {
protected:
    // Members initialise in declaration order, so harness_ exists before home_ uses its directory,
    // and the three ScopedEnv members keep HOME and the XDG directories pointed there for the
    // whole test.
    KeyboardTest()
        : home_(harness_.dir.makeDir("home")),
          homeEnv_("HOME", home_),
          configEnv_("XDG_CONFIG_HOME", harness_.dir.makeDir("home/.config")),
          dataEnv_("XDG_DATA_HOME", harness_.dir.makeDir("home/.local/share")) {}

    void SetUp() override {
        Animations::setEnabled(false);
        palette_ = QApplication::palette();
        look_ = currentLook();
        // Keeps the walkthrough from opening over the main window; a test that wants it sets this
        // back to false before calling mainWindow().
        harness_.preferences->setBool(QStringLiteral("hasSeenWalkthrough"), true);
        qApp->installEventFilter(&contextMenuKeys_);
    }
    void TearDown() override {
        qApp->removeEventFilter(&contextMenuKeys_);
        // Dialogs are closed before the app is destroyed, and pending events are drained before
        // the palette and look are restored.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(widget)) widget->close();
        app_.reset();
        test::drainEvents();
        QApplication::setPalette(palette_);
        setCurrentLook(look_);
        Animations::setEnabled(true);
    }

    VarnethApp& app() {
        // The fourth argument is null and the options are defaults.
        if (!app_)
            app_ = std::make_unique<VarnethApp>(*qApp, harness_.preferences, harness_.model(), nullptr,
                                                VarnethApp::Options{});
        return *app_;
    }
    AppModel& model() { return harness_.model(); }

    MainWindow& mainWindow(QSize size = MainWindow::kDefaultSize) {
        app().openMainWindow();
        MainWindow* window = app().mainWindow();
        // Resized before activation, so the drained layout is already at its final size.
        window->resize(size);
        activate(window);
        return *window;
    }
    // Requires an open main window; calling this before mainWindow() dereferences a null window.
    SweepView& sweep() { return *app().mainWindow()->findChild<SweepView*>(); }

    static void activate(QWidget* window) {
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        // EXPECT rather than ASSERT: a window that never becomes active records a failure, but the
        // helper still drains events and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        test::drainEvents();
    }

    FileUrl grant(const std::string& name) {
        harness_.dir.makeDir("home/" + name + "/Inner");
        // Three files of clearly different sizes (300,000, 120,000 and 5,000 bytes), one of them
        // nested, give a patrol something to find.
        harness_.dir.writeFile("home/" + name + "/Inner/big.bin", std::string(300'000, 'b'));
        harness_.dir.writeFile("home/" + name + "/setup.dmg", std::string(120'000, 'd'));
        harness_.dir.writeFile("home/" + name + "/notes.txt", std::string(5'000, 'n'));
        const FileUrl url = FileUrl::fromPath(home_ + "/" + name, true);
        // The grant goes into the store first, and the store's full grant list is then copied into
        // the model.
        stage(model()).grantStore()->grant(url);
        stage(model()).setGrants(stage(model()).grantStore()->grants());
        harness_.settle();
        return url;
    }
    void selectAndPatrol(const FileUrl& realm) {
        model().selectRealm(realm);
        harness_.settle();
        model().patrols().patrolActiveRealm();
        harness_.settle();
        test::drainEvents();
    }
    void showPage(int index) {
        sweep().pagePicker()->segment(index)->click();
        harness_.settle();
        // Five rounds, so work that one round's events queue on the session executor is run by a
        // later round.
        for (int round = 0; round < 5; ++round) {
            harness_.sessionExecutor->runAll();
            test::drainEvents();
        }
    }
    void setLook(const LookCase& look) {
        harness_.preferences->setString(QStringLiteral("paletteTheme"), QString::fromLatin1(look.theme));
        harness_.preferences->setString(QStringLiteral("appTheme"), QString::fromLatin1(look.appearance));
        test::drainEvents();
    }

    // Every control Tab stops at in `window` that does not change by a ring:
    // focused, at least as many pixels as its width and height together
    // (about a quarter of a ring two pixels wide) differ from the unfocused
    // picture by 3:1 or more.
    static std::vector<std::string> unringed(QWidget* window) {
        std::vector<std::string> faults;
        for (QWidget* stop : FocusOrder::tabStops(window)) {
            if (!stop->isVisible()) continue;
            // Revealed before grabbing, so the pictures show the stop where it will be drawn.
            FocusOrder::reveal(stop);
            test::drainEvents();
            // The stop's rectangle grown by 3 pixels on each side and clipped to the window: an
            // unclipped 100×20 button gives a 106×26 area.
            const QRect area = QRect(stop->mapTo(window, QPoint(0, 0)), stop->size()).adjusted(-3, -3, 3, 3) &
                               window->rect();
            // Stops clipped to less than 4 pixels across are skipped.
            if (area.width() < 4 || area.height() < 4) continue;
            window->setFocus(Qt::OtherFocusReason);
            // As after a Tab key: the style draws its focus marks only then.
            window->setAttribute(Qt::WA_KeyboardFocusChange);
            test::drainEvents();
            const QImage before = window->grab(area).toImage();
            stop->setFocus(Qt::TabFocusReason);
            test::drainEvents();
            const QImage after = window->grab(area).toImage();
            if (qEnvironmentVariableIsSet("KEYBOARD_TEST_DUMP")) {
                before.save(QStringLiteral("/tmp/kt-%1-before.png").arg(stop->objectName()));
                after.save(QStringLiteral("/tmp/kt-%1-after.png").arg(stop->objectName()));
            }
            int ring = 0;
            for (int y = 0; y < before.height() && y < after.height(); ++y)
                for (int x = 0; x < before.width() && x < after.width(); ++x)
                    if (contrastRatio(before.pixelColor(x, y), after.pixelColor(x, y)) >= 3.0) ++ring;
            // A tab bar rings its current tab.
            QSize ringed = area.size() - QSize(6, 6);
            if (auto* bar = qobject_cast<QTabBar*>(stop)) ringed = bar->tabRect(bar->currentIndex()).size();
            if (ring < ringed.width() + ringed.height())
                faults.push_back(describe(stop) + ": " + std::to_string(ring) + " ring pixels");
        }
        // Focus goes back to the window so the last stop is left unfocused.
        window->setFocus(Qt::OtherFocusReason);
        return faults;
    }

    // The largest contrast between the control's edge (the two columns at its
    // leading edge, half way down `inner`) and the surface just outside it.
    static double edgeContrast(QWidget* control, QRect inner = {}) {
        // A null `inner` means the whole control.
        if (inner.isNull()) inner = control->rect();
        QWidget* window = control->window();
        const QPoint origin = control->mapTo(window, inner.topLeft());
        const int y = origin.y() + inner.height() / 2;
        // A 7×1 strip starting 4 pixels left of the origin: pixel 0 is the outside surface, and
        // pixels 4 to 6 are the control's first three columns.
        const QImage picture = window->grab(QRect(origin.x() - 4, y, 7, 1)).toImage();
        const QColor outside = picture.pixelColor(0, 0);
        // Starts at 1, the smallest possible contrast ratio, so a control that matches its surface
        // returns 1.
        double best = 1;
        for (int x = 4; x < 7; ++x) best = std::max(best, contrastRatio(outside, picture.pixelColor(x, 0)));
        return best;
    }

    test::ModelHarness harness_;
    std::string home_;
    tessik::test::ScopedEnv homeEnv_, configEnv_, dataEnv_;
    std::unique_ptr<VarnethApp> app_;
    // Installed on the application in SetUp and removed first in TearDown.
    KeyboardContextMenu contextMenuKeys_;
    // palette_ and look_ are saved in SetUp and restored in TearDown, so one test's look does not
    // carry over into the next.
    QPalette palette_;
    Look look_;
};

}  // namespace

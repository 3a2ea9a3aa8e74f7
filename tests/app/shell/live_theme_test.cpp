#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTest>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/app_model_stager.h"
#include "model/preferences_store.h"
#include "realms/grant_store.h"
#include "shell/sweep_view.h"
#include "shell/varneth_app.h"
#include "shell/windows.h"
#include "actions/stash_operation.h"
#include "review/heavy_item.h"
#include "review/review_finding.h"
#include "snapshots/scan_snapshot.h"
#include "snapshots/snapshot_delta.h"
#include "support/app/app_window_fixture.h"
#include "support/app/event_loop.h"
#include "support/app/model_harness.h"
#include "support/app/staged_patrols.h"
#include "ui/animations.h"
#include "ui/look.h"
#include "ui/page_picker.h"

using namespace varneth;
using tessik::FileUrl;

namespace {

// The main window on each of its pages while the appearance and the colour
// theme change in Settings: what it shows then is what a window made afresh
// in the new look shows, and what the person had open stays open.
class LiveThemeTest : public test::AppWindowFixture {
protected:
    void SetUp() override {
        AppWindowFixture::SetUp();
        harness_.preferences->setString(QString::fromLatin1(kAppThemeKey), QStringLiteral("light"));
        harness_.preferences->setString(QString::fromLatin1(kPaletteThemeKey), QStringLiteral("woodland"));
    }

    // The window opened and brought to the page `reach` shows.
    MainWindow* openOn(const std::function<void(MainWindow*)>& reach) {
        if (!app_)
            app_ = std::make_unique<VarnethApp>(*qApp, harness_.preferences, model(), nullptr, VarnethApp::Options{});
        app_->openMainWindow();
        MainWindow* window = app_->mainWindow();
        window->resize(size_);
        settle();
        reach(window);
        settle();
        return window;
    }

    void closeWindow() {
        QPointer<MainWindow> window = app_->mainWindow();
        delete window.data();
        test::drainEvents();
    }

    // Without a focus ring: which control has the keyboard is checked on its
    // own, and a window made afresh puts it on its first control.
    static QImage picture(QWidget* window) {
        if (QWidget* focused = window->focusWidget()) focused->clearFocus();
        return window->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

    // How many pixels differ, and where.
    static std::string differing(const QImage& a, const QImage& b) {
        if (a.size() != b.size()) return "another size";
        int count = 0;
        QRect where;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y)) {
                    ++count;
                    where |= QRect(x, y, 1, 1);
                }
        if (count == 0) return {};
        return QStringLiteral("%1 pixels within %2,%3 %4x%5")
            .arg(count)
            .arg(where.x())
            .arg(where.y())
            .arg(where.width())
            .arg(where.height())
            .toStdString();
    }

    // For each change of look, the window shown through it against one made
    // afresh in that look; `kept` checks what the person had open.
    void expectFollowsEachChange(const std::function<void(MainWindow*)>& reach,
                                 const std::function<void(MainWindow*)>& kept = {}) {
        struct Change {
            const char* key;
            const char* value;
        };
        const Change changes[] = {{kAppThemeKey, "dark"}, {kPaletteThemeKey, "dusk"}, {kAppThemeKey, "light"},
                                  {kPaletteThemeKey, "ember"}};
        MainWindow* window = openOn(reach);
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(change.key) + " " + change.value);
            harness_.preferences->setString(QString::fromLatin1(change.key), QString::fromLatin1(change.value));
            settle();
            if (kept) kept(window);
            const QImage shown = picture(window);
            closeWindow();
            MainWindow* fresh = openOn(reach);
            const QImage made = picture(fresh);
            EXPECT_EQ(differing(shown, made), "") << "the window differs from one made in the new look";
            window = fresh;
        }
    }

    QSize size_{1120, 760};
};

}  // namespace

TEST_F(LiveThemeTest, TheWelcomePageFollowsTheLook) {
    expectFollowsEachChange([](MainWindow*) {});
}

TEST_F(LiveThemeTest, TheTerritoriesPageFollowsTheLook) {
    grant("Pictures");
    grant("Music");
    expectFollowsEachChange([](MainWindow*) {});
}

TEST_F(LiveThemeTest, TheBrowsePageFollowsTheLook) {
    const FileUrl pictures = grant("Pictures");
    expectFollowsEachChange([&](MainWindow* window) {
        model().selectRealm(pictures);
        settle();
        auto* picker = window->findChild<PagePicker*>(QStringLiteral("sweep.pagePicker"));
        ASSERT_NE(picker, nullptr);
        QTest::mouseClick(picker->segment(1), Qt::LeftButton);
    });
}

// The patrol page with its Automations open and the keyboard on the
// section's toggle: both stay through every change.
TEST_F(LiveThemeTest, ThePatrolPageFollowsTheLookAndKeepsWhatIsOpen) {
    const FileUrl pictures = grant("Pictures");
    auto snapshot = std::make_shared<tessik::ScanSnapshot>();
    snapshot->rootPath = pictures.path();
    const auto toggle = [](MainWindow* window) {
        return window->findChild<QAbstractButton*>(QStringLiteral("patrol.automations.toggle"));
    };
    QPointer<QAbstractButton> focused;
    expectFollowsEachChange(
        [&](MainWindow* window) {
            model().selectRealm(pictures);
            settle();
            stage(model()).setLatestSnapshot(snapshot);
            settle();
            QAbstractButton* button = toggle(window);
            ASSERT_NE(button, nullptr);
            button->click();
            focused = button;
        },
        [&](MainWindow* window) {
            EXPECT_EQ(toggle(window), focused.data()) << "the section was made again";
            auto* body = window->findChild<QWidget*>(QStringLiteral("patrol.automations.body"));
            ASSERT_NE(body, nullptr);
            EXPECT_TRUE(body->isVisible()) << "the open Automations closed";
        });
}

// Every section of the patrol page at once: header, banners, figures, the
// big stuff, what changed and the findings with one ticked.
TEST_F(LiveThemeTest, EverySectionOfThePatrolPageFollowsTheLook) {
    const FileUrl pictures = grant("Pictures");
    AppModel& m = model();
    m.selectRealm(pictures);
    settle();
    test::stageTwoPatrolsWithEverySection(m, pictures);
    tessik::ReviewFinding finding;
    finding.id = "oldInstaller:setup.run";
    finding.url = FileUrl::fromPath(pictures.path() + "/notes.txt");
    finding.allocatedSize = 4'300'000'000;
    finding.reason = tessik::ReviewFinding::Reason::oldInstaller;
    finding.explanation = "Installers are usually only needed once.";
    finding.confidence = 0.8;
    stage(m).setFindings({finding});
    stage(m).setReviewOnlyModeField(false);
    stage(m).setErrorMessage(QStringLiteral("Varneth could not save that shield. Nothing was changed."));
    stage(m).setLastActionMessage(QStringLiteral("Filed 14 files into 3 folders."));
    size_ = QSize(1120, 1700);
    expectFollowsEachChange([](MainWindow*) {});
}

#include <gtest/gtest.h>

#include <QImage>
#include <QSet>

#include <memory>

#include "foundation/file_url.h"
#include "realms/grant_store.h"
#include "shell/tray_panel.h"
#include "shell/varneth_app.h"
#include "shell/windows.h"
#include "screens/territories/territory_map_view.h"
#include "support/app/app_window_fixture.h"
#include "support/app/finished_pictures.h"
#include "ui/art_view.h"

using namespace varneth;

namespace {

// The pictures some views draw off the GUI thread, the tray's mascot and the
// territories map, are in what is grabbed once they have been waited for, as
// the screen renderer waits.
class FinishedPictures : public test::AppWindowFixture {
protected:
    VarnethApp& app() {
        if (!app_)
            app_ = std::make_unique<VarnethApp>(*qApp, harness_.preferences, model(), nullptr, VarnethApp::Options{});
        return *app_;
    }
    // How many colours the part `area` of `widget` shows in `shot`: one for a
    // blank area.
    static int coloursIn(const QImage& shot, const QWidget* widget, const QWidget* root, QRect area) {
        area.moveTopLeft(widget->mapTo(root, area.topLeft()));
        QSet<QRgb> colours;
        for (int y = area.top(); y <= area.bottom(); y += 2)
            for (int x = area.left(); x <= area.right(); x += 2) colours.insert(shot.pixel(x, y));
        return int(colours.size());
    }
};

TEST_F(FinishedPictures, TheTrayMascotAndTheTerritoriesMapAreInTheGrab) {
    grant("Pictures");
    grant("Music");
    const auto settleAll = [this] { settle(); };

    TrayPanel panel(model(), app());
    panel.refresh();
    auto* hero = panel.findChild<ArtView*>(QStringLiteral("tray.hero"));
    ASSERT_NE(hero, nullptr);
    EXPECT_TRUE(test::unfinishedPictures(&panel, settleAll).isEmpty());
    EXPECT_TRUE(hero->pictureIsCurrent());
    const QImage tray = panel.grab().toImage();
    EXPECT_GT(coloursIn(tray, hero, &panel, hero->rect()), 20) << "the mascot is drawn";

    app().openMainWindow();
    MainWindow* main = app().mainWindow();
    settle();
    auto* map = main->findChild<TerritoryMapView*>(QStringLiteral("territories.map"));
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->summaries().size(), 2u) << "the territories page shows both realms";
    EXPECT_TRUE(test::unfinishedPictures(main, settleAll).isEmpty());
    EXPECT_TRUE(map->pictureIsCurrent());
    const QImage window = main->grab().toImage();
    EXPECT_GT(coloursIn(window, map, main, map->mapRect().toAlignedRect().adjusted(4, 4, -4, -4)), 2)
        << "the map shows its territories";
}

}  // namespace

#include <gtest/gtest.h>

#include <QApplication>
#include <QGridLayout>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QTabWidget>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "actions/organise_plan.h"
#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/app_model_stager.h"
#include "model/preferences_store.h"
#include "realms/grant_store.h"
#include "realms/realm_identity.h"
#include "realms/realm_identity_store.h"
#include "review/heavy_item.h"
#include "review/realm_summary.h"
#include "platform/qt_dialog_presenter.h"
#include "review/review_finding.h"
#include "screens/browse/browse_presenter.h"
#include "screens/browse/browse_table.h"
#include "screens/browse/browse_table_model.h"
#include "screens/common/trash_confirmations.h"
#include "scan/file_kind.h"
#include "scan/scan_node.h"
#include "screens/navigation/sidebar.h"
#include "screens/navigation/walkthrough.h"
#include "screens/organise/organise_sheet.h"
#include "screens/patrol/finding_row_delegate.h"
#include "screens/patrol/findings_card.h"
#include "screens/patrol/findings_list_model.h"
#include "screens/patrol/findings_list_view.h"
#include "screens/territories/territory_map_view.h"
#include "shell/tray_panel.h"
#include "shell/varneth_app.h"
#include "shell/windows.h"
#include "snapshots/scan_snapshot.h"
#include "snapshots/snapshot_delta.h"
#include "support/app/app_window_fixture.h"
#include "support/app/event_loop.h"
#include "support/app/model_harness.h"
#include "support/app/staged_patrols.h"
#include "support/app/text_contrast.h"
#include "ui/animations.h"
#include "ui/kobbin_button.h"
#include "ui/look.h"
#include "ui/page_picker.h"
#include "ui/paper_backdrop.h"
#include "ui/popover.h"

using namespace varneth;
using tessik::FileUrl;

namespace {

// Every text the main window's pages, the tray panel, the settings window and
// the walkthrough draw reads against what it is drawn on, in each colour
// theme, light and dark.
class ReadableText : public test::AppWindowFixture {
protected:

    // Puts the application in that look; its name, for messages.
    std::string setLook(AppPaletteTheme theme, const char* appearance) {
        harness_.preferences->setString(QString::fromLatin1(kPaletteThemeKey),
                                        QString::fromLatin1(theme.rawValue().data(), qsizetype(theme.rawValue().size())));
        harness_.preferences->setString(QString::fromLatin1(kAppThemeKey), QString::fromLatin1(appearance));
        settle();
        return std::string(theme.rawValue()) + " " + appearance;
    }

    // In every look, what `shown` gives (a shown widget) is checked.
    void expectReadableInEveryLook(const std::string& what, const std::function<QWidget*()>& shown) {
        for (const AppPaletteTheme theme : AppPaletteTheme::allCases())
            for (const char* appearance : {"light", "dark"}) {
                const std::string look = setLook(theme, appearance);
                for (const test::ContrastFault& fault : test::textContrastFaults(shown()))
                    if (reported_.insert(fault.text.toStdString() + fault.widget.toStdString() + look).second)
                        ADD_FAILURE() << what << ", " << look << ": " << fault.describe();
            }
    }

    MainWindow* window(QSize size = {1120, 760}) {
        if (!app_)
            app_ = std::make_unique<VarnethApp>(*qApp, harness_.preferences, model(), nullptr, VarnethApp::Options{});
        app_->openMainWindow();
        MainWindow* main = app_->mainWindow();
        main->resize(size);
        settle();
        return main;
    }

    // Two patrols of `realm` with every section, and two findings: one on
    // disk (notes.txt, which grant() wrote) and one gone.
    void stagePatrolsWithFindings(const FileUrl& realm) {
        test::stageTwoPatrolsWithEverySection(model(), realm);
        std::vector<tessik::ReviewFinding> findings;
        for (const char* name : {"notes.txt", "gone.run"}) {
            tessik::ReviewFinding finding;
            finding.id = std::string("oldInstaller:") + name;
            finding.url = FileUrl::fromPath(realm.path() + "/" + name);
            finding.allocatedSize = 4'300'000'000;
            finding.reason = tessik::ReviewFinding::Reason::oldInstaller;
            finding.explanation = "Installers are usually only needed once.";
            finding.confidence = 0.8;
            findings.push_back(finding);
        }
        stage(model()).setFindings(findings);
    }

    std::set<std::string> reported_;
};

// The colours a size bar is drawn in, read off a grabbed cell: the row's own
// colour (what most of the cell's top lines show) and, along the cell's
// middle line, the last two long runs of one colour other than the row's: the
// fill, then the track beside it. Nothing when the cell shows no such runs.
struct BarColours {
    QColor row;
    QColor fill;
    QColor track;
};

std::optional<BarColours> barColours(const QImage& image, const QRect& cell) {
    QHash<QRgb, int> top;
    for (int y = cell.top(); y < cell.top() + 3; ++y)
        for (int x = cell.left(); x <= cell.right(); ++x) ++top[image.pixel(x, y)];
    QRgb row = 0;
    for (auto it = top.cbegin(); it != top.cend(); ++it)
        if (it.value() > top.value(row)) row = it.key();
    struct Run {
        QRgb colour;
        int length;
    };
    std::vector<Run> runs;
    const int y = cell.center().y();
    for (int x = cell.left(); x <= cell.right();) {
        const QRgb colour = image.pixel(x, y);
        int end = x;
        while (end <= cell.right() && image.pixel(end, y) == colour) ++end;
        // Letters cross the middle line in short strokes; a bar's parts are long.
        if (colour != row && end - x >= 12) runs.push_back({colour, end - x});
        x = end;
    }
    if (runs.size() < 2) return std::nullopt;
    return BarColours{QColor::fromRgb(row), QColor::fromRgb(runs[runs.size() - 2].colour),
                      QColor::fromRgb(runs.back().colour)};
}

}  // namespace

TEST_F(ReadableText, TheWelcomeAndTerritoriesPages) {
    expectReadableInEveryLook("welcome", [&] { return window(); });
    grant("Pictures");
    grant("Music");
    expectReadableInEveryLook("territories", [&] { return window(); });
}

// The active realm's folder gone: its row says so on the row's tint.
TEST_F(ReadableText, TheSidebarWithTheActiveRealmDisconnected) {
    grant("Pictures");
    const FileUrl gone = grant("Music");
    model().selectRealm(gone);
    settle();
    std::filesystem::remove_all(gone.path());
    window();
    expectReadableInEveryLook("sidebar", [&] {
        model().grantFlow();
        return window();
    });
}

// Two realms whose folders went, one of them active: "⚠︎ Disconnected" and
// "Grant again…" read on the sidebar and on the active row's tint, whatever
// colour the realm's shield gives the tint.
TEST_F(ReadableText, ADisconnectedRowsTextsOnEveryRealmColour) {
    const FileUrl active = grant("Music");
    const FileUrl other = grant("Backup");
    model().selectRealm(active);
    settle();
    std::filesystem::remove_all(active.path());
    std::filesystem::remove_all(other.path());
    MainWindow* main = window();
    settle();
    auto* sidebar = main->findChild<SidebarView*>();
    ASSERT_NE(sidebar, nullptr);
    for (const AppPaletteTheme theme : AppPaletteTheme::allCases())
        for (const char* appearance : {"light", "dark"}) {
            const std::string look = setLook(theme, appearance);
            for (const auto tincture : tessik::RealmIdentity::Tincture::allCases()) {
                tessik::RealmIdentityStore shields = model().realmIdentityStore();
                for (const tessik::Grant& grant : model().grants()) {
                    tessik::RealmIdentity identity = shields.identity(grant.path);
                    identity.primary = tincture;
                    shields.overrides[grant.path] = identity;
                }
                stage(model()).setRealmIdentityStore(shields);
                settle();
                int shown = 0;
                for (auto* row : sidebar->findChildren<RealmRowView*>()) {
                    if (!row->isVisible()) continue;
                    ASSERT_FALSE(row->row().connected);
                    ASSERT_EQ(row->row().tint, tincture);
                    auto* regrant = row->findChild<QWidget*>(QStringLiteral("sidebar.regrantButton"));
                    ASSERT_TRUE(regrant && regrant->isVisible() && regrant->isEnabled());
                    shown += row->row().active ? 2 : 1;
                }
                ASSERT_EQ(shown, 3) << "one active row and one other";
                const std::string where = look + " " + std::string(tincture.rawValue());
                for (const test::ContrastFault& fault : test::textContrastFaults(sidebar))
                    ADD_FAILURE() << "sidebar, " << where << ": " << fault.describe();
            }
        }
}

TEST_F(ReadableText, EverySectionOfThePatrolPageWithTrashActionsOn) {
    const FileUrl pictures = grant("Pictures");
    AppModel& m = model();
    m.selectRealm(pictures);
    settle();
    stagePatrolsWithFindings(pictures);
    stage(m).setReviewOnlyModeField(false);
    stage(m).setErrorMessage(QStringLiteral("Varneth could not save that shield. Nothing was changed."));
    stage(m).setLastActionMessage(QStringLiteral("Filed 14 files into 3 folders."));
    expectReadableInEveryLook("patrol page", [&] { return window({1120, 1700}); });
}

TEST_F(ReadableText, TheBrowsePage) {
    const FileUrl pictures = grant("Pictures");
    MainWindow* main = window();
    model().selectRealm(pictures);
    settle();
    QTest::mouseClick(main->findChild<PagePicker*>(QStringLiteral("sweep.pagePicker"))->segment(1), Qt::LeftButton);
    settle();
    expectReadableInEveryLook("browse", [&] { return window(); });
}

// The keyboard's row of the findings list, its why open: while the list has
// the focus the row lies on a tinted band, under its links too.
TEST_F(ReadableText, TheFindingRowTheKeyboardIsOn) {
    const FileUrl pictures = grant("Pictures");
    model().selectRealm(pictures);
    settle();
    stagePatrolsWithFindings(pictures);
    stage(model()).setReviewOnlyModeField(false);
    expectReadableInEveryLook("the keyboard's finding row", [&]() -> QWidget* {
        MainWindow* main = window({1120, 1700});
        QApplication::setActiveWindow(main);
        auto* card = main->findChild<FindingsCard*>();
        if (!card) return main;
        // The row of the finding on disk, which offers Reveal.
        int row = 0;
        while (row + 1 < card->listModel()->rowCount() && !card->listModel()->exists(row)) ++row;
        card->listView()->setFocus(Qt::TabFocusReason);
        card->listView()->setCurrentIndex(card->listModel()->index(row));
        if (!card->listModel()->isShowingWhy(row)) card->toggleWhy(row);
        test::drainEvents();
        EXPECT_TRUE(card->listView()->hasFocus());
        EXPECT_TRUE(card->listModel()->exists(row));
        return card;
    });
}

// The links of the row the keyboard is on ("Hide why", "Reveal") stand on the
// row's band, through which (through the card) the paper's grain shows. The
// findings card is drawn over the paper and over the grain's most visible
// pixel, as drawn by the backdrop: in every look, the pixel of the links'
// letters that stands out most from the band does so by 4.5:1 or more on both.
TEST_F(ReadableText, TheKeyboardRowsLinksReadOnTheBandOverTheGrain) {
    const FileUrl pictures = grant("Pictures");
    model().selectRealm(pictures);
    settle();
    stagePatrolsWithFindings(pictures);
    stage(model()).setReviewOnlyModeField(false);
    for (const AppPaletteTheme theme : AppPaletteTheme::allCases())
        for (const char* appearance : {"light", "dark"}) {
            const std::string look = setLook(theme, appearance);
            const Look colours = currentLook();
            MainWindow* main = window({1120, 1700});
            QApplication::setActiveWindow(main);
            auto* card = main->findChild<FindingsCard*>();
            ASSERT_NE(card, nullptr) << look;
            // The row of the finding on disk, which offers Reveal, showing why.
            int row = 0;
            while (row + 1 < card->listModel()->rowCount() && !card->listModel()->exists(row)) ++row;
            card->listView()->setFocus(Qt::TabFocusReason);
            card->listView()->setCurrentIndex(card->listModel()->index(row));
            if (!card->listModel()->isShowingWhy(row)) card->toggleWhy(row);
            test::drainEvents();
            ASSERT_TRUE(card->listView()->hasFocus()) << look;

            // The paper, and its grain's pixel that stands out most from it
            // on a screen of twice the pixels, where a dot covers whole pixels.
            const QColor paper = colours.color(PaletteColor::paper);
            QImage backdrop(320, 320, QImage::Format_RGB32);
            backdrop.setDevicePixelRatio(2);
            {
                QPainter painter(&backdrop);
                PaperBackdrop::paint(painter, QRectF(0, 0, 160, 160), colours);
            }
            QColor grain = paper;
            for (int y = 0; y < backdrop.height(); ++y)
                for (int x = 0; x < backdrop.width(); ++x)
                    if (contrastRatio(backdrop.pixelColor(x, y), paper) > contrastRatio(grain, paper))
                        grain = backdrop.pixelColor(x, y);
            ASSERT_NE(grain, paper) << look << ": no grain";

            const QRect inList = card->listView()->visualRect(card->listModel()->index(row));
            const QPoint origin = card->listView()->viewport()->mapTo(card, inList.topLeft());
            const FindingRowGeometry g = layoutFindingRow(card->listModel()->rowView(row), inList.width());
            for (const auto& [under, surface] : {std::pair{"paper", paper}, std::pair{"grain", grain}}) {
                QImage shown(card->size(), QImage::Format_RGB32);
                shown.fill(surface);
                card->render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
                for (const auto& [name, rect] : {std::pair{"why", g.why}, std::pair{"reveal", g.reveal}}) {
                    const QRect link = rect.translated(origin) & shown.rect();
                    ASSERT_FALSE(link.isEmpty()) << look << " " << name;
                    // The band beside the letters, and the letters' pixel that stands out most from it.
                    const QColor band = shown.pixelColor(link.left(), link.top());
                    QColor letter = band;
                    for (int y = link.top(); y <= link.bottom(); ++y)
                        for (int x = link.left(); x <= link.right(); ++x)
                            if (contrastRatio(shown.pixelColor(x, y), band) > contrastRatio(letter, band))
                                letter = shown.pixelColor(x, y);
                    EXPECT_GE(contrastRatio(letter, band), 4.5)
                        << look << ", " << name << " over the " << under << ": " << letter.name().toStdString()
                        << " on " << band.name().toStdString();
                }
            }
        }
}

// Each realm's name and size on the map stand on its own territory, in each
// of the shields' twelve colours: one realm a map, so the territory is the
// whole map. Drawn on the GUI thread, as a map without an executor is, so
// the texts are seen as they are drawn.
TEST_F(ReadableText, TheMapsLabelsOnATerritoryOfEveryColour) {
    window();
    QWidget sheet;
    auto* grid = new QGridLayout(&sheet);
    std::set<int> colours;
    for (int n = 0; colours.size() < size_t(tessik::RealmIdentity::Tincture::count) && n < 10'000; ++n) {
        tessik::RealmSummary summary;
        summary.displayName = "Realm " + std::to_string(n);
        summary.path = "/home/ada/" + summary.displayName;
        summary.totalBytes = 4'300'000'000;
        if (!colours.insert(int(tessik::RealmIdentity(summary.path).primary)).second) continue;
        auto* map = new TerritoryMapView(nullptr, &sheet);
        map->setFixedSize(160, 160);
        map->setSummaries({summary});
        const int placed = int(colours.size()) - 1;
        grid->addWidget(map, placed / 4, placed % 4);
    }
    ASSERT_EQ(colours.size(), size_t(tessik::RealmIdentity::Tincture::count));
    sheet.show();
    expectReadableInEveryLook("territory map", [&] { return &sheet; });
}

// Browse's size bars are no text, but they are read: each bar's fill stands
// out at 3:1 from its track and from the row, a chosen row included.
TEST_F(ReadableText, BrowsesSizeBarsStandOutFromTheirTrackAndRow) {
    const FileUrl pictures = grant("Pictures");
    // Half the largest, so both the fill and its track show.
    const std::pair<const char*, size_t> files[] = {{"whole.bin", 2 << 20}, {"chosen.bin", 1 << 20}, {"other.bin", 1 << 20}};
    for (const auto& [name, bytes] : files) std::ofstream(pictures.path() + "/" + name) << std::string(bytes, 'x');
    MainWindow* main = window();
    model().selectRealm(pictures);
    settle();
    QTest::mouseClick(main->findChild<PagePicker*>(QStringLiteral("sweep.pagePicker"))->segment(1), Qt::LeftButton);
    settle();
    for (const AppPaletteTheme theme : AppPaletteTheme::allCases())
        for (const char* appearance : {"light", "dark"}) {
            const std::string look = setLook(theme, appearance);
            main = window();
            auto* table = main->findChild<BrowseTable*>(QStringLiteral("browse.table"));
            ASSERT_NE(table, nullptr);
            QApplication::setActiveWindow(main);
            table->setFocus(Qt::TabFocusReason);
            std::map<std::string, int> rows;
            for (int row = 0; row < table->tableModel()->rowCount(); ++row)
                rows[table->tableModel()->node(row).id().lastPathComponent()] = row;
            ASSERT_TRUE(rows.count("chosen.bin") && rows.count("other.bin")) << look;
            const QModelIndex chosen = table->tableModel()->index(rows["chosen.bin"], 0);
            table->selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            test::drainEvents();
            const QImage shown = main->grab().toImage().convertToFormat(QImage::Format_RGB32);
            for (const char* name : {"chosen.bin", "other.bin"}) {
                const QModelIndex size = table->tableModel()->index(rows[name], int(BrowseColumn::size));
                QRect cell = table->visualRect(size);
                cell.moveTopLeft(table->viewport()->mapTo(main, cell.topLeft()));
                const auto bar = barColours(shown, cell);
                ASSERT_TRUE(bar) << look << ", " << name << ": no bar found";
                EXPECT_GE(contrastRatio(bar->fill, bar->track), 3.0)
                    << look << ", " << name << ": fill " << bar->fill.name().toStdString() << " on track "
                    << bar->track.name().toStdString();
                EXPECT_GE(contrastRatio(bar->fill, bar->row), 3.0)
                    << look << ", " << name << ": fill " << bar->fill.name().toStdString() << " on row "
                    << bar->row.name().toStdString();
            }
        }
}

TEST_F(ReadableText, TheTrayPanelInEachState) {
    const FileUrl pictures = grant("Pictures");
    model().selectRealm(pictures);
    settle();
    auto snapshot = std::make_shared<tessik::ScanSnapshot>();
    snapshot->rootPath = pictures.path();
    snapshot->isComplete = false;
    snapshot->issues.resize(2);
    stage(model()).setLatestSnapshot(snapshot);
    window();
    TrayPanel panel(model(), *app_);
    panel.show();
    expectReadableInEveryLook("tray", [&] {
        panel.applyLook();
        panel.refresh();
        return &panel;
    });
}

// After a first patrol, with Trash actions on: the callout's trust bar.
TEST_F(ReadableText, TheFirstPatrolCalloutWithTrashActionsOn) {
    const FileUrl pictures = grant("Pictures");
    model().selectRealm(pictures);
    settle();
    auto snapshot = std::make_shared<tessik::ScanSnapshot>();
    snapshot->rootPath = pictures.path();
    stage(model()).setLatestSnapshot(snapshot);
    stage(model()).setReviewOnlyModeField(false);
    expectReadableInEveryLook("first patrol", [&] { return window({1120, 1200}); });
}

// The shield editor in its popover over the patrol page: its title, the
// captions of its rows of options and its link.
TEST_F(ReadableText, TheShieldEditor) {
    const FileUrl pictures = grant("Pictures");
    model().selectRealm(pictures);
    settle();
    QPointer<Popover> popover;
    expectReadableInEveryLook("shield editor", [&]() -> QWidget* {
        // Opened in each look from the page as it is now.
        if (popover) popover->close();
        test::drainEvents();
        auto* button = window()->findChild<QAbstractButton*>(QStringLiteral("patrol.header.shieldButton"));
        if (!button) return window();
        button->click();
        test::drainEvents();
        popover = qobject_cast<Popover*>(QApplication::activePopupWidget());
        EXPECT_NE(popover, nullptr) << "no shield editor";
        return popover ? static_cast<QWidget*>(popover) : window();
    });
    EXPECT_NE(popover, nullptr);
    if (popover) popover->close();
    test::drainEvents();
}

// The organise sheet refusing a folder name, its reason under the field.
TEST_F(ReadableText, TheOrganiseSheetRefusingAName) {
    tessik::OrganisePlan plan;
    plan.realm = FileUrl::fromPath("/home/ada/Downloads", true);
    plan.moves = {{tessik::FileKind::pdf, "PDFs", {FileUrl::fromPath("/home/ada/Downloads/a.pdf", false)}, 1'900'000}};
    std::unique_ptr<OrganiseSheet> sheet;
    expectReadableInEveryLook("organise sheet", [&] {
        // Made in each look, as the sheet is each time it opens.
        sheet = std::make_unique<OrganiseSheet>(model(), plan);
        sheet->show();
        sheet->startEditing(tessik::FileKind::pdf);
        sheet->setDraft(QStringLiteral("../Papers"));
        sheet->saveFolderName(true);
        test::drainEvents();
        sheet->adjustSize();
        return sheet.get();
    });
}

TEST_F(ReadableText, TheConfirmationsAndTheirDestructiveButtons) {
    window();
    for (const DialogRequest& request : {TrashConfirmations::batchRequest(2, 10'926'000'000),
                                         TrashConfirmations::unlockRequest()}) {
        QPointer<QWidget> dialog;
        expectReadableInEveryLook(request.title.toStdString(), [&] {
            // Opened in each look, as a confirmation is each time it is asked.
            if (dialog) dialog->close();
            test::drainEvents();
            QtDialogPresenter presenter;
            presenter.present(request, [](int) {});
            test::drainEvents();
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == QStringLiteral("dialog") && top->isVisible()) dialog = top;
            return dialog.data();
        });
        if (dialog) dialog->close();
        test::drainEvents();
    }
}

// Each tab of the settings window, with Review Only on and with Trash actions on.
TEST_F(ReadableText, EveryTabOfTheSettingsWindow) {
    window();
    app_->openSettings();
    SettingsWindow* settings = app_->settingsWindow();
    ASSERT_NE(settings, nullptr);
    for (const bool reviewOnly : {true, false}) {
        stage(model()).setReviewOnlyModeField(reviewOnly);
        settle();
        for (const int tab : {0, 1}) {
            const std::string what = std::string("settings, tab ") + std::to_string(tab + 1) +
                                     (reviewOnly ? ", Review Only" : ", Trash actions on");
            expectReadableInEveryLook(what, [&]() -> QWidget* {
                // The settings are built again in each look: the tabs found afresh.
                auto* tabs = settings->findChild<QTabWidget*>(QStringLiteral("settings.tabs"));
                if (!tabs) return settings;
                tabs->setCurrentIndex(tab);
                test::drainEvents();
                return settings;
            });
            ASSERT_EQ(settings->findChild<QTabWidget*>(QStringLiteral("settings.tabs"))->count(), 2)
                << "a tab the test does not reach";
        }
    }
}

// The walkthrough's five pages, each opened afresh in each look.
TEST_F(ReadableText, EveryPageOfTheWalkthrough) {
    MainWindow* main = window();
    std::unique_ptr<WalkthroughView> sheet;
    for (int page = 0; page < 5; ++page) {
        expectReadableInEveryLook("walkthrough page " + std::to_string(page + 1), [&] {
            sheet = std::make_unique<WalkthroughView>(app_->theme(), main);
            sheet->show();
            test::drainEvents();
            for (int i = 0; i < page; ++i) {
                sheet->findChild<KobbinButton*>(QStringLiteral("walkthrough.forward"))->click();
                test::drainEvents();
            }
            EXPECT_EQ(sheet->page(), page);
            return sheet.get();
        });
    }
    sheet.reset();
}

/*
 * Opens the main window on a patrol page filled with long names, two snapshots, deltas, heavy
 * items, findings, an error and organise state, then checks its geometry at several window widths.
 * fill stages the model through the harness before VarnethApp is built, so the window opens on
 * that data. Each test resizes, settles the harness and drains events before it inspects any
 * widget. faults walks the visible descendants of a widget and reports any that pass outside the
 * column or their parent, plain labels whose text is wider than their contents, and wrapped text
 * given less height than it asks for. SetUp and TearDown save and restore the shared look, the
 * application palette and the style sheet, and switch animations off for the test.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBackingStore>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QTemporaryDir>

#include <fstream>

#include "actions/organise_plan.h"
#include "actions/stash_operation.h"
#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/app_model_stager.h"
#include "realms/grant.h"
#include "review/heavy_item.h"
#include "review/review_finding.h"
#include "scan/file_kind.h"
#include "screens/patrol/patrol_page.h"
#include "shell/varneth_app.h"
#include "shell/windows.h"
#include "snapshots/scan_snapshot.h"
#include "snapshots/snapshot_delta.h"
#include "support/app/event_loop.h"
#include "support/app/model_harness.h"
#include "ui/animations.h"
#include "ui/kobbin_card.h"
#include "ui/look.h"
#include "ui/patrol_section.h"
#include "ui/shared_geometry.h"
#include "ui/text_labels.h"

using namespace varneth;
using tessik::FileUrl;

namespace {

// Entries have no date and kind other; folder defaults to true, so every call here makes a folder
// entry.
tessik::SnapshotEntry entry(const char* path, int64_t bytes, bool folder = true) {
    return tessik::SnapshotEntry(path, bytes, tessik::OptionalDate(), tessik::FileKind::other, folder);
}

// id and relative path are both the given path and the kind is always archive; the delta is stored
// as given, so std::nullopt leaves byteDeltaSincePrevious empty.
tessik::HeavyItem heavy(const char* path, int64_t bytes, std::optional<int64_t> delta) {
    tessik::HeavyItem item;
    item.id = path;
    item.relativePath = path;
    item.allocatedSize = bytes;
    item.kind = tessik::FileKind::archive;
    item.byteDeltaSincePrevious = delta;
    return item;
}

// The patrol page of a realm after two patrols, every banner shown, as the
// main window shows it: at every width from the smallest window up, nothing
// of it reaches past its column and no line of text is cut short.
class PatrolPageFit : public ::testing::Test {
protected:
    void SetUp() override {
        Animations::setEnabled(false);
        look_ = currentLook();
        palette_ = QApplication::palette();
        styleSheet_ = qApp->styleSheet();
    }
    void TearDown() override {
        // The app is destroyed and its queued events drained first, so the restores that follow
        // act with none of its windows left.
        app_.reset();
        test::drainEvents();
        qApp->setStyleSheet(styleSheet_);
        QApplication::setPalette(palette_);
        setCurrentLook(look_);
        Animations::setEnabled(true);
    }

    void fill() {
        AppModel& model = harness_.model();
        // A long folder name makes the header text long at every width.
        const std::string realm = dir_.path().toStdString() + "/Pictures with a rather long name";
        tessik::Grant grant;
        grant.path = realm;
        stage(model).setGrants({grant});
        stage(model).setActiveRootURL(FileUrl::fromPath(realm, true));
        stage(model).setReviewOnlyModeField(false);
        // Each snapshot is marked incomplete and carries two default issues, so the page gets
        // those states alongside the data.
        auto snapshot = [&](std::vector<tessik::SnapshotEntry> entries) {
            auto s = std::make_shared<tessik::ScanSnapshot>();
            s->rootPath = realm;
            s->entries = tessik::SnapshotEntries(entries);
            s->isComplete = false;
            s->issues.resize(2);
            return s;
        };
        // Trips grows from 16.3 to 18.4 GB between the two patrols, and Old phone backup appears
        // only in the latest one, matching the deltas set below.
        stage(model).setPreviousSnapshot(snapshot({entry("Trips", 16'300'000'000)}));
        stage(model).setLatestSnapshot(snapshot({entry("Trips", 18'400'000'000), entry("Old phone backup", 9'800'000'000)}));
        using C = tessik::SnapshotDelta::Change;
        stage(model).setDeltas({{"Trips", C::grown, 16'300'000'000, 18'400'000'000},
                         {"Old phone backup", C::new_, 0, 9'800'000'000}});
        // One heavy item has no earlier size to compare; the other grew by 2.1 GB.
        stage(model).setHeavyItems(
            {heavy("Old phone backup/Camera Roll 2019-2021 (exported, full resolution & RAW).zip", 9'800'000'000,
                   std::nullopt),
             heavy("Trips/2024 Lisbon & Porto/Drone footage", 7'200'000'000, 2'100'000'000)});
        std::vector<tessik::ReviewFinding> findings;
        // Each finding points at a real one-byte file written into the temporary directory, so its
        // URL names a file that exists.
        for (const char* name : {"StarfarerSetup-with-a-very-long-installer-name-2024-final.run", "old.deb"}) {
            std::ofstream(dir_.filePath(QString::fromLatin1(name)).toStdString()) << 'x';
            tessik::ReviewFinding f;
            f.id = std::string("oldInstaller:") + name;
            f.url = FileUrl::fromPath(dir_.filePath(QString::fromLatin1(name)).toStdString());
            f.allocatedSize = 4'300'000'000;
            f.reason = tessik::ReviewFinding::Reason::oldInstaller;
            f.explanation = "Installers are usually only needed once; this one has sat untouched for 95 days.";
            f.confidence = 0.8;
            findings.push_back(f);
        }
        stage(model).setFindings(findings);
        stage(model).setErrorMessage(QStringLiteral("Varneth could not save that shield. Nothing was changed."));
        tessik::OrganisePlan plan;
        // A pending plan of one move holding five default file entries.
        plan.moves.resize(1);
        plan.moves[0].files.resize(5);
        stage(model).setPendingRuleFilingPlan(plan);
        tessik::StashOperation organised;
        organised.hoardFolder = FileUrl::fromPath("/home/ada/Downloads", true);
        stage(model).setLastOrganiseOperation(organised);
        stage(model).setOrganiseReport(QStringLiteral("Filed 14 files into 3 folders."));
    }

    // Everything of `column` shown that reaches past it or is drawn cut.
    static std::vector<std::string> faults(QWidget* column) {
        std::vector<std::string> found;
        // Names a widget by its object name, or by its class when it has none, and adds a label's
        // text so a failure says which line is at fault.
        const auto name = [](QWidget* w) {
            QString n = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
            if (auto* label = qobject_cast<QLabel*>(w)) n += QStringLiteral(" \"") + label->text() + QStringLiteral("\"");
            return n.toStdString();
        };
        for (QWidget* w : column->findChildren<QWidget*>()) {
            // isVisibleTo asks whether w would show if the column did; separate top-level windows
            // are left out.
            if (!w->isVisibleTo(column) || w->isWindow()) continue;
            // right() is left + width - 1, so a widget at x 0 exactly as wide as the column has
            // right() equal to width - 1 and passes.
            const QRect inColumn(w->mapTo(column, QPoint(0, 0)), w->size());
            // The parent is checked only for widgets inside the column, so one widget gives at
            // most one overflow fault.
            if (inColumn.left() < 0 || inColumn.right() > column->width() - 1)
                found.push_back(name(w) + " reaches past the column");
            else if (w->geometry().right() > w->parentWidget()->width() - 1 || w->geometry().left() < 0)
                found.push_back(name(w) + " reaches past its parent");
            // Only unwrapped plain-text labels without a pixmap are measured, since only they have
            // a single line whose advance can be compared.
            if (auto* label = qobject_cast<QLabel*>(w); label && !label->wordWrap() && label->pixmap().isNull() &&
                                                        label->textFormat() == Qt::PlainText) {
                const int needs = label->fontMetrics().horizontalAdvance(label->text());
                // One pixel of slack allows for rounding: text needing 201 px in a 200 px contents
                // rect passes, and 202 px is reported.
                if (needs > label->contentsRect().width() + 1) found.push_back(name(w) + " is cut");
            }
            // Wrapped text needs the height its width asks for, or its last lines go.
            const bool wraps = qobject_cast<WrappedLabel*>(w) || (qobject_cast<QLabel*>(w) && qobject_cast<QLabel*>(w)->wordWrap());
            // heightForWidth is trusted only where hasHeightForWidth holds; a label 100 px tall
            // whose width asks for 120 px is reported with both numbers.
            if (wraps && w->hasHeightForWidth() && w->height() < w->heightForWidth(w->width()))
                found.push_back(name(w) + " loses lines: " + std::to_string(w->height()) + " px for " +
                                std::to_string(w->heightForWidth(w->width())));
        }
        return found;
    }

    // Holds the model and preferences that each test hands to VarnethApp.
    test::ModelHarness harness_;
    QTemporaryDir dir_;
    // Built inside each test after the model is staged, and destroyed first in TearDown.
    std::unique_ptr<VarnethApp> app_;
    Look look_;
    QPalette palette_;
    QString styleSheet_;
};

}  // namespace

TEST_F(PatrolPageFit, EverySectionFitsItsColumnFromTheSmallestWindowUp) {
    fill();
    app_ = std::make_unique<VarnethApp>(*qApp, harness_.preferences, harness_.model(), nullptr, VarnethApp::Options{});
    app_->openMainWindow();
    MainWindow* window = app_->mainWindow();
    // Widths run from the window's minimum to well past 1080, the widest the column may be, so
    // both squeezed and capped layouts are checked.
    for (const int width : {MainWindow::kMinimumSize.width(), 1000, 1120, 1400, 1700}) {
        SCOPED_TRACE(width);
        // Only the width changes; the height stays at the window's minimum.
        window->resize(width, MainWindow::kMinimumSize.height());
        harness_.settle();
        test::drainEvents();
        PatrolPage* page = nullptr;
        // More than one PatrolPage can exist; the last visible one found is checked.
        for (auto* candidate : window->findChildren<PatrolPage*>())
            if (candidate->isVisible()) page = candidate;
        ASSERT_NE(page, nullptr);
        QWidget* column = page->findChild<QWidget*>(QStringLiteral("patrol.column"));
        ASSERT_NE(column, nullptr);
        EXPECT_LE(column->width(), 1080);
        QWidget* viewport = page->scrollArea()->viewport();
        // The column's rectangle in viewport coordinates must fit the viewport, which catches a
        // column wider than the page even when its own children fit inside it.
        const QRect inView(column->mapTo(viewport, QPoint(0, 0)), column->size());
        EXPECT_GE(inView.left(), 0);
        EXPECT_LE(inView.right(), viewport->width() - 1) << "the column is wider than the page";
        for (const std::string& fault : faults(column)) ADD_FAILURE() << fault;
        // The banners stand above the column, in line with it.
        for (const std::string& fault : faults(page->findChild<QWidget*>(QStringLiteral("patrol.banners"))))
            ADD_FAILURE() << fault;
    }
}

// A realm not yet mapped shows the first map's introduction: every line of
// it shows at every width from the smallest window up.
TEST_F(PatrolPageFit, TheFirstMapsIntroductionShowsEveryLineFromTheSmallestWindowUp) {
    // Only a grant and an active root are staged, with no snapshots, which is the state whose
    // introduction this test checks.
    AppModel& model = harness_.model();
    const std::string realm = dir_.path().toStdString() + "/Pictures";
    tessik::Grant grant;
    grant.path = realm;
    stage(model).setGrants({grant});
    stage(model).setActiveRootURL(FileUrl::fromPath(realm, true));
    app_ = std::make_unique<VarnethApp>(*qApp, harness_.preferences, harness_.model(), nullptr, VarnethApp::Options{});
    app_->openMainWindow();
    MainWindow* window = app_->mainWindow();
    for (const int width : {MainWindow::kMinimumSize.width(), 1000, 1120, 1400}) {
        SCOPED_TRACE(width);
        window->resize(width, MainWindow::kMinimumSize.height());
        harness_.settle();
        test::drainEvents();
        QWidget* intro = nullptr;
        // The visible intro is found by object name, as the visible page is found in the other
        // tests.
        for (auto* candidate : window->findChildren<QWidget*>(QStringLiteral("patrol.firstMapIntro")))
            if (candidate->isVisible()) intro = candidate;
        ASSERT_NE(intro, nullptr);
        for (const std::string& fault : faults(intro)) ADD_FAILURE() << fault;
    }
}

// The cards and banners of the page line up: every card ends its padding
// below its last line, a banner of one line is as tall as that line and its
// padding, and banners are as wide as the cards' drawn faces.
TEST_F(PatrolPageFit, CardsAndBannersLineUpAndHoldNoEmptyRoom) {
    fill();
    app_ = std::make_unique<VarnethApp>(*qApp, harness_.preferences, harness_.model(), nullptr, VarnethApp::Options{});
    app_->openMainWindow();
    MainWindow* window = app_->mainWindow();
    for (const int width : {MainWindow::kMinimumSize.width(), 1120, 1700}) {
        SCOPED_TRACE(width);
        window->resize(width, MainWindow::kMinimumSize.height());
        harness_.settle();
        test::drainEvents();
        PatrolPage* page = nullptr;
        for (auto* candidate : window->findChildren<PatrolPage*>())
            if (candidate->isVisible()) page = candidate;
        ASSERT_NE(page, nullptr);
        QWidget* column = page->findChild<QWidget*>(QStringLiteral("patrol.column"));
        int cardFace = -1;
        for (auto* card : column->findChildren<KobbinCard*>()) {
            // Only visible cards that are direct children of the column are measured.
            if (!card->isVisibleTo(column) || card->parentWidget() != column) continue;
            SCOPED_TRACE(card->objectName().toStdString());
            int last = 0;
            for (auto* child : card->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (child->isVisibleTo(card)) last = std::max(last, child->geometry().bottom() + 1);
            const int padding = card->contentsMargins().bottom();
            // The room below the last child must equal the bottom margin exactly.
            EXPECT_EQ(card->height() - last, padding) << "room below the last line";
            // Each measured card overwrites cardFace, so the banners are compared with the last
            // card's drawn face.
            cardFace = int(card->cardRect().width());
        }
        // cardFace is still -1 when no card qualified, so this fails before the banners are
        // compared.
        ASSERT_GT(cardFace, 0);
        int banners = 0;
        for (auto* banner : page->findChildren<StatusBannerView*>()) {
            if (!banner->isVisibleTo(page)) continue;
            ++banners;
            SCOPED_TRACE(banner->message().toStdString());
            EXPECT_NEAR(banner->faceRect().width(), cardFace, 1) << "as wide as the cards";
            auto* text = banner->findChild<QWidget*>(QStringLiteral("banner.message"));
            ASSERT_NE(text, nullptr);
            const QFontMetrics metrics(text->font());
            // The one-line height bound is checked only when the message fits within the text
            // widget's width.
            if (metrics.horizontalAdvance(banner->message()) < text->width()) {
                const auto* button = banner->findChild<QWidget*>(QStringLiteral("banner.action"));
                // A line is the taller of the font height and a visible action button; with 24 for
                // padding and 2 px of slack, 17 px text beside a 28 px button allows a face up to
                // 54 px.
                const int line = std::max(metrics.height(), button && button->isVisible() ? button->height() : 0);
                EXPECT_LE(banner->faceRect().height(), 24 + line + 2) << "one line of text";
            }
        }
        // Exactly four banners must be visible with the state fill stages.
        EXPECT_EQ(banners, 4) << "every banner shown";
    }
}

// The sections arrive into the shown window one turn after another and grow
// ("Show all"), each change painting only what it touched: what the window
// then shows is, pixel for pixel, the page painted afresh.
TEST_F(PatrolPageFit, WhatTheWindowShowsAsSectionsArriveAndGrowIsThePagePaintedAfresh) {
    fill();
    std::vector<tessik::HeavyItem> items;
    static const char* const names[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
    // Eight items from 9.0 GB down to 5.5 GB in 0.5 GB steps, enough for the section to offer Show
    // all.
    for (int i = 0; i < 8; ++i) items.push_back(heavy(names[i], 9'000'000'000 - int64_t(i) * 500'000'000, std::nullopt));
    stage(harness_.model()).setHeavyItems(items);
    app_ = std::make_unique<VarnethApp>(*qApp, harness_.preferences, harness_.model(), nullptr, VarnethApp::Options{});
    app_->openMainWindow();
    MainWindow* window = app_->mainWindow();
    window->resize(1120, 1400);
    // Counts the pixels where the backing store, which holds what the window last showed, differs
    // from a fresh grab; -1 when the store is not a QImage or the sizes differ, and the EXPECT_EQ
    // against 0 then fails.
    const auto differing = [window] {
        QBackingStore* store = window->backingStore();
        if (!store || store->paintDevice()->devType() != QInternal::Image) return -1;
        // Both images are converted to one format so their pixel values compare directly.
        const QImage shown =
            static_cast<const QImage*>(store->paintDevice())->convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage fresh = window->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (fresh.size() != shown.size()) return -1;
        int count = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) count += shown.pixel(x, y) != fresh.pixel(x, y);
        return count;
    };
    harness_.settle();
    test::drainEvents();
    // An area not repainted after a partial update would show here as differing pixels.
    EXPECT_EQ(differing(), 0) << "after the sections arrived";

    QAbstractButton* showAll = nullptr;
    for (auto* button : window->findChildren<QAbstractButton*>(QStringLiteral("patrol.heavy.showAll")))
        if (button->isVisible()) showAll = button;
    ASSERT_NE(showAll, nullptr);
    // The click grows the section; the drained events deliver its repaint before the second
    // comparison.
    showAll->click();
    test::drainEvents();
    EXPECT_EQ(differing(), 0) << "after \"Show all\"";
}

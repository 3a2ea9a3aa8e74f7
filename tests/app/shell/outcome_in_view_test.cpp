#include <QMenu>
#include <filesystem>

#include "keyboard_fixture.h"
#include "screens/patrol/findings_list_model.h"
#include "support/app/accessibility_events.h"
#include "ui/patrol_section.h"

namespace {

std::string focusName() {
    QWidget* focus = QApplication::focusWidget();
    return focus ? describe(focus) : std::string("(nothing)");
}

// The outcome of an action taken far down the patrol page, in the smallest
// window, by keyboard alone: where its banner shows and what a screen reader
// is told.
class OutcomeInViewTest : public KeyboardTest {
protected:
    // A granted, patrolled realm whose Downloads hold two dozen duplicate
    // downloads, each its own finding; the page shown in the smallest window.
    MainWindow& pageWithTwoDozenFindings() {
        for (int i = 1; i <= 24; ++i) {
            const std::string content(20'000 + i * 4096, char('a' + i % 26));
            harness_.dir.writeFile("home/Realm/Downloads/paper" + std::to_string(i) + ".pdf", content);
            harness_.dir.writeFile("home/Realm/Downloads/paper" + std::to_string(i) + " (1).pdf", content);
        }
        realm_ = FileUrl::fromPath(home_ + "/Realm", true);
        stage(model()).grantStore()->grant(realm_);
        stage(model()).setGrants(stage(model()).grantStore()->grants());
        harness_.settle();
        MainWindow& window = mainWindow(MainWindow::kMinimumSize);
        selectAndPatrol(realm_);
        showPage(0);
        list_ = window.findChild<QAbstractItemView*>(QStringLiteral("patrol.findings.list"));
        return window;
    }
    void settleAll() {
        for (int round = 0; round < 4; ++round) {
            harness_.settle();
            harness_.sessionExecutor->runAll();
            test::drainEvents();
            QTest::qWait(20);
        }
    }
    FindingsListModel* rows() const { return list_ ? qobject_cast<FindingsListModel*>(list_->model()) : nullptr; }
    // The keyboard on the list's last row, the page scrolled to it.
    void onTheLastRow() {
        list_->setFocus(Qt::TabFocusReason);
        list_->setCurrentIndex(list_->model()->index(list_->model()->rowCount() - 1, 0));
        test::drainEvents();
    }
    // Delete on the current row, then the confirmation from Cancel by Shift+Tab and Return.
    void trashTheCurrentRow(MainWindow& window) {
        QTest::keyClick(list_, Qt::Key_Delete);
        // Its look at the item runs off the GUI thread; then it asks.
        harness_.settle();
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr) << "Delete asked nothing";
        activate(dialog);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        settleAll();
        activate(&window);
    }
    // The current row's menu by Shift+F10, and its first item, "Reveal", by Return.
    void revealTheCurrentRow() {
        QTest::keyClick(list_, Qt::Key_F10, Qt::ShiftModifier);
        test::drainEvents();
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << "no menu opened";
        QTest::keyClick(menu, Qt::Key_Return);
        settleAll();
    }
    static StatusBannerView* shownBanner(QWidget& window, const char* name) {
        for (auto* banner : window.findChildren<StatusBannerView*>(QString::fromLatin1(name)))
            if (banner->isVisible()) return banner;
        return nullptr;
    }
    // Wholly inside the window and not cut off by a scrolling page around it.
    static bool whollyInView(QWidget& window, QWidget* widget) {
        const QRect inWindow(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        return window.rect().contains(inWindow) && widget->visibleRegion().boundingRect() == widget->rect();
    }

    FileUrl realm_;
    QAbstractItemView* list_ = nullptr;
};

}  // namespace

// At the least window size, an action on the last of two dozen findings by
// keyboard shows its outcome in view: the Trash move's banner with its Undo,
// and a Reveal that showed nothing in the error banner.
TEST_F(OutcomeInViewTest, AnOutcomeFarDownTheListShowsInView) {
    MainWindow& window = pageWithTwoDozenFindings();
    ASSERT_NE(list_, nullptr);
    ASSERT_GE(list_->model()->rowCount(), 24);
    model().fileActions().setReviewOnlyMode(false);
    stage(model()).setLastActionMessage(std::nullopt);
    settleAll();

    onTheLastRow();
    const std::string moved = rows()->finding(list_->currentIndex().row()).url.lastPathComponent();
    trashTheCurrentRow(window);
    ASSERT_FALSE(std::filesystem::exists(harness_.dir / ("home/Realm/Downloads/" + moved))) << moved << " was not moved";
    StatusBannerView* done = shownBanner(window, "banner.lastAction");
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->message(), QStringLiteral("Moved %1 to Trash.").arg(QString::fromStdString(moved)));
    auto* undo = done->findChild<QAbstractButton*>(QStringLiteral("banner.action"));
    ASSERT_NE(undo, nullptr);
    ASSERT_TRUE(undo->isVisible());
    EXPECT_TRUE(whollyInView(window, done)) << "the banner is out of view";
    EXPECT_TRUE(whollyInView(window, undo)) << "its Undo is out of view";
    EXPECT_EQ(QApplication::focusWidget(), list_) << focusName();

    harness_.fakes.revealer->failing = true;
    onTheLastRow();
    revealTheCurrentRow();
    StatusBannerView* error = shownBanner(window, "banner.error");
    ASSERT_NE(error, nullptr) << "the failed Reveal said nothing";
    EXPECT_TRUE(error->message().startsWith(QStringLiteral("Varneth could not show"))) << error->message().toStdString();
    EXPECT_TRUE(whollyInView(window, error)) << "the error banner is out of view";
}

// A new outcome is told to a screen reader as its banner shows, once: a
// notification named by the banner's text. A banner that stays as it was is
// not told again when another one comes.
TEST_F(OutcomeInViewTest, ANewOutcomeIsAnnouncedOnce) {
    MainWindow& window = pageWithTwoDozenFindings();
    ASSERT_NE(list_, nullptr);
    model().fileActions().setReviewOnlyMode(false);
    stage(model()).setLastActionMessage(std::nullopt);
    settleAll();
    test::AccessibilityEvents heard;
    const auto announced = [&heard] {
        std::vector<std::string> names;
        for (const auto& event : heard.events)
            if (event.type == QAccessible::ObjectShow && event.role == QAccessible::Notification)
                names.push_back(event.name.toStdString());
        heard.events.clear();
        return names;
    };

    onTheLastRow();
    trashTheCurrentRow(window);
    ASSERT_TRUE(model().lastActionMessage().has_value());
    EXPECT_EQ(announced(), std::vector<std::string>{model().lastActionMessage()->toStdString()});

    harness_.fakes.revealer->failing = true;
    onTheLastRow();
    revealTheCurrentRow();
    ASSERT_TRUE(model().errorMessage().has_value());
    EXPECT_EQ(announced(), std::vector<std::string>{model().errorMessage()->toStdString()});
}

// The put-back of a Trash move made far down the list is one key from where
// the keyboard works: Ctrl+Z presses the banner's Undo, whose help says so,
// on the patrol page and on Browse alike; with no put-back shown it does
// nothing.
TEST_F(OutcomeInViewTest, CtrlZPutsTheMoveBackFromWhereTheKeyboardIs) {
    MainWindow& window = pageWithTwoDozenFindings();
    ASSERT_NE(list_, nullptr);
    model().fileActions().setReviewOnlyMode(false);
    for (const bool onBrowse : {false, true}) {
        SCOPED_TRACE(onBrowse ? "on Browse" : "on the patrol page");
        showPage(0);
        list_ = window.findChild<QAbstractItemView*>(QStringLiteral("patrol.findings.list"));
        ASSERT_NE(list_, nullptr);
        onTheLastRow();
        const std::string moved = rows()->finding(list_->currentIndex().row()).url.lastPathComponent();
        const auto path = harness_.dir / ("home/Realm/Downloads/" + moved);
        trashTheCurrentRow(window);
        ASSERT_FALSE(std::filesystem::exists(path)) << moved << " was not moved";
        StatusBannerView* done = shownBanner(window, "banner.lastAction");
        ASSERT_NE(done, nullptr);
        auto* undo = done->findChild<QAbstractButton*>(QStringLiteral("banner.action"));
        ASSERT_NE(undo, nullptr);
        EXPECT_TRUE(undo->toolTip().contains(QKeySequence(QKeySequence::Undo).toString(QKeySequence::NativeText)))
            << undo->toolTip().toStdString();
        QWidget* at = list_;
        if (onBrowse) {
            showPage(1);
            // A text field keeps Ctrl+Z for its own text.
            auto* filter = window.findChild<QLineEdit*>(QStringLiteral("browse.filter"));
            ASSERT_NE(filter, nullptr);
            filter->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(filter, QStringLiteral("x"));
            QTest::keyClick(filter, Qt::Key_Z, Qt::ControlModifier);
            settleAll();
            EXPECT_EQ(filter->text(), QString());
            EXPECT_FALSE(std::filesystem::exists(path)) << "Ctrl+Z in the filter put " << moved << " back";
            at = window.findChild<QWidget*>(QStringLiteral("browse.table"));
            ASSERT_NE(at, nullptr);
            at->setFocus(Qt::TabFocusReason);
        }
        ASSERT_EQ(QApplication::focusWidget(), at) << focusName();
        QTest::keyClick(at, Qt::Key_Z, Qt::ControlModifier);
        settleAll();
        EXPECT_TRUE(std::filesystem::exists(path)) << "Ctrl+Z did not put " << moved << " back";

        // Nothing left to put back: the banner has no button and Ctrl+Z does nothing.
        const auto message = model().lastActionMessage();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
        settleAll();
        EXPECT_EQ(model().lastActionMessage(), message);
        EXPECT_EQ(model().errorMessage(), std::nullopt);
    }
}

// Delete on a finding in Review Only asks nothing and moves nothing, and says
// why in view: the error banner gives Review Only's refusal; the keyboard
// stays on the row.
TEST_F(OutcomeInViewTest, DeleteInReviewOnlySaysWhyNothingMoves) {
    MainWindow& window = pageWithTwoDozenFindings();
    ASSERT_NE(list_, nullptr);
    ASSERT_TRUE(model().reviewOnlyMode());
    onTheLastRow();
    const int row = list_->currentIndex().row();
    const std::string name = rows()->finding(row).url.lastPathComponent();
    QTest::keyClick(list_, Qt::Key_Delete);
    settleAll();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "Delete asked to move it";
    EXPECT_TRUE(std::filesystem::exists(harness_.dir / ("home/Realm/Downloads/" + name)));
    StatusBannerView* error = shownBanner(window, "banner.error");
    ASSERT_NE(error, nullptr) << "Delete said nothing";
    EXPECT_EQ(error->message(), QStringLiteral("Review Only stopped that Trash action. Nothing was changed."));
    EXPECT_TRUE(whollyInView(window, error));
    EXPECT_EQ(QApplication::focusWidget(), list_) << focusName();
    EXPECT_EQ(list_->currentIndex().row(), row);
}

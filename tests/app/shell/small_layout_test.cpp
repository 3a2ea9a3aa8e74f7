#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>

#include <memory>
#include <string>

#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/app_model_stager.h"
#include "actions/organise_plan.h"
#include "realms/grant_store.h"
#include "scan/file_kind.h"
#include "platform/qt_dialog_presenter.h"
#include "screens/common/trash_confirmations.h"
#include "screens/organise/organise_sheet.h"
#include "shell/varneth_app.h"
#include "shell/windows.h"
#include "support/app/app_window_fixture.h"
#include "support/app/event_loop.h"
#include "support/app/model_harness.h"
#include "ui/animations.h"
#include "ui/look.h"

using namespace varneth;
using tessik::FileUrl;

namespace {

class SmallLayout : public test::AppWindowFixture {};

}  // namespace

// The three tiles of the territories page start their lines at one height,
// however many lines each one's detail takes.
TEST_F(SmallLayout, TheTerritoriesTilesLineUpAtEveryWidth) {
    for (const char* name : {"Pictures", "Music"}) {
        stage(harness_.model()).grantStore()->grant(harness_.makeRealm(name));
        harness_.publishGrants();
    }
    app_ = std::make_unique<VarnethApp>(*qApp, harness_.preferences, harness_.model(), nullptr, VarnethApp::Options{});
    app_->openMainWindow();
    MainWindow* window = app_->mainWindow();
    for (const int width : {900, 1120, 1400}) {
        SCOPED_TRACE(width);
        window->resize(width, 700);
        settle();
        QWidget* page = window->findChild<QWidget*>(QStringLiteral("territories.page"));
        ASSERT_NE(page, nullptr);
        std::vector<std::vector<int>> tops;
        for (const char* tile : {"territories.tile.mapped", "territories.tile.toReview", "territories.tile.status"}) {
            QWidget* box = page->findChild<QWidget*>(QString::fromLatin1(tile));
            ASSERT_NE(box, nullptr) << tile;
            std::vector<int> lines;
            for (QWidget* child : box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (child->isVisible()) lines.push_back(child->mapTo(page, QPoint(0, 0)).y());
            tops.push_back(lines);
        }
        EXPECT_EQ(tops[1], tops[0]) << "TO REVIEW sits off MAPPED";
        EXPECT_EQ(tops[2], tops[0]) << "STATUS sits off MAPPED";
    }
}

// The sheet's two buttons stand as tall as each other.
TEST_F(SmallLayout, TheOrganiseSheetsButtonsAreOneHeight) {
    tessik::OrganisePlan plan;
    plan.realm = FileUrl::fromPath("/home/ada/Downloads", true);
    plan.moves = {{tessik::FileKind::pdf, "PDFs", {FileUrl::fromPath("/home/ada/Downloads/a.pdf", false)}, 1'900'000}};
    OrganiseSheet sheet(harness_.model(), plan);
    sheet.show();
    test::drainEvents();
    auto* notNow = sheet.findChild<QWidget*>(QStringLiteral("organise.notNow"));
    auto* go = sheet.findChild<QWidget*>(QStringLiteral("organise.organise"));
    ASSERT_TRUE(notNow && go);
    EXPECT_EQ(notNow->height(), go->height());
    EXPECT_EQ(notNow->y(), go->y());
}

// A confirmation is as tall as its text: a one-line title stands in a box of
// one line, however long the message below it wraps.
TEST_F(SmallLayout, AConfirmationsTitleTakesTheHeightOfItsLine) {
    for (const DialogRequest& request : {TrashConfirmations::batchRequest(2, 10'926'000'000),
                                         TrashConfirmations::unlockRequest()}) {
        SCOPED_TRACE(request.title.toStdString());
        QtDialogPresenter presenter;
        presenter.present(request, [](int) {});
        test::drainEvents();
        QWidget* dialog = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QStringLiteral("dialog") && top->isVisible()) dialog = top;
        ASSERT_NE(dialog, nullptr);
        auto* title = dialog->findChild<QLabel*>(QStringLiteral("dialog.title"));
        ASSERT_NE(title, nullptr);
        EXPECT_LE(title->height(), title->heightForWidth(title->width()) + 2) << "room around a one-line title";
        for (auto* label : dialog->findChildren<QLabel*>())
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        dialog->close();
        test::drainEvents();
    }
}

// A row keeps its height while its folder's name is edited in it, and the
// name stands off the field's border as in the app's other text fields.
TEST_F(SmallLayout, AnOrganiseRowKeepsItsHeightWhileItsNameIsEditedInAPaddedField) {
    tessik::OrganisePlan plan;
    plan.realm = FileUrl::fromPath("/home/ada/Downloads", true);
    plan.moves = {{tessik::FileKind::screenshot, "Screenshots", {FileUrl::fromPath("/home/ada/Downloads/s.png", false)}, 4'200'000},
                  {tessik::FileKind::pdf, "PDFs", {FileUrl::fromPath("/home/ada/Downloads/a.pdf", false)}, 1'900'000}};
    OrganiseSheet sheet(harness_.model(), plan);
    sheet.show();
    test::drainEvents();
    const auto rowHeight = [&] {
        auto* row = sheet.findChild<QWidget*>(QStringLiteral("organise.row.pdf"));
        return row ? row->height() : -1;
    };
    const int shown = rowHeight();
    EXPECT_EQ(shown, 36);
    sheet.startEditing(tessik::FileKind::pdf);
    test::drainEvents();
    EXPECT_EQ(rowHeight(), shown) << "the row changes height as its name is edited";
    auto* field = sheet.findChild<QLineEdit*>(QStringLiteral("organise.field"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(sheet.findChild<QWidget*>(QStringLiteral("organise.row.screenshot"))->height(), shown);

    // The first column of the name's letters, from the field's left edge.
    field->setText(QStringLiteral("MMMM"));
    test::drainEvents();
    const QImage picture = field->grab().toImage();
    const QColor text = field->palette().color(QPalette::Text);
    int first = -1;
    for (int x = 0; x < picture.width() && first < 0; ++x)
        for (int y = picture.height() / 4; y < picture.height() * 3 / 4; ++y) {
            const QColor c = picture.pixelColor(x, y);
            if (std::abs(c.red() - text.red()) + std::abs(c.green() - text.green()) + std::abs(c.blue() - text.blue()) < 120 &&
                x > 1) {
                first = x;
                break;
            }
        }
    ASSERT_GE(first, 0) << "no letters drawn";
    // The border's pixel, Fusion's own two, then the padding of 3 the browse
    // filter has too: the letters start no nearer than 7 px in.
    EXPECT_GE(first, 7) << "the name touches the field's border";
}

/*
 * Renders the review widgets to PNG files, once for each palette theme and for light and dark: the
 * findings card in several states, three Trash confirmations, the organise sheet (plain, with a
 * refused name, and edited by keyboard) and the shield editor on its own and in a popover.
 * renderReviewScreens builds the sample findings on disk once and points the model's active access
 * at their folder. For each look it then writes the theme preferences, pushes the controller's
 * look into the application palette and style sheet, and stages model state before each picture.
 * onPaper and dialogPicture wrap a widget or a presented dialog, let queued events run, and grab
 * the result, and savePicture writes it to disk. Each file name ends in a -theme-appearance
 * suffix, so pictures of different looks never overwrite one another.
 */
#include "actions/file_identity.h"
#include "actions/organise_plan.h"
#include "foundation/file_url.h"
#include "model/app_model_stager.h"
#include "render_review.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <memory>

#include "model/app_model.h"
#include "model/preferences_store.h"
#include "platform/qt_dialog_presenter.h"
#include "realms/realm_identity.h"
#include "realms/scoped_access.h"
#include "review/review_finding.h"
#include "scan/file_kind.h"
#include "screens/common/trash_confirmations.h"
#include "screens/organise/organise_sheet.h"
#include "screens/patrol/findings_card.h"
#include "screens/patrol/findings_list_model.h"
#include "screens/patrol/findings_list_view.h"
#include "screens/patrol/shield_editor.h"
#include "ui/popover.h"
#include "shell/scene_content.h"
#include "support/app/event_loop.h"
#include "support/app/model_harness.h"
#include "support/app/recording_dialog_presenter.h"
#include "support/app/recording_shell_actions.h"
#include "ui/app_palette.h"
#include "ui/look.h"
#include "ui/theme_controller.h"

using namespace varneth;

namespace {

using Reason = tessik::ReviewFinding::Reason;

// Writes the image as <name>.png inside out. On failure it prints the path on stderr and returns
// false, so the caller can fold the result into its ok flag and keep rendering.
bool savePicture(const QImage& image, const QDir& out, const QString& name) {
    const QString path = out.filePath(name + QStringLiteral(".png"));
    if (image.save(path)) return true;
    std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    return false;
}

// A paper-coloured frame around a card, as the page shows it.
// `shown` runs once the frame is on screen, for state that needs a window.
QImage onPaper(QWidget* content, int width, const std::function<void()>& shown = {}) {
    // The frame lives on the stack, and the caller's widget becomes its child only for the time of
    // the grab.
    QWidget frame;
    QPalette palette = frame.palette();
    palette.setColor(QPalette::Window, currentLook().color(PaletteColor::paper));
    frame.setPalette(palette);
    frame.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&frame);
    // With 24-pixel margins on every side and the fixed frame width set below, the card gets the
    // width minus 48: an 820-pixel frame leaves the card 772 pixels across.
    layout->setContentsMargins(24, 24, 24, 24);
    content->setParent(&frame);
    layout->addWidget(content);
    frame.setFixedWidth(width);
    // Showing the frame and calling adjustSize lets its height follow the card at that fixed
    // width. Draining events then lets layout and paint run before anything is grabbed.
    frame.show();
    frame.adjustSize();
    test::drainEvents();
    // The frame is made the active window only when a callback is given, so focus-dependent work
    // in shown (such as focusing a list view) acts on a window that can hold focus.
    if (shown) {
        frame.activateWindow();
        QApplication::setActiveWindow(&frame);
        shown();
        test::drainEvents();
    }
    // A predicate that never turns true makes this keep processing events up to its limit of 20.
    // This gives later work, such as timers started while showing, a chance to land before the
    // final size and grab.
    test::processEventsUntil([] { return false; }, 20);
    // Sized again because the card may have changed height after shown ran and after the wait.
    frame.adjustSize();
    const QImage image = frame.grab().toImage();
    // The widget is taken back out of the frame before the frame is destroyed at return. Otherwise
    // Qt's parent ownership would delete the caller's card, which every caller deletes itself.
    content->setParent(nullptr);
    return image;
}

// Makes one finding per table row under a fresh render-realm folder of the harness, in table
// order. Later code indexes findings by that order.
std::vector<tessik::ReviewFinding> sampleFindings(const test::ModelHarness& harness) {
    const std::string root = harness.dir.makeDir("render-realm");
    struct Sample {
        const char* name;
        int64_t bytes;
        Reason reason;
        const char* explanation;
        double confidence;
        bool onDisk;
    };
    // The names carry spaces, an ampersand, a non-ASCII dash and a long tail, and the sizes range
    // from hundreds of megabytes to several gigabytes, so the rows show all of these. The last row
    // is not written to disk, so the card has an item that is already gone.
    const Sample samples[] = {
        {"Steam/steamapps/shadercache", 4'812'000'000, Reason::regenerableCache,
         "A shader cache the game rebuilds on its next start.", 0.92, true},
        {"Videos/Lisbon & Porto — raw exports (final, really final).mov", 2'140'000'000, Reason::rapidGrowth,
         "Grew by 1.9 GB since the last patrol.", 0.74, true},
        {"Downloads/ubuntu-24.04-desktop-amd64 (1).iso", 6'114'000'000, Reason::duplicateDownload,
         "Same size and name as ubuntu-24.04-desktop-amd64.iso beside it.", 0.86, true},
        {"Downloads/zoom_amd64.deb", 184'000'000, Reason::oldInstaller,
         "An installer last opened 14 months ago.", 0.81, true},
        {"Projects/site/node_modules", 912'000'000, Reason::regenerableCache,
         "A dependency folder that npm install brings back.", 0.95, false},
    };
    std::vector<tessik::ReviewFinding> findings;
    for (const Sample& s : samples) {
        tessik::ReviewFinding f;
        // The id is the reason's raw value, a colon and the relative name, so two rows with the
        // same reason still get distinct ids.
        f.id = std::string(s.reason.rawValue()) + ":" + s.name;
        const std::string path = root + "/" + s.name;
        // writeFile takes a path relative to the harness directory, hence the repeated folder
        // prefix. The one-byte content is unrelated to allocatedSize, which is taken from the
        // table.
        if (s.onDisk) harness.dir.writeFile(std::string("render-realm/") + s.name, "x");
        // Files pass false here, while the folder URLs in this file pass true.
        f.url = tessik::FileUrl::fromPath(path, false);
        f.allocatedSize = s.bytes;
        f.reason = s.reason;
        f.explanation = s.explanation;
        f.confidence = s.confidence;
        findings.push_back(f);
    }
    return findings;
}

// Presents the request with the real Qt presenter and an answer callback that ignores the choice.
// It then grabs every visible top-level widget named "dialog" and closes it, so none lingers into
// the next picture. If several match, the last one grabbed is returned. If none matches, a null
// image comes back, and savePicture reports it as unwritable.
QImage dialogPicture(const DialogRequest& request) {
    QtDialogPresenter presenter;
    presenter.present(request, [](int) {});
    test::drainEvents();
    QImage image;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QStringLiteral("dialog") && top->isVisible()) {
            image = top->grab().toImage();
            top->close();
        }
    }
    test::drainEvents();
    return image;
}

}  // namespace

// The return value counts save attempts, not successes: written still grows when a write fails,
// and ok carries the failure. Preferences, the current look and the model's findings and access
// are left as the last pass set them.
int renderReviewScreens(test::ModelHarness& harness, const QDir& out, bool& ok) {
    AppModel& model = harness.model();
    test::RecordingShellActions shell;
    test::RecordingDialogPresenter dialogs;
    // The lambda always answers light, so the host's own appearance never reaches the controller
    // through it. Each pass writes its appearance into preferences explicitly.
    ThemeController theme(harness.preferences, [] { return Appearance::light; });
    const SceneContext scene{model, shell, theme, dialogs};
    // Built once, before the loops, so the sample files are written a single time and every look
    // reuses the same findings.
    const std::vector<tessik::ReviewFinding> findings = sampleFindings(harness);
    // The rows look at their items from the active realm's folder.
    stage(model).setActiveAccess(std::make_shared<tessik::ScopedAccess>(
        tessik::FileUrl::fromPath(harness.dir.path() + "/render-realm", true), false, nullptr));
    int written = 0;

    for (const AppPaletteTheme palette : AppPaletteTheme::allCases()) {
        for (const char* appearance : {"light", "dark"}) {
            // rawValue() carries an explicit length, so both data and size are passed rather than
            // relying on a terminator.
            const QString themeName = QString::fromLatin1(palette.rawValue().data(), qsizetype(palette.rawValue().size()));
            harness.preferences->setString(QString::fromLatin1(kPaletteThemeKey), themeName);
            harness.preferences->setString(QString::fromLatin1(kAppThemeKey), QString::fromLatin1(appearance));
            // The look is made current and applied to the palette and style sheet before any
            // widget of this pass is built. onPaper reads the paper colour from this current look.
            setCurrentLook(theme.look());
            qApp->setPalette(paletteFor(theme.look()));
            qApp->setStyleSheet(styleSheetFor(theme.look()));
            // A theme whose raw value is T, rendered dark, gives the suffix -T-dark, which is
            // appended to every picture name of this pass.
            const QString suffix = QStringLiteral("-%1-%2").arg(themeName, QString::fromLatin1(appearance));
            // ANDs each result into ok, so one failed write makes the whole run fail while the
            // remaining pictures are still written.
            const auto save = [&](const QImage& image, const QString& name) {
                ok &= savePicture(image, out, name + suffix);
                ++written;
            };

            // Findings of every reason, two ticked, one explained, one already gone.
            stage(model).setFindings(findings);
            // Review-only mode is switched on further down. Resetting it here keeps the previous
            // pass's setting from leaking into the first cards.
            stage(model).setReviewOnlyModeField(false);
            {
                // Row indexes follow sampleFindings' order: the first and third findings are
                // ticked, and the second is explained.
                auto* card = new FindingsCard(scene);
                card->toggleRow(0);
                card->toggleRow(2);
                card->toggleWhy(1);
                // The rows' looks at their items answered.
                save(onPaper(card, 820, [&harness] { harness.settle(); }), QStringLiteral("findings-selected"));
                delete card;
            }
            // The realm's folder not the granted one: nothing of what stands
            // at its path is offered, nor called gone.
            {
                // The current access is kept so it can be put back at the end of the block. The
                // cards that follow, in this pass and in later ones, expect the original access.
                const AppModel::AccessPtr held = model.activeAccess();
                stage(model).setActiveAccess(std::make_shared<tessik::ScopedAccess>(
                    held->url(), false, nullptr, tessik::platform::GrantedIdentity::none()));
                auto* card = new FindingsCard(scene);
                save(onPaper(card, 820, [&harness] { harness.settle(); }), QStringLiteral("findings-realm-away"));
                delete card;
                stage(model).setActiveAccess(held);
            }
            // The keyboard on the rows: the current row marked, its evidence open.
            {
                auto* card = new FindingsCard(scene);
                card->toggleRow(1);
                save(onPaper(card, 820,
                             [card] {
                                 // Focus and the current index are set inside the shown callback
                                 // because onPaper activates the window only when a callback is
                                 // given. Index 2 is the third finding, and its evidence is opened
                                 // while row 1 stays ticked.
                                 card->listView()->setFocus(Qt::TabFocusReason);
                                 card->listView()->setCurrentIndex(card->listModel()->index(2));
                                 card->toggleWhy(2);
                             }),
                     QStringLiteral("findings-keyboard"));
                delete card;
            }
            // Stays on for the remaining cards of this pass. The next pass turns it off again
            // before its first card.
            stage(model).setReviewOnlyModeField(true);
            {
                auto* card = new FindingsCard(scene);
                card->toggleRow(1);
                save(onPaper(card, 820), QStringLiteral("findings-review-only"));
                delete card;
            }
            {
                auto* card = new FindingsCard(scene);
                // A filter is chosen and then cleared before the list is emptied, so the picture
                // shows the empty card after a filter round-trip with no filter left active.
                card->chooseFilter(Reason::rapidGrowth);
                card->chooseFilter(std::nullopt);
                // Emptied after the card exists. The next pass restores the full list before its
                // first card.
                stage(model).setFindings({});
                save(onPaper(card, 820), QStringLiteral("findings-empty"));
                delete card;
            }

            // The confirmations as the window shows them.
            const PendingTrashReview review{findings[1], {1, 2, tessik::FileIdentity::Kind::file}};
            save(dialogPicture(TrashConfirmations::itemRequest(review)), QStringLiteral("confirm-item"));
            // The total equals the two findings ticked on the first card: 4,812,000,000 +
            // 6,114,000,000 = 10,926,000,000 bytes across 2 items.
            save(dialogPicture(TrashConfirmations::batchRequest(2, 10'926'000'000)), QStringLiteral("confirm-batch"));
            save(dialogPicture(TrashConfirmations::unlockRequest()), QStringLiteral("confirm-enable-trash"));

            // The organise sheet, plain and with a refused folder name.
            tessik::OrganisePlan plan;
            // These paths are fixed strings that nothing here creates on disk. The sheet is given
            // them as they stand.
            plan.realm = tessik::FileUrl::fromPath("/home/ada/Downloads", true);
            const auto files = [](std::initializer_list<const char*> names) {
                std::vector<tessik::FileUrl> urls;
                for (const char* name : names) urls.push_back(tessik::FileUrl::fromPath(std::string("/home/ada/Downloads/") + name, false));
                return urls;
            };
            // Each move is a kind, a folder name, its files and a byte total. The last folder name
            // is long, so the picture shows a row with a lengthy name.
            plan.moves = {
                {tessik::FileKind::screenshot, "Screenshots", files({"Screenshot 1.png", "Screenshot 2.png", "Screenshot 3.png"}), 4'200'000},
                {tessik::FileKind::pdf, "PDFs", files({"invoice.pdf", "lease & deposit.pdf"}), 1'900'000},
                {tessik::FileKind::installer, "Installers", files({"zoom_amd64.deb"}), 184'000'000},
                {tessik::FileKind::archive, "Archives of things downloaded in a hurry last winter", files({"fonts.zip"}), 12'000'000},
            };
            {
                // A stack sheet shown as its own window. Events are drained and the size adjusted
                // before each grab so the picture matches the laid-out sheet.
                OrganiseSheet sheet(model, plan);
                sheet.show();
                test::drainEvents();
                sheet.adjustSize();
                save(sheet.grab().toImage(), QStringLiteral("organise-sheet"));
                // Opens the PDFs row for editing and saves a draft that points into the parent
                // folder. The grab that follows is the one named as refused.
                sheet.startEditing(tessik::FileKind::pdf);
                sheet.setDraft(QStringLiteral("../Papers"));
                sheet.saveFolderName(true);
                test::drainEvents();
                sheet.adjustSize();
                save(sheet.grab().toImage(), QStringLiteral("organise-sheet-refused"));
                sheet.close();
            }
            // By keyboard: a folder's name edited, then the edit ended with
            // Escape, the keyboard back on the row's pencil.
            {
                // A fresh sheet, so the draft from the block above does not carry over. It is made
                // the active window so that focus and key events land in it.
                OrganiseSheet sheet(model, plan);
                sheet.show();
                sheet.activateWindow();
                QApplication::setActiveWindow(&sheet);
                test::drainEvents();
                // Sends a key press and release straight to the widget, with text only for Space,
                // and drains events afterwards. A null widget is skipped, which covers
                // focusWidget() returning nothing.
                const auto press = [](QWidget* widget, Qt::Key key) {
                    if (!widget) return;
                    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QString();
                    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
                    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
                    QApplication::sendEvent(widget, &down);
                    QApplication::sendEvent(widget, &up);
                    test::drainEvents();
                };
                // Looked up by object name. If the pencil is absent, nothing is pressed and both
                // pictures show the sheet without an edit.
                if (auto* pencil = sheet.findChild<QWidget*>(QStringLiteral("organise.row.pdf.edit"))) {
                    pencil->setFocus(Qt::TabFocusReason);
                    press(pencil, Qt::Key_Space);
                }
                // Selecting the field's text makes the selection visible in the editing picture.
                if (auto* field = sheet.findChild<QLineEdit*>(QStringLiteral("organise.field"))) field->selectAll();
                sheet.adjustSize();
                save(sheet.grab().toImage(), QStringLiteral("organise-sheet-editing"));
                // Escape goes to whichever widget holds focus at this point, as a user's key
                // would.
                press(QApplication::focusWidget(), Qt::Key_Escape);
                sheet.adjustSize();
                save(sheet.grab().toImage(), QStringLiteral("organise-sheet-edit-ended"));
                sheet.close();
            }

            // The shield editor of a realm.
            {
                // Shown as a top-level window and destroyed at the end of the block as a stack
                // object.
                ShieldEditor editor(tessik::RealmIdentity::derived("/home/ada/Pictures"), {}, {}, {});
                editor.show();
                test::drainEvents();
                editor.adjustSize();
                save(editor.grab().toImage(), QStringLiteral("shield-editor"));
            }
            // The same in its popover, opened from a shield button near the
            // top left of a window: beside the button, scrolling when short.
            {
                // WA_DontShowOnScreen lets the window be shown and laid out without appearing
                // anywhere. The 104-pixel button at (40, 90) sits near its top left for the
                // popover to place itself beside.
                QWidget window;
                window.resize(900, 640);
                QWidget button(&window);
                button.setGeometry(40, 90, 104, 104);
                window.setAttribute(Qt::WA_DontShowOnScreen);
                window.show();
                auto* popover = new Popover(
                    new ShieldEditor(tessik::RealmIdentity::derived("/home/ada/Pictures"), {}, {}, {}), &window);
                // Opened for the button, so its position and height are worked out from the
                // button's place within the 900 by 640 window.
                popover->openFor(&button);
                test::drainEvents();
                save(popover->grab().toImage(), QStringLiteral("shield-editor-popover"));
                popover->close();
                test::drainEvents();
            }
            // Lets the events from this pass's closing widgets run before the next look is written
            // into preferences.
            test::drainEvents();
        }
    }
    return written;
}

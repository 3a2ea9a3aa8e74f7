// Renders the main window's frame: the whole window and its sidebar in each
// state of the realms and the Desktop, the welcome page, every walkthrough
// page, the window's confirmations and a sheet of shields, in every colour
// theme, light and dark. Each state runs in a fresh temporary home folder with
// real grants, so connection and the Desktop are what the model really sees.
#include "finished_grab.h"
#include "foundation/file_url.h"
#include "model/app_model_stager.h"
#include "realms/grant.h"
#include "render_navigation.h"

#include <sys/stat.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTest>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "model/app_model.h"
#include "model/preferences_store.h"
#include "realms/grant_store.h"
#include "screens/navigation/sidebar.h"
#include "screens/navigation/walkthrough.h"
#include "shell/sweep_view.h"
#include "shell/varneth_app.h"
#include "shell/windows.h"
#include "support/app/event_loop.h"
#include "support/app/model_harness.h"
#include "support/scoped_env.h"
#include "ui/app_fonts.h"
#include "ui/app_palette.h"
#include "ui/kobbin_button.h"
#include "ui/look.h"
#include "ui/shield_colours.h"
#include "ui/shield_drawing.h"
#include "ui/theme_controller.h"

namespace varneth {

namespace {

using tessik::FileUrl;

// One temporary home with its own configuration, data, Desktop and Downloads.
struct Home {
    // The members are initialised in declaration order, so path is set before homeEnv reads it;
    // keep path declared above the three environment members. HOME, XDG_CONFIG_HOME and
    // XDG_DATA_HOME then point inside the harness's folder, and empty Desktop and Downloads
    // folders exist there before any state's setUp runs.
    explicit Home(test::ModelHarness& harness)
        : harness(harness),
          path(harness.dir.makeDir("home")),
          homeEnv("HOME", path),
          configEnv("XDG_CONFIG_HOME", harness.dir.makeDir("home/.config")),
          dataEnv("XDG_DATA_HOME", harness.dir.makeDir("home/.local/share")) {
        harness.dir.makeDir("home/Desktop");
        harness.dir.makeDir("home/Downloads");
    }

    // Makes home/<name> and returns its full path. file() writes a file under home made of `bytes`
    // 'x' characters, 2048 by default.
    std::string folder(const std::string& name) const { return harness.dir.makeDir("home/" + name); }
    void file(const std::string& relative, size_t bytes = 2048) const {
        harness.dir.writeFile("home/" + relative, std::string(bytes, 'x'));
    }
    // An empty relative path grants the home folder itself without making anything; otherwise the
    // folder is made first. The grant goes only into the grant store: the model sees it once
    // publishGrants copies the store's list into it, so every setUp publishes after its last
    // grant.
    FileUrl grant(const std::string& relative) const {
        const std::string where = relative.empty() ? path : folder(relative);
        const FileUrl url = FileUrl::fromPath(where, true);
        stage(harness.model()).grantStore()->grant(url);
        return url;
    }
    void publishGrants() const { stage(harness.model()).setGrants(stage(harness.model()).grantStore()->grants()); }
    void select(const FileUrl& url) const { stage(harness.model()).setActiveRootURL(url); }

    test::ModelHarness& harness;
    std::string path;
    tessik::test::ScopedEnv homeEnv, configEnv, dataEnv;
};

// One set of main-window pictures, filled positionally in frameStates in this field order. setUp
// is called with no check, so every entry must give one. dialog is read only when askDialog is
// set, and it must then name the picture.
struct FrameState {
    const char* name;
    std::function<void(Home&)> setUp = {};
    // Also render this state at the window's smallest size.
    bool atMinimum = false;
    // Asks for a confirmation once the window shows; its picture is named by this.
    const char* dialog = nullptr;
    std::function<void(SweepView&)> askDialog = {};
};

// Eleven 2048-byte files and one empty folder on the Desktop, with spaces, brackets and several
// dots in their names.
void desktopItems(const Home& home) {
    for (const char* name : {"Screenshot 2026-12-01 at 10.14.22.png", "Screenshot 2026-12-03 at 18.40.05.png",
                             "invoice-november.pdf", "setup-tool-2.4.deb", "holiday.mov", "notes.txt",
                             "budget 2027.ods", "song demo.flac", "archive (1).zip", "IMG_2214.jpg", "IMG_2215.jpg"})
        home.file(std::string("Desktop/") + name);
    home.folder("Desktop/old stuff");
}

// Built once and shared by every theme and appearance. Each name becomes part of the picture
// files, as sweep-<name><suffix> and sidebar-<name><suffix>.
const std::vector<FrameState>& frameStates() {
    static const std::vector<FrameState> states = {
        {"no-realm", [](Home&) {}, true},
        {"one-realm",
         [](Home& home) {
             const FileUrl pictures = home.grant("Pictures");
             home.publishGrants();
             home.select(pictures);
         }},
        {"one-realm-browse",
         [](Home& home) {
             // Same set-up as one-realm: only the -browse ending of the name differs, and
             // renderNavigation reads that ending to switch to the browse page.
             const FileUrl pictures = home.grant("Pictures");
             home.publishGrants();
             home.select(pictures);
         }},
        {"several-one-disconnected",
         [](Home& home) {
             // Grants the home folder itself (an empty relative path) beside four folders, the
             // last of which is then removed.
             home.grant("");
             const FileUrl pictures = home.grant("Pictures");
             home.grant("Projects/varneth");
             home.grant("Music");
             // The folder was just made and so is empty, which lets rmdir remove it. Its grant
             // stays, leaving a grant without a folder.
             const FileUrl gone = home.grant("Backup Drive");
             ::rmdir(gone.path().c_str());
             home.publishGrants();
             home.select(pictures);
         },
         true, "remove-realm",
         [](SweepView& view) { view.sidebar()->requestRemoval(view.sidebar()->state().realms[2].grant); }},
        {"territories",
         [](Home& home) {
             // Two grants published but none selected.
             home.grant("Pictures");
             home.grant("Downloads");
             home.publishGrants();
         },
         true},
        {"patrolling",
         [](Home& home) {
             const FileUrl pictures = home.grant("Pictures");
             home.grant("Downloads");
             home.publishGrants();
             home.select(pictures);
             // Patrolling is set straight on the model through the stager, on the selected realm.
             stage(home.harness.model()).setIsPatrolling(true);
             stage(home.harness.model()).setPatrollingRootURL(pictures);
         }},
        {"desktop-granted",
         [](Home& home) {
             desktopItems(home);
             home.grant("Desktop");
             home.publishGrants();
             stage(home.harness.model()).setReviewOnlyModeField(false);
         },
         false, "stash-confirmation",
         [](SweepView& view) { view.state().setShowingStashConfirmation(true); }},
        {"desktop-granted-review-only",
         [](Home& home) {
             desktopItems(home);
             home.grant("Desktop");
             home.publishGrants();
             // The same Desktop as desktop-granted, but with review-only mode on where that state
             // has it off.
             stage(home.harness.model()).setReviewOnlyModeField(true);
         }},
        {"desktop-is-home",
         [](Home& home) {
             // XDG_CONFIG_HOME points at home/.config, so this user-dirs line names the home
             // folder itself as the Desktop. The temporary stream is flushed and closed at the end
             // of the statement, before the grant below.
             std::ofstream(home.path + "/.config/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/\"\n";
             const FileUrl all = home.grant("");
             home.publishGrants();
             home.select(all);
         }},
        {"bad-names",
         [](Home& home) {
             // Real folders whose names hold an ampersand, text that looks like markup, non-Latin
             // letters written as escapes, and one name of 120 + 8 + 127 = 255 characters.
             const FileUrl active = home.grant("Tom & Jerry");
             home.grant("<i>Photos &amp; <b>Videos");
             home.grant("\u05DE\u05E1\u05DE\u05DB\u05D9\u05DD \u05E9\u05DC\u05D9 2026");
             home.grant(std::string(120, 'l') + "-middle-" + std::string(127, 'r'));
             home.publishGrants();
             // Such a name can never be stored as a grant; shown it still reads as text.
             std::vector<tessik::Grant> grants = home.harness.model().grants();
             // A grant built by hand, with a path that is not valid UTF-8 and no folder on disk.
             // It is appended to the model's list after publishGrants, passing by the grant store.
             tessik::Grant broken;
             broken.path = home.path + "/Caf\xe9 \xff\xfe bytes";
             grants.push_back(broken);
             stage(home.harness.model()).setGrants(grants);
             home.select(active);
         }},
    };
    return states;
}

// A raw theme value R with appearance dark gives -R-dark, which ends every file name of that look.
QString lookSuffix(const AppPaletteTheme theme, const char* appearance) {
    return QStringLiteral("-%1-%2").arg(QString::fromLatin1(theme.rawValue().data(), int(theme.rawValue().size())),
                                        QString::fromLatin1(appearance));
}

// The dialog the window itself shows: another window of the run may still
// show one of its own (a walkthrough, say).
QDialog* openDialog(const QWidget& window) {
    // Only QDialog children of this window are searched. The first visible one wins, and nullptr
    // means none is showing.
    for (QDialog* dialog : window.findChildren<QDialog*>())
        if (dialog->isVisible()) return dialog;
    return nullptr;
}

// Every division and shape with each charge, in several tinctures, at the
// sidebar's size and larger.
QImage shieldSheet(const Look& look) {
    using Identity = tessik::RealmIdentity;
    // The colours come from the look, so the sheet is drawn anew for each theme and appearance.
    const ShieldColours colours = shieldColours(look);
    constexpr int big = 72, small = 22, gap = 14;
    const int columns = int(Identity::Charge::count);
    const int rows = int(Identity::FieldShape::count) * int(Identity::Division::count);
    // One column per charge, plus a narrower column at the right for the small shield, and one row
    // per shape and division pair. With three charges, say, the width is 14 + 3 × 86 + 22 + 14 =
    // 308.
    QImage image(QSize(gap + columns * (big + gap) + small + gap, gap + rows * (big + gap)), QImage::Format_ARGB32);
    image.fill(look.color(PaletteColor::paper));
    QPainter painter(&image);
    int row = 0;
    for (const auto shape : Identity::FieldShape::allCases()) {
        for (const auto division : Identity::Division::allCases()) {
            for (int column = 0; column < columns; ++column) {
                Identity identity;
                identity.shape = shape;
                identity.division = division;
                identity.charge = Identity::Charge::allCases()[size_t(column)];
                // The tincture steps by one per row and per column, and the secondary sits five
                // steps past the primary. With eight tinctures, row 2 and column 3 give primary 5
                // and secondary 10 % 8 = 2; the two match only when the count divides 5.
                identity.primary = Identity::Tincture::allCases()[size_t((row + column) % Identity::Tincture::count)];
                identity.secondary =
                    Identity::Tincture::allCases()[size_t((row + column + 5) % Identity::Tincture::count)];
                const QImage shield = ShieldDrawing::renderWithShadow(QSize(big, big), 1.0, identity, colours);
                painter.drawImage(QPoint(gap + column * (big + gap), gap + row * (big + gap)), shield);
                // The small shield repeats the first column's identity and is centred beside the
                // row: (72 − 22) / 2 = 25 pixels below the row's top.
                if (column == 0)
                    painter.drawImage(QPoint(gap + columns * (big + gap), gap + row * (big + gap) + (big - small) / 2),
                                      ShieldDrawing::renderWithShadow(QSize(small, small), 1.0, identity, colours));
            }
            // The row counts shape and division pairs, not shapes.
            ++row;
        }
    }
    return image;
}

}  // namespace

int renderNavigation(QApplication& application, const QDir& out, bool& ok) {
    // A null image or a failed write names the path and clears ok. The callers count pictures
    // whether or not they were written.
    const auto save = [&](const QImage& image, const QString& name) {
        const QString path = out.filePath(name + QStringLiteral(".png"));
        if (image.isNull() || !image.save(path)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            ok = false;
        }
    };
    int written = 0;
    for (const AppPaletteTheme theme : AppPaletteTheme::allCases()) {
        for (const char* appearance : {"light", "dark"}) {
            const QString suffix = lookSuffix(theme, appearance);
            // Writes the theme, the appearance and the walkthrough flag into a harness's
            // preferences. Each block calls it before building its VarnethApp.
            const auto prepare = [&](test::ModelHarness& harness) {
                harness.preferences->setString(QString::fromLatin1(kPaletteThemeKey),
                                               QString::fromLatin1(theme.rawValue().data(), int(theme.rawValue().size())));
                harness.preferences->setString(QString::fromLatin1(kAppThemeKey), QString::fromLatin1(appearance));
                harness.preferences->setBool(QStringLiteral("hasSeenWalkthrough"), true);
            };

            for (const FrameState& state : frameStates()) {
                // A fresh harness and home per state, so no grant, file or setting carries from
                // one state to the next. shell is declared last and so is destroyed first, before
                // the home and harness it uses.
                test::ModelHarness harness;
                prepare(harness);
                Home home(harness);
                state.setUp(home);
                VarnethApp shell(application, harness.preferences, harness.model(), nullptr, VarnethApp::Options{false});
                shell.openMainWindow();
                MainWindow* window = shell.mainWindow();
                auto* sweep = window->findChild<SweepView*>();
                if (QLatin1String(state.name).endsWith(QLatin1String("-browse"))) sweep->state().setPage(DetailPage::browse);
                // The model's jobs and the queued events run before the first grab.
                harness.settle();
                test::drainEvents();
                const QString name = QString::fromLatin1(state.name);
                const auto settle = [&harness] { harness.settle(); };
                // Passing settle lets the model's jobs run while the off-thread views finish. A
                // view still drawing clears ok.
                save(finishedGrab(window, ok, settle), QStringLiteral("sweep-") + name + suffix);
                save(finishedGrab(sweep->sidebar(), ok, settle), QStringLiteral("sidebar-") + name + suffix);
                written += 2;
                // The window stays at the smallest size after this, so a state with both flags
                // asks for its dialog over the small window.
                if (state.atMinimum) {
                    window->resize(MainWindow::kMinimumSize);
                    test::drainEvents();
                    save(finishedGrab(window, ok, settle), QStringLiteral("sweep-") + name + QStringLiteral("-smallest") + suffix);
                    ++written;
                }
                if (state.askDialog) {
                    state.askDialog(*sweep);
                    harness.settle();
                    test::drainEvents();
                    // A dialog that never shows is an error, not a skipped picture. reject closes
                    // the one found before the shell goes.
                    if (QDialog* dialog = openDialog(*window)) {
                        save(dialog->grab().toImage(), QStringLiteral("dialog-") + QString::fromLatin1(state.dialog) + suffix);
                        ++written;
                        dialog->reject();
                        test::drainEvents();
                    } else {
                        std::fprintf(stderr, "no dialog for %s\n", state.name);
                        ok = false;
                    }
                }
            }

            {
                // A realm removed by keyboard at the window's smallest size: its
                // row's menu by Shift+F10, the confirmation from Cancel; the
                // keyboard is then on the neighbouring realm's row.
                test::ModelHarness harness;
                prepare(harness);
                Home home(harness);
                // Three realms, with Music granted second and made active.
                home.grant("Pictures");
                const FileUrl music = home.grant("Music");
                home.grant("Projects/varneth");
                home.publishGrants();
                home.select(music);
                VarnethApp shell(application, harness.preferences, harness.model(), nullptr, VarnethApp::Options{false});
                shell.openMainWindow();
                MainWindow* window = shell.mainWindow();
                // The window is made active both through itself and through QApplication, so that
                // focus and key handling treat it as the active window.
                window->resize(MainWindow::kMinimumSize);
                window->activateWindow();
                QApplication::setActiveWindow(window);
                harness.settle();
                test::drainEvents();
                auto* sweep = window->findChild<SweepView*>();
                // Press and release go straight to the widget with sendEvent, not through the
                // window system. A null widget, such as a missing focus widget, is skipped.
                const auto key = [](QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
                    if (!widget) return;
                    QKeyEvent down(QEvent::KeyPress, key, modifiers);
                    QKeyEvent up(QEvent::KeyRelease, key, modifiers);
                    QApplication::sendEvent(widget, &down);
                    QApplication::sendEvent(widget, &up);
                    test::drainEvents();
                };
                RealmRowButton* removed = nullptr;
                // If several buttons are named Music, the last one found wins.
                for (auto* button : window->findChildren<RealmRowButton*>())
                    if (button->name() == QStringLiteral("Music")) removed = button;
                if (removed) {
                    removed->setFocus(Qt::TabFocusReason);
                    // What Shift+F10 sends the focused control.
                    const QPoint at(removed->width() / 2, removed->height() / 2);
                    // A Keyboard-reason context event at the button's centre, which is how the
                    // row's menu is opened here.
                    QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, at, removed->mapToGlobal(at));
                    QApplication::sendEvent(removed, &menuEvent);
                    test::drainEvents();
                }
                if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                    // Return triggers the menu's active action, or its first action when none is
                    // active.
                    if (!menu->activeAction() && !menu->actions().isEmpty()) menu->setActiveAction(menu->actions().first());
                    key(menu, Qt::Key_Return);
                }
                if (QDialog* dialog = openDialog(*window)) {
                    dialog->activateWindow();
                    QApplication::setActiveWindow(dialog);
                    test::drainEvents();
                    // In the confirmation, Shift+Backtab moves the keyboard one stop back from
                    // where the dialog put it, and Return presses whatever it then rests on.
                    key(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
                    key(QApplication::focusWidget(), Qt::Key_Return);
                }
                harness.settle();
                window->activateWindow();
                QApplication::setActiveWindow(window);
                // The landing waits for the window to have the keyboard again, a frame at a time.
                const bool landed = QTest::qWaitFor([] {
                    auto* focus = qobject_cast<RealmRowButton*>(QApplication::focusWidget());
                    return focus && focus->name() == QStringLiteral("varneth");
                }, 2000);
                // Two grants left out of three shows that Music really went. Either check failing
                // clears ok, but the pictures are still taken.
                if (!landed || harness.model().grants().size() != 2) {
                    std::fprintf(stderr, "the keyboard did not land on the realm beside the one removed\n");
                    ok = false;
                }
                const auto settle = [&harness] { harness.settle(); };
                save(finishedGrab(window, ok, settle), QStringLiteral("sweep-realm-removed-keyboard") + suffix);
                save(finishedGrab(sweep->sidebar(), ok, settle), QStringLiteral("sidebar-realm-removed-keyboard") + suffix);
                written += 2;
            }

            {
                // The active realm's folder gone, in the smallest window: its
                // row by keyboard (reached by Tab), then its "Grant again…".
                test::ModelHarness harness;
                prepare(harness);
                Home home(harness);
                home.grant("Pictures");
                const FileUrl gone = home.grant("Backup Drive");
                home.grant("Music");
                ::rmdir(gone.path().c_str());
                home.publishGrants();
                home.select(gone);
                VarnethApp shell(application, harness.preferences, harness.model(), nullptr, VarnethApp::Options{false});
                shell.openMainWindow();
                MainWindow* window = shell.mainWindow();
                window->resize(MainWindow::kMinimumSize);
                window->activateWindow();
                QApplication::setActiveWindow(window);
                harness.settle();
                test::drainEvents();
                auto* sweep = window->findChild<SweepView*>();
                RealmRowView* row = nullptr;
                // Only a visible row counts; if several match, the last one is taken.
                for (auto* candidate : window->findChildren<RealmRowView*>())
                    if (candidate->isVisible() && candidate->button()->name() == QStringLiteral("Backup Drive")) row = candidate;
                if (!row || row->row().connected) {
                    std::fprintf(stderr, "no disconnected row to put the keyboard on\n");
                    ok = false;
                } else {
                    const auto settle = [&harness] { harness.settle(); };
                    // Marks focus as moved by keyboard, so focus rings are drawn as they would be
                    // after Tab.
                    window->setAttribute(Qt::WA_KeyboardFocusChange);
                    // The row's own stop first, then its regrant button; the cast gives the list a
                    // single element type. A missing stop is skipped without a picture.
                    for (QWidget* stop : {row->keyboardStop(), static_cast<QWidget*>(row->regrantButton())}) {
                        if (!stop) continue;
                        stop->setFocus(Qt::TabFocusReason);
                        test::drainEvents();
                        const QString name = stop == row->keyboardStop() ? QStringLiteral("disconnected-row-keyboard")
                                                                          : QStringLiteral("disconnected-regrant-keyboard");
                        save(finishedGrab(window, ok, settle), QStringLiteral("sweep-") + name + suffix);
                        save(finishedGrab(sweep->sidebar(), ok, settle), QStringLiteral("sidebar-") + name + suffix);
                        written += 2;
                    }
                }
            }

            {
                test::ModelHarness harness;
                prepare(harness);
                Home home(harness);
                VarnethApp shell(application, harness.preferences, harness.model(), nullptr, VarnethApp::Options{false});
                // The walkthrough is built on its own with the shell's theme, not opened by the
                // shell.
                WalkthroughView sheet(shell.theme());
                sheet.show();
                for (int page = 1;; ++page) {
                    test::drainEvents();
                    save(finishedGrab(&sheet, ok), QStringLiteral("walkthrough-page%1").arg(page) + suffix);
                    ++written;
                    auto* forward = sheet.findChild<KobbinButton*>(QStringLiteral("walkthrough.forward"));
                    // The check comes after the save, so page 1 is always shot. The loop ends when
                    // the sheet hides, when the forward button is missing, or after page 5, giving
                    // at most five pages.
                    if (!sheet.isVisible() || page >= 5 || !forward) break;
                    forward->click();
                }
                // The shield sheet is drawn here, once per theme and appearance.
                save(shieldSheet(shell.theme().look()), QStringLiteral("shields-all") + suffix);
                ++written;
            }
        }
    }
    // The count of pictures attempted across every theme and appearance.
    return written;
}

}  // namespace varneth

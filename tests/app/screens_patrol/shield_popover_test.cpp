#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "model/app_model.h"
#include "screens/common/page_context.h"
#include "screens/common/scene_context.h"
#include "screens/common/sweep_state.h"
#include "screens/patrol/shield_editor.h"
#include "support/app/event_loop.h"
#include "support/app/model_harness.h"
#include "support/app/recording_dialog_presenter.h"
#include "support/app/recording_shell_actions.h"
#include "ui/look.h"
#include "ui/popover.h"
#include "ui/theme_controller.h"

namespace varneth::test {
namespace {

using Edge = PopoverPlacement::Edge;

// The shield editor's size: 296 wide, about 700 tall.
const QSize editor(296, 704);

TEST(PopoverPlacement, BelowWhenItFitsElseBesideNeverOverTheControlAlwaysOnTheScreen) {
    struct Case {
        const char* what;
        QRect screen;
        QRect control;
        Edge edge;
        bool scrolls;
    };
    const Case cases[] = {
        {"a tall screen: below", QRect(0, 0, 1920, 1200), QRect(300, 150, 104, 104), Edge::top, false},
        {"a 768-high screen: beside, to the right", QRect(0, 0, 1366, 768), QRect(300, 150, 104, 104), Edge::left,
         false},
        {"a 640-high window's screen: beside, scrolling", QRect(0, 0, 1024, 640), QRect(60, 120, 104, 104),
         Edge::left, true},
        {"a control at the screen's right edge: beside, to the left", QRect(0, 0, 1366, 768),
         QRect(1250, 150, 104, 104), Edge::right, false},
        {"no room beside: below, scrolling", QRect(0, 0, 420, 768), QRect(150, 100, 104, 104), Edge::top, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PopoverPlacement p = placePopover(c.control, editor, c.screen);
        EXPECT_EQ(p.arrowEdge, c.edge);
        EXPECT_TRUE(c.screen.contains(p.frame)) << "on the screen";
        EXPECT_FALSE(p.frame.intersects(c.control)) << "never over its control";
        EXPECT_TRUE(p.frame.contains(p.body));
        EXPECT_EQ(p.body.width() < editor.width() || p.body.height() < editor.height(), c.scrolls);
        EXPECT_GE(p.body.width(), editor.width()) << "never narrower than its content";
        // The arrow points at the control's middle.
        if (p.arrowEdge == Edge::top) {
            EXPECT_EQ(p.frame.left() + p.arrowAt, c.control.center().x());
            EXPECT_LT(p.frame.top() - c.control.bottom(), 6);
        } else {
            EXPECT_EQ(p.frame.top() + p.arrowAt, c.control.center().y());
            const int gap = p.arrowEdge == Edge::left ? p.frame.left() - c.control.right()
                                                      : c.control.left() - p.frame.right();
            EXPECT_GT(gap, 0);
            EXPECT_LT(gap, 6);
        }
    }
}

// Every option of `editor` lies whole inside its section: no row cut off, its
// ring or its shield's shadow.
void expectEveryChipWhole(ShieldEditor& editor) {
    for (QWidget* section : editor.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const auto chips = section->findChildren<QAbstractButton*>();
        if (chips.isEmpty()) continue;
        EXPECT_TRUE(editor.rect().contains(section->geometry())) << section->objectName().toStdString();
        for (QAbstractButton* chip : chips)
            EXPECT_TRUE(section->rect().contains(chip->geometry()))
                << chip->objectName().toStdString() << " cut by its section of " << section->height() << " px";
    }
}

// The last option of each section picked, in every look: its ring and its
// shield's shadow are drawn whole, down to the bottom edge, with the editor at
// the size it asks for.
TEST(ShieldEditor, APickInTheLastRowOfEachSectionIsRingedWholeInEveryLook) {
    const Look before = currentLook();
    for (const AppPaletteTheme theme : AppPaletteTheme::allCases())
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            const Look look{theme, appearance};
            SCOPED_TRACE(std::string(theme.rawValue()) + (appearance == Appearance::dark ? " dark" : " light"));
            setCurrentLook(look);
            ShieldEditor editor(tessik::RealmIdentity::derived("/home/ada/Pictures"), {}, {}, {});
            // At the size it asks for, as a popover's scroll area gives it.
            editor.resize(editor.sizeHint());
            editor.show();
            drainEvents();
            std::vector<QAbstractButton*> picked;
            for (QWidget* section : editor.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                const auto chips = section->findChildren<QAbstractButton*>();
                if (chips.isEmpty()) continue;
                QTest::mouseClick(chips.back(), Qt::LeftButton);
                picked.push_back(chips.back());
            }
            ASSERT_EQ(picked.size(), 6u);
            drainEvents();
            expectEveryChipWhole(editor);
            const QImage shown = editor.grab().toImage();
            const QColor paper = look.color(PaletteColor::paper);
            for (QAbstractButton* chip : picked) {
                const QRect at(chip->mapTo(&editor, QPoint(0, 0)), chip->size());
                EXPECT_NE(shown.pixelColor(at.center().x(), at.bottom()).rgb(), paper.rgb())
                    << chip->objectName().toStdString() << ": the ring's bottom edge is not drawn";
                EXPECT_NE(shown.pixelColor(at.center().x(), at.top()).rgb(), paper.rgb())
                    << chip->objectName().toStdString() << ": the ring's top edge is not drawn";
            }
        }
    setCurrentLook(before);
}

// By keyboard, with keys sent to the popover as the screen sends them: each
// row of options is one Tab stop, at its current option, and the arrows pick
// within the row (Up and Down a line of its grid), hand each pick on at once
// and keep the keyboard on the option picked, as a click does.
TEST(ShieldEditor, EachRowIsOneTabStopAndTheArrowsPickWithinIt) {
    using tessik::RealmIdentity;
    RealmIdentity identity = RealmIdentity::derived("/home/ada/Pictures");
    identity.primary = RealmIdentity::Tincture::allCases()[7];
    std::vector<RealmIdentity> changes;
    QWidget host;
    host.resize(900, 640);
    QWidget button(&host);
    button.setGeometry(40, 40, 104, 104);
    host.show();
    drainEvents();
    auto* editor =
        new ShieldEditor(identity, [&](const RealmIdentity& changed) { changes.push_back(changed); }, {}, {});
    auto* popover = new Popover(editor, &host);
    popover->openFor(&button);
    drainEvents();
    ASSERT_NE(popover->windowHandle(), nullptr);
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(popover->windowHandle(), key, modifiers);
        drainEvents();
    };
    auto focused = [] {
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : std::string();
    };
    auto chip = [](const char* field, std::string_view option) {
        return "shieldEditor." + std::string(field) + "." + std::string(option);
    };

    std::vector<std::string> visited;
    for (int i = 0; i < 8; ++i) {
        press(Qt::Key_Tab);
        visited.push_back(focused());
    }
    EXPECT_EQ(visited, std::vector<std::string>({chip("shape", identity.shape.rawValue()),
                                                 chip("division", identity.division.rawValue()),
                                                 chip("charge", identity.charge.rawValue()),
                                                 chip("primary", identity.primary.rawValue()),
                                                 chip("secondary", identity.secondary.rawValue()),
                                                 chip("species", identity.species.rawValue()), "shieldEditor.reset",
                                                 chip("shape", identity.shape.rawValue())}));
    EXPECT_TRUE(changes.empty()) << "Tab picks nothing";

    // The twelve tinctures stand in two lines of six.
    for (int i = 0; i < 3; ++i) press(Qt::Key_Tab);
    ASSERT_EQ(focused(), chip("primary", identity.primary.rawValue()));
    struct Step {
        Qt::Key key;
        int primary;  // the tincture's place after the key
    };
    int at = 7;
    for (const Step& step :
         {Step{Qt::Key_Left, 6}, Step{Qt::Key_Left, 5}, Step{Qt::Key_Down, 11}, Step{Qt::Key_Down, 11},
          Step{Qt::Key_Right, 11}, Step{Qt::Key_Up, 5}, Step{Qt::Key_Up, 5}, Step{Qt::Key_Right, 6},
          Step{Qt::Key_Up, 0}, Step{Qt::Key_Left, 0}}) {
        const auto tincture = RealmIdentity::Tincture::allCases()[size_t(step.primary)];
        SCOPED_TRACE(std::to_string(at) + " to " + std::string(tincture.rawValue()));
        const size_t before = changes.size();
        press(step.key);
        EXPECT_EQ(editor->draft().primary, tincture);
        EXPECT_EQ(focused(), chip("primary", tincture.rawValue()));
        if (step.primary == at) {
            EXPECT_EQ(changes.size(), before) << "an arrow with nowhere to go picks nothing";
        } else {
            ASSERT_EQ(changes.size(), before + 1) << "each pick is handed on at once";
            EXPECT_EQ(changes.back(), editor->draft());
        }
        at = step.primary;
    }
    EXPECT_EQ(editor->draft().shape, identity.shape) << "the arrows keep to their row";
    EXPECT_EQ(editor->draft().secondary, identity.secondary);
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), chip("secondary", identity.secondary.rawValue()));
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), chip("primary", "fern")) << "the row's stop follows its pick";
    // Picked by a click, the option takes the keyboard along from the row's last one.
    auto* blue = popover->findChild<QAbstractButton*>(QString::fromStdString(chip("primary", "blue")));
    ASSERT_NE(blue, nullptr);
    QTest::mouseClick(blue, Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(editor->draft().primary, RealmIdentity::Tincture(RealmIdentity::Tincture::blue));
    EXPECT_EQ(focused(), chip("primary", "blue"));
    popover->close();
    drainEvents();
}

// The popover asks for the editor's width and its whole height at that width
// with even margins, so a screen with room shows all of it without scrolling:
// one 1000 px tall is enough, the button near its top left or lower down.
TEST(ShieldPopover, AsksForTheWholeEditorSoAScreenWithRoomShowsItWithoutScrolling) {
    auto* editor = new ShieldEditor(tessik::RealmIdentity::derived("/home/ada/Pictures"), {}, {}, {});
    Popover popover(editor);
    popover.setAttribute(Qt::WA_DeleteOnClose, false);
    const QSize wanted = popover.wantedSize();
    const int full = editor->heightForWidth(editor->width());
    EXPECT_EQ(editor->width(), 296);
    EXPECT_EQ(wanted.width() - editor->width(), wanted.height() - full)
        << "as wide as the editor and as tall as all of it, with one margin all round";
    EXPECT_LE(wanted.width() - editor->width(), 2 * 18) << "no band of paper beside the editor";
    for (const QRect control : {QRect(40, 90, 104, 104), QRect(300, 150, 104, 104), QRect(60, 260, 104, 104)}) {
        SCOPED_TRACE(control.y());
        const PopoverPlacement p = placePopover(control, wanted, QRect(0, 0, 1600, 1000));
        EXPECT_GE(p.body.height(), wanted.height()) << "scrolls on a 1000 px screen";
        EXPECT_GE(p.body.width(), wanted.width());
    }
}

// The real editor opened from a button: a framed popover pointing at it,
// within the screen, scrolling inside when the screen is too short.
TEST(ShieldPopover, OpensFramedBesideOrBelowItsButtonWithinTheScreen) {
    ModelHarness harness;
    RecordingShellActions shell;
    RecordingDialogPresenter dialogs;
    ThemeController theme(harness.preferences, [] { return Appearance::light; });
    SceneContext scene{harness.model(), shell, theme, dialogs};
    SweepState window;
    QWidget host;
    host.resize(900, 640);
    host.move(0, 0);
    QWidget button(&host);
    button.setGeometry(40, 40, 104, 104);
    host.show();
    drainEvents();

    openShieldEditor(PageContext{scene, window}, &button);
    drainEvents();
    Popover* popover = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<Popover*>(top); p && p->isVisible()) popover = p;
    ASSERT_NE(popover, nullptr);
    ASSERT_NE(popover->findChild<ShieldEditor*>(), nullptr);
    const QRect screen = button.screen()->availableGeometry();
    const QRect control(button.mapToGlobal(QPoint(0, 0)), button.size());
    EXPECT_TRUE(screen.contains(popover->geometry()));
    EXPECT_FALSE(popover->geometry().intersects(control));
    EXPECT_FALSE(popover->mask().isEmpty()) << "shaped: the body and its arrow";
    EXPECT_FALSE(popover->mask().contains(popover->mapFromGlobal(control.center())));
    auto* scroll = popover->findChild<QScrollArea*>(QStringLiteral("popover.scroll"));
    ASSERT_NE(scroll, nullptr);
    const int editorHeight = popover->content()->height();
    EXPECT_EQ(scroll->verticalScrollBar()->maximum() > 0, editorHeight > scroll->viewport()->height());
    EXPECT_GE(scroll->viewport()->width(), 296) << "the chips keep their columns";
    // The editor fills the popover's width, in the middle of its body, whole
    // at its own height however far it scrolls.
    auto* editor = popover->findChild<ShieldEditor*>();
    EXPECT_EQ(scroll->viewport()->width(), editor->width()) << "a band of paper beside the editor";
    const QRect body = popover->placement().body.translated(-popover->geometry().topLeft());
    const QRect shown(editor->mapTo(popover, QPoint(0, 0)), QSize(editor->width(), scroll->viewport()->height()));
    const int bar = scroll->verticalScrollBar()->isVisible() ? scroll->verticalScrollBar()->width() : 0;
    EXPECT_NEAR(shown.left() - body.left(), body.right() - bar - shown.right(), 1) << "centred in the popover";
    EXPECT_GE(editor->height(), editor->heightForWidth(editor->width())) << "squeezed to scroll less";
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), std::max(0, editor->height() - scroll->viewport()->height()));
    expectEveryChipWhole(*editor);
    // A screen with room for all of it (the test's is 800 px tall) shows all of it.
    if (screen.height() >= popover->wantedSize().height() + 2 * PopoverGeometry::kScreenMargin) {
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "scrolls on a screen with room";
    }

    // Its frame: the outline's pixels are drawn darker than the paper inside.
    const QImage picture = popover->grab().toImage();
    const QColor inside = picture.pixelColor(body.center().x(), body.top() + 4);
    const QColor edge = picture.pixelColor(body.center().x(), body.bottom());
    EXPECT_NE(inside, edge);
    popover->close();
    drainEvents();
}

}  // namespace
}  // namespace varneth::test

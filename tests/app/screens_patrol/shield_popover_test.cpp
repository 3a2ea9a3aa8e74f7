#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include "model/app_model.h"
#include "screens/common/page_context.h"
#include "screens/common/scene_context.h"
#include "screens/common/sweep_state.h"
#include "screens/patrol/shield_editor.h"
#include "support/app/event_loop.h"
#include "support/app/model_harness.h"
#include "support/app/recording_dialog_presenter.h"
#include "support/app/recording_shell_actions.h"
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

    // Its frame: the outline's pixels are drawn darker than the paper inside.
    const QImage picture = popover->grab().toImage();
    const QRect body = popover->placement().body.translated(-popover->geometry().topLeft());
    const QColor inside = picture.pixelColor(body.center().x(), body.top() + 4);
    const QColor edge = picture.pixelColor(body.center().x(), body.bottom());
    EXPECT_NE(inside, edge);
    popover->close();
    drainEvents();
}

}  // namespace
}  // namespace varneth::test

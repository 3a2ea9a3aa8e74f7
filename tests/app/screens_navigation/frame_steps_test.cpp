#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <memory>
#include <vector>

#include "support/app/event_loop.h"
#include "ui/animations.h"
#include "ui/frame_steps.h"

namespace varneth::test {
namespace {

// Steps posted together run one per frame, the loop left idle between them:
// run back to back they would make one long stretch with no frame in it.
TEST(FrameSteps, StepsPostedTogetherRunAFrameApartInTheirOrder) {
    Animations::setEnabled(true);
    QObject context;
    QElapsedTimer clock;
    clock.start();
    std::vector<std::pair<int, qint64>> ran;
    for (int i = 0; i < 4; ++i) FrameSteps::post(&context, [&ran, &clock, i] { ran.emplace_back(i, clock.elapsed()); });
    QTRY_COMPARE_WITH_TIMEOUT(ran.size(), size_t(4), 5000);
    for (size_t i = 0; i < ran.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ran[i].first, int(i));
        // A timer may round its wait down by a little, never by half a frame.
        EXPECT_GE(ran[i].second - (i ? ran[i - 1].second : 0), 10);
    }
    EXPECT_EQ(FrameSteps::pending(), 0);
}

// A step is dropped with its context; the steps of others still run.
TEST(FrameSteps, AStepGoesWithItsContext) {
    Animations::setEnabled(true);
    auto leaving = std::make_unique<QObject>();
    QObject staying;
    std::vector<int> ran;
    FrameSteps::post(leaving.get(), [&ran] { ran.push_back(1); });
    FrameSteps::post(&staying, [&ran] { ran.push_back(2); });
    leaving.reset();
    QTRY_COMPARE_WITH_TIMEOUT(ran, std::vector<int>{2}, 5000);
    QTest::qWait(60);
    EXPECT_EQ(ran, std::vector<int>{2});
    EXPECT_EQ(FrameSteps::pending(), 0);
}

// With animations off (tests, the screen renderer) nothing waits for time:
// a step runs two turns of the loop on.
TEST(FrameSteps, WithoutAnimationsAStepRunsTwoTurnsOn) {
    Animations::setEnabled(false);
    QObject context;
    int ran = 0;
    FrameSteps::post(&context, [&ran] { ++ran; });
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(processEventsUntil([&] { return ran == 1; }, 3));
    Animations::setEnabled(true);
}

}  // namespace
}  // namespace varneth::test

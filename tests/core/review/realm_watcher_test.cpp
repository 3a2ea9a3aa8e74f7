/*
 * Tests the debounce scheduler on its own, then a RealmWatcher run against FakeWorld, a
 * hand-driven clock, change stream and timer set. The watcher gets all three through the
 * RealmWatcherEnvironment that FakeWorld fills. Batches reach it through the newest stream's
 * callback, and its timers run only when advanceTo or batchAt passes their date. The tests check
 * that the callback comes one quiet period after the last batch. They also check that stopping or
 * dropping the watcher releases its stream and timers and makes late batches and fires do nothing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "review/debounce_scheduler.h"
#include "review/realm_watcher.h"

namespace tessik {
namespace {

TEST(DebounceScheduler, FiresAtAndAfterTheDeadlineOnly) {
    DebounceScheduler scheduler(90);
    const Date t0(5000);
    EXPECT_EQ(scheduler.quietPeriod(), 90);
    EXPECT_FALSE(scheduler.lastFireTime());
    EXPECT_FALSE(scheduler.shouldFire(t0));
    EXPECT_FALSE(scheduler.shouldFire(t0.addingTimeInterval(1e9)));

    EXPECT_EQ(scheduler.schedule(t0), t0.addingTimeInterval(90));
    struct Case {
        double offset;
        bool fires;
    } cases[] = {{0, false}, {89, false}, {89.999, false}, {90, true}, {91, true}, {1e6, true}};
    for (auto c : cases) EXPECT_EQ(scheduler.shouldFire(t0.addingTimeInterval(c.offset)), c.fires) << c.offset;
    // Asking does not clear the deadline; a new change replaces it.
    EXPECT_EQ(scheduler.lastFireTime(), t0.addingTimeInterval(90));
    // Rescheduling at t0 + 60 moves the deadline to t0 + 150, so t0 + 90, which fired a moment
    // ago, now answers false.
    scheduler.schedule(t0.addingTimeInterval(60));
    EXPECT_FALSE(scheduler.shouldFire(t0.addingTimeInterval(90)));
    EXPECT_TRUE(scheduler.shouldFire(t0.addingTimeInterval(150)));
}

// A clock, event streams and timers that the test drives by hand, like a run
// loop: advanceTo() fires every pending timer whose date comes up, in order.
class FakeWorld {
public:
    // One timer as the fake run loop sees it. The Timer handle given to the watcher and the
    // world's timers list share it, so the list still sees invalidation after the watcher destroys
    // its handle.
    struct TimerState {
        Date fireDate;
        std::function<void()> fire;
        bool invalidated = false;
        bool fired = false;
    };

    // The tests read their absolute times against this start of 10000.
    Date clock{10000};
    int streamsCreated = 0;
    int streamsAlive = 0;
    bool refuseStreams = false;
    std::function<void()> onBatch;  // of the newest stream
    std::vector<std::shared_ptr<TimerState>> timers;

    RealmWatcherEnvironment environment() {
        RealmWatcherEnvironment env;
        env.now = [this] { return clock; };
        // The third callback is ignored. Returning nullptr when refuseStreams is set is how a
        // failed stream creation is simulated.
        env.makeEventSource = [this](const std::string&, std::function<void()> batch,
                                     std::function<void()>) -> std::unique_ptr<ChangeEventSource> {
            if (refuseStreams) return nullptr;
            ++streamsCreated;
            onBatch = std::move(batch);
            return std::make_unique<Stream>(*this);
        };
        // Records each timer so advanceTo can fire it later. Tests can also call its fire closure
        // directly, bypassing the date check.
        env.makeTimer = [this](Date fireDate, std::function<void()> fire) -> std::unique_ptr<OneShotTimer> {
            auto state = std::make_shared<TimerState>(TimerState{fireDate, std::move(fire)});
            timers.push_back(state);
            return std::make_unique<Timer>(state);
        };
        return env;
    }

    // Timers due by t run first, then the batch arrives with the clock at t. A batch landing
    // exactly on a deadline therefore comes after that deadline's timer.
    void batchAt(double t) {
        advanceTo(t);
        onBatch();
    }

    // Each pass picks the earliest due timer that is neither fired nor invalidated. It rescans
    // because fire() may arm or invalidate timers. The clock is moved to the fire date and never
    // backwards, so the callback records 10190 rather than the target 20000. The clock ends at t.
    void advanceTo(double t) {
        for (;;) {
            std::shared_ptr<TimerState> next;
            for (auto& timer : timers)
                if (!timer->invalidated && !timer->fired && timer->fireDate <= Date(t) &&
                    (!next || timer->fireDate < next->fireDate))
                    next = timer;
            if (!next) break;
            clock = std::max(clock, next->fireDate);
            next->fired = true;
            next->fire();
        }
        clock = Date(t);
    }

    // Counts the timers that are still armed, meaning neither fired nor invalidated.
    size_t pendingTimers() const {
        size_t n = 0;
        for (auto& timer : timers) n += !timer->invalidated && !timer->fired;
        return n;
    }

private:
    // Counts live instances only, so streamsAlive shows whether the watcher has destroyed its
    // stream.
    struct Stream : ChangeEventSource {
        explicit Stream(FakeWorld& world) : world(world) { ++world.streamsAlive; }
        ~Stream() override { --world.streamsAlive; }
        FakeWorld& world;
    };
    struct Timer : OneShotTimer {
        explicit Timer(std::shared_ptr<TimerState> state) : state(std::move(state)) {}
        // Destroying the handle cancels the timer too, so a watcher that just drops its timer
        // leaves nothing pending.
        ~Timer() override { state->invalidated = true; }
        void invalidate() override { state->invalidated = true; }
        std::shared_ptr<TimerState> state;
    };
};

class RealmWatcherTest : public ::testing::Test {
protected:
    // The callback records the fake clock, so each call's time can be compared with the expected
    // deadline.
    std::unique_ptr<RealmWatcher> makeWatcher(double quietPeriod = 90) {
        return std::make_unique<RealmWatcher>("/realm", quietPeriod, [this] { calls.push_back(world.clock); },
                                              world.environment());
    }

    FakeWorld world;
    std::vector<Date> calls;
};

// A batch at 10100 gives a deadline of 10190. Nothing is called at 10189, and advancing past the
// deadline calls back once at exactly 10190.
TEST_F(RealmWatcherTest, OneBatchThenSilenceCallsBackOnceAQuietPeriodLater) {
    auto watcher = makeWatcher();
    watcher->start();
    ASSERT_TRUE(watcher->isRunning());
    world.batchAt(10100);
    world.advanceTo(10189);
    EXPECT_TRUE(calls.empty());
    world.advanceTo(20000);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], Date(10190));
}

// Twenty batches 30 s apart from 10000 end at 10570. Each gap is under 90 s, so each batch pushes
// the deadline on, and the single call comes at 10660.
TEST_F(RealmWatcherTest, SteadyBatchesPostponeTheCallbackUntilTheyStop) {
    auto watcher = makeWatcher(90);
    watcher->start();
    double t = 10000;
    for (int i = 0; i < 20; ++i, t += 30) world.batchAt(t);
    double last = t - 30;
    world.advanceTo(last + 89);
    EXPECT_TRUE(calls.empty());
    world.advanceTo(last + 1000);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], Date(last + 90));
    // The deadline stays; only the next batch arms a new one.
    EXPECT_EQ(watcher->scheduler().lastFireTime(), Date(last + 90));
    world.batchAt(last + 2000);
    world.advanceTo(last + 3000);
    EXPECT_EQ(calls.size(), 2u);
}

// The first stream's batch callback is copied before stop, to deliver a batch that was in flight
// when the stream was destroyed.
TEST_F(RealmWatcherTest, NothingAfterStop) {
    auto watcher = makeWatcher();
    watcher->start();
    auto queuedBatch = world.onBatch;
    world.batchAt(10010);
    ASSERT_EQ(world.pendingTimers(), 1u);
    watcher->stop();
    EXPECT_FALSE(watcher->isRunning());
    EXPECT_EQ(world.streamsAlive, 0);
    EXPECT_EQ(world.pendingTimers(), 0u);
    // A batch that was already queued when the stream went.
    queuedBatch();
    EXPECT_EQ(world.pendingTimers(), 0u);
    world.advanceTo(50000);
    EXPECT_TRUE(calls.empty());
}

// Stopping before any start creates nothing. A second start keeps the one stream, and a second
// stop is harmless.
TEST_F(RealmWatcherTest, StartAndStopAreIdempotent) {
    auto watcher = makeWatcher();
    watcher->stop();  // never started
    EXPECT_FALSE(watcher->isRunning());
    EXPECT_EQ(world.streamsCreated, 0);
    watcher->start();
    watcher->start();
    EXPECT_EQ(world.streamsCreated, 1);
    EXPECT_EQ(world.streamsAlive, 1);
    watcher->stop();
    watcher->stop();
    EXPECT_EQ(world.streamsAlive, 0);
}

// The batch at 10000 sets a deadline of 10090, which survives the restart. Stop invalidated its
// timer, so nothing fires until a new batch at 20000 arms 20090.
TEST_F(RealmWatcherTest, RestartMakesAFreshStreamAndKeepsTheLastDeadline) {
    auto watcher = makeWatcher();
    watcher->start();
    world.batchAt(10000);
    watcher->stop();
    watcher->start();
    EXPECT_EQ(world.streamsCreated, 2);
    EXPECT_EQ(watcher->scheduler().lastFireTime(), Date(10090));
    // The kept deadline alone does not call back; the next batch replaces it.
    world.advanceTo(20000);
    EXPECT_TRUE(calls.empty());
    world.batchAt(20000);
    world.advanceTo(30000);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], Date(20090));
}

// A refused stream leaves the watcher stopped, and a later start can still succeed.
TEST_F(RealmWatcherTest, AStreamThatCannotBeCreatedLeavesItNotRunning) {
    auto watcher = makeWatcher();
    world.refuseStreams = true;
    watcher->start();
    EXPECT_FALSE(watcher->isRunning());
    world.refuseStreams = false;
    watcher->start();
    EXPECT_TRUE(watcher->isRunning());
}

// The timer is fired by hand at 10089, one second before the 10090 deadline, and the watcher must
// not call back on it.
TEST_F(RealmWatcherTest, ATimerThatFiresEarlyDoesNotCallBack) {
    auto watcher = makeWatcher();
    watcher->start();
    world.batchAt(10000);
    ASSERT_EQ(world.timers.size(), 1u);
    world.clock = Date(10089);
    world.timers[0]->fire();
    EXPECT_TRUE(calls.empty());
}

// After reset, both the copied batch callback and the copied timer closure outlive the watcher and
// must do nothing.
TEST_F(RealmWatcherTest, DroppingARunningWatcherStopsItAndLateCallsDoNothing) {
    auto watcher = makeWatcher();
    watcher->start();
    auto queuedBatch = world.onBatch;
    world.batchAt(10000);
    auto pendingFire = world.timers[0]->fire;
    watcher.reset();
    EXPECT_EQ(world.streamsAlive, 0);
    EXPECT_EQ(world.pendingTimers(), 0u);
    world.clock = Date(20000);
    queuedBatch();
    pendingFire();
    EXPECT_TRUE(calls.empty());
}

// On the first pass the callback stops the watcher. On the second it destroys the watcher from
// inside its own callback.
TEST_F(RealmWatcherTest, TheOwnerMayStopOrDropTheWatcherFromItsCallback) {
    std::unique_ptr<RealmWatcher> watcher;
    int settled = 0;
    for (bool drop : {false, true}) {
        watcher = std::make_unique<RealmWatcher>(
            "/realm", 90,
            [&, drop] {
                ++settled;
                if (drop)
                    watcher.reset();
                else
                    watcher->stop();
            },
            world.environment());
        watcher->start();
        // One batch a second after the current clock, then a jump of 100 s, past the 90 s quiet
        // period.
        world.batchAt(world.clock.timeIntervalSinceReferenceDate() + 1);
        world.advanceTo(world.clock.timeIntervalSinceReferenceDate() + 100);
        EXPECT_EQ(watcher == nullptr, drop);
        if (watcher) {
            EXPECT_FALSE(watcher->isRunning());
        }
    }
    EXPECT_EQ(settled, 2);
}

}  // namespace
}  // namespace tessik

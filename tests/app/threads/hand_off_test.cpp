// The one hand-off of work to the executor and back: a result reaches its
// owner only while the owner lives and only while its request is the newest;
// serial requests never overlap. With hand-run queues for the order of
// events, and with real threads for the races (this binary also runs under
// AddressSanitizer and ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QCoreApplication>

#include "model/hand_off.h"
#include "model/main_thread.h"
#include "platform/thread_pool_executor.h"
#include "support/manual_queues.h"

namespace varneth::test {
namespace {

using tessik::test::ManualExecutor;
using tessik::test::ManualOwner;
using tessik::test::ThreadExecutor;

// What an owner of a HandOff looks like: results written into its own
// members, so a result applied after it is gone writes freed memory.
struct Owner {
    Owner(std::shared_ptr<tessik::WorkExecutor> executor, std::shared_ptr<tessik::OwnerQueue> queue,
          HandOff::Order order = HandOff::Order::parallel)
        : handOff(std::move(executor), std::move(queue), order) {}
    std::vector<std::string> applied;
    HandOff handOff;
};

class HandOffTest : public ::testing::Test {
protected:
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualOwner> queue = std::make_shared<ManualOwner>();

    std::unique_ptr<Owner> makeOwner(HandOff::Order order = HandOff::Order::parallel) {
        return std::make_unique<Owner>(executor, queue, order);
    }
    QFuture<void> request(Owner& owner, std::string name, std::atomic<int>* worked = nullptr) {
        return owner.handOff.run(
            [name, worked] {
                if (worked) ++*worked;
                return name;
            },
            [&owner](std::string result) { owner.applied.push_back(std::move(result)); });
    }
    void runQueue() {
        while (queue->runOne()) {
        }
    }
};

TEST_F(HandOffTest, AResultReachesItsOwnerOnlyWhileTheOwnerLives) {
    enum class GoneWhen { never, beforeTheWorkRan, afterTheWorkRanBeforeTheResultCame };
    struct Case {
        const char* name;
        GoneWhen gone;
        bool applied;
    };
    const Case cases[] = {
        {"owner stays", GoneWhen::never, true},
        {"owner gone before the work ran", GoneWhen::beforeTheWorkRan, false},
        {"owner gone between the work and its result", GoneWhen::afterTheWorkRanBeforeTheResultCame, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto owner = makeOwner();
        std::atomic<int> worked{0};
        bool applied = false;
        QFuture<void> future = owner->handOff.run(
            [&worked] {
                ++worked;
                return 7;
            },
            [&applied, o = owner.get()](int value) {
                // Touches the owner, as a real apply does: after it is gone ASan says so.
                o->applied.push_back(std::to_string(value));
                applied = true;
            });
        if (c.gone == GoneWhen::beforeTheWorkRan) owner.reset();
        ASSERT_TRUE(executor->runOne());
        if (c.gone == GoneWhen::afterTheWorkRanBeforeTheResultCame) owner.reset();
        EXPECT_FALSE(future.isFinished()) << "nothing is applied on the worker";
        runQueue();
        EXPECT_EQ(worked, 1) << "the work itself runs either way";
        EXPECT_EQ(applied, c.applied);
        EXPECT_TRUE(future.isFinished()) << "a dropped result finishes its future too";
        EXPECT_FALSE(future.isCanceled());
    }
}

TEST_F(HandOffTest, OnlyTheNewestRequestsResultIsAppliedWhateverOrderTheWorksEnd) {
    auto owner = makeOwner();
    std::vector<QFuture<void>> futures;
    for (const char* name : {"first", "second", "third"})
        futures.push_back(owner->handOff.latest([name] { return std::string(name); },
                                                [o = owner.get()](std::string r) { o->applied.push_back(r); }));
    // The newest ends first, the oldest last.
    ASSERT_EQ(executor->jobs.size(), 3u);
    std::swap(executor->jobs.front(), executor->jobs.back());
    while (executor->runOne()) runQueue();
    EXPECT_EQ(owner->applied, std::vector<std::string>{"third"});
    for (const auto& future : futures) EXPECT_TRUE(future.isFinished());

    // A supersede drops what is on its way; a plain run() is never superseded.
    owner->applied.clear();
    owner->handOff.latest([] { return std::string("stale"); },
                          [o = owner.get()](std::string r) { o->applied.push_back(r); });
    request(*owner, "plain");
    owner->handOff.supersede();
    while (executor->runOne()) runQueue();
    EXPECT_EQ(owner->applied, std::vector<std::string>{"plain"});
}

TEST_F(HandOffTest, SerialRequestsStartOnlyOnceTheOneBeforeIsApplied) {
    auto owner = makeOwner(HandOff::Order::serial);
    // What each step reads on the GUI thread is what the turn before left.
    std::vector<std::string> seenAtStart;
    for (const char* name : {"a", "b", "c"}) {
        owner->handOff.inTurn([o = owner.get(), name, &seenAtStart] {
            seenAtStart.push_back(std::to_string(o->applied.size()));
            o->handOff.run([name] { return std::string(name); },
                           [o](std::string r) { o->applied.push_back(r); });
        });
    }
    QFuture<void> plain = request(*owner, "d");
    // A turn that hands nothing off ends at once and lets the next one start.
    QFuture<void> empty = owner->handOff.inTurn([] {});
    QFuture<void> last = request(*owner, "e");
    for (int step = 0; step < 5; ++step) {
        ASSERT_EQ(executor->jobs.size(), 1u) << "never two works at once (step " << step << ")";
        ASSERT_TRUE(executor->runOne());
        EXPECT_EQ(executor->jobs.size(), 0u) << "the next waits for this result to be applied";
        runQueue();
    }
    EXPECT_EQ(owner->applied, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(seenAtStart, (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_TRUE(plain.isFinished() && empty.isFinished() && last.isFinished());
}

TEST_F(HandOffTest, ASerialWorkTheExecutorDropsStillLetsTheNextOneStart) {
    auto owner = makeOwner(HandOff::Order::serial);
    QFuture<void> dropped = request(*owner, "dropped");
    QFuture<void> next = request(*owner, "next");
    ASSERT_EQ(executor->jobs.size(), 1u);
    executor->jobs.clear();  // as a pool torn down with work still queued
    EXPECT_TRUE(dropped.isCanceled());
    runQueue();
    ASSERT_EQ(executor->jobs.size(), 1u) << "the turn of the dropped work ended";
    executor->runOne();
    runQueue();
    EXPECT_EQ(owner->applied, std::vector<std::string>{"next"});
    EXPECT_TRUE(next.isFinished() && !next.isCanceled());
}

TEST_F(HandOffTest, AtQuitWaitingRequestsAreCancelledAndTheRunningOnesResultDropped) {
    auto owner = makeOwner(HandOff::Order::serial);
    std::atomic<int> worked{0};
    QFuture<void> running = request(*owner, "running", &worked);
    QFuture<void> waiting = request(*owner, "waiting", &worked);
    QFuture<void> turn = owner->handOff.inTurn([] { ADD_FAILURE() << "a turn after quit ran"; });
    owner.reset();
    EXPECT_TRUE(waiting.isCanceled() && waiting.isFinished()) << "nobody waits for a request that never starts";
    EXPECT_TRUE(turn.isCanceled());
    // The work already handed to the executor ends (whoever owns the executor waits for it) ...
    while (executor->runOne()) runQueue();
    EXPECT_EQ(worked, 1);
    EXPECT_TRUE(running.isFinished()) << "... and its result is dropped";
}

TEST_F(HandOffTest, ComputedResultsAndGuardedCallbacksStopWithTheOwner) {
    auto owner = makeOwner();
    QFuture<int> kept = owner->handOff.compute([] { return 42; });
    QFuture<int> dropped = owner->handOff.compute([] { return 43; });
    int calls = 0;
    std::function<void(int)> callback = owner->handOff.guarded([&calls](int add) { calls += add; });
    callback(2);
    executor->runOne();
    runQueue();
    ASSERT_TRUE(kept.isFinished());
    EXPECT_EQ(kept.result(), 42);
    owner.reset();
    executor->runOne();
    runQueue();
    EXPECT_TRUE(dropped.isFinished());
    EXPECT_EQ(dropped.resultCount(), 0);
    callback(5);
    EXPECT_EQ(calls, 2) << "a callback handed out before the owner went does nothing after";
}

TEST_F(HandOffTest, ASenderRunsJobsOnTheOwnersThreadOnlyWhileItLives) {
    auto owner = makeOwner();
    HandOff::Sender sender = owner->handOff.sender();
    std::thread worker([sender, o = owner.get()] { sender.send([o] { o->applied.push_back("progress"); }); });
    worker.join();
    EXPECT_TRUE(owner->applied.empty()) << "nothing runs on the worker";
    runQueue();
    EXPECT_EQ(owner->applied, std::vector<std::string>{"progress"});
    sender.send([o = owner.get()] { o->applied.push_back("late"); });
    owner.reset();
    runQueue();
}

// Owners come and go while their works run on real threads and their results
// arrive: no result may reach an owner that is gone, none may be lost for one
// that stays, and a serial owner's works never overlap.
TEST(HandOffRace, OwnersDestroyedWhileTheirWorksRunOnRealThreads) {
    auto queue = std::make_shared<ManualOwner>();
    std::vector<std::shared_ptr<ThreadExecutor>> pool;
    for (int i = 0; i < 4; ++i) pool.push_back(std::make_shared<ThreadExecutor>());
    // Several workers behind one executor, as the thread pool is.
    struct Spread : tessik::WorkExecutor {
        std::vector<std::shared_ptr<ThreadExecutor>> workers;
        std::atomic<size_t> next{0};
        void post(std::function<void()> job) override { workers[next++ % workers.size()]->post(std::move(job)); }
    };
    auto executor = std::make_shared<Spread>();
    executor->workers = pool;

    std::atomic<bool> overlapped{false};
    std::atomic<int> started{0};
    int keptApplied = 0;
    constexpr int rounds = 200;
    for (int round = 0; round < rounds; ++round) {
        const auto order = round % 2 ? HandOff::Order::serial : HandOff::Order::parallel;
        auto doomed = std::make_unique<Owner>(executor, queue, order);
        auto kept = std::make_unique<Owner>(executor, queue, order);
        // How many works of each owner run now.
        const std::pair<Owner*, std::shared_ptr<std::atomic<int>>> owners[] = {
            {doomed.get(), std::make_shared<std::atomic<int>>(0)}, {kept.get(), std::make_shared<std::atomic<int>>(0)}};
        for (int i = 0; i < 4; ++i) {
            for (const auto& [owner, running] : owners) {
                auto work = [&, running, serial = order == HandOff::Order::serial, i] {
                    ++started;
                    if (serial && ++*running > 1) overlapped = true;
                    std::this_thread::sleep_for(std::chrono::microseconds(50 * (i % 3)));
                    if (serial) --*running;
                    return std::string(64, char('a' + i));
                };
                if (i % 2)
                    owner->handOff.run(work, [owner](std::string r) { owner->applied.push_back(std::move(r)); });
                else
                    owner->handOff.latest(work, [owner](std::string r) { owner->applied.push_back(std::move(r)); });
            }
        }
        // Some results are in, some works still run, when the doomed owner goes.
        queue->runOne();
        doomed.reset();
        queue->drainUntil([&] { return kept->applied.size() >= 3; }, std::chrono::seconds(30));
        // Two run() results and the newest latest() one.
        EXPECT_EQ(kept->applied.size(), 3u) << "round " << round;
        keptApplied += int(kept->applied.size());
        kept.reset();
    }
    for (auto& worker : pool) worker.reset();  // joins: every work has ended
    while (queue->runOne()) {
    }
    EXPECT_FALSE(overlapped) << "two works of a serial owner ran at once";
    EXPECT_EQ(keptApplied, rounds * 3);
    EXPECT_GT(started, 0);
}

// The production path: the model's thread pool and the GUI thread's event
// loop. Owners go while their works run, after they ended and while their
// results are queued; under AddressSanitizer a result reaching a gone owner
// is a use after free. (Qt's own locks are outside ThreadSanitizer's view, so
// the same race under that sanitizer is HandOffRace, on plain threads.)
TEST(EventLoopHandOff, OwnersDestroyedWhileTheirWorksRunOnTheThreadPool) {
    auto pool = std::make_shared<ThreadPoolExecutor>();
    auto loop = std::make_shared<MainThreadQueue>();
    int keptApplied = 0;
    for (int round = 0; round < 100; ++round) {
        auto doomed = std::make_unique<Owner>(pool, loop);
        Owner kept(pool, loop);
        for (Owner* owner : {doomed.get(), &kept})
            for (int i = 0; i < 3; ++i)
                owner->handOff.run(
                    [i] {
                        std::this_thread::sleep_for(std::chrono::microseconds(30 * i));
                        return std::vector<std::string>(50, std::string(32, 'x'));
                    },
                    [owner](std::vector<std::string> result) { owner->applied.push_back(result.front()); });
        if (round % 3 == 0) pool->waitForIdle();  // every result is queued
        if (round % 3 == 1) QCoreApplication::processEvents();
        doomed.reset();
        pool->waitForIdle();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        keptApplied += int(kept.applied.size());
    }
    EXPECT_EQ(keptApplied, 300);
}

}  // namespace
}  // namespace varneth::test

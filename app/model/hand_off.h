#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <QFuture>
#include <QPromise>

namespace tessik {
class OwnerQueue;
class WorkExecutor;
}  // namespace tessik

namespace varneth {

// The one way work leaves the GUI thread and its result comes back.
//
// An owner (the model, a page's figures, the territory map) holds a HandOff
// for each kind of work it sends off. The work runs on the executor; its
// result is applied on the GUI thread, through the main queue, only while the
// HandOff still lives, and for latest() only while no newer request was made
// of it. The owner holding its HandOff is what makes "the HandOff lives" mean
// "the owner lives"; both are asked on the GUI thread, where the owner is
// destroyed, so a result never reaches an owner that went while it was on
// its way.
//
// A serial HandOff runs its requests one after the other: each starts once
// the one before has been applied or dropped, so no two of its works overlap
// and each starts from what the one before left on the GUI thread.
//
// Threads. Made, used and destroyed on the GUI thread (the thread the main
// queue runs its jobs on). `work` runs on an executor thread: it must not
// throw and holds copies of what it reads, never the owner. `apply` runs on
// the GUI thread. Only a Sender may be used from other threads.
//
// The futures returned finish on the GUI thread once the result was applied
// or dropped; they are cancelled when the work never ran (the executor
// dropped it) or never started (the HandOff went while it waited its turn).
// The HandOff never waits for work: whoever owns the executor does that at
// quit, and what then still comes back is dropped.
class HandOff {
    struct State;
    struct Ticket;

public:
    enum class Order {
        // Works run side by side, as many as the executor has threads.
        parallel,
        // Each request starts once the one before has been applied or dropped.
        serial,
    };

    HandOff(std::shared_ptr<tessik::WorkExecutor> executor, std::shared_ptr<tessik::OwnerQueue> mainQueue,
            Order order = Order::parallel);
    // Results on their way are dropped, requests waiting for their turn too.
    ~HandOff();
    HandOff(const HandOff&) = delete;
    HandOff& operator=(const HandOff&) = delete;

    // Runs work() on the executor, then apply(result) on the GUI thread (apply()
    // when work returns nothing).
    template <class Work, class Apply>
    QFuture<void> run(Work work, Apply apply) {
        return start(std::move(work), std::move(apply), false);
    }

    // As run(), and supersedes every earlier request: only the result of the
    // newest request made by latest() (and not superseded since) is applied.
    template <class Work, class Apply>
    QFuture<void> latest(Work work, Apply apply) {
        supersede();
        return start(std::move(work), std::move(apply), true);
    }

    // Drops the results of the latest() requests made so far: what they were
    // for has moved on.
    void supersede();

    // The result of work() as a future, which has no result when it was dropped.
    template <class Work>
    auto compute(Work work) -> QFuture<std::decay_t<std::invoke_result_t<Work&>>> {
        using Result = std::decay_t<std::invoke_result_t<Work&>>;
        auto promise = std::make_shared<QPromise<Result>>();
        promise->start();
        QFuture<Result> future = promise->future();
        launch(false, [work = std::make_shared<Work>(std::move(work)), promise](Delivery delivery) mutable {
            auto result = std::make_shared<Result>((*work)());
            std::move(delivery)([promise = std::move(promise), result](bool wanted) {
                if (wanted) promise->addResult(std::move(*result));
                promise->finish();
            });
        });
        return future;
    }

    // Serial only: runs step() on the GUI thread when its turn comes. The
    // requests the step makes of this HandOff belong to its turn, which ends
    // once they are applied or dropped (at once when it makes none). The
    // future finishes when the turn ends.
    QFuture<void> inTurn(std::function<void()> step);

    // Runs `f` with the arguments given, on the GUI thread, only while the
    // HandOff lives: for callbacks the owner hands out (a dialog's answer, a
    // timer, a watcher) that may come after it is gone.
    template <class F>
    auto guarded(F f) const {
        return [state = std::weak_ptr<State>(state_), f = std::move(f)](auto&&... args) mutable {
            if (isAlive(state)) f(std::forward<decltype(args)>(args)...);
        };
    }

    // Carries jobs from any thread to the GUI thread, where each runs only
    // while its HandOff lives (a patrol's progress reports).
    class Sender {
    public:
        void send(std::function<void()> job) const;

    private:
        friend class HandOff;
        explicit Sender(std::shared_ptr<State> state) : state_(std::move(state)) {}
        std::shared_ptr<State> state_;
    };
    Sender sender() const { return Sender(state_); }

private:
    // Given to a work on the executor, once: hands `land` to the GUI thread,
    // where it is called with whether the result is still wanted.
    class Delivery {
    public:
        void operator()(std::function<void(bool wanted)> land) &&;

    private:
        friend class HandOff;
        std::shared_ptr<Ticket> ticket_;
    };

    template <class Work, class Apply>
    QFuture<void> start(Work work, Apply apply, bool pinned) {
        using Result = std::decay_t<std::invoke_result_t<Work&>>;
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        QFuture<void> future = promise->future();
        // Shared, so that neither needs to be copyable; the apply is let go
        // by the worker before it is sent, so it is destroyed on the GUI thread.
        launch(pinned, [work = std::make_shared<Work>(std::move(work)), apply = std::make_shared<Apply>(std::move(apply)),
                        promise](Delivery delivery) mutable {
            if constexpr (std::is_void_v<Result>) {
                (*work)();
                std::move(delivery)([apply = std::move(apply), promise = std::move(promise)](bool wanted) {
                    if (wanted) (*apply)();
                    promise->finish();
                });
            } else {
                auto result = std::make_shared<Result>((*work)());
                std::move(delivery)([apply = std::move(apply), promise = std::move(promise), result](bool wanted) {
                    if (wanted) (*apply)(std::move(*result));
                    promise->finish();
                });
            }
        });
        return future;
    }

    // Posts `work` to the executor now, or when its turn comes.
    void launch(bool pinned, std::function<void(Delivery)> work);
    static bool isAlive(const std::weak_ptr<State>& state);

    std::shared_ptr<State> state_;
};

}  // namespace varneth

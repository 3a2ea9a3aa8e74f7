#pragma once

// Private to the model's .cpp files.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "model/executor.h"

namespace varneth::detail {

// Jobs that must run one after the other, in posting order, on a pool that
// runs jobs in parallel (writes of one file). At most one executor job drains
// the queue at a time. Post on one thread (the GUI thread).
class SerialQueue {
public:
    void post(Executor& executor, std::function<void()> job) {
        {
            std::lock_guard lock(state_->mutex);
            state_->jobs.push_back(std::move(job));
            if (state_->draining) return;
            state_->draining = true;
        }
        executor.post([state = state_] {
            for (;;) {
                std::function<void()> next;
                {
                    std::lock_guard lock(state->mutex);
                    if (state->jobs.empty()) {
                        state->draining = false;
                        return;
                    }
                    next = std::move(state->jobs.front());
                    state->jobs.pop_front();
                }
                next();
            }
        });
    }

private:
    struct State {
        std::mutex mutex;
        std::deque<std::function<void()>> jobs;
        bool draining = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace varneth::detail

#pragma once

#include <functional>

namespace tessik {

// Runs jobs on some worker thread (the application backs it with a thread
// pool; tests run jobs when they choose). Jobs may run in any order and in
// parallel; they must not throw.
class WorkExecutor {
public:
    virtual ~WorkExecutor() = default;
    virtual void post(std::function<void()> job) = 0;
};

}  // namespace tessik

#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "scan/owner_queue.h"
#include "scan/work_executor.h"

namespace tessik::test {

// Runs posted jobs only when the test says so, on the test's thread.
struct ManualExecutor : WorkExecutor {
    std::deque<std::function<void()>> jobs;
    void post(std::function<void()> job) override { jobs.push_back(std::move(job)); }
    bool runOne() {
        if (jobs.empty()) return false;
        auto job = std::move(jobs.front());
        jobs.pop_front();
        job();
        return true;
    }
};

// Keeps posted jobs with their delays; thread-safe so real workers can post.
struct ManualOwner : OwnerQueue {
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<std::function<void()>> jobs;
    std::vector<std::chrono::milliseconds> delays;
    void post(std::function<void()> job, std::chrono::milliseconds delay) override {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
            delays.push_back(delay);
        }
        posted.notify_all();
    }
    bool runOne() {
        std::function<void()> job;
        {
            std::lock_guard lock(mutex);
            if (jobs.empty()) return false;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        job();
        return true;
    }
    // Runs jobs as they come until `done` holds (or a generous time passes).
    template <class Pred>
    bool drainUntil(Pred done, std::chrono::seconds limit = std::chrono::seconds(60)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (runOne()) continue;
            std::unique_lock lock(mutex);
            if (!posted.wait_until(lock, deadline, [&] { return !jobs.empty(); })) return done();
        }
        return true;
    }
    // Runs jobs as they come until `done` holds, which may come true with
    // nothing posted (it is looked at every few milliseconds meanwhile), or
    // until `limit` has passed; returns done().
    template <class Pred>
    bool runUntil(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (runOne()) continue;
            if (std::chrono::steady_clock::now() >= deadline) return done();
            std::unique_lock lock(mutex);
            posted.wait_for(lock, std::chrono::milliseconds(5), [&] { return !jobs.empty(); });
        }
        return true;
    }
};

// One real worker thread running jobs in order.
struct ThreadExecutor : WorkExecutor {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    std::thread thread{[this] {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                cv.wait(lock, [&] { return stopping || !jobs.empty(); });
                if (jobs.empty()) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
    }};
    void post(std::function<void()> job) override {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        cv.notify_all();
    }
    ~ThreadExecutor() override {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        cv.notify_all();
        thread.join();
    }
};

}  // namespace tessik::test

#include "platform/thread_pool_executor.h"

#include <QThreadPool>

namespace varneth {

ThreadPoolExecutor::ThreadPoolExecutor() : pool_(std::make_unique<QThreadPool>()) {}

ThreadPoolExecutor::~ThreadPoolExecutor() { pool_->waitForDone(); }

void ThreadPoolExecutor::post(std::function<void()> job) { pool_->start(std::move(job)); }

void ThreadPoolExecutor::waitForIdle() { pool_->waitForDone(); }

}  // namespace varneth

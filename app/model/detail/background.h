#pragma once

// Private to the model's .cpp files.

#include <memory>
#include <type_traits>
#include <utility>

#include <QFuture>
#include <QPointer>
#include <QPromise>

#include "model/executor.h"
#include "model/main_thread.h"

namespace varneth::detail {

// Runs `work()` on the executor, then `apply(result)` on the GUI thread while
// `owner` still exists. The returned future finishes once `apply` has run or
// was skipped (also when the executor drops the job unrun). `work` must not
// throw and must hold only copies of what it needs, never the owner.
template <class Work, class Apply>
QFuture<void> runInBackground(Executor& executor, QObject* owner, Work work, Apply apply) {
    using Result = std::decay_t<std::invoke_result_t<Work&>>;
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    auto shared = std::make_shared<std::pair<Work, Apply>>(std::move(work), std::move(apply));
    executor.post([shared, promise, guard = QPointer<QObject>(owner)]() mutable {
        auto result = std::make_shared<Result>(shared->first());
        postToMainThread([shared, promise, result, guard = std::move(guard)] {
            if (guard) shared->second(std::move(*result));
            promise->finish();
        });
    });
    return future;
}

// A future that has finished already.
inline QFuture<void> finishedFuture() {
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

template <class T>
QFuture<T> finishedFuture(T value) {
    QPromise<T> promise;
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return promise.future();
}

// A promise that several callbacks can share; finishing it twice is harmless.
// A promise dropped unfinished (its job never ran, or the model went first)
// finishes as cancelled, so nobody waits for it forever.
using SharedPromise = std::shared_ptr<QPromise<void>>;
inline SharedPromise startedPromise() {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    return promise;
}

}  // namespace varneth::detail

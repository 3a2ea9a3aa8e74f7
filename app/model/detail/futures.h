#pragma once

// Private to the model's .cpp files.

#include <memory>
#include <utility>

#include <QFuture>
#include <QPromise>

namespace varneth::detail {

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

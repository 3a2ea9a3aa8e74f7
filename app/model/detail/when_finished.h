#pragma once

// Private to the model's .cpp files.

#include <optional>
#include <type_traits>
#include <utility>

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

namespace varneth::detail {

// Calls `then` on `owner`'s thread once `future` has finished, also when it
// has finished already (then on a later turn of the event loop); never when
// `owner` is gone first. A QFutureWatcher child of `owner` carries it, so no
// continuation outlives the model (QFuture::then with a context asserts on
// Qt 6.4 when the context dies). `then` receives the result, or nothing when
// the future ended without one (its promise was dropped).
template <class T, class Then>
void whenFinished(QObject* owner, QFuture<T> future, Then then) {
    auto* watcher = new QFutureWatcher<T>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner,
                     [watcher, then = std::move(then)]() mutable {
                         watcher->deleteLater();
                         if constexpr (std::is_void_v<T>) {
                             then();
                         } else {
                             QFuture<T> done = watcher->future();
                             std::optional<T> result;
                             if (done.resultCount() > 0) result = done.result();
                             then(std::move(result));
                         }
                     });
    watcher->setFuture(std::move(future));
}

}  // namespace varneth::detail

#pragma once

// Private to the model's .cpp files: what the Trash, Desktop and organise
// areas share.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QString>

#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/executor.h"
#include "model/main_thread.h"

namespace varneth {

// Moves of the user's files (Trash, stash, organise and their undo) run one at
// a time: each starts on the GUI thread once the one before has applied its
// result, so it reads the undo records and findings that one left, as if every
// action ran to its end at once.
struct AppModel::FileActionQueue {
    struct Waiting {
        FileAction action;
        std::shared_ptr<QPromise<void>> promise;
    };
    std::deque<Waiting> waiting;
    bool running = false;
};

namespace detail {

// Runs `work()` on the executor and finishes the returned future with its
// result on the GUI thread. `work` must not throw and holds only copies.
template <class T, class Work>
QFuture<T> computeInBackground(Executor& executor, Work work) {
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    executor.post([work = std::move(work), promise]() mutable {
        auto result = std::make_shared<T>(work());
        postToMainThread([promise, result] {
            promise->addResult(std::move(*result));
            promise->finish();
        });
    });
    return future;
}

// A count as shown in messages: plain decimal, no grouping.
inline QString number(int64_t value) { return QString::number(value); }

// " Not moved: “a”, “b” and 3 more." for the names given; empty for none.
QString namedItemsTail(const QString& lead, const std::vector<std::string>& names);

// Both places of each moved item: where it was and where it went.
std::vector<tessik::FileUrl> bothPlaces(const std::vector<tessik::TrashedItem>& items);
std::vector<tessik::FileUrl> bothPlaces(const std::vector<tessik::StashedItem>& items);

// The names of the items a stash or organise run did not move, in the order
// of its failures. A failure of the run's folder itself (a refusal, a listing
// or journal failure) names no item.
std::vector<std::string> unmovedNames(const tessik::StashOperation& operation, const tessik::FileUrl& folder);

// After our own moves: the browse totals that could count the items (at the
// places they left and the places they went) are forgotten, and the open
// folder is listed again when the moves touched it.
void forgetMovedItems(AppModel& model, const std::vector<tessik::FileUrl>& items);

}  // namespace detail
}  // namespace varneth

#include "model/main_thread.h"

#include <memory>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

namespace varneth {

void postToMainThread(std::function<void()> job) {
    // Qt copies the functor; keep the job itself in one shared place.
    auto shared = std::make_shared<std::function<void()>>(std::move(job));
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [shared] { (*shared)(); }, Qt::QueuedConnection);
}

void MainThreadQueue::post(std::function<void()> job, std::chrono::milliseconds delay) {
    if (delay.count() <= 0) {
        postToMainThread(std::move(job));
        return;
    }
    // Timers can only be started on the thread that runs them.
    auto shared = std::make_shared<std::function<void()>>(std::move(job));
    postToMainThread([shared, delay] {
        QTimer::singleShot(delay, QCoreApplication::instance(), [shared] { (*shared)(); });
    });
}

}  // namespace varneth

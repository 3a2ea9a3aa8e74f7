#include "support/app/event_loop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>

namespace varneth::test {

bool processEventsUntil(const std::function<bool()>& done, int maxRounds) {
    for (int round = 0; round < maxRounds; ++round) {
        if (done()) return true;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    return done();
}

void drainEvents() {
    for (int round = 0; round < 3; ++round) {
        // Pictures drawn on the shared pool (the art) arrive as the event
        // loop would deliver them a moment later.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

}  // namespace varneth::test

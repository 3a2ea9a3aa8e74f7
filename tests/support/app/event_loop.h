#pragma once

#include <functional>

namespace varneth::test {

// Runs posted and queued events until `done` holds or `maxRounds` rounds pass;
// returns whether `done` held. Never sleeps: queued calls only need the loop.
bool processEventsUntil(const std::function<bool()>& done, int maxRounds = 1000);

// Runs every event already posted, including deferred deletes.
void drainEvents();

}  // namespace varneth::test

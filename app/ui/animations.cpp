/*
 * Keeps the shared animation switch in one atomic flag, on at start and read and written with
 * relaxed ordering.
 */
#include "ui/animations.h"

#include <atomic>

namespace varneth::Animations {

namespace {
std::atomic<bool> gEnabled{true};
}

bool enabled() { return gEnabled.load(std::memory_order_relaxed); }
void setEnabled(bool enabled) { gEnabled.store(enabled, std::memory_order_relaxed); }

}  // namespace varneth::Animations

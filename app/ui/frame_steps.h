#pragma once

#include <functional>

class QObject;

namespace varneth::FrameSteps {

// Runs `step` on a later frame, one step per frame for all who post: the
// event loop runs a step, paints what it changed and waits for the next
// frame before it runs the next one. Work a change brings (a page's
// sections, pictures of a transition, a page let go) posted as steps spreads
// over frames, where queued calls run back to back, one long stretch in
// which nothing new reaches the screen and no input is read. A step whose
// `context` is gone is dropped. With animations off (tests, the screen
// renderer) a step runs two turns of the loop on, without waiting for time
// to pass: the turn between lays out and paints what the last one changed.
void post(QObject* context, std::function<void()> step);

// Steps waiting for their frame.
int pending();

}  // namespace varneth::FrameSteps

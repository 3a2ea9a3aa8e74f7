#pragma once

#include <QStringList>

#include <functional>

class QWidget;

namespace varneth::test {

// Some views draw their picture off the GUI thread (our art on a worker, the
// territory map on the model's executor) and show it a few turns of the event
// loop after they are painted or resized. Paints `root`, runs `settle` (the
// model's jobs) and the event loop until every such view shown in `root`
// shows the picture for its current size, realms and look. Gives the names of
// those still drawing when it gave up waiting (after some seconds).
QStringList unfinishedPictures(QWidget* root, const std::function<void()>& settle);

}  // namespace varneth::test

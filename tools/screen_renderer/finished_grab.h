#pragma once

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <cstdio>
#include <functional>

#include "support/app/finished_pictures.h"

namespace varneth {

// `widget`'s picture once the views in it that draw off the GUI thread (the
// mascot and other art, the territory map) have drawn. A view still drawing
// after the wait is named on stderr and clears `ok`, so no blank mascot or
// map passes for a finished picture. `settle` runs the model's jobs where the
// picture's state allows it; without it only the event loop runs.
inline QImage finishedGrab(QWidget* widget, bool& ok, const std::function<void()>& settle = {}) {
    const QStringList drawing = test::unfinishedPictures(widget, settle);
    if (!drawing.isEmpty()) {
        std::fprintf(stderr, "still drawing in %s: %s\n", qPrintable(widget->objectName()),
                     qPrintable(drawing.join(QStringLiteral(", "))));
        ok = false;
    }
    return widget->grab().toImage();
}

}  // namespace varneth

#include "support/app/finished_pictures.h"

#include <QElapsedTimer>
#include <QThread>
#include <QWidget>

#include "screens/territories/territory_map_view.h"
#include "support/app/event_loop.h"
#include "ui/art_view.h"

namespace varneth::test {

namespace {

QString nameOf(const QWidget* view) {
    return view->objectName().isEmpty() ? QString::fromLatin1(view->metaObject()->className()) : view->objectName();
}

QStringList stillDrawing(QWidget* root) {
    QStringList names;
    const auto shown = [root](const QWidget* view) { return view->isVisibleTo(root) && !view->size().isEmpty(); };
    for (const ArtView* art : root->findChildren<ArtView*>())
        if (shown(art) && !art->pictureIsCurrent()) names << nameOf(art) + QStringLiteral(" (") + art->assetName() + QLatin1Char(')');
    for (const TerritoryMapView* map : root->findChildren<TerritoryMapView*>())
        if (shown(map) && !map->summaries().empty() && !map->pictureIsCurrent()) names << nameOf(map);
    return names;
}

}  // namespace

QStringList unfinishedPictures(QWidget* root, const std::function<void()>& settle) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const QStringList drawing = stillDrawing(root);
        // Bounded only so that a view that never finishes is named, not waited on for ever.
        if (drawing.isEmpty() || waited.elapsed() > 10'000) return drawing;
        // A paint asks for a picture not asked for yet; the jobs make it; the
        // event loop brings it to the view.
        root->grab();
        if (settle) settle();
        drainEvents();
        if (!stillDrawing(root).isEmpty()) QThread::msleep(2);
    }
}

}  // namespace varneth::test

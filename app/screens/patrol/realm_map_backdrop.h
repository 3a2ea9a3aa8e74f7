#pragma once

#include <cstdint>

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include "realms/realm_identity.h"
#include "realms/seeded_generator.h"

class QPainter;

namespace varneth {

// The small territory sketch behind a realm's shield in the patrol header: a
// pale jittered blob with a dashed edge and a scatter of faint dots. Seeded
// from the shield (its species aside), so each realm keeps its own territory
// on every launch and machine, and a repainted shield gets a new one.
struct RealmMapBackdrop {
    // 64-bit FNV-1a of "shape|division|primary|secondary|charge".
    static uint64_t seed(const tessik::RealmIdentity& identity);
    // The closed blob of 10 to 14 straight edges around the rectangle's centre.
    static QPainterPath blobPath(const QRectF& rect, tessik::SeededGenerator& generator);

    struct Mark {
        QPointF centre;
        double radius = 0;
    };
    struct Drawing {
        QPainterPath blob;
        std::vector<Mark> marks;  // six groups of three to five
    };
    // The whole drawing's geometry for a canvas, from a fresh generator.
    static Drawing drawing(const QSizeF& size, const tessik::RealmIdentity& identity);

    struct Colours {
        QColor paperShade;
        QColor ink;
    };
    static void draw(QPainter& painter, const QSizeF& size, const tessik::RealmIdentity& identity,
                     const Colours& colours);
};

// Paints the backdrop and a ring in the realm's colour over it; takes no clicks.
class RealmMapBackdropView : public QWidget {
    Q_OBJECT
public:
    RealmMapBackdropView(const tessik::RealmIdentity& identity, QWidget* parent = nullptr);
    void setIdentity(const tessik::RealmIdentity& identity);
    // The ring's colour; invalid for none.
    void setRingColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    tessik::RealmIdentity identity_;
    QColor ring_;
};

}  // namespace varneth

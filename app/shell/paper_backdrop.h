#pragma once

#include <QWidget>

class QPainter;

namespace varneth {

struct Look;

// Paper with a faint grain of ink dots, behind windows, sheets and the tray
// panel. Children lie on top of it; it takes no clicks of its own.
class PaperBackdrop : public QWidget {
    Q_OBJECT
public:
    explicit PaperBackdrop(QWidget* parent = nullptr);

    // Draws the backdrop over `rect` (for widgets that paint their own).
    static void paint(QPainter& painter, const QRectF& rect, const Look& look);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace varneth

#pragma once

#include <QWidget>

class QPainter;

namespace varneth {

struct Look;

// Paper with a faint grain of ink dots, behind windows and sheets: a
// container whose children lie on top of the grain.
class PaperBackdrop : public QWidget {
    Q_OBJECT
public:
    explicit PaperBackdrop(QWidget* parent = nullptr);

    // Draws the backdrop over `rect` (for widgets that paint their own); only
    // the grain within `exposed` when one is given.
    static void paint(QPainter& painter, const QRectF& rect, const Look& look, const QRectF& exposed = {});

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace varneth

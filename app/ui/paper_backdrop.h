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

// The content of a scrolling page over the window's paper: it paints the
// paper under itself, exactly as the backdrop would show through, so it is
// opaque and a scroll moves the pixels already drawn and paints only the strip
// that comes into view (over a see-through page, every step repaints the whole
// visible page). Without a backdrop above it, it stays see-through.
class PaperContent : public QWidget {
    Q_OBJECT
public:
    explicit PaperContent(QWidget* parent = nullptr);

    // While one lives, pictures taken of pages (a page moving in over the
    // paper) leave the paper out, as a see-through page would.
    class PictureScope {
    public:
        PictureScope();
        ~PictureScope();
        PictureScope(const PictureScope&) = delete;
        PictureScope& operator=(const PictureScope&) = delete;
    };

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void findBackdrop();
    QWidget* backdrop_ = nullptr;
};

}  // namespace varneth

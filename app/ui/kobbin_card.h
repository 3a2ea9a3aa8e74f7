#pragma once

#include <QWidget>

class QPainter;
class QVBoxLayout;

namespace varneth {

struct Look;

// The card look around grouped content: the content padded on every edge over
// the card surface in an unevenly rounded, stroked shape with a hard shadow
// 3 right and 3 down. The shadow lies inside the widget, so the card's own
// shape is 3 smaller than the widget in both directions.
class KobbinCard : public QWidget {
    Q_OBJECT
public:
    explicit KobbinCard(double padding = 18, QWidget* parent = nullptr);

    double padding() const { return padding_; }
    // A vertical layout for the content, already inside the padding.
    QVBoxLayout* contentLayout();
    // The card's shape within the widget, before the shadow is added.
    QRectF cardRect() const;
    // Draws the keyboard focus ring on the card's edge, for a card that is
    // the face of a button.
    void setFocusRingShown(bool shown);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void paintSlices(QPainter& painter, const Look& look);
    double padding_;
    bool focusRing_ = false;
    QVBoxLayout* layout_ = nullptr;
};

}  // namespace varneth

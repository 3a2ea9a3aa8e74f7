#include "support/app/text_contrast.h"

#include <QFontInfo>
#include <QGraphicsEffect>
#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <cmath>

#include "ui/look.h"

namespace varneth::test {

namespace {

struct DrawnText {
    QString text;
    QColor color;
    QFont font;
    QTransform transform;
    QPointF baseline;
    QRectF box;    // in the root's pixels
    QRect clip;    // the part of the root the drawing widget could paint
    QPointer<QWidget> widget;
};

// Records the texts drawn through it and draws nothing.
class TextRecorder : public QPaintEngine {
public:
    explicit TextRecorder(std::vector<DrawnText>& out) : QPaintEngine(QPaintEngine::AllFeatures), out_(out) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState& state) override {
        if (state.state() & DirtyPen) pen_ = state.pen();
        if (state.state() & DirtyTransform) transform_ = state.transform();
        if (state.state() & DirtyOpacity) opacity_ = state.opacity();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawRects(const QRectF*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawPoints(const QPointF*, int) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        if (item.text().trimmed().isEmpty()) return;
        DrawnText drawn;
        drawn.text = item.text();
        drawn.color = pen_.color();
        drawn.color.setAlphaF(float(drawn.color.alphaF() * opacity_));
        drawn.font = item.font();
        drawn.transform = transform_;
        drawn.baseline = p;
        drawn.box = transform_.mapRect(QRectF(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent()));
        drawn.clip = systemClip().isEmpty() ? QRect() : systemClip().boundingRect();
        if (QPainter* painter = this->painter()) drawn.widget = dynamic_cast<QWidget*>(painter->device());
        out_.push_back(drawn);
    }

private:
    std::vector<DrawnText>& out_;
    QPen pen_;
    QTransform transform_;
    double opacity_ = 1.0;
};

class RecordingDevice : public QPaintDevice {
public:
    RecordingDevice(QSize size, std::vector<DrawnText>& out) : size_(size), engine_(out) {}
    QPaintEngine* paintEngine() const override { return &engine_; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth: return size_.width();
            case PdmHeight: return size_.height();
            case PdmWidthMM: return size_.width() * 254 / 960;
            case PdmHeightMM: return size_.height() * 254 / 960;
            case PdmNumColors: return 0;
            case PdmDepth: return 32;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY: return 96;
            case PdmDevicePixelRatio: return 1;
            case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize size_;
    mutable TextRecorder engine_;
};

QString nameOf(const QWidget* widget) {
    if (!widget) return QStringLiteral("?");
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (!w->objectName().isEmpty()) return w->objectName() + QStringLiteral(" (") + QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(')');
    return QString::fromLatin1(widget->metaObject()->className());
}

// A text drawn again over itself a pixel or so away, as a halo's copies are
// before the face, reads as its last copy: the ones under it only rim it.
bool coveredByLaterCopy(const std::vector<DrawnText>& texts, size_t index) {
    const DrawnText& under = texts[index];
    const QPointF at = under.transform.map(under.baseline);
    // A halo's copies are drawn one after the other.
    for (size_t later = index + 1; later < texts.size() && later <= index + 16; ++later) {
        const DrawnText& over = texts[later];
        const QPointF moved = over.transform.map(over.baseline) - at;
        if (over.text == under.text && over.widget == under.widget && over.font == under.font &&
            std::abs(moved.x()) <= 1.5 && std::abs(moved.y()) <= 1.5)
            return true;
    }
    return false;
}

// The copy of the same text drawn last before it a pixel or so away (a
// halo's, under its face), if any: what the letters are drawn over.
const DrawnText* copyUnder(const std::vector<DrawnText>& texts, size_t index) {
    const DrawnText& over = texts[index];
    const QPointF at = over.transform.map(over.baseline);
    for (size_t earlier = index; earlier-- > 0 && earlier + 16 >= index;) {
        const DrawnText& under = texts[earlier];
        const QPointF moved = under.transform.map(under.baseline) - at;
        if (under.text == over.text && under.widget == over.widget && under.font == over.font &&
            std::abs(moved.x()) <= 1.5 && std::abs(moved.y()) <= 1.5)
            return &under;
    }
    return nullptr;
}

}  // namespace

std::string ContrastFault::describe() const {
    return QStringLiteral("\"%1\" in %2: %3:1, needs %4:1")
        .arg(text, widget, QString::number(ratio, 'f', 2), QString::number(needed, 'f', 1))
        .toStdString();
}

std::vector<ContrastFault> textContrastFaults(QWidget* root) {
    std::vector<DrawnText> texts;
    {
        // A widget drawn through a graphics effect (a press's) is recorded
        // with its place counted twice, so its text was weighed against some
        // other part of the picture. At rest such an effect draws the widget
        // as it is: the recording pass goes without them.
        std::vector<QPointer<QGraphicsEffect>> paused;
        QList<QWidget*> widgets = root->findChildren<QWidget*>();
        widgets.prepend(root);
        for (QWidget* widget : widgets)
            if (QGraphicsEffect* effect = widget->graphicsEffect(); effect && effect->isEnabled()) {
                effect->setEnabled(false);
                paused.emplace_back(effect);
            }
        RecordingDevice device(root->size(), texts);
        root->render(&device, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        for (const QPointer<QGraphicsEffect>& effect : paused)
            if (effect) effect->setEnabled(true);
    }
    const QImage shown = root->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    std::vector<ContrastFault> faults;
    for (size_t i = 0; i < texts.size(); ++i) {
        const DrawnText& drawn = texts[i];
        if (coveredByLaterCopy(texts, i)) continue;
        if (drawn.widget && !drawn.widget->isEnabled()) continue;
        if (drawn.color.alpha() == 0) continue;
        QRect box = drawn.box.toAlignedRect().intersected(shown.rect());
        if (!drawn.clip.isNull()) box = box.intersected(drawn.clip);
        if (box.width() < 3 || box.height() < 3) continue;
        // The letters' own pixels, a pixel wider all round, are not background.
        QImage letters(box.size(), QImage::Format_ARGB32_Premultiplied);
        letters.fill(Qt::transparent);
        {
            QPainter painter(&letters);
            painter.setTransform(drawn.transform * QTransform::fromTranslate(-box.left(), -box.top()));
            painter.setFont(drawn.font);
            painter.setPen(Qt::black);
            painter.drawText(drawn.baseline, drawn.text);
        }
        QHash<QRgb, int> counts;
        for (int y = 0; y < box.height(); ++y)
            for (int x = 0; x < box.width(); ++x) {
                bool letter = false;
                for (int dy = -1; dy <= 1 && !letter; ++dy)
                    for (int dx = -1; dx <= 1 && !letter; ++dx) {
                        const int lx = x + dx, ly = y + dy;
                        if (lx >= 0 && ly >= 0 && lx < box.width() && ly < box.height() && qAlpha(letters.pixel(lx, ly)) > 0)
                            letter = true;
                    }
                if (!letter) ++counts[shown.pixel(box.left() + x, box.top() + y) | 0xff000000u];
            }
        if (counts.isEmpty()) continue;
        QRgb background = 0;
        int most = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > most) {
                most = it.value();
                background = it.key();
            }
        if (most < 8) continue;
        const QColor under = QColor::fromRgb(background);
        // A face drawn over its halo shows the halo through where it is not opaque.
        const DrawnText* halo = copyUnder(texts, i);
        const QColor text = composite(drawn.color, halo ? composite(halo->color, under) : under);
        const double ratio = contrastRatio(text, under);
        const QFontInfo info(drawn.font);
        const double needed = minimumTextContrast(info.pixelSize(), info.bold() || drawn.font.weight() >= QFont::Bold);
        // A hundredth below, for the rounding of colours to bytes.
        if (ratio + 0.01 < needed) faults.push_back({drawn.text, nameOf(drawn.widget), ratio, needed});
    }
    return faults;
}

}  // namespace varneth::test

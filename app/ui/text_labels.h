#pragma once

#include <QLabel>

#include <memory>

class QTextLayout;

namespace varneth {

// Labels for the screens' texts. All show plain text only: a name or path
// that looks like markup is shown as it stands.

// One line, shortened in the middle ("…") when it does not fit, so both the
// start and the end of a path stay visible. The full text is the tool tip.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);
    void setFullText(const QString& text);
    QString fullText() const { return full_; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refit();
    QString full_;
};

// Wraps at word boundaries (and inside a word, such as a long path, that is
// wider than a line) and asks its layout for the height its width needs.
class WrappedLabel : public QWidget {
    Q_OBJECT
public:
    explicit WrappedLabel(const QString& text = {}, QWidget* parent = nullptr);
    ~WrappedLabel() override;
    void setText(const QString& text);
    QString text() const { return text_; }
    void setColor(const QColor& color);
    QColor color() const { return color_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void forgetHeights();

    QString text_;
    QColor color_;
    // Layouts ask for the height at a few widths, again and again while a
    // window is laid out; each answer is a fresh text layout.
    struct Fit {
        int width = -1;
        int height = 0;
    };
    mutable Fit fits_[4];
    mutable int nextFit_ = 0;
    mutable int naturalWidth_ = -1;
    // The lines drawn at the last width painted, kept for the next paint (a
    // page scrolling repaints every label it shows, each time).
    std::unique_ptr<QTextLayout> painted_;
    int paintedWidth_ = -1;
};

// One line drawn smaller, down to 70% of its font size, when it does not fit.
class ShrinkLabel : public QWidget {
    Q_OBJECT
public:
    explicit ShrinkLabel(const QString& text = {}, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    void setColor(const QColor& color);
    void setAlignment(Qt::Alignment alignment);
    // The factor the text is drawn at in the current width.
    double scale() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor color_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};

}  // namespace varneth

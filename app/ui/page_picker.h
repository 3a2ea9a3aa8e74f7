#pragma once

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>

class QButtonGroup;

namespace varneth {

class ArrowChoice;
class PressAnimator;

// One segment of the page picker; its title is plain text.
class PickerSegment : public QAbstractButton {
    Q_OBJECT
public:
    PickerSegment(const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    PressAnimator* press_;
};

// A segmented control: one segment per title, exactly one chosen. As a
// group of radio buttons, Tab stops at the chosen segment only and the
// arrows choose the next or previous one from wherever the focus is in it.
class PagePicker : public QWidget {
    Q_OBJECT
public:
    explicit PagePicker(QWidget* parent = nullptr);

    void setSegments(const QStringList& titles);
    int currentIndex() const;
    // Chooses a segment without telling anyone.
    void setCurrentIndex(int index);
    PickerSegment* segment(int index) const;
    int count() const;

Q_SIGNALS:
    // The user chose a segment.
    void activated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void placeTabStop();

    QButtonGroup* group_;
    // The segments' keys: one Tab stop, at the chosen segment; the arrows choose.
    ArrowChoice* keys_ = nullptr;
};

}  // namespace varneth

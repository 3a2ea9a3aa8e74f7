#pragma once

#include <QAbstractButton>
#include <QWidget>

#include "ui/kobbin_card.h"

class QLabel;
class QStackedWidget;

namespace varneth {

class AppModel;
class ShownRefresh;
class RealmFigures;
class ShrinkLabel;
class WrappedLabel;

// A figure tile: a caption over the figure (or "Loading…") over a detail
// line, on the card look with a stripe of its colour along the top.
class MetricCard : public KobbinCard {
    Q_OBJECT
public:
    MetricCard(const QString& eyebrow, const QString& value, const QString& detail, const QColor& color,
               bool isLoading = false, QWidget* parent = nullptr);
    void set(const QString& eyebrow, const QString& value, const QString& detail, const QColor& color,
             bool isLoading);
    QString value() const;
    bool isLoading() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* eyebrow_;
    QStackedWidget* figure_;
    ShrinkLabel* value_;
    QLabel* detail_;
    QColor color_;
};

// Before the first patrol: what the first patrol does.
class FirstMapIntroCard : public KobbinCard {
    Q_OBJECT
public:
    explicit FirstMapIntroCard(QWidget* parent = nullptr);
};

// MAPPED, SINCE LAST PATROL and TO REVIEW. Pressing MAPPED asks for the
// heavy items (mappedPressed). Follows the model only while shown. GUI thread.
class MetricsRow : public QWidget {
    Q_OBJECT
public:
    MetricsRow(AppModel& model, RealmFigures& figures, QWidget* parent = nullptr);
    void refresh();

Q_SIGNALS:
    void mappedPressed();

private:
    AppModel& model_;
    RealmFigures& figures_;
    MetricCard* mapped_;
    MetricCard* change_;
    MetricCard* review_;
    ShownRefresh* shown_;
};

// The plain button around the MAPPED tile.
class TileButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TileButton(QWidget* tile, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override {}
};

}  // namespace varneth

#pragma once

#include <vector>

#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace varneth {

class AppModel;
class StatusBannerView;

// The patrol page's status banners, in their order: coverage, error, rule
// filing, last action with its undo. Refreshed from the model on each change
// of a field they read: a banner that stays as it was is kept, and a new or
// changed one is made anew, so a screen reader is told of it as it shows.
// GUI thread.
class StatusBanners : public QWidget {
    Q_OBJECT
public:
    explicit StatusBanners(AppModel& model, QWidget* parent = nullptr);
    void refresh();
    // Presses the last action's put-back (Undo, Put everything back) when one
    // is shown; false when none is.
    bool putBack();

private:
    struct Shown {
        QString key;  // what the banner says and does
        StatusBannerView* view;
        bool putsBack;
    };

    AppModel& model_;
    QVBoxLayout* layout_;
    std::vector<Shown> shown_;
};

}  // namespace varneth

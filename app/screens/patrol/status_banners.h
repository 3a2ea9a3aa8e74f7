#pragma once

#include <QWidget>

class QVBoxLayout;

namespace varneth {

class AppModel;

// The patrol page's status banners, in their order: coverage, error, rule
// filing, last action with its undo. Rebuilt from the model on each change of
// a field they read. GUI thread.
class StatusBanners : public QWidget {
    Q_OBJECT
public:
    explicit StatusBanners(AppModel& model, QWidget* parent = nullptr);
    void refresh();

private:
    AppModel& model_;
    QVBoxLayout* layout_;
};

}  // namespace varneth

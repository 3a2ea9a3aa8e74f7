#pragma once

#include <QWidget>

class QBoxLayout;
class QScrollArea;

namespace varneth {

class AppModel;

// The first page, while no realm is granted: the mascot, what Varneth does,
// one button to grant a first realm, and three assurances. Scrolls down when
// the window is too small for its card, never sideways: too narrow for the
// mascot beside the texts, it stands above them. Nothing in it changes.
class WelcomeView : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeView(AppModel& model, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    AppModel& model_;
    QScrollArea* scroll_ = nullptr;
    QBoxLayout* row_ = nullptr;
    QWidget* hero_ = nullptr;
};

}  // namespace varneth

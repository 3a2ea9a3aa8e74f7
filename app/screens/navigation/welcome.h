#pragma once

#include <QWidget>

namespace varneth {

class AppModel;

// The first page, while no realm is granted: the mascot, what Varneth does,
// one button to grant a first realm, and three assurances. Scrolls when the
// window is too small for its card. Nothing in it changes.
class WelcomeView : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeView(AppModel& model, QWidget* parent = nullptr);

private:
    AppModel& model_;
};

}  // namespace varneth

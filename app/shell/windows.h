#pragma once

#include <QMainWindow>

namespace varneth {

class AppModel;
struct SceneContext;

// The main window: title "Varneth", object name "main", 1120 × 760 at first,
// at least 900 × 640, the window's content over the paper backdrop, and a
// menu with the settings (Ctrl+,), close (Ctrl+W) and quit (Ctrl+Q) commands;
// Ctrl+Z presses the put-back of the banner shown. Each time it becomes the
// active window the model looks again at the realms' folders.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize kDefaultSize{1120, 760};
    static constexpr QSize kMinimumSize{900, 640};

    MainWindow(const SceneContext& context, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    AppModel& model_;
};

// The settings window: one instance, 520 × 440, its content on paper.
// Ctrl+W and Escape close it; Ctrl+Q quits, as from the main window.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{520, 440};

    SettingsWindow(const SceneContext& context, QWidget* parent = nullptr);
    // Reads the settings, the model and the shell into the controls again.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool focusNextPrevChild(bool next) override;
};

}  // namespace varneth

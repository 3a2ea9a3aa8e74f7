#pragma once

#include <QDialog>

class QLabel;

namespace varneth {

class ArtView;
class KobbinButton;
class PageDots;
class ThemeController;

// The first-run walkthrough: five pages of the mascot with a heading and a
// paragraph, moving only forward. "Skip" and "Off you go" close it; the main
// window records it as seen however it closes. Redrawn when the look changes.
class WalkthroughView : public QDialog {
    Q_OBJECT
public:
    static constexpr QSize kSize{640, 520};

    explicit WalkthroughView(ThemeController& theme, QWidget* parent = nullptr);

    int page() const { return page_; }

protected:
    // Return presses the forward button ("Next", "Off you go") wherever the focus is.
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void forward();
    void refresh();
    void applyLook();

    int page_ = 0;
    ArtView* image_;
    QLabel* heading_;
    QLabel* body_;
    PageDots* dots_;
    KobbinButton* skip_;
    KobbinButton* forward_;
};

// One dot per page, the current one in the accent colour.
class PageDots : public QWidget {
    Q_OBJECT
public:
    explicit PageDots(QWidget* parent = nullptr);
    void setDots(int count, int current);
    int count() const { return count_; }
    int current() const { return current_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int count_ = 0;
    int current_ = 0;
};

}  // namespace varneth

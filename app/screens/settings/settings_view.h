#pragma once

#include <QAbstractButton>
#include <QWidget>

#include "screens/common/scene_context.h"
#include "ui/app_palette.h"

class QTabWidget;
class QVBoxLayout;

namespace varneth {

class ArrowChoice;
class PressAnimator;
struct Look;

// One colour theme's button: a 32 px rounded square of the theme's swatch
// colour, ringed in ink when it is the stored theme, over its name.
class SwatchButton : public QAbstractButton {
    Q_OBJECT
public:
    SwatchButton(AppPaletteTheme theme, const QString& name, bool ringed, QWidget* parent = nullptr);
    bool isRinged() const { return ringed_; }
    void setRinged(bool ringed);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppPaletteTheme theme_;
    bool ringed_;
    PressAnimator* press_;
};

// The settings window's content: "General" (appearance, colour theme, launch
// at login, the walkthrough flag, Review Only) and "Automations" (where they
// live). Rebuilt in the new colours when the look changes, on the tab it was
// on; follows settings changed anywhere else at once.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    SettingsView(const SceneContext& context, QWidget* parent = nullptr);

    // Reads the settings and the model into the controls.
    void refresh();

private:
    // The content in the current look: the two tabs, on the tab it was on.
    void build();
    // "General": its rows top to bottom, each made with its controls and
    // what they do.
    QWidget* buildGeneralTab(const Look& look);
    void addAppearanceRow(QVBoxLayout* form, QWidget* general, const Look& look);
    void addColours(QVBoxLayout* form, QWidget* general, const Look& look);
    void addLaunchRow(QVBoxLayout* form, QWidget* general, const Look& look);
    void addWalkthroughButton(QVBoxLayout* form, QWidget* general);
    void addReviewOnlyRow(QVBoxLayout* form, QWidget* general);
    // "Automations": where they live.
    QWidget* buildAutomationsTab(const Look& look);

    SceneContext context_;
    QWidget* content_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    // The colour swatches: one Tab stop, at the stored theme's.
    ArrowChoice* swatchKeys_ = nullptr;
    int tabIndex_ = 0;
};

}  // namespace varneth

#pragma once

#include <functional>
#include <vector>

#include <QFrame>

#include "realms/realm_identity.h"

class QAbstractButton;
class QGridLayout;

namespace varneth {

class ArrowChoice;
struct PageContext;
class RealmShieldView;
class WrappedLabel;

// Repaints a shield: a preview and one row of chips per field, each chip the
// shield with that one option. Every pick is handed on at once; the reset
// link puts back what `onReset` gives.
class ShieldEditor : public QFrame {
    Q_OBJECT
public:
    using Change = std::function<void(const tessik::RealmIdentity&)>;
    // Calls `done` with the identity to show next (it may arrive later).
    using Reset = std::function<void(std::function<void(const tessik::RealmIdentity&)> done)>;

    ShieldEditor(const tessik::RealmIdentity& draft, Change onChange, Reset onReset, std::function<void()> haptic,
                 QWidget* parent = nullptr);

    const tessik::RealmIdentity& draft() const { return draft_; }
    void pick(const tessik::RealmIdentity& changed);
    void reset();
    // The keyboard on the first row's chosen option, so the arrows pick at once.
    void takeKeyboard();
    // The palette changed while open: every shield and text in the new colours.
    void applyLook();
    // Its one width and the whole height at that width, the wrapped title
    // included: never less, so no row of options is cut, here or scrolling.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Chip {
        QAbstractButton* button;
        RealmShieldView* shield;
        std::function<tessik::RealmIdentity(const tessik::RealmIdentity&)> preview;
        std::function<bool(const tessik::RealmIdentity&)> selected;
    };
    // A row of options: its chips in `chips_` and its keyboard.
    struct Row {
        ArrowChoice* keys;
        size_t first;
        size_t count;
    };
    void addRow(const QString& title, const QString& field, std::vector<Chip> chips);
    void redraw();

    tessik::RealmIdentity draft_;
    Change onChange_;
    Reset onReset_;
    std::function<void()> haptic_;
    RealmShieldView* preview_ = nullptr;
    std::vector<Chip> chips_;
    std::vector<Row> rows_;
    std::vector<QWidget*> headings_;
    WrappedLabel* title_ = nullptr;
};

// Opens the active realm's shield editor in a popover pointing at `parent`
// (the patrol header's shield button), below it or beside it, never over it.
// Picks are saved for the realm at once.
void openShieldEditor(const PageContext& context, QWidget* parent);

}  // namespace varneth

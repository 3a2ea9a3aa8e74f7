#pragma once

#include <memory>

#include "model/dialog_presenter.h"

namespace varneth {

// Dialogs as window-modal QDialogs over the active window, opened with
// open(): the title and message as plain text, the buttons in the order
// given. The first accept button is the default and has the keyboard; a
// destructive one never is, it is drawn in the palette's warning colour and
// has a mnemonic, and a dialog with one but no default opens on its cancel
// button, ringed. Escape and closing the window answer with the cancel button
// (-1 when there is none). GUI thread.
class QtDialogPresenter final : public DialogPresenter {
public:
    void present(const DialogRequest& request, std::function<void(int buttonIndex)> done) override;
    bool isPresenting() const override { return *open_ > 0; }

private:
    // Shared with the open dialogs, which may outlive this object.
    std::shared_ptr<int> open_ = std::make_shared<int>(0);
};

}  // namespace varneth

#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "model/dialog_presenter.h"

namespace varneth::test {

// Keeps every dialog asked for; the test answers the open one by pressing one
// of its buttons. Nothing is shown.
class RecordingDialogPresenter final : public varneth::DialogPresenter {
public:
    void present(const varneth::DialogRequest& request, std::function<void(int buttonIndex)> done) override;
    bool isPresenting() const override;

    // Every request in the order presented.
    std::vector<varneth::DialogRequest> requests() const;
    // The newest dialog not answered yet.
    std::optional<varneth::DialogRequest> current() const;
    // Answers the newest open dialog with the button of that text; false when
    // no dialog is open or it has no such button.
    bool press(const QString& buttonText);
    // Answers it as Escape does: with its cancel button, or -1 without one.
    bool dismiss();

private:
    struct Presented {
        varneth::DialogRequest request;
        std::function<void(int)> done;
        bool answered = false;
    };
    bool answer(Presented& presented, int index);
    Presented* open();

    std::vector<Presented> presented_;
};

}  // namespace varneth::test

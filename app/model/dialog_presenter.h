#pragma once

#include <functional>
#include <vector>

#include <QString>

namespace varneth {

// A confirmation or notice shown window-modal over the active window.
struct DialogRequest {
    enum class Role { accept, destructive, cancel };
    struct Button {
        QString text;
        Role role = Role::accept;
    };

    QString title;
    QString message;           // plain text
    QString informativeText;   // plain text, may be empty
    std::vector<Button> buttons;  // in the order shown; a destructive button is never the default
};

// Presents dialogs without blocking (open(), never exec()). Escape answers
// with the cancel button. `done` gets the index of the button pressed.
class DialogPresenter {
public:
    virtual ~DialogPresenter() = default;
    virtual void present(const DialogRequest& request, std::function<void(int buttonIndex)> done) = 0;
    // True exactly while a dialog it presented is open.
    virtual bool isPresenting() const = 0;
};

}  // namespace varneth

#pragma once

#include "model/folder_picker.h"

namespace varneth {

// A QFileDialog for folders, opened with open() (never exec()): window-modal
// over the active window, else application-modal. The request's message is
// shown with the folders, its prompt on the accept button.
// With the native dialog the desktop's own chooser shows (through Qt's
// platform theme), with the message as its title; where the platform has
// none, Qt shows its own dialog.
class QtFolderPicker final : public FolderPicker {
public:
    enum class Dialog { widget, native };
    explicit QtFolderPicker(Dialog dialog = Dialog::widget) : dialog_(dialog) {}
    void pickFolder(const FolderPickerRequest& request, Completion done) override;

private:
    Dialog dialog_;
};

}  // namespace varneth

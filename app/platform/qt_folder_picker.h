#pragma once

#include "model/folder_picker.h"

namespace varneth {

// A QFileDialog for folders, opened with open() (never exec()): window-modal
// over the active window, else application-modal. The request's message is
// shown with the folders, its prompt on the accept button.
class QtFolderPicker final : public FolderPicker {
public:
    void pickFolder(const FolderPickerRequest& request, Completion done) override;
};

}  // namespace varneth

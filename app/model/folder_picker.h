#pragma once

#include <functional>
#include <optional>

#include <QString>

#include "foundation/file_url.h"

namespace varneth {

// What the folder panel is asked to show.
struct FolderPickerRequest {
    bool canChooseDirectories = true;
    bool canChooseFiles = false;
    bool allowsMultipleSelection = false;
    QString message;   // shown above the folders
    QString prompt;    // the accept button's text
    std::optional<tessik::FileUrl> directoryURL;  // where the panel starts

    bool operator==(const FolderPickerRequest&) const = default;
};

// Asks the user for one folder. Never blocks: `done` is called later on the
// GUI thread, exactly once, with the chosen folder or nothing on a cancel.
class FolderPicker {
public:
    using Completion = std::function<void(std::optional<tessik::FileUrl> folder)>;
    virtual ~FolderPicker() = default;
    virtual void pickFolder(const FolderPickerRequest& request, Completion done) = 0;
};

}  // namespace varneth

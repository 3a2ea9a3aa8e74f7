#pragma once

#include <string>
#include <string_view>

#include "model/login_item_service.h"

namespace varneth {

// Launch at login as an XDG autostart entry: the session starts every
// program whose entry sits in $XDG_CONFIG_HOME/autostart. Enabled means the
// entry exists and is neither hidden (Hidden=true) nor switched off by the
// desktop's own settings (X-GNOME-Autostart-enabled=false).
class XdgAutostartLoginItem final : public LoginItemService {
public:
    // `entryPath` is the entry's file; `program` the executable it starts.
    XdgAutostartLoginItem(std::string entryPath, std::string program);

    // $XDG_CONFIG_HOME/autostart/varneth.desktop (~/.config when the variable
    // is unset or not absolute); empty when no home folder is known.
    static std::string defaultEntryPath();
    // The running executable, as the kernel knows it.
    static std::string currentProgram();

    // The whole entry that starts `program`.
    // The argument the entry passes, so a start at login can tell itself from
    // one by the user (it then shows only the tray icon where there is a tray).
    static constexpr const char* atLoginArgument = "--at-login";
    static std::string entryContents(std::string_view program);
    // `argument` as one argument of an Exec line: quoted where it holds a
    // reserved character, "%" doubled, then escaped as a string value.
    static std::string execArgument(std::string_view argument);
    // Whether an entry with these contents makes the session start the program.
    static bool isEnabledEntry(std::string_view contents);

    bool isEnabled() const override;
    std::optional<std::string> registerLoginItem() override;
    std::optional<std::string> unregisterLoginItem() override;

    const std::string& entryPath() const { return entryPath_; }

private:
    std::string entryPath_;
    std::string program_;
};

}  // namespace varneth

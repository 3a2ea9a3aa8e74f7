#pragma once

#include <string>

namespace tessik::UserDirs {

// $HOME when it is an absolute path, else the home folder of the password
// database; empty when neither is known.
std::string home();

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share; empty when
// no home folder is known.
std::string dataHome();

// The folder our stores keep their files in: dataHome()/Varneth. Without a
// data home it is a private folder of this user that this call creates (0700,
// checked to be ours and not a link), never a fixed name in the shared /tmp.
// Throws FsError when even that cannot be made.
std::string applicationSupportFolder();

}  // namespace tessik::UserDirs

#pragma once

#include <functional>
#include <string>

#include "foundation/date.h"

namespace tessik {

// Where a store sends the lines it wants in the log (the application writes
// them to the system log). Empty means nobody listens.
using LogSink = std::function<void(const std::string& line)>;

// A store file that could not be read keeps its bytes: before anything writes
// over it, it is renamed to NAME.corrupt-<ISO date> beside itself (with "-2",
// "-3", ... when that name is taken; nothing is ever replaced). Behind a
// symbolic link, the link's target is kept under that name (a second hard
// link) and stays in place for the next save to replace.
namespace DamagedFile {
// Returns the new path; throws FsError when the file cannot be moved aside.
std::string setAside(const std::string& path, Date now);
}  // namespace DamagedFile

}  // namespace tessik

#pragma once

#include <functional>
#include <optional>
#include <string>

#include "foundation/date.h"
#include "foundation/errors.h"

namespace tessik {

// Where a store sends the lines it wants in the log (the application writes
// them to the system log). Empty means nobody listens.
using LogSink = std::function<void(const std::string& line)>;

// A store file that could not be read keeps its bytes: before anything writes
// over it, it is renamed to NAME.corrupt-<ISO date> beside itself (with "-2",
// "-3", ... when that name is taken; nothing is ever replaced).
//
// Behind a symbolic link it is another matter: the link was made by the user
// (or their dotfile tool) and leads to a file of theirs, which may be anything
// (notes, a copy from another machine). Neither the link nor its target is
// touched: the store treats the file as one it could not read, runs without it
// and saves nothing over it.
namespace DamagedFile {
// When `path` is a symbolic link: why a store does not take the file behind
// it (EBADMSG, naming the link), to keep as its load problem. Nothing for
// anything else, which setAside() handles.
std::optional<FsError> keptBehindLink(const std::string& path);
// Returns the new path; throws FsError when the file cannot be moved aside,
// and EBADMSG without touching anything when `path` is a symbolic link.
std::string setAside(const std::string& path, Date now);
}  // namespace DamagedFile

}  // namespace tessik

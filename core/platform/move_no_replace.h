#pragma once

#include <functional>
#include <string>

namespace tessik::platform {

// Seam for tests: stands in for renameat2(..., RENAME_NOREPLACE); returns 0 or
// -1 with errno set.
using RenameNoReplaceFunction = std::function<int(int fromDir, const char* from, int toDir, const char* to)>;

// Moves an item (its links not followed) to a name that must not exist yet.
// Uses renameat2 with RENAME_NOREPLACE; where the file system refuses that
// flag, anything but a folder falls back to link-then-unlink (which also never
// replaces), and a folder fails. Plain rename(2) is never used: it silently
// replaces files and empty folders. Nothing is copied across volumes (EXDEV).
// Throws FsError with the source path (or the destination when it exists).
void moveItemNoReplace(int fromDir, const std::string& fromName, int toDir, const std::string& toName,
                       const RenameNoReplaceFunction& renameFunction = {});
void moveItemNoReplace(const std::string& fromPath, const std::string& toPath,
                       const RenameNoReplaceFunction& renameFunction = {});

}  // namespace tessik::platform

#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "foundation/errors.h"

namespace varneth {

// The sentences that tell the user about the application's own files.
namespace StateFileMessages {

// The files that could not be read at start (left as they are, not saved
// over in this run), or nothing when every file was read.
std::optional<QString> unread(const std::vector<tessik::FsError>& problems);

// A setting that could not be saved, and so did not change.
QString settingNotSaved(const QString& reason);

}  // namespace StateFileMessages

}  // namespace varneth

#pragma once

#include <functional>
#include <string>

namespace tessik {

// Where the core writes a line for the system log. The line is plain text and
// must never be used as a format string. An empty sink drops the line.
using LogSink = std::function<void(const std::string& line)>;

}  // namespace tessik

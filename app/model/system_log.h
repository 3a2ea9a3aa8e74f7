#pragma once

#include <string>

namespace varneth {

// The system log. A line is data, never a format: a "%" in a path or an error
// text is written as it stands. Callable from any thread.
class SystemLog {
public:
    virtual ~SystemLog() = default;
    virtual void write(const std::string& line) = 0;
};

}  // namespace varneth

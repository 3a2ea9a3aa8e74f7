#pragma once

#include "model/system_log.h"

namespace varneth {

// syslog(3) at warning level; the line is passed as data behind "%s".
class SyslogSystemLog final : public SystemLog {
public:
    void write(const std::string& line) override;
};

}  // namespace varneth

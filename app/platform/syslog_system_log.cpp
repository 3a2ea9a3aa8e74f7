/*
 * Writes each line to syslog at warning level, never as a format.
 */
#include "platform/syslog_system_log.h"

#include <syslog.h>

namespace varneth {

void SyslogSystemLog::write(const std::string& line) { ::syslog(LOG_WARNING, "%s", line.c_str()); }

}  // namespace varneth

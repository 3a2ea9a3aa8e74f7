#pragma once

namespace tessik::platform {

// Raises the process's soft limit on open files to its hard limit. The soft
// limit a session hands out (often 1024) is far below what the system allows,
// and a long-running application that watches realms, holds their roots and
// starts threads (each needs a wake-up descriptor) should not run short while
// more may be had. False when the limits could not be read or set; the soft
// limit then stays as it was.
bool raiseOpenFileLimit();

}  // namespace tessik::platform

#pragma once

namespace platform {

// Lets the C library read the local time zone once instead of looking at /etc/localtime
// again for every local date conversion (which makes parsing a long FTP listing several
// times slower). Does nothing when TZ is set already. Call before any thread starts.
void cacheLocalTimeZone();

} // namespace platform

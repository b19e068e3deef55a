#pragma once

#include <QtGlobal>

namespace platform {

// Whether the serial line open on `handle` (the port's native handle) has been hung up: its far
// end went away (the other side of a pseudo-terminal closed, the adapter was pulled). Looks at
// the line as it is now, without waiting and without reading from it.
bool serialLineHungUp(qintptr handle);

} // namespace platform

#include "platform/SerialLine.h"

#include <cerrno>

#include <poll.h>

namespace platform {

bool serialLineHungUp(qintptr handle)
{
    if (handle < 0)
        return false;
    // A hang-up is reported whatever is asked for; asking for nothing else keeps pending bytes
    // or a full output queue from counting.
    pollfd line{int(handle), 0, 0};
    int ready;
    do
        ready = ::poll(&line, 1, 0);
    while (ready < 0 && errno == EINTR);
    return ready == 1 && (line.revents & POLLHUP) != 0;
}

} // namespace platform

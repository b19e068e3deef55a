#pragma once

#include <QHostAddress>

#include <memory>

namespace platform {

// The system programs that discovery runs. Only a parsed IPv4 address ever reaches their
// command lines; anything else is refused before a process starts.
class SystemCommands
{
public:
    virtual ~SystemCommands();

    // Sends one echo request and waits briefly for the answer; true when it came.
    // Blocks the calling thread.
    virtual bool Ping(const QHostAddress& address);

    // Drops the neighbour (ARP) entry of `address`, waiting a few seconds at most; false
    // when the program could not be started or the address was refused. Blocks the calling
    // thread.
    virtual bool FlushNeighbour(const QHostAddress& address);

    // An address that may be written on a command line: IPv4 and not null.
    static bool IsCommandAddress(const QHostAddress& address);

    // The process-wide instance used unless a caller is given another.
    static std::shared_ptr<SystemCommands> Default();
};

} // namespace platform

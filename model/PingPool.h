#pragma once

#include <QHostAddress>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class ShellProcess;

namespace platform {
class SystemCommands;
}

namespace model {

class IDevice;

// Runs the reachability pings of discovery, one ShellProcess thread each, with a bound on
// the threads running at once and on the pings waiting for a thread. A ping that answers
// counts in `pingsAnswered` of the record it was started for, if that record still exists.
// Finished threads are freed by the next Start and by the destructor.
class PingPool
{
public:
    static constexpr int kDefaultMaxRunning = 16;
    static constexpr int kDefaultMaxWaiting = 1024;

    explicit PingPool(int maxRunning = kDefaultMaxRunning, int maxWaiting = kDefaultMaxWaiting);
    // Drops the waiting pings and waits for the running ones.
    ~PingPool();

    PingPool(const PingPool&) = delete;
    PingPool& operator=(const PingPool&) = delete;

    void SetCommands(std::shared_ptr<platform::SystemCommands> commands);

    // Queues up to `count` pings of `address` for `record` and returns how many were
    // accepted (fewer when the waiting list is full; none for an address that is not IPv4).
    int Start(const std::shared_ptr<IDevice>& record, const QHostAddress& address, int count);

    int Running() const;
    int Waiting() const;
    // Waits until no ping runs or waits; false when `timeoutMs` passed first.
    bool WaitForIdle(int timeoutMs);

private:
    struct Pending
    {
        std::weak_ptr<IDevice> record;
        QHostAddress address;
    };

    void LaunchLocked(Pending pending);
    void OnFinished(ShellProcess* ping);
    void ReapFinished();

    const int m_maxRunning;
    const int m_maxWaiting;
    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    std::shared_ptr<platform::SystemCommands> m_commands;
    std::vector<ShellProcess*> m_running;
    std::vector<ShellProcess*> m_finished;
    std::deque<Pending> m_waiting;
    bool m_stopping = false;
};

} // namespace model

/*
 * Bounds the ping threads of discovery. Start launches a ShellProcess at once while fewer than
 * m_maxRunning run, queues the rest up to m_maxWaiting, and refuses the remainder. Each thread's
 * finished handler runs on that thread, moves it to m_finished and launches the next queued ping,
 * so the queue drains without a caller. ReapFinished waits for and deletes finished threads on a
 * caller's thread. m_mutex guards the lists, m_commands and m_stopping; m_idle wakes WaitForIdle
 * once nothing runs or waits.
 */
#include "model/PingPool.h"

#include "model/IDevice.h"
#include "model/ShellProcess.h"
#include "platform/SystemCommands.h"

#include <QDebug>

#include <algorithm>
#include <chrono>
#include <exception>

namespace model {

// The limits are clamped so that at least one ping can run and the waiting limit is never
// negative: PingPool(0, -5) runs one ping at a time and queues none.
PingPool::PingPool(int maxRunning, int maxWaiting)
    : m_maxRunning(std::max(1, maxRunning))
    , m_maxWaiting(std::max(0, maxWaiting))
    , m_commands(platform::SystemCommands::Default())
{
}

PingPool::~PingPool()
{
    std::vector<ShellProcess*> running;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_waiting.clear();
        // The running list is copied so the threads can be waited for without the lock, which
        // their finished handlers need.
        running = m_running;
    }
    // A finishing ping moves itself to the finished list; it launches nothing more now.
    for (ShellProcess* ping : running)
        ping->wait();
    ReapFinished();
}

void PingPool::SetCommands(std::shared_ptr<platform::SystemCommands> commands)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (commands)
        m_commands = std::move(commands);
}

int PingPool::Start(const std::shared_ptr<IDevice>& record, const QHostAddress& address, int count)
{
    ReapFinished();
    if (!platform::SystemCommands::IsCommandAddress(address))
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopping)
        return 0;
    int accepted = 0;
    for (; accepted < count; ++accepted) {
        // Example: with limits 16 and 1024, 10 running and count 8, six pings launch, two are
        // queued, and 8 is returned.
        if (static_cast<int>(m_running.size()) < m_maxRunning) {
            LaunchLocked(Pending{record, address});
        } else if (static_cast<int>(m_waiting.size()) < m_maxWaiting) {
            m_waiting.push_back(Pending{record, address});
        } else {
            qDebug() << "too many reachability pings waiting; not pinging" << address.toString();
            break;
        }
    }
    return accepted;
}

void PingPool::LaunchLocked(Pending pending)
{
    auto* ping = new ShellProcess();
    ping->SetCommands(m_commands);
    ping->SetAddress(pending.address);
    // Both run on the ping's own thread.
    QObject::connect(ping, &ShellProcess::commandSuccessed, [record = pending.record] {
        // The record is held weakly, so a ping that outlives its device record counts nothing.
        if (const std::shared_ptr<IDevice> device = record.lock())
            ++device->pingsAnswered;
    });
    QObject::connect(ping, &QThread::finished, [this, ping] { OnFinished(ping); });
    m_running.push_back(ping);
    ping->start(QThread::InheritPriority);
    // A thread that started cannot be past its finished handler, which waits for this lock;
    // neither running nor finishing means it never started.
    if (!ping->isRunning() && !ping->isFinished()) {
        m_running.pop_back();
        m_finished.push_back(ping);
    }
}

void PingPool::OnFinished(ShellProcess* ping)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_running.erase(std::remove(m_running.begin(), m_running.end(), ping), m_running.end());
    // Deleted later by another thread: a thread cannot wait for itself.
    m_finished.push_back(ping);
    try {
        if (!m_stopping && !m_waiting.empty()) {
            Pending next = std::move(m_waiting.front());
            m_waiting.pop_front();
            LaunchLocked(std::move(next));
        }
    } catch (const std::exception& e) {
        qWarning() << "Unexpected behavior : " << e.what();
        m_waiting.clear();
    }
    // WaitForIdle is woken only when both lists are empty, which is the condition its predicate
    // tests.
    if (m_running.empty() && m_waiting.empty())
        m_idle.notify_all();
}

void PingPool::ReapFinished()
{
    std::vector<ShellProcess*> finished;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The lists are swapped under the lock and the threads are waited for outside it, so
        // handlers that are still finishing can take the lock meanwhile; wait() returns only after
        // each thread has left its finished handler.
        finished.swap(m_finished);
    }
    for (ShellProcess* ping : finished) {
        ping->wait();
        delete ping;
    }
}

int PingPool::Running() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_running.size());
}

int PingPool::Waiting() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_waiting.size());
}

bool PingPool::WaitForIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool idle = m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                      [this] { return m_running.empty() && m_waiting.empty(); });
    lock.unlock();
    ReapFinished();
    return idle;
}

} // namespace model

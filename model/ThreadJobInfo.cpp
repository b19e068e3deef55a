#include "model/ThreadJobInfo.h"

#include "model/ThreadStart.h"
#include "model/TimeEx.h"
#include "platform/CrashHandler.h"

#include <QDebug>

#include <algorithm>
#include <exception>

namespace model {

namespace {

// Steps owed for longer than this are given up (at least one is always made up).
constexpr qint64 kMaxOwedMs = 100;

} // namespace

ThreadJobInfo::ThreadJobInfo(std::function<void()> job, int periodMs, QString name, std::function<void()> onStop,
                             QObject* parent)
    : QObject(parent)
    , m_timer(new TimeEx)
    , m_job(std::move(job))
    , m_onStop(std::move(onStop))
    , m_name(std::move(name))
    , m_periodMs(periodMs)
{
    m_timer->setInterval(periodMs);
    m_timer->setObjectName(m_name);
    m_thread.setObjectName(m_name);

    connect(
        &m_thread, &QThread::started, &m_thread, [] { platform::prepareThreadForCrashReports(); },
        Qt::DirectConnection);
    StartWithEventDispatcher(m_thread);

    connect(
        m_timer, &QTimer::timeout, m_timer,
        [this] {
            ++m_stepsTaken;
            RunJobStep();
            CatchUp();
        },
        Qt::DirectConnection);
    connect(m_timer, &TimeEx::signal_timerStopped, this, &ThreadJobInfo::signal_jobStopped);
    m_timer->onStop = m_onStop;
    connect(this, &ThreadJobInfo::signal_stopJob, m_timer, &TimeEx::StopAndNotify, Qt::QueuedConnection);
    connect(this, &ThreadJobInfo::signal_startJob, m_timer, static_cast<void (QTimer::*)()>(&QTimer::start),
            Qt::QueuedConnection);
    connect(
        this, &ThreadJobInfo::signal_startJob, m_timer, [this] { RestartSchedule(); }, Qt::QueuedConnection);
    m_timer->moveToThread(&m_thread);
    // Deleted by its own thread as that finishes: a deleteLater() would never be served
    // when the registry goes after the application object.
    connect(
        &m_thread, &QThread::finished, &m_thread, [timer = m_timer] { delete timer; }, Qt::DirectConnection);
}

ThreadJobInfo::~ThreadJobInfo()
{
    Shutdown();
}

bool ThreadJobInfo::Start()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (m_shutDown || m_started)
        return false;
    m_started = true;
    emit signal_startJob();
    return true;
}

bool ThreadJobInfo::Stop(bool runOnStop)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (m_shutDown || !m_started)
        return false;
    m_started = false;
    emit signal_stopJob(runOnStop);
    return true;
}

void ThreadJobInfo::SetPeriod(int periodMs)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (m_shutDown)
        return;
    m_periodMs = periodMs;
    TimeEx* timer = m_timer;
    QMetaObject::invokeMethod(
        timer,
        [this, timer, periodMs] {
            timer->setInterval(periodMs);
            RestartSchedule();
        },
        Qt::QueuedConnection);
}

void ThreadJobInfo::WaitForStep()
{
    if (QThread::currentThread() == &m_thread) {
        qWarning() << "A collector job cannot wait for its own step:" << m_name;
        return;
    }
    m_stepMutex.lock();
    m_stepMutex.unlock();
}

void ThreadJobInfo::Shutdown()
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (m_shutDown)
            return;
        m_shutDown = true;
        m_started = false;
        qDebug().noquote() << QStringLiteral("exit [Thread] : ") + m_name;
        emit signal_stopJob(false);
    }
    WaitForStep();
    m_thread.quit();
    m_thread.wait();
    // Deleted in its thread as that thread finished.
    m_timer = nullptr;
}

void ThreadJobInfo::RestartSchedule()
{
    m_schedule.start();
    m_stepsTaken = 0;
}

void ThreadJobInfo::CatchUp()
{
    const int period = m_timer->interval();
    if (period <= 0 || m_catchUpQueued || !m_timer->isActive() || !m_started)
        return;
    // A timer that wakes a period late (a busy machine, a slow step) skips that timeout
    // for good, and at a 10 ms period such late wakes cost several steps a second. Owed
    // steps run at once, one after the other; after a long stall only the last 100 ms are
    // made up, not a burst.
    const qint64 due = m_schedule.elapsed() / period;
    m_stepsTaken = std::max(m_stepsTaken, due - std::max<qint64>(1, kMaxOwedMs / period));
    if (m_stepsTaken >= due)
        return;
    m_catchUpQueued = true;
    QTimer::singleShot(0, m_timer, [this] {
        m_catchUpQueued = false;
        if (!m_timer->isActive() || !m_started)
            return;
        ++m_stepsTaken;
        RunJobStep();
        CatchUp();
    });
}

void ThreadJobInfo::RunJobStep()
{
    QMutexLocker lock(&m_stepMutex);
    // A stop may have been requested while this timeout was already on its way.
    if (!m_started)
        return;
    m_stepRunning = true;
    try {
        m_job();
    } catch (const std::exception& e) {
        qWarning() << "Step of collector job" << m_name << "failed:" << e.what();
    } catch (...) {
        qWarning() << "Step of collector job" << m_name << "failed with an unknown exception";
    }
    m_stepRunning = false;
}

} // namespace model

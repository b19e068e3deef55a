#pragma once

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <mutex>

class TimeEx;

namespace model {

// One collector job: a function called every period on a thread of its own. The job's
// started state is its own and changes at once on Start and Stop; the timer follows it
// in the job's thread, in the order the calls were made.
class ThreadJobInfo : public QObject
{
    Q_OBJECT

public:
    ThreadJobInfo(std::function<void()> job, int periodMs, QString name,
                  std::function<void()> onStop = std::function<void()>(), QObject* parent = nullptr);
    ~ThreadJobInfo() override;

    ThreadJobInfo(const ThreadJobInfo&) = delete;
    ThreadJobInfo& operator=(const ThreadJobInfo&) = delete;

    const QString& Name() const { return m_name; }
    int Period() const { return m_periodMs.load(); }
    // Takes effect in the job's thread, after what was queued there before.
    void SetPeriod(int periodMs);
    QThread* Thread() { return &m_thread; }

    // Started and not stopped since; a stopped job runs no further step.
    bool IsRunning() const { return m_started.load(); }
    // A step is executing right now.
    bool IsStepRunning() const { return m_stepRunning.load(); }

    // False when the job is already started (or shut down).
    bool Start();
    // False when the job is not started. The timer stops in the job's thread after a
    // running step; with runOnStop the on-stop function runs there, then
    // signal_jobStopped follows.
    bool Stop(bool runOnStop);
    // Returns once the step running at the moment of the call has ended. Must not be
    // called from the job's own thread (it returns at once there).
    void WaitForStep();
    // Stops the job without the on-stop function, waits for a running step and ends the
    // job's thread. Later calls and Start do nothing.
    void Shutdown();

signals:
    void signal_startJob();
    void signal_stopJob(bool runOnStop);
    void signal_jobStopped();

private:
    void RunJobStep();
    // Runs in the job's thread: restarts the count of steps due since the timer started.
    void RestartSchedule();
    // Runs in the job's thread after a timed step: when the thread woke so late that a
    // period went by without its step, that step runs now.
    void CatchUp();

    TimeEx* m_timer;
    QThread m_thread;
    std::function<void()> m_job;
    std::function<void()> m_onStop;
    QString m_name;
    std::atomic<int> m_periodMs;
    std::atomic<bool> m_stepRunning{false};
    QMutex m_stepMutex;

    // Orders start and stop requests from several threads with the signals they queue.
    std::mutex m_stateMutex;
    std::atomic<bool> m_started{false};
    bool m_shutDown = false;
    // Used in the job's thread only.
    QElapsedTimer m_schedule;
    qint64 m_stepsTaken = 0;
    bool m_catchUpQueued = false;
};

} // namespace model

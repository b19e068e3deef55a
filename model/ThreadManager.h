#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace model {

class ThreadJobInfo;

// Registry of the periodic collector jobs, started and stopped by their type number.
// Each job keeps its own running state.
class ThreadManager
{
public:
    // The process-wide registry, created by a static initialiser before main.
    static ThreadManager* Instance();

    ThreadManager();
    ~ThreadManager();

    ThreadManager(const ThreadManager&) = delete;
    ThreadManager& operator=(const ThreadManager&) = delete;

    // Each type is registered once; the job starts stopped.
    void RegisterThread(int type, std::function<void()> job, int periodMs, QString name,
                        std::function<void()> onStop = std::function<void()>());

    void StartThread(int type);
    // Stops the timer after a running step; the on-stop function runs, then the job's
    // signal_jobStopped.
    void StopThread(int type);
    void StopAllThreads();
    // Stops the job without its on-stop function and waits for a running step. Not from
    // the job's own thread.
    void WithdrawWorkSync(int type);

    // Whether the job of `type` was started and not stopped since.
    bool IsRunning(int type) const;
    // The job registered under `type`, or null.
    ThreadJobInfo* Job(int type) const;

    // Stops every job without its on-stop function, waits for running steps and joins
    // all threads. Call it before the application object is destroyed; afterwards every
    // operation does nothing, and the destructor only frees what is left.
    void Shutdown();

    // The type-0 job (image results); its signal_jobStopped ends an image cycle.
    ThreadJobInfo* imageResultsJob = nullptr;

private:
    class Pimpl;
    std::shared_ptr<Pimpl> d;
};

} // namespace model

/*
 * An abstract interface of the steps the device manager's collector jobs run, one pure virtual
 * method per step, plus RegisterThreads, which receives a ThreadManager registry.
 */
#pragma once

namespace model {

class ThreadManager;

// The steps that the device manager's collector jobs run.
class MyThreads
{
public:
    virtual ~MyThreads() = default;

    virtual void PollImageResult(int) = 0;
    virtual void PollStatisticsDiagnostics() = 0;
    virtual void ResetStatisticsDiagnostics() = 0;
    virtual void PollNetAutoset() = 0;
    virtual void PollDPMAutoLearn() = 0;
    virtual void PollSmartAutoLearn() = 0;
    virtual void PollCodeAutoLearn() = 0;
    virtual void PollImageAutoLearn() = 0;
    virtual void HeartBeat() = 0;
    virtual void RegisterThreads(ThreadManager* registry) = 0;
};

} // namespace model

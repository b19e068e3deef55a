/*
 * Process-wide registry that maps type numbers to ThreadJobInfo jobs, each with its own thread and
 * timer. A recursive mutex guards the map and the shut-down flag. Jobs are added but removed only
 * by the destructor, so a pointer returned by Find stays usable after the lock is released. Once
 * Shutdown has run, registration, start and stop do nothing, and every lookup except Job returns
 * null.
 */
#include "model/ThreadManager.h"

#include "model/ThreadJobInfo.h"

#include <QDebug>

#include <map>
#include <mutex>
#include <vector>

namespace model {

class ThreadManager::Pimpl
{
public:
    // Looked up under the lock; jobs live until the registry goes, so the pointer
    // stays valid after the lock is released.
    ThreadJobInfo* Find(int type, bool evenAfterShutdown = false) const
    {
        // The mutex is recursive because StartThread holds it while calling Find.
        std::lock_guard<std::recursive_mutex> lock(registryLock);
        if (shutDown && !evenAfterShutdown)
            return nullptr;
        auto it = registry.find(type);
        return it == registry.end() ? nullptr : it->second.get();
    }

    bool IsShutDown() const
    {
        std::lock_guard<std::recursive_mutex> lock(registryLock);
        return shutDown;
    }

    std::map<int, std::unique_ptr<ThreadJobInfo>> registry;
    mutable std::recursive_mutex registryLock;
    bool shutDown = false;
};

ThreadManager* ThreadManager::Instance()
{
    static ThreadManager registry;
    return &registry;
}

namespace {
// Builds the registry during static initialisation, before main, so it is destroyed only after the
// statics constructed later.
[[maybe_unused]] ThreadManager* const registryBeforeMain = ThreadManager::Instance();
}

ThreadManager::ThreadManager()
    : d(std::make_shared<Pimpl>())
{
}

ThreadManager::~ThreadManager()
{
    Shutdown();
    // Shutdown has already joined every thread, so clearing only frees each ThreadJobInfo, whose
    // own Shutdown returns at once. imageResultsJob is reset first so that it never points at a
    // freed job.
    std::lock_guard<std::recursive_mutex> lock(d->registryLock);
    imageResultsJob = nullptr;
    d->registry.clear();
}

void ThreadManager::RegisterThread(int type, std::function<void()> job, int periodMs, QString name,
                                   std::function<void()> onStop)
{
    std::lock_guard<std::recursive_mutex> lock(d->registryLock);
    if (d->shutDown)
        return;
    // A duplicate type is logged and ignored; the first registration stays.
    if (d->registry.count(type)) {
        qWarning() << "thread type" << type << "is already registered";
        return;
    }
    auto info = std::make_unique<ThreadJobInfo>(std::move(job), periodMs, std::move(name), std::move(onStop));
    if (type == 0)
        imageResultsJob = info.get();
    d->registry.emplace(type, std::move(info));
}

void ThreadManager::StartThread(int type)
{
    std::lock_guard<std::recursive_mutex> lock(d->registryLock);
    if (d->shutDown)
        return;
    ThreadJobInfo* job = d->Find(type);
    if (!job) {
        qCritical("thread type should be registered firstly");
        return;
    }
    if (!job->Start())
        qWarning("thread already started");
}

void ThreadManager::StopThread(int type)
{
    // Find takes the lock only briefly, so Stop runs without the registry lock. After Shutdown the
    // lookup is null and the error is not logged.
    ThreadJobInfo* job = d->Find(type);
    if (job)
        job->Stop(true);
    else if (!d->IsShutDown())
        qCritical("thread type should be registered firstly");
}

void ThreadManager::StopAllThreads()
{
    std::lock_guard<std::recursive_mutex> lock(d->registryLock);
    if (d->shutDown)
        return;
    for (auto& entry : d->registry)
        entry.second->Stop(true);
}

void ThreadManager::WithdrawWorkSync(int type)
{
    ThreadJobInfo* job = d->Find(type);
    if (!job) {
        if (!d->IsShutDown())
            qCritical("thread type should be registered firstly");
        return;
    }
    qDebug().noquote() << QStringLiteral("WithdrawWorkSync ") + job->Name();
    // Stop returns false when the job was not started, and then there is no step to wait for. When
    // it succeeds, later timeouts see the job stopped and skip their step, so waiting covers only
    // a step already running.
    if (!job->Stop(false)) {
        qDebug().noquote() << QStringLiteral("WithdrawWorkSync ") + job->Name() + QStringLiteral(" not running");
        return;
    }
    job->WaitForStep();
    qDebug().noquote() << QStringLiteral("WithdrawWorkSync ") + job->Name() + QStringLiteral(" done");
}

bool ThreadManager::IsRunning(int type) const
{
    ThreadJobInfo* job = d->Find(type);
    return job && job->IsRunning();
}

ThreadJobInfo* ThreadManager::Job(int type) const
{
    // Unlike the other lookups, Job still answers after Shutdown.
    return d->Find(type, true);
}

void ThreadManager::Shutdown()
{
    std::vector<ThreadJobInfo*> jobs;
    {
        std::lock_guard<std::recursive_mutex> lock(d->registryLock);
        if (d->shutDown)
            return;
        d->shutDown = true;
        // The pointers are copied under the lock; each job is shut down after the lock is
        // released.
        for (auto& entry : d->registry)
            jobs.push_back(entry.second.get());
    }
    // Outside the lock: a step that is still running may call back into the registry.
    for (ThreadJobInfo* job : jobs)
        job->Shutdown();
}

} // namespace model

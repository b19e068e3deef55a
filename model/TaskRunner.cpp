/*
 * Runs queued jobs one at a time on a single std::thread. AddTask wraps a function in a
 * TaskWrapper and pushes it into a two-slot ring guarded by m_mutex. The worker pops under the
 * same lock and sleeps on the condition variable while the ring is empty. A null task, pushed by
 * StopWorker, ends the loop. Exceptions from a job or from its completion are logged, and the
 * worker carries on with the next task.
 */
#include "model/TaskRunner.h"

#include "platform/CrashHandler.h"

#include <QDebug>

#include <exception>

TaskP::TaskP(QString description)
    : description(std::move(description))
{
}

TaskP::~TaskP() = default;

TaskWrapper::TaskWrapper(QString description, std::function<int()> job)
    : TaskP(std::move(description))
    , job(std::move(job))
{
}

int TaskWrapper::Run()
{
    // A wrapper without a function reports 1 as its result.
    if (!job)
        return 1;
    return job();
}

TaskRunner* TaskRunner::Instance()
{
    // The function-local static is built on first use and destroyed at exit, when its destructor
    // stops and joins the worker.
    static TaskRunner runner;
    return &runner;
}

TaskRunner::TaskRunner(QObject* parent)
    : QObject(parent)
{
}

TaskRunner::~TaskRunner()
{
    StopWorker();
}

void TaskRunner::AddTask(std::function<int()> job, QString description, std::function<void(int)> onDone)
{
    const QString text = description.isEmpty() ? tr("Please wait") : description;
    auto task = std::make_shared<TaskWrapper>(text, std::move(job));
    if (onDone)
        task->onDone = std::move(onDone);
    Push(std::move(task));
}

void TaskRunner::StartWorker()
{
    std::lock_guard<std::mutex> lock(m_workerMutex);
    // The flag, not m_worker, decides: StopWorker moves m_worker out but leaves the flag set, so a
    // later call never starts a second thread.
    if (m_workerStarted)
        return;
    m_workerStarted = true;
    m_worker = std::make_unique<std::thread>([this] { WorkerLoop(); });
}

void TaskRunner::StopWorker()
{
    std::unique_ptr<std::thread> worker;
    {
        std::lock_guard<std::mutex> lock(m_workerMutex);
        if (!m_worker)
            return;
        if (m_worker->get_id() == std::this_thread::get_id()) {
            // A task cannot join its own thread: the loop ends after this task, and
            // whoever stops the runner from outside joins it.
            Push(nullptr);
            return;
        }
        worker = std::move(m_worker);
    }
    Push(nullptr);
    worker->join();
}

void TaskRunner::Push(std::shared_ptr<TaskP> task)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // With room left, the task goes behind the waiting ones. For example, with head 1 and
        // count 1 it lands in slot (1 + 1) % 2 = 0.
        if (m_count < m_ring.size()) {
            m_ring[(m_head + m_count) % m_ring.size()] = std::move(task);
            ++m_count;
        } else {
            // Full ring: the oldest task is overwritten and head moves on. With head 0 and count
            // 2, the new task replaces slot 0 and head becomes 1, so slot 1 runs first. A stop
            // marker pushed into a full ring displaces the oldest waiting task the same way.
            m_ring[m_head] = std::move(task);
            m_head = (m_head + 1) % m_ring.size();
        }
    }
    // The notification comes after the lock is released, so the woken worker does not block
    // straight away on m_mutex.
    m_wakeUp.notify_one();
}

std::shared_ptr<TaskP> TaskRunner::Pop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate guards against spurious wake-ups. Pop blocks until a task, or the null stop
    // marker, is present.
    m_wakeUp.wait(lock, [this] { return m_count > 0; });
    std::shared_ptr<TaskP> task = std::move(m_ring[m_head]);
    m_head = (m_head + 1) % m_ring.size();
    --m_count;
    return task;
}

void TaskRunner::WorkerLoop()
{
    platform::prepareThreadForCrashReports();
    for (;;) {
        const std::shared_ptr<TaskP> task = Pop();
        if (!task)
            return;
        try {
            emit TaskBeginSignal(task->description);
            // The result stays -1 when Run throws, so onDone receives -1 for a failed job.
            int result = -1;
            try {
                result = task->Run();
            } catch (const std::exception& e) {
                qWarning() << "Task" << task->description << "failed:" << e.what();
            } catch (...) {
                qWarning() << "Task" << task->description << "failed with an unknown exception";
            }
            // The completion still runs after a failure so that whoever waits on it is released.
            if (task->onDone)
                task->onDone(result);
        } catch (const std::exception& e) {
            qWarning() << "Completion of task" << task->description << "failed:" << e.what();
        } catch (...) {
            qWarning() << "Completion of task" << task->description << "failed with an unknown exception";
        }
    }
}

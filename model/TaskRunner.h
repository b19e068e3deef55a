#pragma once

#include "model/Singleton.h"

#include <QObject>
#include <QString>

#include <array>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// One job of the TaskRunner.
class TaskP
{
public:
    explicit TaskP(QString description = QString());
    virtual ~TaskP();
    virtual int Run() = 0;

    QString description;
    std::function<void(int)> onDone;
};

class TaskWrapper : public TaskP
{
public:
    TaskWrapper(QString description, std::function<int()> job);
    int Run() override;

    std::function<int()> job;
};

// Background worker with a queue of two places: a task pushed while two wait replaces
// the oldest waiting one.
class TaskRunner : public QObject, public utils::Singleton<TaskRunner>
{
    Q_OBJECT

public:
    static TaskRunner* Instance();

    explicit TaskRunner(QObject* parent = nullptr);
    ~TaskRunner() override;

    // An empty description becomes "Please wait". `onDone` gets the job's result on the
    // worker thread.
    void AddTask(std::function<int()> job, QString description = QString(),
                 std::function<void(int)> onDone = std::function<void(int)>());

    // Only the first call starts the worker.
    void StartWorker();

    // Ends the worker once the task it runs and the one still waiting are done, and joins
    // it. Called before the application object goes; the destructor does it otherwise.
    void StopWorker();

signals:
    void TaskBeginSignal(QString description);
    void TaskEndSignal(QString description, bool okDialog = true);

private:
    void Push(std::shared_ptr<TaskP> task);
    std::shared_ptr<TaskP> Pop();
    void WorkerLoop();

    std::array<std::shared_ptr<TaskP>, 2> m_ring;
    std::size_t m_head = 0;
    std::size_t m_count = 0;
    std::mutex m_mutex;
    std::condition_variable m_wakeUp;

    std::mutex m_workerMutex;
    std::unique_ptr<std::thread> m_worker;
    bool m_workerStarted = false;
};

/*
 * Exercises TaskRunner, which runs queued jobs one at a time on a single worker thread that
 * StartWorker launches. The tests show several rules. At most two tasks wait, and a third drops
 * the oldest waiting one. Tasks added before StartWorker wait for it. TaskBeginSignal announces
 * each description, with "Please wait" standing in for an empty one. Completions receive the job's
 * result, 1 when there is no job, or -1 when it throws. A second StartWorker and repeated
 * StopWorker calls change nothing. Log gathers what the worker reports under a mutex so the test
 * thread can read it.
 */
#include "model/TaskRunner.h"

#include <QSemaphore>
#include <QStringList>
#include <QtTest>
#include "Slack.h"

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

using test::waitMs;

// Collects what the worker thread reports, readable from the test thread.
struct Log
{
    // The worker thread appends while the test thread reads, so both sides take the lock.
    void add(const QString& entry)
    {
        std::lock_guard<std::mutex> lock(mutex);
        entries << entry;
    }
    QStringList all()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Returns a copy taken under the lock, safe to compare after the lock is released.
        return entries;
    }
    std::mutex mutex;
    QStringList entries;
};

} // namespace

class TestTaskRunner : public QObject
{
    Q_OBJECT

private slots:
    void instanceIsOneRunner();
    void cleanupTestCase();
    void thirdWaitingTaskReplacesOldest();
    void tasksAddedBeforeStartWait();
    void descriptionAndResults_data();
    void descriptionAndResults();
    void failingJobStillCompletes();
    void secondStartWorkerStartsNoSecondWorker();
    void stopEndsIdleWorkerAndDestructorIsHarmless();
    void endSignalDefaultsToOkDialog();
};

void TestTaskRunner::instanceIsOneRunner()
{
    QVERIFY(TaskRunner::Instance());
    QCOMPARE(TaskRunner::Instance(), TaskRunner::Instance());
    // The singleton belongs to the thread that first asked for it, here the test thread.
    QCOMPARE(TaskRunner::Instance()->thread(), QThread::currentThread());

    TaskRunner::Instance()->StartWorker();
    std::atomic<bool> ran{false};
    TaskRunner::Instance()->AddTask([&] {
        ran = true;
        return 0;
    });
    // QTRY polls and processes events until the job has run.
    QTRY_VERIFY_WITH_TIMEOUT(ran.load(), waitMs(2000));
}

// As main does before the application object goes; the destructor at exit must then be harmless.
void TestTaskRunner::cleanupTestCase()
{
    // Stops the singleton's worker while the application object still exists.
    TaskRunner::Instance()->StopWorker();
}

void TestTaskRunner::thirdWaitingTaskReplacesOldest()
{
    // Everything the worker touches is declared before the runner, whose destructor joins it.
    Log log;
    QSemaphore busy;
    QSemaphore release;
    QSemaphore done;
    TaskRunner runner;
    connect(
        &runner, &TaskRunner::TaskBeginSignal, this, [&](const QString& d) { log.add("begin " + d); },
        Qt::DirectConnection);
    runner.StartWorker();

    runner.AddTask(
        [&] {
            busy.release();
            release.acquire();
            return 0;
        },
        "first");
    // Waits until first is running, so a, b and c all queue behind it.
    QVERIFY(busy.tryAcquire(1, waitMs(2000)));

    auto job = [&](const QString& name) {
        return [&, name] {
            log.add("run " + name);
            return 0;
        };
    };
    auto completion = [&](const QString& name) {
        return [&, name](int) {
            log.add("done " + name);
            done.release();
        };
    };
    runner.AddTask(job("a"), "a", completion("a"));
    runner.AddTask(job("b"), "b", completion("b"));
    runner.AddTask(job("c"), "c", completion("c"));
    release.release();

    // Only two completions come: a was dropped when c arrived, and neither its job nor its
    // completion runs.
    QVERIFY(done.tryAcquire(2, waitMs(2000)));
    QCOMPARE(log.all(), QStringList({"begin first", "begin b", "run b", "done b", "begin c", "run c", "done c"}));
}

void TestTaskRunner::tasksAddedBeforeStartWait()
{
    Log log;
    QSemaphore done;
    TaskRunner runner;
    for (const QString name : {"a", "b", "c"}) {
        runner.AddTask(
            [&, name] {
                log.add(name);
                done.release();
                return 0;
            },
            name);
    }
    // Nothing runs before StartWorker.
    QVERIFY(log.all().isEmpty());
    runner.StartWorker();
    // Of a, b and c only b and c remain, for the same two-slot rule.
    QVERIFY(done.tryAcquire(2, waitMs(2000)));
    QCOMPARE(log.all(), QStringList({"b", "c"}));
}

void TestTaskRunner::descriptionAndResults_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("withJob");
    QTest::addColumn<QString>("announced");
    QTest::addColumn<int>("result");

    QTest::newRow("job result") << "Synchronizing..." << true << "Synchronizing..." << 7;
    QTest::newRow("empty description") << QString() << true << "Please wait" << 7;
    QTest::newRow("no job yields 1") << "x" << false << "x" << 1;
}

void TestTaskRunner::descriptionAndResults()
{
    QFETCH(QString, description);
    QFETCH(bool, withJob);
    QFETCH(QString, announced);
    QFETCH(int, result);

    QStringList begins;
    std::atomic<int> got{-100};
    TaskRunner runner;
    // The default connection runs the lambda in this object's thread, so begins needs no lock.
    // QTRY processes events until the announcement arrives.
    connect(&runner, &TaskRunner::TaskBeginSignal, this, [&](const QString& d) { begins << d; });
    // Left empty when withJob is false, to show that a missing job reports 1.
    std::function<int()> job;
    if (withJob)
        job = [] { return 7; };
    // got is atomic because the completion may run on the worker thread.
    runner.AddTask(job, description, [&](int r) { got = r; });
    runner.StartWorker();

    QTRY_COMPARE_WITH_TIMEOUT(got.load(), result, waitMs(2000));
    QTRY_COMPARE_WITH_TIMEOUT(begins, QStringList{announced}, waitMs(2000));
}

void TestTaskRunner::failingJobStillCompletes()
{
    std::atomic<int> failed{0};
    std::atomic<int> next{0};
    TaskRunner runner;
    runner.StartWorker();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("failed: no reader")));
    // The exception is logged as a warning containing "failed: no reader", the completion gets -1,
    // and the worker moves on to the next task.
    runner.AddTask([]() -> int { throw std::runtime_error("no reader"); }, "boom", [&](int r) { failed = r; });
    runner.AddTask([] { return 3; }, "next", [&](int r) { next = r; });
    QTRY_COMPARE_WITH_TIMEOUT(next.load(), 3, waitMs(2000));
    QCOMPARE(failed.load(), -1);
}

void TestTaskRunner::secondStartWorkerStartsNoSecondWorker()
{
    Log log;
    QSemaphore gate;
    QSemaphore done;
    TaskRunner runner;
    runner.StartWorker();
    runner.StartWorker();

    // With a second worker the second task would run while the first still waits and
    // release it early.
    runner.AddTask(
        [&] {
            log.add("first starts");
            // With one worker, second cannot start until this 200 ms wait ends, so "first ends"
            // comes before "second starts".
            gate.tryAcquire(1, 200);
            log.add("first ends");
            return 0;
        },
        "first");
    runner.AddTask(
        [&] {
            log.add("second starts");
            gate.release();
            done.release();
            return 0;
        },
        "second");
    QVERIFY(done.tryAcquire(1, waitMs(2000)));
    QCOMPARE(log.all(), QStringList({"first starts", "first ends", "second starts"}));
}

void TestTaskRunner::stopEndsIdleWorkerAndDestructorIsHarmless()
{
    std::atomic<bool> ran{false};
    auto runner = std::make_unique<TaskRunner>();
    runner->StartWorker();
    runner->AddTask(
        [&] {
            ran = true;
            return 0;
        },
        "x");
    QTRY_VERIFY_WITH_TIMEOUT(ran.load(), waitMs(2000));
    runner->StopWorker();
    // A second StopWorker must do nothing, and reset then runs the destructor on an already
    // stopped runner.
    runner->StopWorker();
    runner.reset();

    // A runner whose worker never started goes without waiting.
    TaskRunner idle;
    // The task never runs, and the destructor must not wait for a worker that never started.
    idle.AddTask([] { return 0; }, "never");
}

void TestTaskRunner::endSignalDefaultsToOkDialog()
{
    TaskRunner runner;
    // The second parameter of TaskEndSignal defaults to true.
    QSignalSpy spy(&runner, &TaskRunner::TaskEndSignal);
    emit runner.TaskEndSignal("Succeed to update.");
    emit runner.TaskEndSignal("Synchronizing OK", false);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0), (QList<QVariant>{QStringLiteral("Succeed to update."), true}));
    QCOMPARE(spy.at(1), (QList<QVariant>{QStringLiteral("Synchronizing OK"), false}));
}

QTEST_GUILESS_MAIN(TestTaskRunner)
#include "tst_taskrunner.moc"

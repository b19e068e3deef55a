/*
 * Exercises model::ThreadManager, a registry that keeps one worker QThread per registered integer
 * job type and, once a type is started, runs that type's step function every period milliseconds
 * on its thread. Each test builds a registry, registers steps made by a Probe, and drives them
 * with StartThread, StopThread, StopAllThreads, WithdrawWorkSync and Shutdown, called from the
 * test thread or from inside a step. It then reads the Probe's atomic counters. Waits go through
 * QTRY macros, QSignalSpy on ThreadJobInfo::signal_jobStopped and semaphores, so a step can be
 * held at a known point while the test acts. The absence of an effect is checked by waiting a
 * short window with happensWithin and expecting it to stay false.
 */
#include "model/InvokeInThread.h"
#include "model/ThreadJobInfo.h"
#include "model/ThreadManager.h"

#include <QSemaphore>
#include <QtTest>
#include "Slack.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

using model::ThreadJobInfo;
using model::ThreadManager;

namespace {

using test::waitMs;

// What one job did, written from its thread. Tests declare their probes, and whatever else a
// step touches, before the registry: a step may still be running when a test ends, and the
// registry's destructor waits for it.
struct Probe
{
    // Steps finished so far. It is incremented only after inStep returns, so inStep sees the count
    // of this job's earlier steps.
    std::atomic<int> steps{0};
    // concurrent counts steps in progress right now, and maxConcurrent holds the highest value it
    // ever reached. A value above 1 means two steps of one job overlapped.
    std::atomic<int> concurrent{0};
    std::atomic<int> maxConcurrent{0};
    std::atomic<int> onStops{0};
    // Which QThread ran the latest step and the onStop callback, for comparison with the job's own
    // thread.
    std::atomic<QThread*> stepThread{nullptr};
    std::atomic<QThread*> onStopThread{nullptr};
    // Written by onStop: the steps count at that moment, or -1 if onStop never ran.
    std::atomic<int> stepsAtOnStop{-1};
    // Optional hook run in the middle of each step on the job's thread. Tests use it to block,
    // sleep, throw or call back into the registry.
    std::function<void()> inStep;

    // The returned step captures this Probe by pointer, so the Probe must outlive every step the
    // registry may still run.
    std::function<void()> job()
    {
        return [this] {
            const int now = ++concurrent;
            int seen = maxConcurrent.load();
            // Raises maxConcurrent to now without losing a higher value from another thread. On
            // failure compare_exchange_weak reloads seen, and the loop ends once seen >= now or
            // the swap succeeds. Example: seen 1 and now 2 swaps in 2; seen 3 and now 2 exits at
            // once.
            while (now > seen && !maxConcurrent.compare_exchange_weak(seen, now)) {
            }
            stepThread = QThread::currentThread();
            // If inStep throws, the two lines below are skipped, so a failing call is not counted
            // in steps.
            if (inStep)
                inStep();
            ++steps;
            --concurrent;
        };
    }
    // The returned callback records the calling thread and the step count at that moment, then
    // counts itself.
    std::function<void()> onStop()
    {
        return [this] {
            onStopThread = QThread::currentThread();
            stepsAtOnStop = steps.load();
            ++onStops;
        };
    }
};

// True when `condition` becomes true within `ms`; used to show that something does not happen.
template <typename F>
bool happensWithin(F condition, int ms)
{
    // qWaitFor keeps processing events while it polls, so queued signals and posted calls are
    // still delivered during the window.
    return QTest::qWaitFor(condition, ms);
}

} // namespace

// Each private slot runs as one test in declaration order, and cleanupTestCase runs once after all
// of them.
class TestThreadManager : public QObject
{
    Q_OBJECT

private slots:
    void processWideRegistryExistsBeforeMain();
    void cleanupTestCase();
    void registeredJobsStartStopped();
    void jobRunsPeriodicallyOnItsOwnThread();
    void startingTwiceWarns();
    void unregisteredTypeIsRefused();
    void stopRunsOnStopThenSignalsStopped();
    void stopOfIdleJobDoesNothing();
    void stopRightAfterStartTakesEffect();
    void eachJobHasItsOwnRunningState();
    void stopAllStopsOnlyRunningJobs();
    void stopDuringStepLetsItFinish();
    void slowStepsNeverOverlap();
    void jobCanStopItselfFromItsStep();
    void restartAfterStop();
    void withdrawWaitsForRunningStep();
    void withdrawOfIdleJob();
    void failingStepIsCaught();
    void shutdownJoinsBeforeTheApplicationGoes();
    void stressStartStopAndPosts();
};

// The process-wide registry keeps a job running until cleanupTestCase shuts it down the
// way main does, before the application object goes; its destructor then runs at exit.
void TestThreadManager::processWideRegistryExistsBeforeMain()
{
    ThreadManager* registry = ThreadManager::Instance();
    QVERIFY(registry);
    QCOMPARE(ThreadManager::Instance(), registry);

    // static so the probe outlives this function: the job keeps stepping until cleanupTestCase,
    // and the registry itself lives until process exit.
    static Probe probe;
    registry->RegisterThread(0, probe.job(), 2, "ImageResultsCollector", probe.onStop());
    registry->StartThread(0);
    QTRY_VERIFY_WITH_TIMEOUT(probe.steps >= 1, waitMs(2000));
}

void TestThreadManager::cleanupTestCase()
{
    ThreadManager* registry = ThreadManager::Instance();
    // Kept so the check below can see that Shutdown joined the job's thread before returning.
    QThread* jobThread = registry->Job(0)->Thread();
    registry->Shutdown();
    QVERIFY(jobThread->isFinished());
}

void TestThreadManager::registeredJobsStartStopped()
{
    Probe p0, p7;
    ThreadManager registry;
    registry.RegisterThread(0, p0.job(), 10, "ImageResultsCollector", p0.onStop());
    registry.RegisterThread(7, p7.job(), 3000, "HeartBeat");

    // Registering type 0 also fills imageResultsJob, which other tests use as the handle for the
    // type-0 job.
    QVERIFY(registry.imageResultsJob);
    QCOMPARE(registry.imageResultsJob, registry.Job(0));
    QCOMPARE(registry.Job(0)->Name(), QStringLiteral("ImageResultsCollector"));
    QCOMPARE(registry.Job(0)->Period(), 10);
    QCOMPARE(registry.Job(7)->Name(), QStringLiteral("HeartBeat"));
    QCOMPARE(registry.Job(7)->Period(), 3000);
    QVERIFY(!registry.Job(3));
    QVERIFY(!registry.IsRunning(0));
    QVERIFY(!registry.IsRunning(7));
    // The job's thread runs from registration on, while the job itself is not started; these are
    // separate states.
    QVERIFY(registry.Job(0)->Thread()->isRunning());
    QVERIFY(registry.Job(0)->Thread() != registry.Job(7)->Thread());
}

void TestThreadManager::jobRunsPeriodicallyOnItsOwnThread()
{
    Probe p;
    ThreadManager registry;
    registry.RegisterThread(1, p.job(), 5, "Job");
    registry.StartThread(1);
    QVERIFY(registry.IsRunning(1));
    QTRY_VERIFY_WITH_TIMEOUT(p.steps >= 3, waitMs(2000));
    QCOMPARE(p.stepThread.load(), registry.Job(1)->Thread());
}

void TestThreadManager::startingTwiceWarns()
{
    Probe p;
    ThreadManager registry;
    registry.RegisterThread(2, p.job(), 1000, "Job");
    registry.StartThread(2);
    // ignoreMessage also fails the test if this warning never comes, so it doubles as the
    // expectation that a second start warns and changes nothing.
    QTest::ignoreMessage(QtWarningMsg, "thread already started");
    registry.StartThread(2);
    QVERIFY(registry.IsRunning(2));
}

void TestThreadManager::unregisteredTypeIsRefused()
{
    ThreadManager registry;
    // A start of an unregistered type must log this critical message and leave nothing running.
    QTest::ignoreMessage(QtCriticalMsg, "thread type should be registered firstly");
    registry.StartThread(5);
    QVERIFY(!registry.IsRunning(5));
}

void TestThreadManager::stopRunsOnStopThenSignalsStopped()
{
    Probe p;
    // Stays -1 until the direct connection below writes to it.
    std::atomic<int> onStopsWhenSignalled{-1};
    ThreadManager registry;
    registry.RegisterThread(0, p.job(), 5, "Job", p.onStop());
    // Read where the signal is sent, before the spy hears it: a queued read could still be
    // waiting when the spy's wait returns.
    connect(
        registry.imageResultsJob, &ThreadJobInfo::signal_jobStopped, this,
        [&] { onStopsWhenSignalled = p.onStops.load(); }, Qt::DirectConnection);
    QSignalSpy stopped(registry.imageResultsJob, &ThreadJobInfo::signal_jobStopped);

    registry.StartThread(0);
    QTRY_VERIFY_WITH_TIMEOUT(p.steps >= 1, waitMs(2000));
    registry.StopThread(0);
    // The running flag drops at once in the caller, while onStop and the signal come later from
    // the job's thread.
    QVERIFY(!registry.IsRunning(0));

    QVERIFY(stopped.wait(waitMs(2000)));
    QCOMPARE(p.onStops.load(), 1);
    // 1 here means onStop had already run when the signal was emitted.
    QCOMPARE(onStopsWhenSignalled.load(), 1);
    QCOMPARE(p.onStopThread.load(), registry.Job(0)->Thread());
    const int steps = p.steps;
    // No step may follow the stop, although 60 ms is many 5 ms periods.
    QVERIFY(!happensWithin([&] { return p.steps > steps; }, 60));
}

void TestThreadManager::stopOfIdleJobDoesNothing()
{
    Probe idle, other;
    ThreadManager registry;
    registry.RegisterThread(1, idle.job(), 5, "Idle", idle.onStop());
    registry.RegisterThread(2, other.job(), 5, "Other", other.onStop());
    registry.StartThread(2);
    QSignalSpy stopped(registry.Job(1), &ThreadJobInfo::signal_jobStopped);

    registry.StopThread(1);
    // A stop of a job that was never started emits nothing within 60 ms and runs no onStop.
    QVERIFY(!stopped.wait(60));
    QCOMPARE(idle.onStops.load(), 0);
    QVERIFY(registry.IsRunning(2));
}

// A stop queued right behind a start used to be dropped because the timer was not active yet.
void TestThreadManager::stopRightAfterStartTakesEffect()
{
    Probe p;
    ThreadManager registry;
    registry.RegisterThread(0, p.job(), 1, "Job", p.onStop());
    QSignalSpy stopped(registry.imageResultsJob, &ThreadJobInfo::signal_jobStopped);

    registry.StartThread(0);
    registry.StopThread(0);
    QVERIFY(!registry.IsRunning(0));
    QVERIFY(stopped.wait(waitMs(2000)));
    // onStop runs exactly once, whether or not a step got in between start and stop.
    QCOMPARE(p.onStops.load(), 1);
    const int steps = p.steps;
    QVERIFY(!happensWithin([&] { return p.steps > steps; }, 60));
}

// One job's stop must not tell another job's steps to drop their replies.
void TestThreadManager::eachJobHasItsOwnRunningState()
{
    Probe smart, heartbeat;
    // Outlives the registry, whose threads may still be in a step until it is gone.
    std::atomic<int> droppedReplies{0};
    ThreadManager registry;
    // Runs on job 4's thread and counts steps that find their own job not running.
    smart.inStep = [&] {
        if (!registry.IsRunning(4))
            ++droppedReplies;
    };
    registry.RegisterThread(4, smart.job(), 2, "SmartAutoLearnCollector");
    registry.RegisterThread(7, heartbeat.job(), 2, "HeartBeat");
    registry.StartThread(4);
    registry.StartThread(7);
    QTRY_VERIFY_WITH_TIMEOUT(smart.steps >= 1 && heartbeat.steps >= 1, waitMs(2000));

    registry.StopThread(7);
    QVERIFY(!registry.IsRunning(7));
    QVERIFY(registry.IsRunning(4));
    const int steps = smart.steps;
    // Three more steps of job 4 after job 7's stop give the check below something to catch.
    QTRY_VERIFY_WITH_TIMEOUT(smart.steps >= steps + 3, waitMs(2000));
    QCOMPARE(droppedReplies.load(), 0);
}

void TestThreadManager::stopAllStopsOnlyRunningJobs()
{
    Probe a, b, idle;
    ThreadManager registry;
    registry.RegisterThread(0, a.job(), 5, "A", a.onStop());
    registry.RegisterThread(1, b.job(), 5, "B", b.onStop());
    registry.RegisterThread(2, idle.job(), 5, "Idle", idle.onStop());
    registry.StartThread(0);
    registry.StartThread(1);

    registry.StopAllThreads();
    for (int type : {0, 1, 2})
        QVERIFY(!registry.IsRunning(type));
    QTRY_VERIFY_WITH_TIMEOUT(a.onStops == 1 && b.onStops == 1, waitMs(2000));
    // Within 60 ms the idle job gets no onStop, and neither running job gets a second one.
    QVERIFY(!happensWithin([&] { return idle.onStops > 0 || a.onStops > 1 || b.onStops > 1; }, 60));
}

void TestThreadManager::stopDuringStepLetsItFinish()
{
    Probe p;
    // entered tells the test that a step has begun, and release lets that step go on. Both start
    // with no permits.
    QSemaphore entered;
    QSemaphore release;
    ThreadManager registry;
    p.inStep = [&] {
        entered.release();
        release.acquire();
    };
    registry.RegisterThread(0, p.job(), 5, "Job", p.onStop());
    QSignalSpy stopped(registry.imageResultsJob, &ThreadJobInfo::signal_jobStopped);
    registry.StartThread(0);
    // The step now blocks in release.acquire(), so the stop below arrives mid-step.
    QVERIFY(entered.tryAcquire(1, waitMs(2000)));

    registry.StopThread(0);
    // While the step is held there is no stop signal and no onStop: the stop waits for the step.
    QVERIFY(!stopped.wait(30));
    QCOMPARE(p.onStops.load(), 0);
    release.release();

    QVERIFY(stopped.wait(waitMs(2000)));
    QCOMPARE(p.steps.load(), 1);
    // onStop saw one finished step, so it ran after the held step ended, and no further step
    // started.
    QCOMPARE(p.stepsAtOnStop.load(), 1);
    QCOMPARE(p.onStops.load(), 1);
}

void TestThreadManager::slowStepsNeverOverlap()
{
    Probe p;
    ThreadManager registry;
    // Each step lasts about 8 ms against a 1 ms period, so the period elapses several times within
    // every step.
    p.inStep = [] { std::this_thread::sleep_for(std::chrono::milliseconds(8)); };
    registry.RegisterThread(3, p.job(), 1, "Slow");
    registry.StartThread(3);
    QTRY_VERIFY_WITH_TIMEOUT(p.steps >= 5, waitMs(3000));
    registry.StopThread(3);
    // 1 means no two steps of the job were ever in progress at once.
    QCOMPARE(p.maxConcurrent.load(), 1);
}

// An auto-learn poll stops its own job when it reaches 100 percent.
void TestThreadManager::jobCanStopItselfFromItsStep()
{
    Probe p;
    std::atomic<int> stepsAfterStop{0};
    ThreadManager registry;
    // steps counts finished steps, so the stop fires during the third step. That step still
    // completes, which gives the 3 checked below.
    p.inStep = [&] {
        if (p.steps == 2)
            registry.StopThread(6);
        else if (p.steps > 2)
            ++stepsAfterStop;
    };
    registry.RegisterThread(6, p.job(), 2, "ImageAutoLearnCollector", p.onStop());
    QSignalSpy stopped(registry.Job(6), &ThreadJobInfo::signal_jobStopped);
    registry.StartThread(6);
    QVERIFY(stopped.wait(waitMs(2000)));
    QCOMPARE(p.steps.load(), 3);
    QCOMPARE(p.onStops.load(), 1);
    QCOMPARE(stepsAfterStop.load(), 0);
    QVERIFY(!registry.IsRunning(6));
}

void TestThreadManager::restartAfterStop()
{
    Probe p;
    ThreadManager registry;
    registry.RegisterThread(1, p.job(), 2, "Job", p.onStop());
    QSignalSpy stopped(registry.Job(1), &ThreadJobInfo::signal_jobStopped);
    // Three start/stop rounds on one job. Each round must add at least one step and exactly one
    // more stop signal.
    for (int round = 1; round <= 3; ++round) {
        const int before = p.steps;
        registry.StartThread(1);
        QTRY_VERIFY_WITH_TIMEOUT(p.steps > before, waitMs(2000));
        registry.StopThread(1);
        QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), round, waitMs(2000));
    }
    QCOMPARE(p.onStops.load(), 3);
}

void TestThreadManager::withdrawWaitsForRunningStep()
{
    Probe p;
    QSemaphore entered;
    std::atomic<bool> stepEnded{false};
    ThreadManager registry;
    // The step sleeps 50 ms after signalling, so WithdrawWorkSync is called while the step is in
    // progress.
    p.inStep = [&] {
        entered.release();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stepEnded = true;
    };
    registry.RegisterThread(7, p.job(), 5, "HeartBeat", p.onStop());
    registry.StartThread(7);
    QVERIFY(entered.tryAcquire(1, waitMs(2000)));

    QTest::ignoreMessage(QtDebugMsg, "WithdrawWorkSync HeartBeat");
    QTest::ignoreMessage(QtDebugMsg, "WithdrawWorkSync HeartBeat done");
    // Blocks until the running step has ended, as stepEnded shows right after it returns.
    registry.WithdrawWorkSync(7);
    QVERIFY(stepEnded);
    QVERIFY(!registry.IsRunning(7));
    const int steps = p.steps;
    // Withdrawal ends the job without running onStop, and no step follows.
    QVERIFY(!happensWithin([&] { return p.steps > steps || p.onStops > 0; }, 60));
}

void TestThreadManager::withdrawOfIdleJob()
{
    Probe p;
    ThreadManager registry;
    registry.RegisterThread(7, p.job(), 5, "HeartBeat", p.onStop());
    QTest::ignoreMessage(QtDebugMsg, "WithdrawWorkSync HeartBeat");
    // An idle job logs "not running" in place of "done" and runs no onStop.
    QTest::ignoreMessage(QtDebugMsg, "WithdrawWorkSync HeartBeat not running");
    registry.WithdrawWorkSync(7);
    QVERIFY(!registry.IsRunning(7));
    QCOMPARE(p.onStops.load(), 0);
}

void TestThreadManager::failingStepIsCaught()
{
    Probe p;
    std::atomic<int> calls{0};
    ThreadManager registry;
    p.inStep = [&] {
        // Only the first call throws; later calls return normally.
        if (calls++ == 0)
            throw std::runtime_error("reader went away");
    };
    // The registry logs the failure as a warning whose text carries the exception's message.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("failed: reader went away")));
    registry.RegisterThread(1, p.job(), 2, "Job");
    registry.StartThread(1);
    // The job keeps running after the failed step.
    QTRY_VERIFY_WITH_TIMEOUT(p.steps >= 2, waitMs(2000));
}

void TestThreadManager::shutdownJoinsBeforeTheApplicationGoes()
{
    Probe running, idle;
    QSemaphore entered;
    std::atomic<bool> stepEnded{false};
    // Held in a unique_ptr so the test can keep calling it after Shutdown and destroy it at a
    // chosen point with reset.
    auto registry = std::make_unique<ThreadManager>();
    running.inStep = [&] {
        // Only the first step blocks for 50 ms; any later step returns at once.
        if (running.steps == 0) {
            entered.release();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            stepEnded = true;
        }
    };
    registry->RegisterThread(0, running.job(), 2, "Running", running.onStop());
    registry->RegisterThread(1, idle.job(), 2, "Idle", idle.onStop());
    QThread* jobThread = registry->Job(0)->Thread();
    registry->StartThread(0);
    QVERIFY(entered.tryAcquire(1, waitMs(2000)));

    // Shutdown returns only after the held step ended and both job threads, the idle one included,
    // have finished. It runs no onStop.
    registry->Shutdown();
    QVERIFY(stepEnded);
    QVERIFY(jobThread->isFinished());
    QVERIFY(registry->Job(1)->Thread()->isFinished());
    QCOMPARE(running.onStops.load(), 0);
    QCOMPARE(idle.onStops.load(), 0);

    // Afterwards everything is quiet and harmless, including the type-0 job's signal.
    registry->StartThread(0);
    // Type 9 was never registered.
    registry->StartThread(9);
    registry->StopThread(0);
    registry->StopAllThreads();
    registry->WithdrawWorkSync(1);
    registry->Shutdown();
    QVERIFY(!registry->IsRunning(0));
    emit registry->imageResultsJob->signal_jobStopped();
    registry.reset();
    // Still 1: no call after Shutdown started another step, and neither did reset.
    QCOMPARE(running.steps.load(), 1);
}

// Bounded mix of starts, stops and posted calls from several threads at once.
void TestThreadManager::stressStartStopAndPosts()
{
    // Four jobs of types 0 to 3, with periods of 1 to 4 ms (1 + t).
    constexpr int jobs = 4;
    Probe probes[jobs];
    std::atomic<int> posted{0};
    std::atomic<int> delivered{0};
    ThreadManager registry;
    for (int t = 0; t < jobs; ++t)
        registry.RegisterThread(t, probes[t].job(), 1 + t, QStringLiteral("Job%1").arg(t), probes[t].onStop());

    // Starting a started job warns; the count of those warnings depends on timing.
    QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& msg) {
            // Captureless, so it converts to the plain function pointer qInstallMessageHandler
            // needs. Every other message still goes to stderr.
            if (type != QtWarningMsg || msg != QLatin1String("thread already started"))
                fprintf(stderr, "%s\n", qPrintable(msg));
        });

    std::vector<std::thread> threads;
    // Six threads of 300 random operations each, 1800 in all.
    for (int i = 0; i < 6; ++i) {
        threads.emplace_back([&, i] {
            // Seeded with the thread index, so each thread's sequence of choices repeats between
            // runs, though their interleaving does not.
            std::mt19937 random(i);
            for (int n = 0; n < 300; ++n) {
                const int type = random() % jobs;
                // Of five equal choices, two start, one stops, one stops all and one posts.
                // Example: a draw of 7 picks case 2.
                switch (random() % 5) {
                case 0:
                case 1:
                    registry.StartThread(type);
                    break;
                case 2:
                    registry.StopThread(type);
                    break;
                case 3:
                    registry.StopAllThreads();
                    break;
                case 4:
                    ++posted;
                    // Posts to the job's thread whether the job is running or not. Each post is
                    // counted so the total can be checked against deliveries at the end.
                    helper::InvokeInThread(registry.Job(type)->Thread(), [&] { ++delivered; });
                    break;
                }
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    // Restored only once every thread has joined.
    qInstallMessageHandler(previous);

    registry.StopAllThreads();
    // Every posted call must arrive, including on threads whose job was stopped.
    QTRY_COMPARE_WITH_TIMEOUT(delivered.load(), posted.load(), waitMs(10000));
    for (int t = 0; t < jobs; ++t) {
        QVERIFY(!registry.IsRunning(t));
        // No job ran two steps at once under the mixed load.
        QVERIFY(probes[t].maxConcurrent <= 1);
    }
}

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestThreadManager)
#include "tst_threadmanager.moc"

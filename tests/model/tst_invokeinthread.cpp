/*
 * Tests helper::InvokeInThread, which runs a function on a chosen QThread by posting it as an
 * event. The cases cover delivery to the GUI thread through the application object, in-order
 * delivery on a worker, and the calls that are dropped with a warning. Those are a thread without
 * an event loop and a queued event removed before it runs. A throwing function only logs a
 * warning, and many concurrent posters each reach their own target thread. Each drop case waits
 * for the warning matched by dropWarning.
 */
#include "model/InvokeInThread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QSemaphore>
#include <QtTest>
#include "Slack.h"

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using test::waitMs;

// QTest::ignoreMessage with this pattern fails the test when no matching warning arrives, so every
// drop case also proves that the drop was logged.
const QRegularExpression dropWarning(QStringLiteral("^Dropping a functor call destined for thread"));

// Counts the functor events the application object receives.
class FunctorEventCounter : public QObject
{
public:
    // Functor events reach the application object as QEvent::None. Returning false lets each event
    // go on to be delivered, so the filter only counts them.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::None)
            ++seen;
        return false;
    }
    int seen = 0;
};

} // namespace

class TestInvokeInThread : public QObject
{
    Q_OBJECT

private slots:
    void runsOnGuiThroughApplicationObject();
    void runsOnWorkerThread();
    void dropsWhenThreadHasNoEventLoop_data();
    void dropsWhenThreadHasNoEventLoop();
    void dropsWhenEventDiesOnAnotherThread();
    void exceptionInFunctionIsCaught();
    void manyPostersManyTargets();
};

void TestInvokeInThread::runsOnGuiThroughApplicationObject()
{
    FunctorEventCounter counter;
    QCoreApplication::instance()->installEventFilter(&counter);

    std::atomic<QThread*> ranOn{nullptr};
    QThread* gui = QThread::currentThread();
    // The poster is a plain std::thread that is joined before anything is checked, so the function
    // cannot have run inline on the poster. It must wait in the GUI thread's queue.
    std::thread poster([&] { helper::InvokeInThread(gui, [&] { ranOn = QThread::currentThread(); }); });
    poster.join();

    // QTRY_COMPARE keeps spinning the GUI event loop, which is what delivers the queued call.
    QTRY_COMPARE_WITH_TIMEOUT(ranOn.load(), gui, waitMs(2000));
    // Exactly one event must pass through the application object for one call.
    QCOMPARE(counter.seen, 1);
    QCoreApplication::instance()->removeEventFilter(&counter);
}

void TestInvokeInThread::runsOnWorkerThread()
{
    // Declared before the thread that writes them.
    std::atomic<QThread*> ranOn{nullptr};
    std::vector<int> order;
    QSemaphore done;
    QThread worker;
    worker.start();
    // Calls posted before the worker's dispatcher exists would be dropped, as
    // dropsWhenThreadHasNoEventLoop shows, so the test waits for it first.
    QTRY_VERIFY(QAbstractEventDispatcher::instance(&worker));

    for (int i = 0; i < 5; ++i) {
        helper::InvokeInThread(&worker, [&, i] {
            ranOn = QThread::currentThread();
            order.push_back(i);
            done.release();
        });
    }
    QVERIFY(done.tryAcquire(5, waitMs(2000)));
    QCOMPARE(ranOn.load(), &worker);
    // The five calls come from one poster and must run in the order they were posted.
    QCOMPARE(order, (std::vector<int>{0, 1, 2, 3, 4}));

    worker.quit();
    worker.wait();
}

void TestInvokeInThread::dropsWhenThreadHasNoEventLoop_data()
{
    QTest::addColumn<bool>("startFirst");
    QTest::newRow("never started") << false;
    QTest::newRow("finished") << true;
}

// Both a thread that never started and one that has finished get the call dropped, with a warning,
// and never run.
void TestInvokeInThread::dropsWhenThreadHasNoEventLoop()
{
    QFETCH(bool, startFirst);
    QThread worker;
    if (startFirst) {
        worker.start();
        worker.quit();
        QVERIFY(worker.wait(waitMs(2000)));
    }
    bool called = false;
    QTest::ignoreMessage(QtWarningMsg, dropWarning);
    helper::InvokeInThread(&worker, [&] { called = true; });
    // The function also does not run on the caller, so called stays false straight after the call.
    QVERIFY(!called);
}

void TestInvokeInThread::dropsWhenEventDiesOnAnotherThread()
{
    QSemaphore entered;
    QSemaphore release;
    std::atomic<bool> called{false};
    QThread worker;
    worker.start();
    QTRY_VERIFY(QAbstractEventDispatcher::instance(&worker));

    // Keep the worker busy so the second event is still queued when it is removed here.
    helper::InvokeInThread(&worker, [&] {
        entered.release();
        release.acquire();
    });
    QVERIFY(entered.tryAcquire(1, waitMs(2000)));

    helper::InvokeInThread(&worker, [&] { called = true; });
    QTest::ignoreMessage(QtWarningMsg, dropWarning);
    // Removing the worker's posted events destroys the second call unrun, and that destruction
    // must log the drop warning.
    QCoreApplication::removePostedEvents(QAbstractEventDispatcher::instance(&worker));
    release.release();

    worker.quit();
    QVERIFY(worker.wait(waitMs(2000)));
    QVERIFY(!called);
}

// The throwing call logs a warning that carries the exception's text. The GUI thread still runs
// the call posted after it.
void TestInvokeInThread::exceptionInFunctionIsCaught()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("threw an exception.*broken job")));
    helper::InvokeInThread(QThread::currentThread(), [] { throw std::runtime_error("broken job"); });
    bool later = false;
    helper::InvokeInThread(QThread::currentThread(), [&] { later = true; });
    QTRY_VERIFY_WITH_TIMEOUT(later, waitMs(2000));
}

// 6 posters times 500 calls gives 3000 calls, spread in turn over the GUI thread and two workers.
// wrongThread counts every call that ran anywhere other than its target.
void TestInvokeInThread::manyPostersManyTargets()
{
    constexpr int posters = 6;
    constexpr int callsPerPoster = 500;

    std::atomic<int> wrongThread{0};
    std::atomic<int> calls{0};
    QThread workers[2];
    for (QThread& w : workers) {
        w.start();
        QTRY_VERIFY(QAbstractEventDispatcher::instance(&w));
    }
    QThread* targets[] = {QThread::currentThread(), &workers[0], &workers[1]};

    std::vector<std::thread> threads;
    for (int p = 0; p < posters; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < callsPerPoster; ++i) {
                QThread* target = targets[(p + i) % 3];
                helper::InvokeInThread(target, [&, target] {
                    if (QThread::currentThread() != target)
                        ++wrongThread;
                    ++calls;
                });
            }
        });
    }
    for (std::thread& t : threads)
        t.join();

    // The GUI thread's third of the calls only runs while QTRY spins the event loop here.
    QTRY_COMPARE_WITH_TIMEOUT(calls.load(), posters * callsPerPoster, waitMs(10000));
    QCOMPARE(wrongThread.load(), 0);
    for (QThread& w : workers) {
        w.quit();
        w.wait();
    }
}

QTEST_GUILESS_MAIN(TestInvokeInThread)
#include "tst_invokeinthread.moc"

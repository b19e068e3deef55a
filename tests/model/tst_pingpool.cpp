// Reachability pings: ShellProcess and the bounded pool that discovery runs them in.

#include "model/IDevice.h"
#include "model/PingPool.h"
#include "model/ShellProcess.h"
#include "platform/SystemCommands.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>
#include "Slack.h"

#include <condition_variable>
#include <mutex>

using model::IDevice;
using model::PingPool;

namespace {

using test::waitMs;

// Threads of this process that run a ping (Qt names a thread after its class). Counting
// only these keeps threads that other parts of the process start and end out of the count.
int pingThreadCount()
{
    // Each directory under /proc/self/task is one thread, and its comm file holds the thread's
    // name.
    int count = 0;
    const QDir tasks("/proc/self/task");
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "ShellProcess")
            ++count;
    }
    return count;
}

// Pings that hold until released, answering for addresses ending in .1.
class GatedCommands : public platform::SystemCommands
{
public:
    bool Ping(const QHostAddress& address) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_calls;
        ++m_running;
        m_peak = std::max(m_peak, m_running);
        // Waking waiters here lets waitForRunning see the new running count.
        m_changed.notify_all();
        // wait releases the mutex while blocked, so further pings can enter and be counted as
        // running at the same time.
        m_changed.wait(lock, [this] { return m_open; });
        --m_running;
        return (address.toIPv4Address() & 0xff) == 1;
    }
    // Once opened the gate stays open, so blocked pings and every later ping return at once.
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    bool waitForRunning(int count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Returns false if the exact count is not reached before the timeout.
        return m_changed.wait_for(lock, std::chrono::milliseconds(waitMs(5000)), [&] { return m_running == count; });
    }
    int calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    int peak()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_peak;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_running = 0;
    int m_peak = 0;
    int m_calls = 0;
};

} // namespace

class TestPingPool : public QObject
{
    Q_OBJECT

private slots:
    void shellProcessReportsOnlySuccess_data();
    void shellProcessReportsOnlySuccess();
    void shellProcessPingsLoopback();
    void poolBoundsRunningAndWaitingPings();
    void answersOutliveNoRecord();
    void addressThatIsNotIPv4IsNeverPinged();
};

void TestPingPool::shellProcessReportsOnlySuccess_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("success");
    QTest::newRow("answered") << "10.0.0.1" << true;
    QTest::newRow("silent") << "10.0.0.2" << false;
}

void TestPingPool::shellProcessReportsOnlySuccess()
{
    QFETCH(QString, address);
    QFETCH(bool, success);
    auto commands = std::make_shared<GatedCommands>();
    // Opened before the start so the ping returns without waiting.
    commands->open();
    QThread* reportedOn = nullptr;
    ShellProcess ping;
    ping.SetCommands(commands);
    ping.SetAddress(QHostAddress(address));
    // A lambda connected without a context object runs in the emitting thread, so reportedOn names
    // the thread that emitted commandSuccessed.
    connect(&ping, &ShellProcess::commandSuccessed, [&] { reportedOn = QThread::currentThread(); });
    QSignalSpy finished(&ping, &QThread::finished);
    ping.start();
    QVERIFY(finished.wait(waitMs(5000)));
    // The signal comes only for an answered ping. On success it must come from the ping's own
    // thread, not the test thread.
    QCOMPARE(reportedOn != nullptr, success);
    if (success)
        QVERIFY(reportedOn != QThread::currentThread());
}

// The system ping, against loopback only.
void TestPingPool::shellProcessPingsLoopback()
{
    // The real system ping is used here, so the test is skipped where no ping program exists.
    if (QStandardPaths::findExecutable("ping").isEmpty())
        QSKIP("no ping program");
    ShellProcess ping;
    // No SetCommands call, so the commands the process gets by default run the ping.
    ping.SetAddress(QHostAddress::LocalHost);
    QSignalSpy succeeded(&ping, &ShellProcess::commandSuccessed);
    QSignalSpy finished(&ping, &QThread::finished);
    ping.start();
    QVERIFY(finished.wait(waitMs(10000)));
    QCOMPARE(succeeded.count(), 1);
}

void TestPingPool::poolBoundsRunningAndWaitingPings()
{
    auto commands = std::make_shared<GatedCommands>();
    auto record = std::make_shared<IDevice>();
    {
        // At most 3 pings run at once and at most 4 more wait.
        PingPool pool(3, 4);
        pool.SetCommands(commands);
        // Start returns how many pings it took. The first 5 fill 3 running and 2 waiting slots,
        // and the second call fits only 2 into the 2 waiting slots left, 7 in all.
        QCOMPARE(pool.Start(record, QHostAddress("10.0.0.1"), 5), 5);
        QCOMPARE(pool.Start(record, QHostAddress("10.0.0.1"), 5), 2); // the waiting list is full
        QVERIFY(commands->waitForRunning(3));
        QCOMPARE(pool.Running(), 3);
        QCOMPARE(pool.Waiting(), 4);
        QCOMPARE(pingThreadCount(), 3);

        commands->open();
        QVERIFY(pool.WaitForIdle(waitMs(5000)));
        QCOMPARE(commands->calls(), 7);
        QCOMPARE(commands->peak(), 3);
        QCOMPARE(record->pingsAnswered.load(), 7);
        // Finished ping threads are gone, not parked.
        QTRY_COMPARE_WITH_TIMEOUT(pingThreadCount(), 0, waitMs(5000));
    }
    // Destroying the pool leaves no ping thread behind.
    QCOMPARE(pingThreadCount(), 0);
}

// The pool must not keep the device record alive, yet still finish every ping it took after the
// record is gone.
void TestPingPool::answersOutliveNoRecord()
{
    auto commands = std::make_shared<GatedCommands>();
    PingPool pool(2, 8);
    pool.SetCommands(commands);
    auto record = std::make_shared<IDevice>();
    std::weak_ptr<IDevice> watch = record;
    QCOMPARE(pool.Start(record, QHostAddress("10.0.0.1"), 5), 5);
    QVERIFY(commands->waitForRunning(2));
    record.reset(); // a new search dropped it
    // Expiry here proves that the pool and its running pings hold no owning reference to the
    // record.
    QVERIFY(watch.expired());
    commands->open();
    QVERIFY(pool.WaitForIdle(waitMs(5000)));
    QCOMPARE(commands->calls(), 5);
}

// A default pool starts nothing for a null or IPv6 address, and the commands are never called.
void TestPingPool::addressThatIsNotIPv4IsNeverPinged()
{
    auto commands = std::make_shared<GatedCommands>();
    commands->open();
    PingPool pool;
    pool.SetCommands(commands);
    auto record = std::make_shared<IDevice>();
    QCOMPARE(pool.Start(record, QHostAddress(), 5), 0);
    QCOMPARE(pool.Start(record, QHostAddress("::1"), 5), 0);
    QVERIFY(pool.WaitForIdle(waitMs(1000)));
    QCOMPARE(commands->calls(), 0);
}

QTEST_GUILESS_MAIN(TestPingPool)

#include "tst_pingpool.moc"

/*
 * Tests platform::SingleInstanceGuard, which lets one guard at a time hold a key through a lock
 * file in a given folder. The tests check that the holder can acquire again, that a second guard
 * with the same key is refused while a guard with another key is not, that destroying the holder
 * frees the key, that threads racing for one key yield exactly one winner, and that a lock file
 * which cannot be opened produces a warning but still lets the guard succeed.
 */
#include "platform/SingleInstance.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void secondGuardIsRefusedUntilTheFirstGoes();
    void simultaneousStartsHaveOneWinner();
    void lockFileThatCannotBeOpenedLetsTheProgramRun();
};

void TestSingleInstance::secondGuardIsRefusedUntilTheFirstGoes()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    auto first = std::make_unique<platform::SingleInstanceGuard>(QStringLiteral("key"), folder.path());
    platform::SingleInstanceGuard second(QStringLiteral("key"), folder.path());
    platform::SingleInstanceGuard otherKey(QStringLiteral("other"), folder.path());

    QVERIFY(first->tryAcquire());
    // Acquiring again on the guard that already holds the key still succeeds.
    QVERIFY(first->tryAcquire());
    QVERIFY(!second.tryAcquire());
    QVERIFY(otherKey.tryAcquire());
    // The lock file sits directly in the given folder.
    QVERIFY(QFileInfo(first->lockFilePath()).absolutePath() == QFileInfo(folder.path()).absoluteFilePath());

    // Destroying the holder releases the key, so the refused guard can now take it.
    first.reset();
    QVERIFY(second.tryAcquire());
    QVERIFY(second.isAcquired());
}

void TestSingleInstance::simultaneousStartsHaveOneWinner()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    constexpr int kContenders = 8;
    for (int round = 0; round < 20; ++round) {
        // The guards are scoped to one round, so they are destroyed and the key is free again
        // before the next round starts.
        std::vector<std::unique_ptr<platform::SingleInstanceGuard>> guards;
        for (int i = 0; i < kContenders; ++i)
            guards.push_back(std::make_unique<platform::SingleInstanceGuard>(QStringLiteral("race"), folder.path()));
        std::atomic<int> ready{0};
        std::atomic<int> winners{0};
        std::vector<std::thread> threads;
        for (auto& guard : guards) {
            threads.emplace_back([&, g = guard.get()] {
                ++ready;
                // Each thread spins until all eight have started, so the tryAcquire calls overlap
                // as closely as possible.
                while (ready.load() < kContenders) {
                }
                if (g->tryAcquire())
                    ++winners;
            });
        }
        for (auto& thread : threads)
            thread.join();
        QCOMPARE(winners.load(), 1);
    }
}

void TestSingleInstance::lockFileThatCannotBeOpenedLetsTheProgramRun()
{
    // ignoreMessage also makes the test fail if the warning is never emitted.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot open the instance lock")));
    platform::SingleInstanceGuard guard(QStringLiteral("key"), QStringLiteral("/nonexistent/folder"));
    QVERIFY(guard.tryAcquire());
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"

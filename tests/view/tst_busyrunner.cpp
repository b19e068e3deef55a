/*
 * Checks view::BusyRunner, which runs a job on m_workThread while a ProgressDialogEx waits for a
 * signal from a Worker, and also checks the look and key handling of that dialog. In the checks,
 * run accepts on the plain signal, runForResult returns the bool the signal carries, and when no
 * signal comes before the time-out an error box appears and the call returns false. runTransfer
 * never shows that box and ends with its job. The later tests hold jobs back with semaphores so
 * that signals arrive at awkward moments. All test functions share one thread and one Worker, so a
 * stray signal from an earlier job can reach a later run.
 */
#include "view/BusyRunner.h"
#include "view/ProgressDialogEx.h"

#include "MessageBoxAnswerer.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QThread>
#include <QtTest>
#include "Slack.h"

#include <atomic>

namespace {

// A model object of the test's own: the job emits one of these from the worker thread.
class Worker : public QObject
{
    Q_OBJECT

signals:
    void finished();
    void finishedWith(bool ok);
};

// The time-out text is compared exactly, including its two trailing spaces and CRLF, and it embeds
// kText in parentheses.
const QString kText = QStringLiteral("Finding Devices...");
const QString kTimeoutText = QStringLiteral("Processing(Finding Devices...) failed try again!  \r\n");

// Returns the first visible busy dialog among the top-level windows, or null. The tests use it to
// confirm that every run closes its dialog.
view::ProgressDialogEx* openDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<view::ProgressDialogEx*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

using view::ProgressDialogEx;

class TestBusyRunner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void appearance();
    void escapeIsSwallowed();
    void defaultTimeout();

    void run_data();
    void run();
    void lateSignalWhileTimeoutBoxIsOpen();
    void dialogClosedUnderANestedBoxDoesNotTimeOut();
    void signalAfterTheRunReachesNothing();
    void noRunStartsAfterTheWindowClosed();
    void transfer_data();
    void transfer();
    void lateSignalOfAnEarlierJobLeavesALaterRunOpen();

private:
    // The thread is started once in initTestCase and stopped in cleanupTestCase, so every runner
    // in the file posts jobs to this same thread.
    QThread m_workThread;
    QWidget m_parent;
    // Jobs emit this object's signals from m_workThread. Because it is shared, a signal held back
    // in one run can reach a later one.
    Worker m_worker;
};

void TestBusyRunner::initTestCase()
{
    m_workThread.setObjectName(QStringLiteral("workThread"));
    m_workThread.start();
}

void TestBusyRunner::cleanupTestCase()
{
    m_workThread.quit();
    m_workThread.wait();
}

void TestBusyRunner::appearance()
{
    // Expects a frameless 400×100 dialog with a grey border, a busy bar with no text (minimum and
    // maximum both 0), a centred label and no button.
    ProgressDialogEx dialog(kText, &m_parent, Qt::FramelessWindowHint);
    const QFont font(QStringLiteral("Times New Roman"), 12);
    view::applyBusyAppearance(&dialog, kText, font);

    QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(dialog.styleSheet(), QStringLiteral("QDialog { border: 2px solid rgb(180, 180, 180);}"));
    QCOMPARE(dialog.size(), QSize(400, 100));
    QCOMPARE(dialog.minimum(), 0);
    QCOMPARE(dialog.maximum(), 0);
    auto* bar = dialog.findChild<QProgressBar*>();
    QVERIFY(bar);
    QVERIFY(!bar->isTextVisible());
    QVERIFY(!dialog.findChild<QPushButton*>());
    auto* label = dialog.findChild<QLabel*>();
    QVERIFY(label);
    QCOMPARE(label->text(), kText);
    QCOMPARE(label->font().family(), font.family());
    QCOMPARE(label->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);

    // Applied again (the shared dialog), the bar stays and the label is replaced.
    view::applyBusyAppearance(&dialog, QStringLiteral("second"), font, bar);
    QCOMPARE(dialog.findChildren<QProgressBar*>().size(), 1);
    // QTRY allows the old label to leave only once events have been processed.
    QTRY_COMPARE(dialog.findChildren<QLabel*>().size(), 1);
    QCOMPARE(dialog.findChild<QLabel*>()->text(), QStringLiteral("second"));
}

void TestBusyRunner::escapeIsSwallowed()
{
    ProgressDialogEx dialog(kText, &m_parent, Qt::FramelessWindowHint);
    view::applyBusyAppearance(&dialog, kText, QFont());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, test::waitMs(5000)));

    // Escape must neither close the dialog nor set a result.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), 0);

    // Other keys still reach the dialog: without the override, Escape would have closed it.
    QProgressDialog plain(&m_parent);
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain, test::waitMs(5000)));
    QTest::keyClick(&plain, Qt::Key_Escape);
    QVERIFY(!plain.isVisible());
}

void TestBusyRunner::defaultTimeout()
{
    // A runner's default time-out and a dialog's default time-out are both 20000 ms.
    view::BusyRunner runner(&m_parent, &m_workThread);
    QCOMPARE(runner.timeout(), 20000);
    ProgressDialogEx dialog(kText, &m_parent, Qt::FramelessWindowHint);
    QCOMPARE(dialog.timeout(), 20000);
}

void TestBusyRunner::run_data()
{
    QTest::addColumn<bool>("withResult");
    QTest::addColumn<int>("emitted"); // -1: no signal, else the bool carried (plain: any)
    QTest::addColumn<bool>("expected");
    QTest::addColumn<bool>("timeoutBox");

    QTest::newRow("plain signal accepts") << false << 1 << true << false;
    QTest::newRow("true accepts") << true << 1 << true << false;
    QTest::newRow("false rejects at once") << true << 0 << false << false;
    QTest::newRow("no signal times out") << false << -1 << false << true;
    QTest::newRow("no result signal times out") << true << -1 << false << true;
}

void TestBusyRunner::run()
{
    QFETCH(bool, withResult);
    QFETCH(int, emitted);
    QFETCH(bool, expected);
    QFETCH(bool, timeoutBox);

    // Rows that expect the box use 300 ms to keep the test short. The other rows use 20000 ms, so
    // a pass can come only from the signal.
    const int timeout = timeoutBox ? 300 : 20000;
    view::BusyRunner runner(&m_parent, &m_workThread);
    runner.setTimeout(timeout);
    // The answerer is strict, and the time-out text is announced only for the rows that should
    // produce it.
    test::MessageBoxAnswerer answerer(QMessageBox::Ok, test::MessageBoxAnswerer::Mode::Strict);
    if (timeoutBox)
        answerer.expect(kTimeoutText);

    // The job writes this value on the worker thread and the test reads it on the main thread,
    // hence the atomic.
    std::atomic<QThread*> ranOn{nullptr};
    Worker* worker = &m_worker;
    auto job = [&, worker] {
        ranOn = QThread::currentThread();
        if (emitted < 0)
            return;
        if (withResult)
            emit worker->finishedWith(emitted == 1);
        else
            emit worker->finished();
    };
    QElapsedTimer clock;
    clock.start();
    const bool result = withResult ? runner.runForResult(worker, &Worker::finishedWith, job, kText)
                                   : runner.run(worker, &Worker::finished, job, kText);
    const qint64 elapsed = clock.elapsed();

    QCOMPARE(result, expected);
    QCOMPARE(ranOn.load(), &m_workThread);
    QVERIFY(!openDialog());
    if (timeoutBox) {
        QCOMPARE(answerer.boxes.size(), 1);
        QCOMPARE(answerer.boxes.first().title, QStringLiteral("error"));
        QCOMPARE(answerer.boxes.first().text, kTimeoutText);
        QCOMPARE(answerer.boxes.first().icon, QMessageBox::Critical);
        // The box rows must not return before the configured time-out has passed.
        QVERIFY(elapsed >= timeout);
    } else {
        QVERIFY(answerer.boxes.isEmpty());
        QVERIFY2(elapsed < 10000, "the signal must close the dialog long before its time-out");
    }
}

void TestBusyRunner::lateSignalWhileTimeoutBoxIsOpen()
{
    view::BusyRunner runner(&m_parent, &m_workThread);
    runner.setTimeout(200);

    // The job holds back its success until the time-out box is on screen.
    QSemaphore boxShown;
    std::atomic<bool> emitted{false};
    Worker* worker = &m_worker;
    // The job emits only after the watcher sees the time-out box, so its success always comes too
    // late.
    auto job = [&, worker] {
        boxShown.acquire();
        emit worker->finishedWith(true);
        emitted = true;
    };

    QList<QString> boxTexts;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, this, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            // The watcher fires every 10 ms, so boxes it has already handled are skipped by their
            // text.
            if (!box || !box->isVisible() || boxTexts.contains(box->text()))
                continue;
            boxTexts.append(box->text());
            boxShown.release();
            // Let the success arrive while the box is still open, then answer it.
            QTRY_VERIFY(emitted.load());
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            box->button(QMessageBox::Ok)->click();
        }
    });
    watcher.start(10);

    const bool result = runner.runForResult(worker, &Worker::finishedWith, job, kText);
    QCOMPARE(boxTexts.size(), 1);
    QVERIFY2(!result, "a success that arrives after the time-out must not count");
}

// A nested box opened inside the busy dialog's loop releases the job once its own loop runs. It
// closes itself after 1000 ms, well past the 300 ms time-out. The run must still succeed and no
// other box may appear.
void TestBusyRunner::dialogClosedUnderANestedBoxDoesNotTimeOut()
{
    view::BusyRunner runner(&m_parent, &m_workThread);
    runner.setTimeout(300);

    // Something queued opens a box inside the busy dialog's loop; the job succeeds while the
    // box is open, and the box stays open past the dialog's time-out, so exec() returns late.
    QSemaphore nestedOpen;
    Worker* worker = &m_worker;
    auto job = [&, worker] {
        nestedOpen.acquire();
        emit worker->finishedWith(true);
    };
    QStringList otherBoxes;
    QTimer answerer;
    connect(&answerer, &QTimer::timeout, this, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box && box->isVisible() && box->text() != "nested") {
                otherBoxes << box->text();
                box->button(QMessageBox::Ok)->click();
            }
        }
    });
    answerer.start(10);
    bool opened = false;
    QTimer hand;
    connect(&hand, &QTimer::timeout, this, [&] {
        // nested.exec() spins an event loop in which this timer fires again, so the flag limits it
        // to a single nested box.
        if (opened || !openDialog())
            return;
        opened = true;
        QMessageBox nested(QMessageBox::Warning, "Warning", "nested", QMessageBox::Ok, &m_parent);
        QTimer::singleShot(0, &nested, [&] { nestedOpen.release(); });
        QTimer::singleShot(1000, &nested, [&] { nested.accept(); });
        nested.exec();
    });
    hand.start(10);

    const bool result = runner.runForResult(worker, &Worker::finishedWith, job, kText);
    QVERIFY(opened);
    QVERIFY2(otherBoxes.isEmpty(), qPrintable(otherBoxes.join(" | ")));
    QVERIFY2(result, "the job succeeded before the time-out");
}

// The job emits only after the run has already timed out. That late signal must open nothing, and
// the next run must succeed without a second box.
void TestBusyRunner::signalAfterTheRunReachesNothing()
{
    view::BusyRunner runner(&m_parent, &m_workThread);
    runner.setTimeout(100);
    test::MessageBoxAnswerer answerer(QMessageBox::Ok, test::MessageBoxAnswerer::Mode::Strict);
    answerer.expect(kTimeoutText);
    QSemaphore release;
    std::atomic<bool> emitted{false};
    Worker* worker = &m_worker;
    QVERIFY(!runner.run(
        worker, &Worker::finished,
        [&, worker] {
            release.acquire();
            emit worker->finished();
            emitted = true;
        },
        kText));
    QCOMPARE(answerer.boxes.size(), 1);

    release.release();
    QTRY_VERIFY(emitted.load());
    QCoreApplication::processEvents();
    QVERIFY(!openDialog());

    // The next run is not disturbed by the earlier one.
    runner.setTimeout(20000);
    QVERIFY(runner.run(
        worker, &Worker::finished, [worker] { emit worker->finished(); }, kText));
    QCOMPARE(answerer.boxes.size(), 1);
}

void TestBusyRunner::noRunStartsAfterTheWindowClosed()
{
    view::BusyRunner runner(&m_parent, &m_workThread);
    // After refuseNewRuns, run must return false at once, without a dialog and without posting the
    // job.
    runner.refuseNewRuns();
    std::atomic<bool> ran{false};
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!runner.run(
        &m_worker, &Worker::finished, [&] { ran = true; }, kText));
    QVERIFY(clock.elapsed() < 1000);
    QVERIFY(!openDialog());
    // Give a wrongly posted job the chance to run.
    QMetaObject::invokeMethod(
        QAbstractEventDispatcher::instance(&m_workThread), [] {}, Qt::BlockingQueuedConnection);
    QVERIFY(!ran.load());
}

void TestBusyRunner::transfer_data()
{
    QTest::addColumn<int>("jobMs");
    QTest::addColumn<int>("emitted"); // -1: the job returns without a signal
    QTest::addColumn<bool>("expected");

    // The jobs run 700 ms against a 200 ms time-out, so success depends on the job finishing, not
    // on the clock. A job that returns without a signal fails.
    QTest::newRow("slow success outlives the time-out") << 700 << 1 << true;
    QTest::newRow("false rejects") << 0 << 0 << false;
    QTest::newRow("a job without a signal fails at once") << 0 << -1 << false;
    QTest::newRow("a slow job without a signal fails when it returns") << 700 << -1 << false;
}

void TestBusyRunner::transfer()
{
    QFETCH(int, jobMs);
    QFETCH(int, emitted);
    QFETCH(bool, expected);

    view::BusyRunner runner(&m_parent, &m_workThread);
    runner.setTimeout(200);
    test::MessageBoxAnswerer answerer;
    Worker* worker = &m_worker;
    std::atomic<bool> returned{false};
    QElapsedTimer clock;
    clock.start();
    const bool result = runner.runTransfer(
        worker, &Worker::finishedWith,
        [&, worker] {
            QThread::msleep(jobMs);
            if (emitted >= 0)
                emit worker->finishedWith(emitted == 1);
            returned = true;
        },
        kText);

    QCOMPARE(result, expected);
    QVERIFY2(answerer.boxes.isEmpty(), "a transfer has no time-out box");
    // The run lasts at least as long as the job and ends soon after it returns.
    QVERIFY(clock.elapsed() >= jobMs);
    QVERIFY2(clock.elapsed() < jobMs + 5000, "the run ends with its job");
    QVERIFY(!openDialog());
    // The job sets returned after it emits, so the test waits for it instead of assuming it is
    // already set.
    QTRY_VERIFY(returned.load());
}

void TestBusyRunner::lateSignalOfAnEarlierJobLeavesALaterRunOpen()
{
    view::BusyRunner runner(&m_parent, &m_workThread);
    runner.setTimeout(100);
    test::MessageBoxAnswerer answerer;
    QSemaphore release;
    Worker* worker = &m_worker;
    // The first run gives up while its job still holds the worker.
    QVERIFY(!runner.runForResult(
        worker, &Worker::finishedWith,
        [&release, worker] {
            release.acquire();
            emit worker->finishedWith(true);
        },
        kText));
    QCOMPARE(answerer.boxes.size(), 1);

    // The earlier job's success arrives while the next run waits for its own job, which fails.
    runner.setTimeout(20000);
    // The release comes 50 ms into the second run, so the first job's true is emitted while that
    // run waits. The run must still report its own job's false, with no new box.
    QTimer::singleShot(50, this, [&release] { release.release(); });
    QVERIFY2(!runner.runForResult(
                 worker, &Worker::finishedWith, [worker] { emit worker->finishedWith(false); }, kText),
             "an earlier job's signal must not answer for a later run");
    QCOMPARE(answerer.boxes.size(), 1);
}

QTEST_MAIN(TestBusyRunner)
#include "tst_busyrunner.moc"

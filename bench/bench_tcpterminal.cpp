// TCP client terminal throughput: 64 MiB in 4 KiB blocks through a socat echo on 127.0.0.1,
// hex send and hex receive on, against a raw QTcpSocket with the same 0 ms timer and the
// same 1 MiB bound on unwritten bytes. Then a 200 MiB flood from socat into the shown page,
// hex receive on, against socat receiving the same flood, with the page's memory growth.
// Prints figures; never fails.
#include "NetLab.h"
#include "tools/frmTcpClient.h"
#include "tools/frmTcpClientForm.h"
#include "tools/HexText.h"
#include "tools/TerminalLog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpSocket>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// 64 MiB is 16384 blocks of kBlock bytes; both echo runs stop as soon as this many bytes have come
// back, or at their timeout.
constexpr qint64 kTotal = 64LL * 1024 * 1024;
constexpr int kBlock = 4096;
// The raw sender writes a further block only while at most this many bytes wait unwritten, so its
// queue never grows past 1 MiB plus one block.
constexpr qint64 kBound = 1024 * 1024;
constexpr quint16 kEchoPort = 47011;
// The flood uses its own port and listener, separate from the echo port, and starts only after the
// echo socat has been killed.
constexpr qint64 kFlood = 200LL * 1024 * 1024;
constexpr quint16 kFloodPort = 47012;

// Linux reports ru_maxrss in KiB as the highest resident size of the whole process so far. It
// never falls, so a later reading always includes the peaks of all earlier runs.
long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Largest delay of a 10 ms timer beyond its interval while `run` spins the event loop.
class LatenessProbe
{
public:
    // Each tick, restart() returns the milliseconds since the previous tick, and the 10 ms
    // interval is taken off. A tick 37 ms after the last one records 27. Early ticks give negative
    // values, which the starting 0 hides. The timer fires only when the loop is free, so a busy
    // loop shows up here.
    LatenessProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 late = m_clock.restart() - 10;
            m_worst = qMax(m_worst, late);
        });
        m_clock.start();
        m_timer.start(10);
    }
    qint64 worst() const { return m_worst; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_worst = 0;
};

// Because 7 is odd, i*7+3 runs through all 256 byte values once in every 256 steps, so each of the
// 4096 bytes spreads every value 16 times over the block.
QByteArray block()
{
    QByteArray bytes(kBlock, '\0');
    for (int i = 0; i < kBlock; ++i)
        bytes[i] = char(i * 7 + 3);
    return bytes;
}

// A default Run, as returned when connecting fails, reads 0 MiB/s, 0 ms lateness and incomplete.
struct Run
{
    double mibPerSecond = 0;
    qint64 worstLateMs = 0;
    bool complete = false;
};

// Events are handled for up to 50 ms per pass until `done` holds or the time is up. `done` is
// asked once more at the end, so a condition met in the last pass still counts.
bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

// With interval 0 the sender fires on every free pass of the event loop, and readyRead adds up
// what the echo returns. On a timeout the rate covers only the bytes received within the 120 s.
Run rawSocket()
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, kEchoPort);
    if (!socket.waitForConnected(5000))
        return {};
    const QByteArray bytes = block();
    qint64 received = 0;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll().size(); });
    QTimer sender;
    QObject::connect(&sender, &QTimer::timeout, [&] {
        if (socket.bytesToWrite() <= kBound)
            socket.write(bytes);
    });
    LatenessProbe probe;
    QElapsedTimer clock;
    clock.start();
    sender.start(0);
    Run run;
    run.complete = waitFor([&] { return received >= kTotal; }, 120000);
    run.mibPerSecond = double(received) / (1024.0 * 1024.0) / (clock.elapsed() / 1000.0);
    run.worstLateMs = probe.worst();
    return run;
}

// Drives the page only through its form widgets. The button reading "Disconnect" is taken as the
// sign that it is connected. On a failed connect it returns a default Run and leaves *viewLines as
// the caller set it.
Run terminal(int* viewLines)
{
    frmTcpClient page;
    Ui::frmTcpClient* ui = page.form();
    ui->txtServerIP->setText("127.0.0.1");
    ui->txtServerPort->setText(QString::number(kEchoPort));
    ui->btnConnect->click();
    if (!waitFor([&] { return ui->btnConnect->text() == "Disconnect"; }, 5000))
        return {};
    ui->ckHexSend->setChecked(true);
    ui->ckHexReceive->setChecked(true);
    // Hex send is checked just above, so the send field gets the block written as spaced hex text.
    ui->txtSend->setPlainText(spacedHexText(block()));
    ui->txtSendMs->setText("0");
    LatenessProbe probe;
    QElapsedTimer clock;
    clock.start();
    // Checking the timer box starts the sending, so the clock and the probe are started just
    // before it.
    ui->chkTimSend->setChecked(true);
    Run run;
    run.complete = waitFor([&] { return page.receivedBytes() >= kTotal; }, 300000);
    run.mibPerSecond = double(page.receivedBytes()) / (1024.0 * 1024.0) / (clock.elapsed() / 1000.0);
    run.worstLateMs = probe.worst();
    // Unchecking stops the sending, and the 100 ms wait lets the events already queued run.
    ui->chkTimSend->setChecked(false);
    QTest::qWait(100);
    // The log writes what waits for it in short turns: the count is taken once it has caught up.
    waitFor([&] { return ui->txtMain->document()->blockCount() >= TerminalLog::kViewLines; }, 5000);
    *viewLines = ui->txtMain->document()->blockCount();
    return run;
}

// A field of /proc/self/status in KiB.
long statusKiB(const char* field)
{
    // Returns 0 when the field or the file is missing. std::stol skips the spaces after the key
    // and stops at " kB", so "VmRSS:    51234 kB" gives 51234.
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.compare(0, key.size(), key) == 0)
            return std::stol(line.substr(key.size()));
    }
    return 0;
}

// Resets the peak resident size so that VmHWM tells the peak of what follows.
void resetPeak()
{
    // A failed write is not noticed. VmHWM then keeps the peak of the whole process so far, and
    // the reported growth grows with it.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// socat serving kFlood zero bytes to the first peer that connects, then closing.
bool startFlood(QProcess& socat)
{
    // -u sends data one way only, from the first readbytes bytes of /dev/zero to the TCP peer.
    // Without fork it serves exactly one connection and then exits.
    socat.start("socat", {"-u", QString("OPEN:/dev/zero,readbytes=%1").arg(kFlood),
                          QString("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(kFloodPort)});
    if (!socat.waitForStarted(5000))
        return false;
    // Each poll starts a shell that runs ss and grep. Exit code 0 means a listening socket on
    // kFloodPort exists. It gives false if none shows up within 5 s.
    return waitFor(
        [] {
            return QProcess::execute("sh", {"-c", QString("ss -Hltn 'sport = :%1' | grep -q .").arg(kFloodPort)}) == 0;
        },
        5000);
}

// counted holds the bytes the page reported. The socat run sets it to kFlood without counting.
struct Flood
{
    double mibPerSecond = 0;
    qint64 worstLateMs = 0;
    long growthKiB = 0;
    qint64 counted = 0;
    bool complete = false;
};

// The clock also covers starting the receiving socat. The rate always divides kFlood, even when
// the receiver timed out or failed. Only exit code 0 within 120 s counts as complete.
Flood socatFlood()
{
    QProcess sender;
    if (!startFlood(sender))
        return {};
    QElapsedTimer clock;
    clock.start();
    QProcess receiver;
    receiver.start("socat", {"-u", QString("TCP:127.0.0.1:%1").arg(kFloodPort), "OPEN:/dev/null"});
    Flood flood;
    flood.complete = receiver.waitForFinished(120000) && receiver.exitCode() == 0;
    flood.mibPerSecond = double(kFlood) / (1024.0 * 1024.0) / (clock.elapsed() / 1000.0);
    flood.counted = kFlood;
    sender.waitForFinished(5000);
    return flood;
}

// The page is shown at a fixed size so its log view is really laid out. The 200 ms wait lets
// showing settle before the baseline RSS is read. Growth is the peak after the reset minus that
// baseline: 80000 KiB before and a VmHWM of 150000 print as 68.4 MiB.
Flood pageFlood()
{
    QProcess sender;
    if (!startFlood(sender))
        return {};
    frmTcpClient page;
    page.resize(1200, 800);
    page.show();
    Ui::frmTcpClient* ui = page.form();
    ui->ckHexReceive->setChecked(true);
    ui->txtServerIP->setText("127.0.0.1");
    ui->txtServerPort->setText(QString::number(kFloodPort));
    QTest::qWait(200);
    const long before = statusKiB("VmRSS");
    resetPeak();
    LatenessProbe probe;
    QElapsedTimer clock;
    clock.start();
    // The flood socat sends as soon as it accepts, so the data starts with this click.
    ui->btnConnect->click();
    Flood flood;
    flood.complete = waitFor([&] { return page.receivedBytes() >= kFlood; }, 300000);
    flood.mibPerSecond = double(page.receivedBytes()) / (1024.0 * 1024.0) / (clock.elapsed() / 1000.0);
    // The wait comes after the byte count, so any lateness from drawing the last data still
    // reaches the probe.
    QTest::qWait(200);
    flood.worstLateMs = probe.worst();
    flood.growthKiB = statusKiB("VmHWM") - before;
    flood.counted = page.receivedBytes();
    // socat has normally exited after sending everything. The kill covers a run that stopped
    // early.
    sender.kill();
    sender.waitForFinished(2000);
    return flood;
}

} // namespace

// The namespace is entered before QApplication and before any socket. If that is not possible the
// program prints the reason and exits with 0, like every other early exit here.
int main(int argc, char** argv)
{
    QString reason;
    if (!test::EnterPrivateNetworkNamespace(&reason)) {
        std::printf("bench_tcpterminal: no private network namespace (%s)\n", qPrintable(reason));
        return 0;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QProcess echo;
    // With fork, every connection gets its own child that echoes through PIPE, so the raw run and
    // the terminal run each get a fresh echo.
    echo.start("socat", {QString("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr,fork").arg(kEchoPort), "PIPE"});
    if (!echo.waitForStarted(5000)) {
        std::printf("bench_tcpterminal: socat did not start\n");
        return 0;
    }
    // The result is not checked. An echo that is not listening yet shows up as failed or
    // incomplete runs.
    waitFor(
        [] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, kEchoPort);
            return probe.waitForConnected(100);
        },
        5000);

    const Run reference = rawSocket();
    // Both peaks come from the same monotone counter, so pagePeak is never below referencePeak.
    const long referencePeak = peakKiB();
    int viewLines = 0;
    const Run page = terminal(&viewLines);
    const long pagePeak = peakKiB();
    echo.kill();
    echo.waitForFinished(2000);
    const Flood socatReference = socatFlood();
    const Flood flooded = pageFlood();

    std::printf("64 MiB in 4 KiB blocks through a socat echo on 127.0.0.1\n");
    std::printf("  raw QTcpSocket:            %8.1f MiB/s  worst 10 ms timer lateness %lld ms%s\n",
                reference.mibPerSecond, reference.worstLateMs, reference.complete ? "" : " (incomplete)");
    std::printf("  frmTcpClient, hex on:      %8.1f MiB/s  worst 10 ms timer lateness %lld ms%s\n", page.mibPerSecond,
                page.worstLateMs, page.complete ? "" : " (incomplete)");
    // A raw rate of 0, as from a failed connect, prints 0 instead of dividing by zero.
    std::printf("  terminal / raw:            %8.3f\n",
                reference.mibPerSecond > 0 ? page.mibPerSecond / reference.mibPerSecond : 0.0);
    std::printf("  log view lines at the end: %d\n", viewLines);
    std::printf("  peak memory: %ld KiB after the raw run, %ld KiB after the terminal run\n", referencePeak, pagePeak);
    std::printf("200 MiB flood from socat into the shown page, hex receive on\n");
    std::printf("  socat to /dev/null:        %8.1f MiB/s%s\n", socatReference.mibPerSecond,
                socatReference.complete ? "" : " (incomplete)");
    std::printf("  frmTcpClient, hex on:      %8.1f MiB/s  worst 10 ms timer lateness %lld ms%s\n",
                flooded.mibPerSecond, flooded.worstLateMs, flooded.complete ? "" : " (incomplete)");
    std::printf("  flood terminal / socat:    %8.3f\n",
                socatReference.mibPerSecond > 0 ? flooded.mibPerSecond / socatReference.mibPerSecond : 0.0);
    std::printf("  flood RSS growth:          %8.1f MiB\n", flooded.growthKiB / 1024.0);
    std::printf("  flood bytes counted:       %lld of %lld%s\n", flooded.counted, kFlood,
                flooded.counted == kFlood ? " (exact)" : "");
    return 0;
}

// FTP download figures, each against a reference measured in the same run:
//  1. 200 small pictures and one 100 MB picture fetched through the download dialog's road
//     (FrmFTPDownload: started, Download pressed as soon as the listing is in, until the bar
//     shows 100) from pyftpdlib on loopback, against curl fetching the same files from the
//     same server (one curl for the 200, reusing its connection);
//  2. the listing parser over a 10,000-line listing against only splitting the same bytes
//     into Latin-1 lines.
//
// Like with like: both clients log in, fetch the same files from the same server into an
// empty folder under the same parent, and are timed from their start to the last file
// closed (curl: from its start to its exit; the dialog: from start() to the full bar, the
// wait blocking in the event loop as the program's own loop does). Before each timed run
// the previous run's files are deleted and written back to disk (sync), so neither client
// pays for the other's writes; the two clients take turns going first. The first lines
// give the medians of the rounds; the "rounds" lines give each client's spread and the
// spread of the ratio within a round.
//
// The program moves itself into a network namespace of its own first (needs root), so the
// server can take port 21 and nothing leaves this machine.
//
// Usage: bench_ftp [small-count] [big-megabytes] [rounds]   (default 200, 100 and 3)

#include "ftp/FrmFTPDownload.h"
#include "ftp/QFtp.h"
#include "ftp/QFtpDTP.h"
#include "platform/LocalTime.h"

#include "NetLab.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <unistd.h>

namespace {

QByteArray pictureBytes(qint64 size, int seed)
{
    QByteArray bytes(static_cast<int>(size), Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 31 + seed) & 0xff);
    return bytes;
}

bool makeRoot(const QString& root, int count, qint64 size)
{
    const QString pictures = root + QStringLiteral("/lost+found/picture");
    if (!QDir().mkpath(pictures))
        return false;
    for (int i = 0; i < count; ++i) {
        QFile file(pictures + QStringLiteral("/p%1.bmp").arg(i, 4, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(pictureBytes(size, i)) != size)
            return false;
    }
    return true;
}

class Server
{
public:
    bool start(const QString& root)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(FTP_SERVER_SCRIPT), QStringLiteral("--root"), root});
        return m_process.waitForReadyRead(10000) && m_process.readLine().startsWith("ready");
    }
    ~Server()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
};

// An empty folder for the next run, with nothing of the run before left to write back.
bool freshFolder(const QString& folder)
{
    QDir dir(folder);
    if (dir.exists() && !dir.removeRecursively())
        return false;
    const bool made = QDir().mkpath(folder);
    ::sync();
    return made;
}

// Seconds from start() to the full bar; negative on failure.
double viaDialog(const QString& saveFolder)
{
    QSettings().setValue(QStringLiteral("save_ftp_path"), saveFolder);
    FrmFTPDownload dialog;
    auto* bar = dialog.findChild<QProgressBar*>(QStringLiteral("progressBar"));
    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("btn_ok"));
    QEventLoop loop;
    QObject::connect(bar, &QProgressBar::valueChanged, &loop, [&loop](int value) {
        if (value == 100)
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(600000);

    QElapsedTimer timer;
    timer.start();
    dialog.start(QStringLiteral("127.0.0.1"));
    QFtp* ftp = dialog.findChild<QFtp*>();
    // The listing is the last command of the start; Download as the operator would, at once.
    bool pressed = false;
    QObject::connect(ftp, &QFtp::done, &loop, [ok, &loop, &pressed](bool) {
        if (pressed)
            return;
        pressed = true;
        if (ok->isEnabled())
            ok->click();
        else
            loop.quit();
    });
    loop.exec();
    return bar->value() == 100 ? timer.nsecsElapsed() / 1e9 : -1;
}

double viaCurl(const QStringList& names, const QString& saveFolder)
{
    QStringList arguments{QStringLiteral("-s"), QStringLiteral("--user"), QStringLiteral("root:QuillomarBeck")};
    for (const QString& name : names) {
        arguments << QStringLiteral("ftp://127.0.0.1/lost+found/picture/") + name << QStringLiteral("-o")
                  << saveFolder + QLatin1Char('/') + name;
    }
    QElapsedTimer timer;
    timer.start();
    const int code = QProcess::execute(QStringLiteral("curl"), arguments);
    return code == 0 ? timer.nsecsElapsed() / 1e9 : -1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void downloads(const char* label, int count, qint64 size, int rounds)
{
    QTemporaryDir root;
    QTemporaryDir targets;
    if (!makeRoot(root.path(), count, size)) {
        std::printf("%s: cannot write the pictures\n", label);
        return;
    }
    Server server;
    if (!server.start(root.path())) {
        std::printf("%s: pyftpdlib did not start\n", label);
        return;
    }
    const QStringList names = QDir(root.path() + QStringLiteral("/lost+found/picture")).entryList(QDir::Files);
    const QString dialogFolder = targets.path() + QStringLiteral("/dialog");
    const QString curlFolder = targets.path() + QStringLiteral("/curl");
    std::vector<double> dialogTimes;
    std::vector<double> curlTimes;
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        double dialog = -1;
        double curl = -1;
        for (int turn = 0; turn < 2; ++turn) {
            const bool curlTurn = (turn == 0) == (round % 2 == 0);
            const QString folder = curlTurn ? curlFolder : dialogFolder;
            if (!freshFolder(folder)) {
                std::printf("%s: cannot empty %s\n", label, qPrintable(folder));
                return;
            }
            if (curlTurn)
                curl = viaCurl(names, folder);
            else
                dialog = viaDialog(folder);
        }
        if (curl <= 0 || dialog <= 0) {
            std::printf("%s: a run failed (dialog %.3f s, curl %.3f s)\n", label, dialog, curl);
            return;
        }
        dialogTimes.push_back(dialog);
        curlTimes.push_back(curl);
        ratios.push_back(curl / dialog);
    }
    freshFolder(dialogFolder);
    freshFolder(curlFolder);

    const double megabytes = count * size / 1e6;
    const double dialog = median(dialogTimes);
    const double curl = median(curlTimes);
    std::printf("%-28s dialog %8.1f MB/s  curl %8.1f MB/s  ratio dialog/curl %.2f\n", label, megabytes / dialog,
                megabytes / curl, curl / dialog);
    const auto [dialogFastest, dialogSlowest] = std::minmax_element(dialogTimes.begin(), dialogTimes.end());
    const auto [curlFastest, curlSlowest] = std::minmax_element(curlTimes.begin(), curlTimes.end());
    const auto [ratioLow, ratioHigh] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("%-28s rounds %d  dialog %.1f-%.1f MB/s  curl %.1f-%.1f MB/s  ratio dialog/curl %.2f-%.2f "
                "(median %.2f)\n",
                label, rounds, megabytes / *dialogSlowest, megabytes / *dialogFastest, megabytes / *curlSlowest,
                megabytes / *curlFastest, *ratioLow, *ratioHigh, median(ratios));
}

void parsing()
{
    QByteArray listing;
    for (int i = 0; i < 10000; ++i) {
        if (i % 3 == 0)
            listing += QStringLiteral("-rw-r--r-- 1 root root %1 Mar  5 12:%2 img%3.bmp\r\n")
                           .arg(1000 + i)
                           .arg(i % 60, 2, 10, QLatin1Char('0'))
                           .arg(i)
                           .toLatin1();
        else if (i % 3 == 1)
            listing += QStringLiteral("-rw-r--r-- 1 root root %1 Jan 12  2025 pic%2.bmp\r\n").arg(i).arg(i).toLatin1();
        else
            listing += QStringLiteral("01-02-25  10:15AM %1 dos%2.bmp\r\n").arg(i).arg(i).toLatin1();
    }
    const int rounds = 5;
    QElapsedTimer timer;
    timer.start();
    qint64 lines = 0;
    for (int r = 0; r < rounds; ++r) {
        for (const QByteArray& line : listing.split('\n'))
            lines += QString::fromLatin1(line).size() > 0 ? 1 : 0;
    }
    const double split = timer.nsecsElapsed() / 1e9;
    timer.restart();
    qint64 entries = 0;
    for (int r = 0; r < rounds; ++r) {
        for (const QByteArray& line : listing.split('\n')) {
            QUrlInfo info;
            entries += QFtpDTP::parseDir(line, QString(), &info) ? 1 : 0;
        }
    }
    const double parse = timer.nsecsElapsed() / 1e9;
    std::printf("%-28s parseDir %8.0f lines/s  split %8.0f lines/s  ratio parse/split %.3f (%lld entries)\n",
                "listing, 10,000 lines", lines / parse, lines / split, split / parse, entries / rounds);
}

} // namespace

int main(int argc, char** argv)
{
    // As the program does.
    platform::cacheLocalTimeZone();
    QString reason;
    if (!test::EnterPrivateNetworkNamespace(&reason)) {
        std::printf("no network namespace: %s\n", qPrintable(reason));
        return 0;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir settingsHome;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsHome.path());
    const int smallCount = argc > 1 ? QByteArray(argv[1]).toInt() : 200;
    const qint64 bigMegabytes = argc > 2 ? QByteArray(argv[2]).toLongLong() : 100;
    const int rounds = argc > 3 ? std::max(1, QByteArray(argv[3]).toInt()) : 3;

    parsing();
    downloads("200 small pictures (20 kB)", smallCount, 20000, rounds);
    downloads("one big picture", 1, bigMegabytes * 1000 * 1000, rounds);
    return 0;
}

// FTP download figures, each against a reference measured in the same run:
//  1. 200 small pictures and one 100 MB picture fetched through the download dialog's road
//     (FrmFTPDownload: Download pressed until the bar shows 100) from pyftpdlib on loopback,
//     against curl fetching the same files from the same server (one curl for the 200,
//     reusing its connection);
//  2. the listing parser over a 10,000-line listing against only splitting the same bytes
//     into Latin-1 lines.
//
// The program moves itself into a network namespace of its own first (needs root), so the
// server can take port 21 and nothing leaves this machine.
//
// Usage: bench_ftp [small-count] [big-megabytes]   (default 200 and 100)

#include "ftp/FrmFTPDownload.h"
#include "ftp/QFtp.h"
#include "ftp/QFtpDTP.h"
#include "platform/LocalTime.h"

#include "NetLab.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdio>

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

// Seconds from Download to the full bar; negative on failure.
double viaDialog(const QString& saveFolder)
{
    QSettings().setValue(QStringLiteral("save_ftp_path"), saveFolder);
    FrmFTPDownload dialog;
    dialog.start(QStringLiteral("127.0.0.1"));
    QFtp* ftp = dialog.findChild<QFtp*>();
    QSignalSpy listed(ftp, &QFtp::done);
    if (!listed.wait(30000))
        return -1;
    auto* bar = dialog.findChild<QProgressBar*>(QStringLiteral("progressBar"));
    QElapsedTimer timer;
    timer.start();
    dialog.findChild<QPushButton*>(QStringLiteral("btn_ok"))->click();
    while (bar->value() != 100 && timer.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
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

void downloads(const char* label, int count, qint64 size)
{
    QTemporaryDir root;
    QTemporaryDir dialogFolder;
    QTemporaryDir curlFolder;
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
    const double curl = viaCurl(names, curlFolder.path());
    const double dialog = viaDialog(dialogFolder.path());
    const double megabytes = count * size / 1e6;
    if (curl <= 0 || dialog <= 0) {
        std::printf("%s: a run failed (dialog %.3f s, curl %.3f s)\n", label, dialog, curl);
        return;
    }
    std::printf("%-28s dialog %8.1f MB/s  curl %8.1f MB/s  ratio dialog/curl %.2f\n", label, megabytes / dialog,
                megabytes / curl, curl / dialog);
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

    parsing();
    downloads("200 small pictures (20 kB)", smallCount, 20000);
    downloads("one big picture", 1, bigMegabytes * 1000 * 1000);
    return 0;
}

/*
 * Tests start-up in two ways. The first calls parseCommandLine and applyLogOptions in-process. The
 * second launches a copy of the built program as a child process and reads its standard output:
 * "shown" when the window appears, and a "box\t..." line for each message box answered. init gives
 * every test function and data row a fresh temporary folder. That folder serves as the application
 * folder, the child's temporary folder (where the instance lock lives) and its home. The child
 * cases check where log files land, a clean close, that a second instance is refused, and that a
 * killed instance leaves no lock behind.
 */
#include "controller/Startup.h"
#include "platform/Logging.h"
#include "platform/SingleInstance.h"

#include "tests/support/ReadOnlyFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include "Slack.h"

#include <memory>

namespace {

using test::waitMs;

// Returns file names, not paths, from the "log" subfolder. A folder that does not exist lists
// nothing, which the tests count as zero files.
QStringList logFiles(const QString& appFolder, const QString& pattern)
{
    return QDir(appFolder + QStringLiteral("/log")).entryList({pattern}, QDir::Files);
}

} // namespace

// The program itself is started as a child process here, inside the test's network
// namespace. A small Qt plugin (tests/support/boxanswerer) reports the windows it shows,
// answers its message boxes and presses the close button.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void parseCommandLine_data();
    void parseCommandLine();
    void logOptions_data();
    void logOptions();

    void runsLogsAndClosesCleanly_data();
    void runsLogsAndClosesCleanly();
    void secondInstanceIsRefused();
    void killedInstanceDoesNotBlockTheNext();

private:
    // A copy of the program in a folder of its own, so that its log files land there.
    QString installProgram();
    QString programFolder() const { return m_folder->filePath(QStringLiteral("program")); }
    // The user's data folder of the program started by start().
    QString dataFolder() const { return m_folder->filePath(QStringLiteral("home/data/QuillomarBeck/Barcode Reader")); }
    // The settings store of the program started by start().
    QString settingsFile() const
    {
        return m_folder->filePath(QStringLiteral("home/.config/QuillomarBeck/Barcode Reader.conf"));
    }
    std::unique_ptr<QProcess> start(const QString& program, const QStringList& arguments, const QString& action);
    static bool waitForLine(QProcess* process, QByteArray& output, const QByteArray& line);

    std::unique_ptr<QTemporaryDir> m_folder;
};

void TestStartup::init()
{
    // Code 1 is the information level; it is reset here because logOptions changes the
    // process-wide threshold.
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    platform::setLogLevel(1);
}

void TestStartup::cleanup()
{
    // logOptions can install the file handler writing into this test's folder, so it is removed
    // before that folder is deleted.
    qInstallMessageHandler(nullptr);
    platform::setLogLevel(1);
    m_folder.reset();
}

void TestStartup::parseCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<bool>("log");
    QTest::addColumn<bool>("level");

    // Any unknown option, a value on --level or a single dash makes parsing fail, and then both
    // flags read false. A positional argument is accepted.
    QTest::newRow("none") << QStringList{} << true << false << false;
    QTest::newRow("log") << QStringList{"--log"} << true << true << false;
    QTest::newRow("level") << QStringList{"--level"} << true << false << true;
    QTest::newRow("both") << QStringList{"--level", "--log"} << true << true << true;
    QTest::newRow("positional argument") << QStringList{"--log", "file.txt"} << true << true << false;
    QTest::newRow("unknown option beside log") << QStringList{"--log", "--verbose"} << false << false << false;
    QTest::newRow("value on level") << QStringList{"--log", "--level=debug"} << false << false << false;
    QTest::newRow("single dash") << QStringList{"-log"} << false << false << false;
}

void TestStartup::parseCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, parsed);
    QFETCH(bool, log);
    QFETCH(bool, level);

    arguments.prepend(QStringLiteral("barcode-reader"));
    const Controller::CommandLineOptions options = Controller::parseCommandLine(arguments);
    QCOMPARE(options.parsed, parsed);
    QCOMPARE(options.log, log);
    QCOMPARE(options.level, level);
    // No row sets a level value, so levelCode stays 0 in every case.
    QCOMPARE(options.levelCode, 0);
}

void TestStartup::logOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("threshold");
    QTest::addColumn<bool>("banner");

    // The threshold drops to debug only with --level, and a banner file appears only with --log. A
    // parse error applies neither.
    QTest::newRow("none") << QStringList{} << int(QtInfoMsg) << false;
    QTest::newRow("log: information only") << QStringList{"--log"} << int(QtInfoMsg) << true;
    QTest::newRow("level without log: no file") << QStringList{"--level"} << int(QtDebugMsg) << false;
    QTest::newRow("log and level: everything") << QStringList{"--log", "--level"} << int(QtDebugMsg) << true;
    QTest::newRow("parse error: neither") << QStringList{"--log", "--level", "--nope"} << int(QtInfoMsg) << false;
}

void TestStartup::logOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, threshold);
    QFETCH(bool, banner);

    arguments.prepend(QStringLiteral("barcode-reader"));
    // The temporary folder is passed as the application folder, so any banner file lands in its
    // "log" subfolder.
    Controller::applyLogOptions(Controller::parseCommandLine(arguments), m_folder->path());
    QCOMPARE(platform::logThreshold(), threshold);
    QCOMPARE(logFiles(m_folder->path(), QStringLiteral("log_*.log")).size(), banner ? 1 : 0);
}

QString TestStartup::installProgram()
{
    // The copy lives in a folder of its own inside the temporary folder, so the program's own
    // folder, the default for its logs, is inspectable and removed afterwards. Returns empty on
    // failure, which callers QVERIFY.
    const QString target = programFolder() + QStringLiteral("/barcode-reader");
    if (!QDir().mkpath(programFolder()) || !QFile::copy(QStringLiteral(BARCODE_READER), target))
        return QString();
    return target;
}

std::unique_ptr<QProcess> TestStartup::start(const QString& program, const QStringList& arguments,
                                             const QString& action)
{
    auto process = std::make_unique<QProcess>();
    // The offscreen platform needs no display. The generic-plugin variables load the answering
    // plugin, and BOXANSWERER_ACTION tells it to "close" or "stay". HOME and the XDG folders place
    // the user's data folder and settings store where dataFolder() and settingsFile() look. The
    // process is only started, not waited for.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(BOXANSWERER_PLUGIN_PATH));
    env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("boxanswerer"));
    env.insert(QStringLiteral("BOXANSWERER_ACTION"), action);
    // The instance lock lives in the temporary folder; keep it away from a real instance.
    env.insert(QStringLiteral("TMPDIR"), m_folder->path());
    env.insert(QStringLiteral("HOME"), m_folder->filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_folder->filePath(QStringLiteral("home/data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder->filePath(QStringLiteral("home/.config")));
    process->setProcessEnvironment(env);
    process->start(program, arguments);
    return process;
}

bool TestStartup::waitForLine(QProcess* process, QByteArray& output, const QByteArray& line)
{
    QElapsedTimer clock;
    clock.start();
    // Lines must match whole, as split on '\n'. output belongs to the caller, so text read while
    // waiting stays available. The wait gives up at the scaled 30 s or once the child is no longer
    // running.
    while (!output.split('\n').contains(line)) {
        if (clock.elapsed() > waitMs(30000) || process->state() == QProcess::NotRunning)
            return false;
        process->waitForReadyRead(100);
        output += process->readAllStandardOutput();
    }
    return true;
}

void TestStartup::runsLogsAndClosesCleanly_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("logFolder");
    QTest::addColumn<bool>("readOnly");

    QTest::newRow("no flags: no log files") << QStringList{} << false << false;
    QTest::newRow("log and level") << QStringList{"--log", "--level"} << true << false;
    QTest::newRow("read-only installation: the user's data folder") << QStringList{"--log", "--level"} << true << true;
}

void TestStartup::runsLogsAndClosesCleanly()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, logFolder);
    QFETCH(bool, readOnly);

    const QString program = installProgram();
    QVERIFY(!program.isEmpty());
    // The row is skipped where the program folder cannot be made read-only.
    std::unique_ptr<test::ReadOnlyFolder> guard;
    if (readOnly) {
        guard = std::make_unique<test::ReadOnlyFolder>(programFolder());
        if (!guard->error().isEmpty())
            QSKIP(qPrintable(QStringLiteral("cannot make a folder read-only here: ") + guard->error()));
    }
    auto process = start(program, arguments, QStringLiteral("close"));
    QByteArray output;
    QVERIFY2(waitForLine(process.get(), output, "shown"), process->readAllStandardError().constData());
    QVERIFY(process->waitForFinished(waitMs(30000)));
    output += process->readAllStandardOutput();
    const QByteArray errors = process->readAllStandardError();

    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QVERIFY2(process->exitCode() == 0, errors.constData());
    // On a clean run the program shows no message box at all.
    QVERIFY2(!output.contains("box\t"), output.constData());
    // Qt prints this when a thread object is destroyed while still running, so its absence means
    // the close stopped every thread first.
    QVERIFY2(!errors.contains("QThread: Destroyed"), errors.constData());
    // With a read-only program folder the logs must go to the user's data folder. The other
    // location must not even get a "log" folder, so exactly one place is used.
    const QString written = readOnly ? dataFolder() : programFolder();
    QCOMPARE(logFiles(written, QStringLiteral("log_*.log")).size(), logFolder ? 1 : 0);
    QCOMPARE(logFiles(written, QStringLiteral("console_*.log")).size(), logFolder ? 1 : 0);
    QVERIFY(!QFileInfo::exists((readOnly ? programFolder() : dataFolder()) + QStringLiteral("/log")));
}

void TestStartup::secondInstanceIsRefused()
{
    // With a folder given, the guard places its lock in m_folder. That is the child's TMPDIR and
    // so the child's QDir::tempPath(), and with the same key the child meets this lock.
    platform::SingleInstanceGuard running(QLatin1String(Controller::kInstanceKey), m_folder->path());
    QVERIFY(running.tryAcquire());

    const QString program = installProgram();
    QVERIFY(!program.isEmpty());
    auto process = start(program, {QStringLiteral("--log")}, QStringLiteral("close"));
    QVERIFY(process->waitForFinished(waitMs(30000)));
    const QByteArray output = process->readAllStandardOutput();

    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), 255); // -1 as the shell sees it
    QVERIFY2(output.split('\n').contains("box\tWarning\tApplication is already started!"), output.constData());
    QVERIFY(!output.contains("shown"));
    // Logging is set up before the guard decides.
    QCOMPARE(logFiles(programFolder(), QStringLiteral("log_*.log")).size(), 1);
    // The refused child leaves this guard's lock in place.
    QVERIFY(running.isAcquired());
}

void TestStartup::killedInstanceDoesNotBlockTheNext()
{
    const QString program = installProgram();
    QVERIFY(!program.isEmpty());

    // "stay" keeps this instance running after its window shows, so it can be killed while it
    // holds the instance lock.
    auto first = start(program, {}, QStringLiteral("stay"));
    QByteArray output;
    QVERIFY2(waitForLine(first.get(), output, "shown"), first->readAllStandardError().constData());
    // The window stores its language when it starts, and the store is written just after the
    // window is shown. A kill in the middle of that write leaves the store's lock file without
    // an owner, and Qt holds every later write to the store (the next instance's own start-up
    // write too) until that lock is 30 s old. The instance lock is what is tested here, so the
    // kill waits until the write is done.
    const QString settings = settingsFile();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(settings) && !QFileInfo::exists(settings + QStringLiteral(".lock")),
                             waitMs(30000));
    // kill sends SIGKILL, so the program gets no chance to release the lock itself. Only the
    // kernel dropping it lets the next start succeed.
    first->kill();
    QVERIFY(first->waitForFinished(waitMs(30000)));
    // CrashExit confirms the process was killed rather than closed.
    QCOMPARE(first->exitStatus(), QProcess::CrashExit);

    auto next = start(program, {}, QStringLiteral("close"));
    output.clear();
    QVERIFY2(waitForLine(next.get(), output, "shown"), next->readAllStandardError().constData());
    QVERIFY(next->waitForFinished(waitMs(30000)));
    QCOMPARE(next->exitCode(), 0);
}

// The test process itself needs no GUI application; the program's window runs only in the child
// processes.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"

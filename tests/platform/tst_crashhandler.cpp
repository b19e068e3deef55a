/*
 * Checks the program's crash handling from outside. Each test spawns a helper program that
 * crashes, or logs a fatal message, in the way its first argument names, waits for it to end, and
 * then inspects the files it left in a temporary folder. runHelper starts the helper with
 * posix_spawn, passing the behaviour and the target folder as arguments along with an environment
 * that keeps sanitizers off the fault signals. It then polls for the helper's end under a time
 * limit. Reports are expected under Dump as Crash_ plus a 14-digit stamp plus .dmp, and the
 * console log under log/console_00.log.
 */
#include "tests/support/ReadOnlyFolder.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include "Slack.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

// The process environment, copied into the helper's below; POSIX declares it, but no standard
// header has to.
extern char** environ;

namespace {

// Runs the helper and returns its wait status, or -1 when it could not be run or hung.
int runHelper(const QByteArray& behaviour, const QString& folder)
{
    const QByteArray program = PROCESS_TEST_APP;
    const QByteArray dir = QFile::encodeName(folder);
    // posix_spawn takes non-const char pointers. The byte arrays behind them stay alive until it
    // returns.
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(behaviour.constData()),
                    const_cast<char*>(dir.constData()), nullptr};
    // In a sanitizer build the sanitizer's own signal handlers would report the fault and
    // exit before the program's handler ran.
    QList<QByteArray> variables;
    QByteArray sanitizerOptions = qgetenv("ASAN_OPTIONS");
    // Copies every variable except ASAN_OPTIONS. That one is rebuilt below, keeping any existing
    // options and appending these after a colon.
    for (char** variable = environ; *variable; ++variable) {
        if (!QByteArray(*variable).startsWith("ASAN_OPTIONS="))
            variables.append(*variable);
    }
    if (!sanitizerOptions.isEmpty())
        sanitizerOptions += ':';
    sanitizerOptions += "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:"
                        "use_sigaltstack=0:allow_user_segv_handler=1";
    variables.append("ASAN_OPTIONS=" + sanitizerOptions);
    std::vector<char*> environment;
    // data() gives writable pointers into the arrays held by variables, which must stay unchanged
    // until posix_spawn has returned.
    for (QByteArray& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);

    pid_t pid = 0;
    // A non-zero result means the helper could not be started, reported as -1.
    if (::posix_spawn(&pid, program.constData(), nullptr, nullptr, argv, environment.data()) != 0)
        return -1;
    QElapsedTimer timer;
    timer.start();
    int status = 0;
    for (;;) {
        // With WNOHANG, waitpid returns 0 while the helper still runs, so the loop polls every 10
        // ms instead of blocking.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return status;
        // On a waitpid error or past the time limit, the helper is killed and reaped so no zombie
        // remains, and -1 is returned.
        if (done < 0 || timer.elapsed() > test::waitMs(20000)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        QTest::qSleep(10);
    }
}

QStringList dumpsIn(const QString& folder)
{
    // File names only, sorted by name; empty when the Dump folder does not exist.
    return QDir(folder + QStringLiteral("/Dump")).entryList(QDir::Files, QDir::Name);
}

} // namespace

class tst_CrashHandler : public QObject
{
    Q_OBJECT

private slots:
    void crashLeavesReport_data();
    void crashLeavesReport();
    void sameSecondOverwrites();
    void fatalMessageIsLoggedBeforeTheEnd();
    void foldersFollowWhereTheProgramMayWrite_data();
    void foldersFollowWhereTheProgramMayWrite();
};

void tst_CrashHandler::crashLeavesReport_data()
{
    // The helper's behaviour argument and the signal number the helper must die from.
    QTest::addColumn<QByteArray>("behaviour");
    QTest::addColumn<int>("signal");
    QTest::newRow("null pointer") << QByteArray("segv") << SIGSEGV;
    QTest::newRow("stack overflow uses the alternate stack") << QByteArray("stack-overflow") << SIGSEGV;
    QTest::newRow("division by zero") << QByteArray("fpe") << SIGFPE;
    QTest::newRow("illegal instruction") << QByteArray("ill") << SIGILL;
    QTest::newRow("bus error") << QByteArray("bus") << SIGBUS;
    QTest::newRow("abort") << QByteArray("abort") << SIGABRT;
    QTest::newRow("worker thread") << QByteArray("thread-segv") << SIGSEGV;
    QTest::newRow("stack overflow on a worker thread") << QByteArray("thread-stack-overflow") << SIGSEGV;
}

void tst_CrashHandler::crashLeavesReport()
{
    QFETCH(QByteArray, behaviour);
    QFETCH(int, signal);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The stamp has whole-second resolution, so one second of slack on each side keeps a crash
    // near a second boundary inside the range.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const int status = runHelper(behaviour, dir.path());
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    QVERIFY2(status != -1, "the helper did not end");
    // The helper must end by a signal, not by a normal exit.
    QVERIFY2(WIFSIGNALED(status), qPrintable(QStringLiteral("exit status %1").arg(status)));
    QCOMPARE(WTERMSIG(status), signal);

    const QStringList dumps = dumpsIn(dir.path());
    QCOMPARE(dumps.size(), 1);
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^Crash_(\\d{14})\\.dmp$")).match(dumps.first());
    QVERIFY2(match.hasMatch(), qPrintable(dumps.first()));
    // The 14 digits parse as year, month, day, hour, minute and second.
    const QDateTime stamp = QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMddhhmmss"));
    QVERIFY(stamp.isValid());
    QVERIFY2(stamp >= before && stamp <= after, qPrintable(match.captured(1)));

    QFile file(dir.path() + QStringLiteral("/Dump/") + dumps.first());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray report = file.readAll();
    // The report must name the signal number, the process id and a backtrace that mentions the
    // helper, plus a memory map with the stack's entry.
    QVERIFY(report.contains("Signal: " + QByteArray::number(signal)));
    QVERIFY(report.contains("Process id: "));
    QVERIFY(report.contains("Backtrace:\n"));
    QVERIFY(report.contains("processtestapp"));
    QVERIFY(report.contains("Memory map:\n"));
    QVERIFY(report.contains("[stack]"));
}

void tst_CrashHandler::sameSecondOverwrites()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Retry until both crashes fall into one second; they take milliseconds each.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Each attempt starts with no Dump folder, so only this attempt's reports are counted.
        QDir(dir.path() + QStringLiteral("/Dump")).removeRecursively();
        // Read before the first crash. If the clock still shows it after the second crash, both
        // reports got the same name.
        const qint64 second = QDateTime::currentSecsSinceEpoch();
        QVERIFY(WIFSIGNALED(runHelper("segv", dir.path())));
        QVERIFY(WIFSIGNALED(runHelper("abort", dir.path())));
        if (QDateTime::currentSecsSinceEpoch() != second)
            continue;
        const QStringList dumps = dumpsIn(dir.path());
        // One file holding only the abort report: the second crash replaced the first.
        QCOMPARE(dumps.size(), 1);
        QFile file(dir.path() + QStringLiteral("/Dump/") + dumps.first());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray report = file.readAll();
        QVERIFY(report.contains("Signal: " + QByteArray::number(SIGABRT)));
        QVERIFY(!report.contains("Signal: " + QByteArray::number(SIGSEGV)));
        return;
    }
    // Reached only when all five attempts crossed a second boundary.
    QSKIP("the two crashes never fell into the same second");
}

void tst_CrashHandler::fatalMessageIsLoggedBeforeTheEnd()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const int status = runHelper("fatal-log", dir.path());
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGABRT);

    QFile log(dir.path() + QStringLiteral("/log/console_00.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // The log carries level tags: DBUG for the line before the failure, and FATL for the fatal
    // message, which must reach the file before the process ends.
    QVERIFY(text.contains("DBUG:"));
    QVERIFY(text.contains("about to fail"));
    QVERIFY(text.contains("FATL:"));
    QVERIFY(text.contains("|fatal for the test"));
    // The fatal message also leaves one crash report.
    QCOMPARE(dumpsIn(dir.path()).size(), 1);
}

void tst_CrashHandler::foldersFollowWhereTheProgramMayWrite_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("writable program folder: beside the program") << false;
    QTest::newRow("read-only program folder: the user's data folder") << true;
}

void tst_CrashHandler::foldersFollowWhereTheProgramMayWrite()
{
    QFETCH(bool, readOnly);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString home = dir.path() + QStringLiteral("/home");
    const QString program = dir.path() + QStringLiteral("/program");
    QVERIFY(QDir().mkpath(home) && QDir().mkpath(program));
    // HOME and XDG_DATA_HOME are pointed into the temporary folder, so the user data folder the
    // helper may fall back to lands there. The scope guard puts both back when the test returns.
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/data")));
    auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        qputenv("XDG_DATA_HOME", oldData);
    });
    std::unique_ptr<test::ReadOnlyFolder> guard;
    if (readOnly) {
        // Takes write access away from the program folder while guard lives. If that fails, the
        // read-only row cannot be shown and is skipped.
        guard = std::make_unique<test::ReadOnlyFolder>(program);
        if (!guard->error().isEmpty())
            QSKIP(qPrintable(QStringLiteral("cannot make a folder read-only here: ") + guard->error()));
    }

    // The helper logs every level, then ends with a fatal message: a log and a crash report.
    const int status = runHelper("fatal-log", program);
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGABRT);

    const QString data = home + QStringLiteral("/data/QuillomarBeck/Barcode Reader");
    // A writable program folder gets reports and logs beside the program; a read-only one sends
    // them to the data folder. Nothing may appear in the other place.
    const QString expected = readOnly ? data : program;
    const QString other = readOnly ? program : data;
    QCOMPARE(dumpsIn(expected).size(), 1);
    QVERIFY(QFile::exists(expected + QStringLiteral("/log/console_00.log")));
    QVERIFY(!QFileInfo::exists(other + QStringLiteral("/Dump")));
    QVERIFY(!QFileInfo::exists(other + QStringLiteral("/log")));
}

QTEST_GUILESS_MAIN(tst_CrashHandler)
#include "tst_crashhandler.moc"

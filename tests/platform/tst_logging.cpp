/*
 * Tests the platform logging layer: the layout of one log line, trimming of compiler function
 * signatures, level codes, the banner file, threshold filtering, size-based rotation of the
 * console_NN.log files, and the choice of log folder. init enables file logging in a fresh
 * temporary folder before every test and sets level 1, so each test starts with one banner file
 * and no console lines. Messages go through the log helper straight to platform::logMessageHandler
 * instead of through an installed handler, so the test framework's own handler keeps receiving its
 * output. Line-layout checks call formatLogLine with a fixed timestamp string so the expected text
 * can be exact.
 */
#include "platform/Logging.h"

#include "tests/support/ReadOnlyFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include "Slack.h"

namespace {

// Returns an empty array when the file cannot be opened, so a file that does not exist compares as
// empty instead of stopping the test.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the marker at offset 0 and then extends the file to size bytes; a failed QVERIFY here
// returns only from this helper.
void makeFile(const QString& path, const QByteArray& marker, qint64 size)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(marker);
    QVERIFY(file.resize(size)); // sparse: no real 10 MB written
}

void log(QtMsgType type, const QString& text, const char* function = "void tst::logs()")
{
    const QMessageLogContext context("/src/tests/tst_logging.cpp", 42, function, "default");
    platform::logMessageHandler(type, context, text);
}

} // namespace

class tst_Logging : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lineLayout_data();
    void lineLayout();
    void functionName_data();
    void functionName();
    void levelCodes_data();
    void levelCodes();

    void bannerOnFirstRun();
    void thresholdDecidesWhatIsWritten();
    void workerThreadIdIsWritten();
    void rotation_data();
    void rotation();
    void fullRotationDropsTheOldestFile();
    void folderFollowsWhereTheProgramMayWrite_data();
    void folderFollowsWhereTheProgramMayWrite();

private:
    // Zero-pads the index to two digits, so index 4 gives <temp>/log/console_04.log.
    QString console(int index) const
    {
        return m_dir->path() + QStringLiteral("/log/console_%1.log").arg(index, 2, 10, QLatin1Char('0'));
    }

    // Recreated in init and deleted in cleanup, so every test writes into a folder of its own.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The framework's handler, saved while file logging is enabled and then put back.
    QtMessageHandler m_testHandler = nullptr;
};

void tst_Logging::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Keep the test framework's own handler; the file handler is called directly.
    m_testHandler = qInstallMessageHandler(nullptr);
    // qInstallMessageHandler returns the handler it replaces, so reinstalling m_testHandler on the
    // next line leaves the framework's handler active, whatever was active after enabling.
    platform::enableFileLogging(m_dir->path());
    qInstallMessageHandler(m_testHandler);
    // Level 1 sets the threshold to QtInfoMsg; in Qt's numbering QtInfoMsg is 4 and QtWarningMsg
    // is 1, so at this level warnings and debug lines are dropped while info lines are kept.
    platform::setLogLevel(1);
}

void tst_Logging::cleanup()
{
    // levelCodes and other tests change the process-wide threshold, so it is reset before the next
    // test runs.
    platform::setLogLevel(1);
    m_dir.reset();
}

// Each row gives the message type, thread id, source file, line and raw signature, plus the exact
// line that formatLogLine must return.
void tst_Logging::lineLayout_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<quintptr>("thread");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("line");
    QTest::addColumn<QByteArray>("function");
    QTest::addColumn<QString>("expected");

    // Without a file, the file, line and function fields collapse into one empty field ("||"), and
    // the thread id 0x1a3c is written as uppercase hex, 1A3C.
    QTest::newRow("no function, short thread id")
        << int(QtWarningMsg) << quintptr(0x1a3c) << QByteArray() << 0 << QByteArray()
        << QStringLiteral("WARN:12.10|14.03.07.125|1A3C||Unexpected behavior : X");
    QTest::newRow("windows decorated name")
        << int(QtDebugMsg) << quintptr(0x2a) << QByteArray("C:\\src\\view\\mainform.src") << 120
        << QByteArray("void __cdecl view::Mainform::Pimpl::init(void)")
        << QStringLiteral(
               "DBUG:12.10|14.03.07.125|2A  |mainform  |120 |view::Mainform::Pimpl::init|Unexpected behavior : X");
    QTest::newRow("gcc name, long thread id")
        << int(QtCriticalMsg) << quintptr(0x7f12ab34cd56) << QByteArray("/home/b/src/view/Mainform.cpp") << 98765
        << QByteArray("void view::Mainform::Pimpl::init()")
        << QStringLiteral("CRIT:12.10|14.03.07.125|7F12AB34CD56|Mainform  "
                          "|98765|view::Mainform::Pimpl::init|Unexpected behavior : X");
    // "a.b.c" keeps only "a", and the signature "int main(int, char**)" keeps only "main".
    QTest::newRow("fatal and information tags")
        << int(QtFatalMsg) << quintptr(1) << QByteArray("a.b.c") << 1 << QByteArray("int main(int, char**)")
        << QStringLiteral("FATL:12.10|14.03.07.125|1   |a         |1   |main|Unexpected behavior : X");
    QTest::newRow("information") << int(QtInfoMsg) << quintptr(0xabcd) << QByteArray() << 0 << QByteArray()
                                 << QStringLiteral("INFO:12.10|14.03.07.125|ABCD||Unexpected behavior : X");
}

void tst_Logging::lineLayout()
{
    QFETCH(int, type);
    QFETCH(quintptr, thread);
    QFETCH(QByteArray, file);
    QFETCH(int, line);
    QFETCH(QByteArray, function);
    QFETCH(QString, expected);
    // A null QByteArray is passed as a null pointer, which is what triggers the empty-context
    // layout in the first and last rows.
    QCOMPARE(platform::formatLogLine(QtMsgType(type), QStringLiteral("12.10|14.03.07.125"), thread,
                                     file.isNull() ? nullptr : file.constData(), line,
                                     function.isNull() ? nullptr : function.constData(),
                                     QStringLiteral("Unexpected behavior : X")),
             expected);
}

// Rows cover MSVC signatures with a calling convention, GCC signatures with return types, lambdas
// and template notes, and inputs for which no name can be found.
void tst_Logging::functionName_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("expected");
    QTest::newRow("cdecl") << "void __cdecl view::Mainform::Pimpl::init(void)"
                           << "view::Mainform::Pimpl::init";
    QTest::newRow("thiscall with class") << "class QString __thiscall model::A::name(void) const"
                                         << "model::A::name";
    // A calling convention after the name, instead of before it, gives the fallback
    // UnknownFunctionName.
    QTest::newRow("convention last") << "void view::Mainform::init __stdcall"
                                     << "UnknownFunctionName";
    QTest::newRow("gcc member") << "void view::Mainform::Pimpl::init()"
                                << "view::Mainform::Pimpl::init";
    QTest::newRow("gcc static reference") << "static const QString& model::A::name(int) const"
                                          << "model::A::name";
    QTest::newRow("gcc pointer") << "QObject* a::b(QObject*)"
                                 << "a::b";
    QTest::newRow("gcc constructor") << "model::DeviceManager::DeviceManager(QObject*)"
                                     << "model::DeviceManager::DeviceManager";
    QTest::newRow("gcc lambda") << "view::Mainform::Pimpl::init()::<lambda()>"
                                << "view::Mainform::Pimpl::init";
    QTest::newRow("gcc template return") << "QMap<int, QString> ns::f(int)"
                                         << "ns::f";
    // The parentheses inside std::function<void()> in the return type must not be taken for the
    // parameter list.
    QTest::newRow("gcc parentheses in return type") << "std::function<void()> ns::C::f(int) const"
                                                    << "ns::C::f";
    QTest::newRow("gcc template function") << "void ns::g(T) [with T = std::function<void()>]"
                                           << "ns::g";
    // The lambda suffix is dropped and the "()" in the return type is skipped, leaving ns::make.
    QTest::newRow("gcc lambda in a function returning a function") << "std::function<int()> ns::make()::<lambda()>"
                                                                   << "ns::make";
    QTest::newRow("single word") << "main"
                                 << "main";
    // Input with blanks only, or only "(", has no name and gives the fallback.
    QTest::newRow("blanks only") << "   "
                                 << "UnknownFunctionName";
    QTest::newRow("only a parenthesis") << "("
                                        << "UnknownFunctionName";
}

void tst_Logging::functionName()
{
    QFETCH(QString, function);
    QFETCH(QString, expected);
    QCOMPARE(platform::logFunctionName(function), expected);
}

// Codes 0 to 4 map to QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg and QtFatalMsg; any other
// code leaves the threshold as it was.
void tst_Logging::levelCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("threshold");
    QTest::newRow("0 every message") << 0 << int(QtDebugMsg);
    QTest::newRow("1 information") << 1 << int(QtInfoMsg);
    QTest::newRow("2 warning") << 2 << int(QtWarningMsg);
    QTest::newRow("3 critical") << 3 << int(QtCriticalMsg);
    QTest::newRow("4 fatal") << 4 << int(QtFatalMsg);
    QTest::newRow("other keeps the threshold") << 7 << int(QtWarningMsg);
}

void tst_Logging::levelCodes()
{
    QFETCH(int, code);
    QFETCH(int, threshold);
    // A known threshold is set first so that the code-7 row can show the warning threshold being
    // kept.
    platform::setLogLevel(2);
    platform::setLogLevel(code);
    QCOMPARE(platform::logThreshold(), threshold);
}

// init has already enabled logging once, so exactly one banner file named log_ followed by six
// groups of digits must exist.
void tst_Logging::bannerOnFirstRun()
{
    const QDir logDir(m_dir->path() + QStringLiteral("/log"));
    const QStringList banners = logDir.entryList({QStringLiteral("log_*.log")}, QDir::Files);
    QCOMPARE(banners.size(), 1);
    QVERIFY(QRegularExpression(QStringLiteral("^log_\\d{4}_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d\\d\\.log$"))
                .match(banners.first())
                .hasMatch());
    // The 19 characters after "log_" must appear again inside the banner text, between the dash
    // runs and the CRLF pairs.
    const QString stamp = banners.first().mid(4, 19);
    QCOMPARE(readAll(logDir.filePath(banners.first())), QByteArray("\r\n\r\n\t\t\t\t------------------------")
                                                            + stamp.toLatin1() + "-----------------------\r\n\r\n\n");
}

void tst_Logging::thresholdDecidesWhatIsWritten()
{
    // At level 1 only the info line passes, as worked out in init.
    log(QtWarningMsg, QStringLiteral("dropped warning"));
    log(QtDebugMsg, QStringLiteral("dropped debug"));
    log(QtInfoMsg, QStringLiteral("kept info"));
    QByteArray text = readAll(console(0));
    QVERIFY(!text.contains("dropped"));
    QVERIFY(text.contains("INFO:"));
    QVERIFY(text.contains("|tst_logging|42  |tst::logs|kept info\n"));

    // Level 3 sets the threshold to QtCriticalMsg (2), which still drops a warning (1).
    platform::setLogLevel(3);
    log(QtWarningMsg, QStringLiteral("still dropped"));
    log(QtCriticalMsg, QStringLiteral("kept critical"));
    text = readAll(console(0));
    QVERIFY(!text.contains("still dropped"));
    QVERIFY(text.contains("kept critical"));
    // Two newlines, for "kept info" and "kept critical", show that dropped messages append nothing
    // to the file.
    QCOMPARE(text.count('\n'), 2);
}

void tst_Logging::workerThreadIdIsWritten()
{
    // Level 0 lets the debug line from the worker through.
    platform::setLogLevel(0);
    quintptr workerId = 0;
    QThread* worker = QThread::create([&workerId] {
        // The worker's own native id is recorded before it logs, so the expected hex text can be
        // built afterwards.
        workerId = quintptr(QThread::currentThreadId());
        log(QtDebugMsg, QStringLiteral("from the worker"));
    });
    worker->start();
    QVERIFY(worker->wait(test::waitMs(10000)));
    delete worker;

    const QByteArray text = readAll(console(0));
    // The id is written in uppercase hex without a prefix, as in the lineLayout rows.
    const QByteArray id = QByteArray::number(qulonglong(workerId), 16).toUpper();
    // "^" and "$" with a "." that does not cross newlines require the file to hold exactly this
    // one line.
    QVERIFY2(QRegularExpression(QStringLiteral("^DBUG:\\d\\d\\.\\d\\d\\|\\d\\d\\.\\d\\d\\.\\d\\d\\.\\d{3}\\|")
                                + QString::fromLatin1(id) + QStringLiteral("\\|.*\\|from the worker\\n$"))
                 .match(QString::fromUtf8(text))
                 .hasMatch(),
             text.constData());
}

// sizes gives the existing console_NN files by index, and expected is the index that receives the
// next line; the limit is 10485760 bytes, so a file at exactly that size still takes lines and one
// byte more moves on.
void tst_Logging::rotation_data()
{
    QTest::addColumn<QList<qint64>>("sizes");
    QTest::addColumn<int>("expected");
    QTest::newRow("no file yet") << QList<qint64>{} << 0;
    QTest::newRow("exactly at the limit") << QList<qint64>{10485760} << 0;
    QTest::newRow("one byte over") << QList<qint64>{10485761} << 1;
    // With files 0, 1 and 2, where 2 holds 5 bytes, writing goes on in 2, the highest existing
    // index.
    QTest::newRow("highest index wins") << QList<qint64>{10485761, 10485761, 5} << 2;
    // The highest file, index 3, is over the limit, so a new file with index 4 is started.
    QTest::newRow("fourth full") << QList<qint64>{1, 1, 1, 10485761} << 4;
}

void tst_Logging::rotation()
{
    QFETCH(QList<qint64>, sizes);
    QFETCH(int, expected);
    for (int i = 0; i < sizes.size(); ++i)
        makeFile(console(i), "x", sizes.at(i));
    // Files outside the rotation are ignored.
    makeFile(m_dir->path() + QStringLiteral("/log/console_17.log"), "stray", 5);
    makeFile(m_dir->path() + QStringLiteral("/log/console_x.log"), "stray", 5);

    log(QtInfoMsg, QStringLiteral("rotated line"));
    QVERIFY(readAll(console(expected)).contains("rotated line"));
    // The stray file with index 17 is neither written to nor moved.
    QCOMPARE(readAll(m_dir->path() + QStringLiteral("/log/console_17.log")), QByteArray("stray"));
}

// With all five files (0 to 4) over the limit, each file moves down one index, the content of
// console_00 ("file0") is discarded, and the new line starts a fresh console_04.
void tst_Logging::fullRotationDropsTheOldestFile()
{
    for (int i = 0; i < 5; ++i)
        makeFile(console(i), "file" + QByteArray::number(i), 10485761);

    log(QtInfoMsg, QStringLiteral("newest"));
    // After the shift, console_i holds what console_(i+1) held before.
    for (int i = 0; i < 4; ++i)
        QVERIFY2(readAll(console(i)).startsWith("file" + QByteArray::number(i + 1)), qPrintable(console(i)));
    QByteArray newest = readAll(console(4));
    QVERIFY(newest.startsWith("INFO:"));
    QVERIFY(newest.contains("newest"));

    // The next line goes on in the same new file.
    log(QtInfoMsg, QStringLiteral("next"));
    newest = readAll(console(4));
    // Two lines in console_04 and "file1" still in console_00 show that the second message was
    // appended and no second shift took place.
    QCOMPARE(newest.count('\n'), 2);
    QVERIFY(readAll(console(0)).startsWith("file1"));
}

void tst_Logging::folderFollowsWhereTheProgramMayWrite_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("writable program folder: beside the program") << false;
    QTest::newRow("read-only program folder: the user's data folder") << true;
}

// The program folder is either writable, with logs kept beside it, or read-only, with logs in the
// user's data folder.
void tst_Logging::folderFollowsWhereTheProgramMayWrite()
{
    QFETCH(bool, readOnly);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    // HOME and XDG_DATA_HOME point into a temporary home, so the data folder is built inside it
    // and never in the real user's folders.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
    QCoreApplication::setOrganizationName(QStringLiteral("QuillomarBeck"));
    QCoreApplication::setApplicationName(QStringLiteral("Barcode Reader"));
    // The guard restores both variables on every exit from the test, QSKIP included.
    auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        qputenv("XDG_DATA_HOME", oldData);
    });

    const QString program = m_dir->path() + QStringLiteral("/program");
    QVERIFY(QDir().mkpath(program));
    // Kept alive until the end of the test, so the folder is still read-only while logging is
    // enabled and written.
    std::unique_ptr<test::ReadOnlyFolder> guard;
    if (readOnly) {
        guard = std::make_unique<test::ReadOnlyFolder>(program);
        if (!guard->error().isEmpty())
            QSKIP(qPrintable(QStringLiteral("cannot make a folder read-only here: ") + guard->error()));
    }

    // The same handler swap as in init, this time for the program folder.
    const QtMessageHandler testHandler = qInstallMessageHandler(nullptr);
    platform::enableFileLogging(program);
    qInstallMessageHandler(testHandler);
    log(QtInfoMsg, QStringLiteral("where am I"));

    const QString beside = program + QStringLiteral("/log");
    const QString data = home.path() + QStringLiteral("/data/QuillomarBeck/Barcode Reader/log");
    const QString expected = readOnly ? data : beside;
    QCOMPARE(platform::logFolder(), expected);
    QVERIFY(readAll(expected + QStringLiteral("/console_00.log")).contains("|where am I"));
    // Only the chosen folder gets a banner file.
    QCOMPARE(QDir(expected).entryList({QStringLiteral("log_*.log")}, QDir::Files).size(), 1);
    // The folder that was not chosen is never created.
    QVERIFY(!QFileInfo::exists(readOnly ? beside : data));
}

QTEST_GUILESS_MAIN(tst_Logging)
#include "tst_logging.moc"

// The command lines of the system programs, checked against stand-ins on PATH: nothing is
// sent anywhere.

#include "platform/SystemCommands.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include "Slack.h"

using platform::SystemCommands;

using test::waitMs;

class TestSystemCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void pingAsksForOneEchoRequest_data();
    void pingAsksForOneEchoRequest();
    void flushDropsTheNeighbourEntry();
    void onlyIPv4AddressesReachACommandLine_data();
    void onlyIPv4AddressesReachACommandLine();
    void missingProgramIsAFailure();

private:
    QStringList calls() const;
    void writeProgram(const QString& name, const QString& body);

    QTemporaryDir m_dir;
    // The PATH found at start, restored in cleanupTestCase.
    QByteArray m_path;
};

void TestSystemCommands::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // ping answers only for 10.0.0.1 (its last argument); ip always succeeds.
    writeProgram("ping", "echo \"ping $*\" >> \"$(dirname \"$0\")/calls\"\n"
                         "for last; do :; done\n"
                         "[ \"$last\" = 10.0.0.1 ]\n");
    // This script only logs its arguments, and it exits with status 0 because echo succeeds.
    writeProgram("ip", "echo \"ip $*\" >> \"$(dirname \"$0\")/calls\"\n");
    m_path = qgetenv("PATH");
    // The temporary folder comes first on PATH, so these scripts are found before the system's
    // ping and ip.
    qputenv("PATH", m_dir.path().toLocal8Bit() + ":" + m_path);
}

void TestSystemCommands::init()
{
    // The calls file is removed before each test, so calls() sees only that test's invocations.
    QFile::remove(m_dir.filePath("calls"));
}

void TestSystemCommands::cleanupTestCase()
{
    qputenv("PATH", m_path);
}

void TestSystemCommands::writeProgram(const QString& name, const QString& body)
{
    QFile program(m_dir.filePath(name));
    QVERIFY(program.open(QIODevice::WriteOnly));
    program.write(("#!/bin/sh\n" + body).toUtf8());
    program.close();
    // The owner's execute bit is needed before the "#!/bin/sh" script can be run.
    QVERIFY(program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Returns one entry per invocation, in the form "program arguments", or an empty list when nothing
// ran.
QStringList TestSystemCommands::calls() const
{
    QFile file(m_dir.filePath("calls"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

void TestSystemCommands::pingAsksForOneEchoRequest_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("answered");
    QTest::newRow("answered") << "10.0.0.1" << true;
    QTest::newRow("no answer") << "10.0.0.2" << false;
}

void TestSystemCommands::pingAsksForOneEchoRequest()
{
    QFETCH(QString, address);
    QFETCH(bool, answered);
    SystemCommands commands;
    // The result follows the exit status of ping, which is 0 only for 10.0.0.1.
    QCOMPARE(commands.Ping(QHostAddress(address)), answered);
    // Exactly one invocation, with one echo request (-c 1) and the address last.
    QCOMPARE(calls(), QStringList{"ping -n -c 1 -t 2 -W 1 " + address});
}

void TestSystemCommands::flushDropsTheNeighbourEntry()
{
    SystemCommands commands;
    QVERIFY(commands.FlushNeighbour(QHostAddress("192.168.7.9")));
    QCOMPARE(calls(), QStringList{"ip neigh flush to 192.168.7.9"});
}

// None of these is an IPv4 address; "-f" is text that would look like an option on a command line.
void TestSystemCommands::onlyIPv4AddressesReachACommandLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("null") << QString();
    QTest::newRow("IPv6") << "fe80::1";
    QTest::newRow("text that is no address") << "-f";
}

void TestSystemCommands::onlyIPv4AddressesReachACommandLine()
{
    QFETCH(QString, text);
    const QHostAddress address(text);
    SystemCommands commands;
    QVERIFY(!commands.Ping(address));
    QVERIFY(!commands.FlushNeighbour(address));
    QVERIFY(!SystemCommands::IsCommandAddress(address));
    // Every call is refused before any program runs, so nothing is logged.
    QVERIFY(calls().isEmpty());
}

void TestSystemCommands::missingProgramIsAFailure()
{
    QTemporaryDir empty;
    const QByteArray path = qgetenv("PATH");
    // PATH holds only an empty folder, so ping cannot be found and Ping must return false.
    qputenv("PATH", empty.path().toLocal8Bit());
    auto restore = qScopeGuard([&] { qputenv("PATH", path); });
    SystemCommands commands;
    QVERIFY(!commands.Ping(QHostAddress("10.0.0.1")));
}

QTEST_GUILESS_MAIN(TestSystemCommands)

#include "tst_systemcommands.moc"

// Discovery and network configuration against scripted readers in network namespaces.
//
// The test moves itself into a namespace of its own before anything starts (the PC side),
// and joins three reader namespaces to it by veth pairs:
//   vpa 10.11.0.1/24  <->  reader A 10.11.0.2/24
//   vpb 10.12.0.1/24  <->  reader B 10.12.0.2/24
//   vpc 10.13.0.1/24  <->  reader C 10.99.0.5/24 (outside the PC interface's subnet)
// Nothing it sends can leave these namespaces.

#include "model/DeviceDiscoveryManager.h"
#include "model/DiscoveryDatagram.h"
#include "model/EthernetDevice.h"
#include "model/InvokeInThread.h"
#include "platform/SystemCommands.h"
#include "tests/model/QueuedSignalSpy.h"

#include "NetLab.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QThread>
#include <QUdpSocket>
#include <QtTest>
#include "Slack.h"

#include <mutex>

using model::DeviceDiscoveryManager;
using model::EthernetDevice;
using test::NetLab;
using test::ReceivedDatagram;

namespace {

using test::waitMs;

// Coarse timers may fire up to 5 % early; leave a little more.
bool notBefore(qint64 elapsedMs, int windowMs)
{
    // Accepts an elapsed time from 90 % of the window onwards; for a 1200 ms window that means
    // 1080 ms or more.
    return elapsedMs >= windowMs * 9 / 10;
}

// The exact text every discovery request must carry; its LocalPort matches the sender port 45454
// checked below.
const QByteArray kFindRequest = "QuillomarBeck;DiscoveryDeviceRequest;LocalPort=45454;Version=1.0;";
const QString kMacA = QStringLiteral("00:1A:2B:3C:4D:0A");
const QString kMacB = QStringLiteral("00:1A:2B:3C:4D:0B");
const QString kMacC = QStringLiteral("00:1A:2B:3C:4D:0C");

QString findAnswer(const QString& ip, const QString& serial, const QString& mac,
                   const QString& status = QStringLiteral("Idle"))
{
    const QString gateway = ip.section('.', 0, 2) + ".254";
    return QStringLiteral("QuillomarBeck;DiscoveryDeviceRespond;UseDhcp=false;DeviceIP=%1;"
                          "SubnetMask=255.255.255.0;GatewayAddress=%2;DnsAddress=8.8.8.8;"
                          "DnsBackupAddress=8.8.4.4;SerialNumber=%3;MACAddress=%4;"
                          "BroadCastAddress=255.255.255.255;Status=%5;Master=;")
        .arg(ip, gateway, serial, mac, status);
}

// Builds a configure answer that carries the serial, the MAC and the result text.
QString configureAnswer(const QString& serial, const QString& mac, const QString& result)
{
    return QStringLiteral("QuillomarBeck;ConfigureDeviceResponse;DeviceSerial=%1;MACAddress=%2;"
                          "Result=%3;")
        .arg(serial, mac, result);
}

// One reply entry of a responder script; this file uses "unicast" or "broadcast" for to.
QJsonObject reply(const QString& text, const QString& to = QStringLiteral("unicast"))
{
    return QJsonObject{{"text", text}, {"to", to}};
}

// A reply list with skip, the number of requests the reader lets pass first. skip 3 makes it
// answer the fourth request, as the tests below rely on.
QJsonObject rules(const QJsonArray& replies, int skip = 0)
{
    return QJsonObject{{"replies", replies}, {"skip", skip}};
}

// Empty parts are left out, so script() gives "{}", which the tests use for a reader that never
// answers.
QByteArray script(const QJsonObject& find = QJsonObject(), const QJsonObject& configure = QJsonObject())
{
    QJsonObject object;
    if (!find.isEmpty())
        object["find"] = find;
    if (!configure.isEmpty())
        object["configure"] = configure;
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Keeps the datagrams of one kind, such as "configure" or "other", in arrival order.
QList<ReceivedDatagram> ofKind(const QList<ReceivedDatagram>& all, const QString& kind)
{
    QList<ReceivedDatagram> some;
    for (const ReceivedDatagram& datagram : all) {
        if (datagram.kind == kind)
            some << datagram;
    }
    return some;
}

// The real commands, with a record of what was asked of them.
class RecordingCommands : public platform::SystemCommands
{
public:
    // Records each ping before running the real command.
    bool Ping(const QHostAddress& address) override
    {
        add("ping " + address.toString());
        return SystemCommands::Ping(address);
    }
    // Records each neighbour flush before running the real command.
    bool FlushNeighbour(const QHostAddress& address) override
    {
        add("flush " + address.toString());
        return SystemCommands::FlushNeighbour(address);
    }
    // The commands may run on threads other than the test's, so the list is guarded and calls()
    // returns a copy.
    QStringList calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

private:
    void add(const QString& call)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls << call;
    }
    mutable std::mutex m_mutex;
    QStringList m_calls;
};

// Collects the debug lines of the scan while a test wants them.
std::mutex g_logMutex;
// Lines collected while collectingHandler is installed; the list is guarded because messages may
// come from any thread.
QStringList g_log;
// The handler that collectLog replaced; null while none is saved.
QtMessageHandler g_previousHandler = nullptr;

// Keeps every message but passes only non-debug ones on, so the scan's debug lines stay out of the
// test output while warnings still reach the framework.
void collectingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        g_log << message;
    }
    if (type != QtDebugMsg && g_previousHandler)
        g_previousHandler(type, context, message);
}

// Returns the collected lines and leaves the list empty, in one step under the lock.
QStringList takeLog()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    QStringList lines;
    lines.swap(g_log);
    return lines;
}

// Drops lines left over from earlier before installing the collecting handler.
void collectLog()
{
    takeLog();
    g_previousHandler = qInstallMessageHandler(collectingHandler);
}

// Gives the test framework its handler back.
void restoreHandler()
{
    // Resetting to null makes a second call do nothing, such as the one in cleanup after a test
    // has already restored the handler.
    if (g_previousHandler)
        qInstallMessageHandler(g_previousHandler);
    g_previousHandler = nullptr;
}

// For example, times(2, "ping x") gives two equal entries, used to compare sorted call lists.
QStringList times(int count, const QString& text)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << text;
    return list;
}

// Null when the record is not an EthernetDevice.
std::shared_ptr<EthernetDevice> ethernet(const std::shared_ptr<model::IDevice>& device)
{
    return std::dynamic_pointer_cast<EthernetDevice>(device);
}

} // namespace

// Tests DeviceDiscoveryManager against the three scripted readers. Each test starts its own
// responders and its own manager, and cleanup stops the responders.
class TestDiscovery : public QObject
{
    Q_OBJECT

public:
    // isolated and reason come from main, which tries to enter the private namespace before the
    // application exists.
    TestDiscovery(bool isolated, QString reason)
        : m_isolated(isolated)
        , m_reason(std::move(reason))
    {
    }

private slots:
    void initTestCase();
    void cleanup();

    void searchFindsEveryReaderOnItsInterface();
    void knownReaderMovesOnlyToAnInterfaceThatReachesIt_data();
    void knownReaderMovesOnlyToAnInterfaceThatReachesIt();
    void malformedAnswersMakeNoRecord();
    void quirkyAnswerIsReadAsWritten();
    void requestIsResentOnlyWhereNothingAnswered();
    void windowsEndTheSearch_data();
    void windowsEndTheSearch();
    void scanSkipsPointToPointAndLoopbackSockets();
    void noUsableInterfaceStillEndsTheSearch();

    void manualFind_data();
    void manualFind();

    void configure_data();
    void configure();
    void configureNeedsAnInterfaceOfTheLastSearch();
    void serialRecordIsNotConfigured();

    void operationsRunOnAWorkerThread();

private:
    std::unique_ptr<DeviceDiscoveryManager> newManager(int searchMs, int findMs = 800, int resendMs = 100,
                                                       int retryMs = 1000);
    bool search(DeviceDiscoveryManager& manager, bool retry = false, qint64* elapsed = nullptr);
    std::shared_ptr<EthernetDevice> foundA(DeviceDiscoveryManager& manager);

    // False when the private namespace could not be entered; every test is then skipped.
    bool m_isolated;
    QString m_reason;
    std::unique_ptr<NetLab> m_lab;
    // Replaced by each newManager call, so its record covers only the latest manager.
    std::shared_ptr<RecordingCommands> m_commands;
    // Reader indices from NetLab::AddReader; they stay -1 until initTestCase has added the
    // readers.
    int m_a = -1;
    int m_b = -1;
    int m_c = -1;
};

// Skips the whole test without isolation or without the interpreter the responders need, then adds
// the three readers; AddReader returns a negative index on failure.
void TestDiscovery::initTestCase()
{
    if (!m_isolated)
        QSKIP(qPrintable("needs a network namespace of its own: " + m_reason));
    if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
        QSKIP("needs /usr/bin/python3 for the UDP responder");
    m_lab = std::make_unique<NetLab>();
    m_a = m_lab->AddReader("vpa", "10.11.0.1/24", "rda", {"10.11.0.2/24"});
    QVERIFY2(m_a >= 0, qPrintable(m_lab->LastError()));
    m_b = m_lab->AddReader("vpb", "10.12.0.1/24", "rdb", {"10.12.0.2/24"});
    QVERIFY2(m_b >= 0, qPrintable(m_lab->LastError()));
    m_c = m_lab->AddReader("vpc", "10.13.0.1/24", "rdc", {"10.99.0.5/24"});
    QVERIFY2(m_c >= 0, qPrintable(m_lab->LastError()));
}

// Stopping every responder gives the next test fresh scripts; restoring the handler covers a test
// that failed while collecting.
void TestDiscovery::cleanup()
{
    if (m_lab)
        m_lab->StopAllResponders();
    restoreHandler();
}

// Every timing is set before the manager's first operation, and a new RecordingCommands is
// installed with it.
std::unique_ptr<DeviceDiscoveryManager> TestDiscovery::newManager(int searchMs, int findMs, int resendMs, int retryMs)
{
    auto manager = std::make_unique<DeviceDiscoveryManager>();
    model::DiscoveryTimings timings;
    timings.searchWindowMs = searchMs;
    timings.retryWindowMs = retryMs;
    timings.findDeviceWindowMs = findMs;
    timings.resendPeriodMs = resendMs;
    manager->SetTimings(timings);
    m_commands = std::make_shared<RecordingCommands>();
    manager->SetSystemCommands(m_commands);
    return manager;
}

// Returns true only when Signal_FindDevicesFinished came exactly once within both windows plus
// slack; elapsed runs until that signal or until the timeout.
bool TestDiscovery::search(DeviceDiscoveryManager& manager, bool retry, qint64* elapsed)
{
    QSignalSpy finished(&manager, &DeviceDiscoveryManager::Signal_FindDevicesFinished);
    QElapsedTimer clock;
    clock.start();
    manager.FindDevices(retry);
    const model::DiscoveryTimings timings = manager.Timings();
    // The retry window is always included, so with newManager(1200) the limit is 2200 ms plus the
    // scaled slack, whether retry is set or not.
    const bool ended = finished.wait(timings.searchWindowMs + timings.retryWindowMs + waitMs(5000));
    if (elapsed)
        *elapsed = clock.elapsed();
    return ended && finished.count() == 1;
}

std::shared_ptr<EthernetDevice> TestDiscovery::foundA(DeviceDiscoveryManager& manager)
{
    // Found records are keyed by the address text the reader gave.
    auto& found = manager.GetFoundDevices();
    const auto it = found.find(QStringLiteral("10.11.0.2"));
    return it == found.end() ? nullptr : ethernet(it->second);
}

// A answers by unicast, B (busy) by broadcast, C from outside vpc's subnet by broadcast.
void TestDiscovery::searchFindsEveryReaderOnItsInterface()
{
    QVERIFY(m_lab->StartResponder(m_a, script(rules({reply(findAnswer("10.11.0.2", "SN-A", kMacA))}))));
    QVERIFY(m_lab->StartResponder(m_b,
                                  script(rules({reply(findAnswer("10.12.0.2", "SN-B", kMacB, "Busy"), "broadcast")}))));
    QVERIFY(m_lab->StartResponder(m_c, script(rules({reply(findAnswer("10.99.0.5", "SN-C", kMacC), "broadcast")}))));

    // The search lasts its whole 1200 ms window even though each reader answers the first request,
    // which notBefore checks.
    auto manager = newManager(1200);
    qint64 elapsed = 0;
    QVERIFY(search(*manager, false, &elapsed));
    QVERIFY2(notBefore(elapsed, 1200), qPrintable(QString::number(elapsed)));

    auto& found = manager->GetFoundDevices();
    // C gets a record too, although its address lies outside vpc's subnet.
    QCOMPARE(found.size(), std::size_t(3));
    const auto a = ethernet(found.at("10.11.0.2"));
    const auto b = ethernet(found.at("10.12.0.2"));
    const auto c = ethernet(found.at("10.99.0.5"));
    QVERIFY(a && b && c);

    QCOMPARE(a->GetIpAndPort(), std::string("10.11.0.2:8848"));
    // hostInterfaceIP is the PC address of the interface the answer came in on.
    QCOMPARE(a->hostInterfaceIP, QHostAddress("10.11.0.1"));
    QCOMPARE(a->subnetAddress, QHostAddress("255.255.255.0"));
    QCOMPARE(a->gatewayAddress, QHostAddress("10.11.0.254"));
    QCOMPARE(a->dnsAddress, QHostAddress("8.8.8.8"));
    QCOMPARE(a->dnsBackupAddress, QHostAddress("8.8.4.4"));
    QCOMPARE(a->serialNumber, std::string("SN-A"));
    QCOMPARE(a->macAddress, kMacA.toStdString());
    QVERIFY(!a->useDhcp);
    QVERIFY(!a->busy);
    QVERIFY(a->canConnect);

    QCOMPARE(b->hostInterfaceIP, QHostAddress("10.12.0.1"));
    // Being busy does not stop a record from counting as connectable; only C, outside the subnet,
    // cannot connect.
    QVERIFY(b->busy);
    QVERIFY(b->canConnect);

    QCOMPARE(c->hostInterfaceIP, QHostAddress("10.13.0.1"));
    QCOMPARE(c->serialNumber, std::string("SN-C"));
    QVERIFY(!c->canConnect);

    // Five pings for each reader the interface reaches; none across subnets.
    QTRY_COMPARE_WITH_TIMEOUT(a->pingsAnswered.load(), 5, waitMs(10000));
    QTRY_COMPARE_WITH_TIMEOUT(b->pingsAnswered.load(), 5, waitMs(10000));
    // pingsStarted is checked only after the answered count has reached five, so both counts are
    // final.
    QCOMPARE(a->pingsStarted, 5);
    QCOMPARE(b->pingsStarted, 5);
    QCOMPARE(c->pingsStarted, 0);
    // The pings of A and B interleave, so the list is sorted before comparing.
    QStringList pinged = m_commands->calls();
    pinged.sort();
    QCOMPARE(pinged, times(5, "ping 10.11.0.2") + times(5, "ping 10.12.0.2"));

    // The request, from each interface's own address and port.
    const struct
    {
        int reader;
        const char* from;
    } senders[] = {{m_a, "10.11.0.1"}, {m_b, "10.12.0.1"}, {m_c, "10.13.0.1"}};
    // Checks the first datagram each reader received.
    for (const auto& sender : senders) {
        const QList<ReceivedDatagram> requests = m_lab->Received(sender.reader);
        QVERIFY(!requests.isEmpty());
        QCOMPARE(requests.first().data, kFindRequest);
        QCOMPARE(requests.first().sender, QHostAddress(sender.from));
        QCOMPARE(requests.first().senderPort, quint16(45454));
    }
}

void TestDiscovery::knownReaderMovesOnlyToAnInterfaceThatReachesIt_data()
{
    QTest::addColumn<bool>("firstFromOutside");
    QTest::addColumn<QString>("expectedHost");
    QTest::addColumn<QString>("expectedSerial");

    // Reader C claims B's address from behind vpc, where the subnet checks fail.
    QTest::newRow("outside first, then reachable") << true << "10.12.0.1"
                                                   << "SN-C";
    QTest::newRow("reachable first, then outside") << false << "10.12.0.1"
                                                   << "SN-B";
}

void TestDiscovery::knownReaderMovesOnlyToAnInterfaceThatReachesIt()
{
    QFETCH(bool, firstFromOutside);
    QFETCH(QString, expectedHost);
    QFETCH(QString, expectedSerial);

    // The later one answers the fourth request, well after the other.
    QVERIFY(m_lab->StartResponder(
        m_b, script(rules({reply(findAnswer("10.12.0.2", "SN-B", kMacB))}, firstFromOutside ? 3 : 0))));
    QVERIFY(m_lab->StartResponder(
        m_c, script(rules({reply(findAnswer("10.12.0.2", "SN-C", kMacC), "broadcast")}, firstFromOutside ? 0 : 3))));

    auto manager = newManager(1000);
    QVERIFY(search(*manager));
    auto& found = manager->GetFoundDevices();
    QCOMPARE(found.size(), std::size_t(1));
    const auto record = ethernet(found.at("10.12.0.2"));
    QCOMPARE(record->hostInterfaceIP, QHostAddress(expectedHost));
    // Connectable in both rows; in the first row, B's later answer moves the record from vpc to
    // vpb.
    QVERIFY(record->canConnect);
    // Only the host interface moves; everything else stays as the first answer gave it.
    QCOMPARE(QString::fromStdString(record->serialNumber), expectedSerial);
    QTRY_COMPARE_WITH_TIMEOUT(record->pingsAnswered.load(), 5, waitMs(10000));
    QCOMPARE(record->pingsStarted, 5);
}

// Twelve answers that must make no record, followed by a valid one from A that must; any count
// other than one record fails.
void TestDiscovery::malformedAnswersMakeNoRecord()
{
    const QString prefix = QStringLiteral("QuillomarBeck;DiscoveryDeviceRespond;");
    // An answer without its Master key.
    QString withoutMaster = findAnswer("10.11.0.7", "SN-X", kMacA);
    withoutMaster.remove(QStringLiteral("Master=;"));
    // The same answer with an empty serial; noPrefix lacks the leading prefix.
    QString emptySerial = findAnswer("10.11.0.7", "", kMacA);
    QString noPrefix = findAnswer("10.11.0.7", "SN-X", kMacA);
    noPrefix.remove(prefix);

    // The string holds an embedded NUL, so its length comes from sizeof minus the terminator
    // rather than from the string itself.
    static const char kBinaryAddress[] = "DeviceIP=\x00\xff\xfe;Master=;";
    // Besides empty and random datagrams, with sizes up to 65507 (the largest UDP payload over
    // IPv4), and oversized or key-only texts, the list holds addresses that are not plain IPv4
    // text: an option-like string, an address followed by options and an IPv6 address. The hex
    // entry sends the prefix, kBinaryAddress and 3000 zero bytes as raw data.
    const QJsonArray replies{
        reply(QString()),
        QJsonObject{{"random", 512}},
        // Paced so that the big ones do not overflow the receive buffer.
        QJsonObject{{"random", 65507}, {"delay", 50}},
        QJsonObject{{"text", prefix + QString(65000, 'A')}, {"delay", 50}},
        QJsonObject{{"text", prefix + QString("=;").repeated(20000)}, {"delay", 50}},
        reply(withoutMaster),
        reply(emptySerial),
        reply(noPrefix),
        reply(findAnswer("-f", "SN-X", kMacA)),
        reply(findAnswer("10.11.0.2 -c 99", "SN-X", kMacA)),
        reply(findAnswer("fe80::1", "SN-X", kMacA)),
        QJsonObject{
            {"hex", (prefix.toLatin1() + QByteArray(kBinaryAddress, sizeof kBinaryAddress - 1) + QByteArray(3000, '\0'))
                        .toHex()
                        .constData()}},
        // The handler is still working after all of that.
        QJsonObject{{"text", findAnswer("10.11.0.2", "SN-A", kMacA)}, {"delay", 50}},
    };
    QVERIFY(m_lab->StartResponder(m_a, script(rules(replies))));

    auto manager = newManager(1000);
    QVERIFY(search(*manager));
    auto& found = manager->GetFoundDevices();
    QCOMPARE(found.size(), std::size_t(1));
    QVERIFY(foundA(*manager));
    QTRY_COMPARE_WITH_TIMEOUT(foundA(*manager)->pingsAnswered.load(), 5, waitMs(10000));
    // Exactly five pings of A and no flush, so none of the bad addresses reached a command.
    QCOMPARE(m_commands->calls(), times(5, "ping 10.11.0.2"));
}

void TestDiscovery::quirkyAnswerIsReadAsWritten()
{
    // Bytes before the prefix, keys given twice (the first wins), a value holding "=",
    // DHCP in capitals and a status that is not exactly "Busy".
    const QString quirky =
        "junk;" + findAnswer("10.11.0.2", "SN-first", "aa=bb", "busy").replace("UseDhcp=false", "UseDhcp=TRUE")
        + "DeviceIP=10.11.0.99;SerialNumber=SN-second;";
    QVERIFY(m_lab->StartResponder(m_a, script(rules({reply(quirky)}))));

    auto manager = newManager(600);
    QVERIFY(search(*manager));
    QCOMPARE(manager->GetFoundDevices().size(), std::size_t(1));
    const auto record = foundA(*manager);
    QVERIFY(record);
    QCOMPARE(record->serialNumber, std::string("SN-first"));
    // A value is split at its first "=" only, which keeps "aa=bb" whole.
    QCOMPARE(record->macAddress, std::string("aa=bb"));
    QVERIFY(record->useDhcp);
    QVERIFY(!record->busy);
}

void TestDiscovery::requestIsResentOnlyWhereNothingAnswered()
{
    // With a 200 ms period in a 1600 ms window, a silent reader should hear about 1600 / 200 = 8
    // requests.
    const int period = 200;
    const int window = 1600;
    // A skips three requests and answers the fourth; B's empty script never answers.
    QVERIFY(m_lab->StartResponder(m_a, script(rules({reply(findAnswer("10.11.0.2", "SN-A", kMacA))}, 3))));
    QVERIFY(m_lab->StartResponder(m_b, script()));

    auto manager = newManager(window, 800, period);
    QVERIFY(search(*manager));

    // The resending ends with the window. A datagram sent to each reader once the search has
    // ended queues behind every request of the search, and none follows it, not even some
    // periods later. (When the responders record a datagram depends on how soon they are
    // scheduled, so their clocks cannot tell.)
    QUdpSocket marker;
    // The marker goes to port 45455 of each reader and is recorded there with kind "other".
    for (const char* reader : {"10.11.0.2", "10.12.0.2"})
        QVERIFY(marker.writeDatagram("search ended", QHostAddress(QString::fromLatin1(reader)), 45455) > 0);
    auto markerArrived = [&](int reader) { return !ofKind(m_lab->Received(reader), "other").isEmpty(); };
    QTRY_VERIFY(markerArrived(m_a) && markerArrived(m_b));
    // Three more periods give a late resend time to arrive behind the marker.
    QTest::qWait(3 * period);
    // A reader's record up to the marker; `after` counts what came behind it.
    auto beforeMarker = [&](int reader, int& after) {
        QList<ReceivedDatagram> before;
        bool marked = false;
        after = 0;
        for (const ReceivedDatagram& datagram : m_lab->Received(reader)) {
            if (marked)
                ++after;
            else if (datagram.kind == QLatin1String("other"))
                marked = true;
            else
                before << datagram;
        }
        return before;
    };
    // Every request must be the same text, and the mean gap, span / (count - 1), must lie between
    // 0.15 and 0.3 s; for example, four requests over 0.6 s give 0.2.
    auto checkPeriod = [&](const QList<ReceivedDatagram>& requests) {
        for (const ReceivedDatagram& request : requests)
            QCOMPARE(request.data, kFindRequest);
        const double span = requests.last().time - requests.first().time;
        const double mean = span / (requests.size() - 1);
        QVERIFY2(mean > 0.15 && mean < 0.3, qPrintable(QString::number(mean)));
    };
    // A answered the fourth request; nothing more went to it.
    int afterMarker = -1;
    const QList<ReceivedDatagram> toA = beforeMarker(m_a, afterMarker);
    QCOMPARE(afterMarker, 0);
    QCOMPARE(toA.size(), 4);
    checkPeriod(toA);
    // B never answered and heard the request every period until the window closed.
    const QList<ReceivedDatagram> toB = beforeMarker(m_b, afterMarker);
    QCOMPARE(afterMarker, 0);
    // Eight are expected, with room for scheduling jitter at both ends.
    QVERIFY2(toB.size() >= 6 && toB.size() <= 9, qPrintable(QString::number(toB.size())));
    checkPeriod(toB);
}

void TestDiscovery::windowsEndTheSearch_data()
{
    QTest::addColumn<bool>("retry");
    QTest::addColumn<bool>("readerAnswers");
    QTest::addColumn<int>("expectedMs");

    // expectedMs is when the search should end: the 700 ms search window, plus the 1000 ms retry
    // window only when retry is set and no reader answered.
    QTest::newRow("no retry, silence") << false << false << 700;
    QTest::newRow("retry, silence") << true << false << 700 + 1000;
    QTest::newRow("retry, a reader answers") << true << true << 700;
}

void TestDiscovery::windowsEndTheSearch()
{
    QFETCH(bool, retry);
    QFETCH(bool, readerAnswers);
    QFETCH(int, expectedMs);

    QVERIFY(m_lab->StartResponder(m_a, readerAnswers ? script(rules({reply(findAnswer("10.11.0.2", "SN-A", kMacA))}))
                                                     : script()));
    QVERIFY(m_lab->StartResponder(m_b, script()));

    // Search 700, find 800, resend 200 and retry 1000 ms.
    auto manager = newManager(700, 800, 200, 1000);
    qint64 elapsed = 0;
    QVERIFY(search(*manager, retry, &elapsed));
    // For 1700, for example, the search must end no sooner than 1530 ms and before 1700 ms plus
    // the scaled 1500 ms slack.
    QVERIFY2(notBefore(elapsed, expectedMs) && elapsed < expectedMs + waitMs(1500),
             qPrintable(QString::number(elapsed)));
    QCOMPARE(manager->GetFoundDevices().size(), std::size_t(readerAnswers ? 1 : 0));

    // The retry scans again: the request keeps going out after the first window.
    const QList<ReceivedDatagram> toB = m_lab->Received(m_b);
    QVERIFY(!toB.isEmpty());
    // Requests spanning more than 0.9 s can only come from the retry window, since the first
    // window lasts 0.7 s.
    const double span = toB.last().time - toB.first().time;
    QCOMPARE(span > 0.9, retry && !readerAnswers);
}

// Adds a point-to-point tun interface and a loopback alias, then reads the scan's debug log and
// the host-interface list; the scope guards remove both even when a check returns early.
void TestDiscovery::scanSkipsPointToPointAndLoopbackSockets()
{
    if (!QFile::exists(QStringLiteral("/dev/net/tun")))
        QSKIP("no /dev/net/tun for a point-to-point interface");
    QVERIFY(NetLab::Run("ip", {"tuntap", "add", "dev", "ptp0", "mode", "tun"}));
    auto removeTun = qScopeGuard([] { NetLab::Run("ip", {"link", "del", "ptp0"}); });
    QVERIFY(NetLab::Run("ip", {"addr", "add", "10.14.0.1/24", "dev", "ptp0"}));
    QVERIFY(NetLab::Run("ip", {"link", "set", "ptp0", "up"}));
    QVERIFY(NetLab::Run("ip", {"addr", "add", "127.0.0.2/8", "dev", "lo"}));
    auto removeAlias = qScopeGuard([] { NetLab::Run("ip", {"addr", "del", "127.0.0.2/8", "dev", "lo"}); });

    auto manager = newManager(300);
    // Collecting only around the search keeps the log to this scan's lines.
    collectLog();
    QVERIFY(search(*manager));
    restoreHandler();
    const QString log = takeLog().join('\n');

    for (const char* address : {"10.11.0.1", "10.12.0.1", "10.13.0.1", "127.0.0.2"})
        QVERIFY2(log.contains(QStringLiteral("Address : %1").arg(address)), address);
    QVERIFY(log.contains("try to bind to 10.11.0.1:45454"));
    QVERIFY(!log.contains("Address : 10.14.0.1"));
    QVERIFY(!log.contains("Address : 127.0.0.1"));
    QVERIFY(!log.contains("try to bind to 127.0.0.2"));

    // The host-interface list keeps loopback but not the point-to-point interface.
    const auto& interfaces = manager->GetHostInterfaces();
    QStringList names;
    int lastIndex = -1;
    for (const auto& [nic, address] : interfaces) {
        names << nic.name();
        QVERIFY(nic.index() > lastIndex);
        lastIndex = nic.index();
        if (nic.name() == "vpa")
            QCOMPARE(address, QHostAddress("10.11.0.1"));
        if (nic.name() == "lo")
            QCOMPARE(address, QHostAddress("127.0.0.1"));
    }
    for (const char* name : {"lo", "vpa", "vpb", "vpc"})
        QVERIFY2(names.contains(name), name);
    QVERIFY(!names.contains("ptp0"));
}

// Brings all three veth links down so that no interface is usable; the guard raises them again for
// later tests.
void TestDiscovery::noUsableInterfaceStillEndsTheSearch()
{
    const QStringList links{"vpa", "vpb", "vpc"};
    for (const QString& link : links)
        QVERIFY(NetLab::Run("ip", {"link", "set", link, "down"}));
    auto raise = qScopeGuard([&] {
        for (const QString& link : links)
            NetLab::Run("ip", {"link", "set", link, "up"});
    });

    auto manager = newManager(500);
    // The warning, spelled as the code emits it, must appear; QTest fails the test if an ignored
    // message never comes.
    QTest::ignoreMessage(QtWarningMsg, "No Netwotk Interfaces were found");
    qint64 elapsed = 0;
    // Even with no socket to send from, the search ends only after its 500 ms window, and it finds
    // nothing.
    QVERIFY(search(*manager, false, &elapsed));
    QVERIFY2(notBefore(elapsed, 500), qPrintable(QString::number(elapsed)));
    QVERIFY(manager->GetFoundDevices().empty());
}

// host is the PC interface to send from, asked is the address the record names and readerAnswer is
// what the reader sends back; expected is the signal's result, while canConnect and pings describe
// the record at the end.
void TestDiscovery::manualFind_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("readerAnswer"); // empty: silence
    QTest::addColumn<bool>("expected");
    QTest::addColumn<bool>("canConnect");
    QTest::addColumn<int>("pings");

    QTest::newRow("answered") << "10.11.0.1"
                              << "10.11.0.2" << findAnswer("10.11.0.2", "SN-A", kMacA) << true << true << 5;
    QTest::newRow("silence") << "10.11.0.1"
                             << "10.11.0.2" << QString() << false << false << 0;
    // A reader that answers for an address other than the one asked gives false.
    QTest::newRow("another reader answers")
        << "10.11.0.1"
        << "10.11.0.9" << findAnswer("10.11.0.2", "SN-A", kMacA) << false << false << 0;
    // C, outside vpc's subnet, is found by broadcast but cannot connect and is not pinged.
    QTest::newRow("outside the subnet, by broadcast")
        << "10.13.0.1"
        << "10.99.0.5" << findAnswer("10.99.0.5", "SN-C", kMacC) << true << false << 0;
}

void TestDiscovery::manualFind()
{
    QFETCH(QString, host);
    QFETCH(QString, asked);
    QFETCH(QString, readerAnswer);
    QFETCH(bool, expected);
    QFETCH(bool, canConnect);
    QFETCH(int, pings);

    const int reader = host == "10.13.0.1" ? m_c : m_a;
    const QString to = reader == m_c ? "broadcast" : "unicast";
    QVERIFY(
        m_lab->StartResponder(reader, readerAnswer.isEmpty() ? script() : script(rules({reply(readerAnswer, to)}))));
    // A silent second reader shows that nothing goes out on other interfaces.
    const int other = reader == m_a ? m_b : m_a;
    QVERIFY(m_lab->StartResponder(other, script()));

    // As the manual search window builds it.
    auto record = std::make_shared<EthernetDevice>();
    record->deviceIpAddress = QHostAddress(asked);
    record->portNb = "8848";
    record->hostInterfaceIP = QHostAddress(host);
    record->subnetAddress = QHostAddress("255.255.255.0");

    // A find window of 800 ms; the result comes only after it, answered or not, which notBefore
    // checks.
    auto manager = newManager(300, 800);
    QSignalSpy finished(manager.get(), &DeviceDiscoveryManager::Signal_ConfigureDeviceFinished);
    QElapsedTimer clock;
    clock.start();
    manager->FindDevice(record);
    QVERIFY(finished.wait(waitMs(5000)));
    QVERIFY2(notBefore(clock.elapsed(), 800), qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(finished.count(), 1);
    // FindDevice reports through Signal_ConfigureDeviceFinished, whose first argument is the
    // result.
    QCOMPARE(finished.first().first().toBool(), expected);
    // A manual find adds nothing to the found devices.
    QVERIFY(manager->GetFoundDevices().empty());

    // One request, from the chosen interface only, never resent.
    const QList<ReceivedDatagram> requests = m_lab->Received(reader);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().data, kFindRequest);
    QCOMPARE(requests.first().sender, QHostAddress(host));
    QVERIFY(m_lab->Received(other).isEmpty());

    // The asked address stays, even when a reader with another address answered.
    QCOMPARE(record->deviceIpAddress, QHostAddress(asked));
    if (expected) {
        QCOMPARE(record->serialNumber, reader == m_c ? std::string("SN-C") : std::string("SN-A"));
        QCOMPARE(record->GetPortNb(), std::string("8848"));
        QCOMPARE(record->hostInterfaceIP, QHostAddress(host));
        QCOMPARE(record->canConnect, canConnect);
    } else {
        QVERIFY(record->serialNumber.empty());
    }
    // Five pings only for a connectable answer; none for silence, a mismatch or an address outside
    // the subnet.
    QTRY_COMPARE_WITH_TIMEOUT(record->pingsAnswered.load(), pings, waitMs(10000));
    QCOMPARE(record->pingsStarted, pings);
}

// Only an exact "ACK" with the record's serial and MAC counts. The last two rows show that a
// refusal before it does not end the wait, and a refusal after it changes nothing.
void TestDiscovery::configure_data()
{
    QTest::addColumn<QJsonArray>("replies");
    QTest::addColumn<bool>("expected");

    const QString mac = kMacA;
    QTest::newRow("ACK") << QJsonArray{reply(configureAnswer("SN-A", mac, "ACK"))} << true;
    QTest::newRow("ACK by broadcast") << QJsonArray{reply(configureAnswer("SN-A", mac, "ACK"), "broadcast")} << true;
    QTest::newRow("wrong MAC") << QJsonArray{reply(configureAnswer("SN-A", "00:1A:2B:3C:4D:0F", "ACK"))} << false;
    QTest::newRow("wrong serial") << QJsonArray{reply(configureAnswer("SN-Z", mac, "ACK"))} << false;
    QTest::newRow("lower-case ack") << QJsonArray{reply(configureAnswer("SN-A", mac, "ack"))} << false;
    QTest::newRow("ACK and a blank") << QJsonArray{reply(configureAnswer("SN-A", mac, "ACK "))} << false;
    QTest::newRow("no Result") << QJsonArray{reply(
        "QuillomarBeck;ConfigureDeviceResponse;DeviceSerial=SN-A;MACAddress=" + mac + ";")}
                               << false;
    QTest::newRow("silence") << QJsonArray{} << false;
    QTest::newRow("refusal, then ACK") << QJsonArray{reply(configureAnswer("SN-A", mac, "NAK")),
                                                     reply(configureAnswer("SN-A", mac, "ACK"))}
                                       << true;
    QTest::newRow("ACK, then refusal") << QJsonArray{reply(configureAnswer("SN-A", mac, "ACK")),
                                                     reply(configureAnswer("SN-A", mac, "NAK"))}
                                       << true;
}

void TestDiscovery::configure()
{
    QFETCH(QJsonArray, replies);
    QFETCH(bool, expected);

    // The second rules object answers configure requests, while the first makes A found.
    QVERIFY(m_lab->StartResponder(m_a, script(rules({reply(findAnswer("10.11.0.2", "SN-A", kMacA))}), rules(replies))));
    auto manager = newManager(300, 500);
    QVERIFY(search(*manager));
    const auto record = foundA(*manager);
    QVERIFY(record);
    // The pings leave a neighbour entry for the reader's address.
    QTRY_COMPARE_WITH_TIMEOUT(record->pingsAnswered.load(), 5, waitMs(10000));
    QByteArray neighbours;
    QVERIFY(NetLab::Run("ip", {"neigh", "show", "to", "10.11.0.2"}, &neighbours));
    QVERIFY(!neighbours.trimmed().isEmpty());

    QSignalSpy finished(manager.get(), &DeviceDiscoveryManager::Signal_ConfigureDeviceFinished);
    QElapsedTimer clock;
    clock.start();
    // Null addresses and empty strings appear as empty values in the request text checked below.
    manager->ConfigureDevice(record, false, QHostAddress("10.11.0.20"), QHostAddress("255.255.255.0"),
                             QHostAddress("10.11.0.254"), QHostAddress("10.11.0.253"), QHostAddress(), std::string(),
                             std::string());
    QVERIFY(finished.wait(waitMs(5000)));
    // The result comes after the 500 ms find window, whatever the answer.
    QVERIFY2(notBefore(clock.elapsed(), 500), qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toBool(), expected);

    // Sent once, from the interface the reader was found on.
    const QList<ReceivedDatagram> requests = ofKind(m_lab->Received(m_a), "configure");
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().sender, QHostAddress("10.11.0.1"));
    QCOMPARE(requests.first().senderPort, quint16(45454));
    // UseDhcp false is written as "False".
    QCOMPARE(requests.first().data,
             QByteArray("QuillomarBeck;ConfigureDeviceRequest;Version=1.0;DeviceSerial=SN-A;"
                        "MAC=00:1A:2B:3C:4D:0A;UseDhcp=False;NewIP=10.11.0.20;"
                        "SubnetMask=255.255.255.0;GatewayAddress=10.11.0.254;"
                        "PrimaryDnsAddress=10.11.0.253;SecondaryDnsAddress=;MasterMAC=;MasterIP=;"));

    // The record keeps the old address; an acknowledgement drops its neighbour entry.
    QCOMPARE(record->deviceIpAddress, QHostAddress("10.11.0.2"));
    // filter keeps the entries that contain "flush".
    const QStringList flushes = m_commands->calls().filter("flush");
    if (expected) {
        QVERIFY(!flushes.isEmpty());
        QCOMPARE(flushes.first(), QStringLiteral("flush 10.11.0.2"));
        // A datagram that follows the acknowledgement makes the reader resolve the PC's
        // address, which can put the entry back; the table is only checked when none does.
        if (replies.size() == 1)
            QTRY_VERIFY_WITH_TIMEOUT(NetLab::Run("ip", {"neigh", "show", "to", "10.11.0.2"}, &neighbours)
                                         && neighbours.trimmed().isEmpty(),
                                     waitMs(5000));
    } else {
        QVERIFY(flushes.isEmpty());
    }
}

void TestDiscovery::configureNeedsAnInterfaceOfTheLastSearch()
{
    // Only a configure answer is scripted, so the search finds nothing.
    QVERIFY(m_lab->StartResponder(m_a, script(QJsonObject(), rules({reply(configureAnswer("SN-A", kMacA, "ACK"))}))));
    auto manager = newManager(300, 500);
    QVERIFY(search(*manager));

    auto record = std::make_shared<EthernetDevice>();
    record->serialNumber = "SN-A";
    record->macAddress = kMacA.toStdString();
    record->deviceIpAddress = QHostAddress("10.11.0.2");
    record->hostInterfaceIP = QHostAddress("10.50.0.1");

    QSignalSpy finished(manager.get(), &DeviceDiscoveryManager::Signal_ConfigureDeviceFinished);
    manager->ConfigureDevice(record, true, QHostAddress("10.11.0.20"), QHostAddress("255.255.255.0"), QHostAddress(),
                             QHostAddress(), QHostAddress(), "", "");
    QVERIFY(finished.wait(waitMs(5000)));
    QCOMPARE(finished.first().first().toBool(), false);
    QVERIFY(ofKind(m_lab->Received(m_a), "configure").isEmpty());
}

// A SerialDevice record is not configured over the network: there is no signal and no datagram.
void TestDiscovery::serialRecordIsNotConfigured()
{
    QVERIFY(m_lab->StartResponder(m_a, script(QJsonObject(), rules({reply(configureAnswer("SN-A", kMacA, "ACK"))}))));
    // The find window is 300 ms, and the wait below runs three times as long.
    auto manager = newManager(300, 300);
    QVERIFY(search(*manager));

    auto record = std::make_shared<model::SerialDevice>();
    record->isSerial = true;
    record->serialNumber = "SN-A";
    record->macAddress = kMacA.toStdString();
    QSignalSpy finished(manager.get(), &DeviceDiscoveryManager::Signal_ConfigureDeviceFinished);
    manager->ConfigureDevice(record, false, QHostAddress("10.11.0.20"), QHostAddress("255.255.255.0"), QHostAddress(),
                             QHostAddress(), QHostAddress(), "", "");
    // The caller's busy dialog gives up on its own; this waits past the window.
    QVERIFY(!finished.wait(900));
    QVERIFY(ofKind(m_lab->Received(m_a), "configure").isEmpty());
}

// As the busy-dialog runners use it: created on the GUI thread, run on "workThread".
void TestDiscovery::operationsRunOnAWorkerThread()
{
    QVERIFY(m_lab->StartResponder(m_a, script(rules({reply(findAnswer("10.11.0.2", "SN-A", kMacA))}),
                                              rules({reply(configureAnswer("SN-A", kMacA, "ACK"))}))));
    auto manager = newManager(400, 400);
    QThread worker;
    worker.setObjectName("workThread");
    worker.start();
    // Waits until the worker thread has set up its event dispatcher before posting calls to it.
    QTRY_VERIFY(QAbstractEventDispatcher::instance(&worker));
    // Stops the thread before worker goes out of scope, since destroying a running QThread ends
    // the program.
    auto stopWorker = qScopeGuard([&] {
        worker.quit();
        worker.wait();
    });

    // The signals come from the worker thread, so queued spies collect them.
    QueuedSignalSpy searched(manager.get(), &DeviceDiscoveryManager::Signal_FindDevicesFinished);
    QueuedSignalSpy configured(manager.get(), &DeviceDiscoveryManager::Signal_ConfigureDeviceFinished);
    // Two full rounds of search, configure and manual find show that the manager can be reused on
    // the same thread.
    for (int round = 0; round < 2; ++round) {
        helper::InvokeInThread(&worker, [&] { manager->FindDevices(false); });
        QVERIFY(searched.wait(waitMs(5000)));
        const auto record = foundA(*manager);
        QVERIFY(record);

        // record is captured by value, which keeps it alive until the worker has run the call.
        helper::InvokeInThread(&worker, [&, record] {
            manager->ConfigureDevice(record, false, QHostAddress("10.11.0.20"), QHostAddress("255.255.255.0"),
                                     QHostAddress(), QHostAddress(), QHostAddress(), "", "");
        });
        QVERIFY(configured.wait(waitMs(5000)));
        // takeFirst leaves the spy empty for the manual find's signal.
        QCOMPARE(configured.takeFirst().first().toBool(), true);

        auto manual = std::make_shared<EthernetDevice>();
        manual->deviceIpAddress = QHostAddress("10.11.0.2");
        manual->hostInterfaceIP = QHostAddress("10.11.0.1");
        manual->subnetAddress = QHostAddress("255.255.255.0");
        helper::InvokeInThread(&worker, [&, manual] { manager->FindDevice(manual); });
        QVERIFY(configured.wait(waitMs(5000)));
        QCOMPARE(configured.takeFirst().first().toBool(), true);
        // The manual find fills in the serial from A's answer.
        QCOMPARE(manual->serialNumber, std::string("SN-A"));
    }
    // One search per round.
    QCOMPARE(searched.count(), 2);
}

int main(int argc, char** argv)
{
    // Before anything else: no thread may start outside the private namespace.
    QString reason;
    // reason explains a failed entry in the skip message.
    const bool isolated = test::EnterPrivateNetworkNamespace(&reason);
    QCoreApplication app(argc, argv);
    TestDiscovery test(isolated, reason);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_discovery.moc"

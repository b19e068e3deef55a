// The PC-side callback service: pushed results, the time of day, the do-nothing
// operations, unknown operations and requests that cannot be read.

#include "tests/model/ReaderFixture.h" // first: generated protocol headers

#include "model/DeviceCallback.h"
#include "model/ImageStore.h"
#include "tests/support/ThriftTestUtil.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTime>
#include <QtTest>
#include "Slack.h"

#include <unistd.h>

using fixture::Reader;
using fixture::Store;
using test::ReaderEmulator;

// Tests the service the program runs for the reader to call back into. model::DeviceCallback is
// driven directly for pushed results, and the manager's callback server is driven over its port
// for the time of day, the default replies, unknown and unreadable requests, and peers that stall
// or come from another address. A push goes through SendImageAndResult, which stores each entry
// before it announces it through the set callback. The server tests speak the binary protocol
// through LoopbackClient or raw sockets, and most then check that the server still answers a time
// query.
class tst_DeviceCallback : public QObject
{
    Q_OBJECT

private slots:
    // Creates the TaskManager singleton once, before any test runs.
    void initTestCase() { model::TaskManager::Instance(); }

    void pushedEntriesInKeyOrder();
    void pushWithoutCallback();
    void timestamp();
    void doNothingDefaults();
    void unknownOperationAnsweredWithException();
    void unreadableRequestKeepsServerServing();
    void stalledPeerLetsPushesThrough_data();
    void stalledPeerLetsPushesThrough();
    void foreignPeerIsRefusedBeforeAnyRead();
    void pushesGoToTheStoreHandedToTheManager();
};

namespace {

// A peer of the callback port that sends the first four bytes of a request, which declare a
// 64 MiB method name, and then nothing.
class StalledPeer
{
public:
    // Binds to the given local address before connecting, so that address is the peer the server
    // sees. It writes only if the connection opened within the wait.
    StalledPeer(const QString& from, int port)
    {
        m_socket.bind(QHostAddress(from));
        m_socket.connectToHost(QHostAddress::LocalHost, quint16(port));
        if (m_socket.waitForConnected(test::waitMs(5000))) {
            // Four header bytes and nothing after them, so a server that reads the request waits
            // for bytes that never come.
            m_socket.write(QByteArray::fromHex("03ffffff"));
            m_socket.waitForBytesWritten(test::waitMs(5000));
        }
    }
    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    // Returns true at once if the socket is already closed; otherwise it waits up to ms for the
    // disconnect.
    bool closedWithin(int ms)
    {
        return m_socket.state() == QAbstractSocket::UnconnectedState || m_socket.waitForDisconnected(ms);
    }

private:
    QTcpSocket m_socket;
};

// A store of the manager's own, apart from the program's.
class RecordingStore : public model::IImageStore
{
public:
    // The mutex guards added between this method and results(), which returns a copy of the list
    // taken under the lock.
    void AddImageResult(const model::ImageResult& result, bool) override
    {
        QMutexLocker lock(&mutex);
        added << result.paramId;
    }
    // The other overrides do nothing; this store reports group 0 and no selected group.
    void UpdateGroupResult(int, const QImage&, bool) override { }
    void ResetTreeItemColors() override { }
    QRect UpdateSelectedRect() override { return QRect(); }
    int CurrentGroupParamId() const override { return 0; }
    bool SelectedGroup(model::GroupSnapshot&) const override { return false; }
    void SetSelectedGroupImage(const thrift::Image&) override { }

    QList<int> results() const
    {
        QMutexLocker lock(&mutex);
        return added;
    }

private:
    mutable QMutex mutex;
    QList<int> added;
};

// The second field of /proc/self/statm counts resident pages. For example, 3000 pages × a page
// size of 4096 gives 12288000 bytes. It returns -1 if the file cannot be read or has fewer than
// two fields.
qint64 residentBytes()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

} // namespace

void tst_DeviceCallback::pushedEntriesInKeyOrder()
{
    Store store;
    model::DeviceCallback handler;
    QStringList announced;
    // The callback runs once per entry, with the group id and, in these pushes, a listPreview of 0
    // and a treeItemSelect of 1.
    handler.SetCallback([&](int paramID, bool listPreview, bool treeItemSelect) {
        // Stored before it is announced.
        QVERIFY(Store::group(paramID)->GetResult());
        announced << QStringLiteral("%1,%2,%3").arg(paramID).arg(listPreview).arg(treeItemSelect);
    });
    thrift::Image broken = ReaderEmulator::grayImage(10, 10);
    // The buffer is cut to 5 bytes, so this 10 × 10 picture cannot be converted.
    broken.rawData.resize(5);
    // The entries are given in the order 30000, 10000, 20000 and are announced in ascending key
    // order. The collector's error status does not stop them from being stored.
    const thrift::ResultCollector pushed = ReaderEmulator::collector(
        {{30000, ReaderEmulator::decodedEntry(ReaderEmulator::grayImage(10, 10), {})},
         {10000,
          ReaderEmulator::decodedEntry(ReaderEmulator::grayImage(12, 10), {ReaderEmulator::code(thrift::QR, "Q")})},
         {20000, ReaderEmulator::decodedEntry(broken, {})}},
        thrift::UnknownError);

    // Returns true even though one picture failed to convert.
    QVERIFY(handler.SendImageAndResult(pushed));
    QCOMPARE(announced, (QStringList{"10000,0,1", "20000,0,1", "30000,0,1"}));
    QCOMPARE(Store::group(10000)->GetResult()->codes.value(0).content, QString("Q"));
    // A picture that does not convert is stored as a result without picture.
    QVERIFY(Store::group(20000)->GetResult());
    QVERIFY(Store::group(20000)->GetResult()->image.isNull());
    // A result without a picture is stored, but no history entry is added for it.
    QCOMPARE(Store::group(20000)->GetHistory().size(), 0);
}

void tst_DeviceCallback::pushWithoutCallback()
{
    Store store;
    fixture::MessageLog messages;
    model::DeviceCallback handler;
    // No callback is set, so the handler is not in push mode.
    QVERIFY(!handler.PushMode());
    // The call still returns true; it logs the missing callback and stores nothing.
    QVERIFY(handler.SendImageAndResult(
        ReaderEmulator::collector({{10000, ReaderEmulator::decodedEntry(ReaderEmulator::grayImage(10, 10), {})}})));
    QVERIFY(messages.contains("SendImageAndResult"));
    QVERIFY(messages.contains("[model::DeviceCallback::SendImageAndResult] callback is not set"));
    QVERIFY(!Store::group(10000)->GetResult());
}

void tst_DeviceCallback::timestamp()
{
    Reader reader;
    QVERIFY(reader.connect());
    std::string time;
    const QTime before = QTime::currentTime();
    QVERIFY(reader.emulator.queryTimestamp(time).delivered);
    const QTime after = QTime::currentTime();
    const QString text = QString::fromStdString(time);
    QVERIFY2(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(text).hasMatch(), qPrintable(text));
    const QTime answered = QTime::fromString(text, Qt::TextDate);
    // The answer has only whole seconds, so before is truncated to its second. For example, a
    // before of 10:00:00.700 accepts an answer of 10:00:00.
    QVERIFY(answered >= before.addMSecs(-before.msec()) && answered <= after);
}

void tst_DeviceCallback::doNothingDefaults()
{
    Reader reader;
    QVERIFY(reader.connect());
    test::LoopbackClient peer(reader.callbackPort());
    // The server starts the service for any address it is given and answers with kServiceStarted.
    QCOMPARE(int(peer.client->StartDeviceService("10.0.0.1")), int(thrift::kServiceStarted));
    // Filled with "x" in advance, so that leaving the string untouched would fail the check for an
    // empty answer.
    std::string text = "x";
    peer.client->GetStatistics(text);
    QCOMPARE(text, std::string());
    thrift::DeviceInfo info;
    peer.client->GetDeviceGeneriaInfo(info);
    QVERIFY(!info.__isset.deviceName && !info.__isset.serialNumber);
    // The handshake on switching the trigger mode is answered with false.
    QCOMPARE(peer.client->HandshakeOnSwitchTriggerMode(true), false);
    peer.client->EndDeviceService();
    // Nothing of this reached the reader.
    QCOMPARE(reader.emulator.callCount("GetStatistics"), 0);
}

// A hand-written call with sequence number 7 and an empty argument struct. The server answers it
// with an exception message under the same name and sequence, of type UNKNOWN_METHOD.
void tst_DeviceCallback::unknownOperationAnsweredWithException()
{
    Reader reader;
    QVERIFY(reader.connect());
    test::LoopbackClient peer(reader.callbackPort());
    auto protocol = thrift::binaryProtocol(peer.transport);
    protocol->writeMessageBegin("NoSuchOperation", apache::thrift::protocol::T_CALL, 7);
    protocol->writeStructBegin("args");
    protocol->writeFieldStop();
    protocol->writeStructEnd();
    protocol->writeMessageEnd();
    peer.transport->flush();

    std::string name;
    apache::thrift::protocol::TMessageType type;
    int32_t sequence = 0;
    protocol->readMessageBegin(name, type, sequence);
    QCOMPARE(int(type), int(apache::thrift::protocol::T_EXCEPTION));
    QCOMPARE(name, std::string("NoSuchOperation"));
    QCOMPARE(sequence, 7);
    apache::thrift::TApplicationException answer;
    answer.read(protocol.get());
    QCOMPARE(int(answer.getType()), int(apache::thrift::TApplicationException::UNKNOWN_METHOD));
}

void tst_DeviceCallback::unreadableRequestKeepsServerServing()
{
    Reader reader;
    QVERIFY(reader.connect());
    {
        // SendImageAndResult whose map claims more entries than the message holds.
        test::LoopbackClient peer(reader.callbackPort());
        const QByteArray garbage = test::wire("80010001 00000012 'SendImageAndResult' 00000001"
                                              " 0C 0001 08 0001 00000000 0D 0002 08 0C 7FFFFFFF 00 00");
        peer.transport->write(reinterpret_cast<const uint8_t*>(garbage.constData()), uint32_t(garbage.size()));
        peer.transport->flush();
        uint8_t byte = 0;
        // Blocks until the server sends a byte or ends the connection. An end throws, which is
        // only logged, because either outcome is accepted.
        try {
            peer.transport->read(&byte, 1);
        } catch (const std::exception& e) {
            qDebug("the server ended the connection: %s", e.what());
        }
    }
    std::string time;
    // The query on a new connection must still be delivered, which shows the bad request did not
    // stop the server.
    const test::PushOutcome outcome = reader.emulator.queryTimestamp(time);
    QVERIFY2(outcome.delivered, outcome.error.c_str());
}

void tst_DeviceCallback::stalledPeerLetsPushesThrough_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("refused");
    QTest::newRow("another address") << "127.0.0.2" << true;
    QTest::newRow("the reader's address") << "127.0.0.1" << false;
}

void tst_DeviceCallback::stalledPeerLetsPushesThrough()
{
    QFETCH(QString, from);
    QFETCH(bool, refused);

    Reader reader;
    auto timeouts = reader.manager->GetTimeouts();
    // With a 3000 ms session receive time-out, the push below may take up to 4 × 3000 = 12000 ms.
    timeouts.sessionReceiveMs = 3000;
    reader.manager->SetTimeouts(timeouts);
    QVERIFY(reader.connect());

    // The stalled peer connects first, so the push arrives while that connection is open.
    StalledPeer peer(from, reader.callbackPort());
    QVERIFY(peer.connected());
    QElapsedTimer clock;
    clock.start();
    const test::PushOutcome outcome = reader.emulator.pushImageResult(
        ReaderEmulator::collector({{10000, ReaderEmulator::decodedEntry(ReaderEmulator::grayImage(10, 10), {})}}), 0,
        4 * timeouts.sessionReceiveMs);
    QVERIFY2(outcome.delivered, outcome.error.c_str());
    // Either way, the stalled connection is closed within 3000 ms.
    QVERIFY(peer.closedWithin(timeouts.sessionReceiveMs));
    // A stranger never holds the connection; the reader's own stalled one only until its
    // receive time-out.
    if (refused)
        QVERIFY2(clock.elapsed() < timeouts.sessionReceiveMs, qPrintable(QString::number(clock.elapsed())));
    else
        QVERIFY2(clock.elapsed() >= timeouts.sessionReceiveMs / 2, qPrintable(QString::number(clock.elapsed())));

    std::string time;
    // The server still answers after the stalled peer has gone.
    QVERIFY(reader.emulator.queryTimestamp(time).delivered);
}

void tst_DeviceCallback::foreignPeerIsRefusedBeforeAnyRead()
{
    Reader reader;
    QVERIFY(reader.connect());
    fixture::MessageLog messages;
    // Taken before the peer connects, as the baseline for the memory check below.
    const qint64 before = residentBytes();
    QVERIFY(before > 0);

    StalledPeer peer("127.0.0.2", reader.callbackPort());
    QVERIFY(peer.closedWithin(test::waitMs(2000)));
    QVERIFY(messages.contains("callback connection from 127.0.0.2 refused"));
    // The four bytes declare 0x03ffffff bytes; none of it may be reserved.
    QVERIFY2(residentBytes() - before < 0x03ffffff / 4, qPrintable(QString::number(residentBytes() - before)));
}

void tst_DeviceCallback::pushesGoToTheStoreHandedToTheManager()
{
    Store programStore;
    RecordingStore own;
    Reader reader;
    // Pushes go to the store handed to the manager, not to the program's store, which stays empty
    // for group 10000.
    reader.manager->SetImageStore(&own);
    // The push mode is set on the emulator, and the image record cycle is started, before the push
    // is sent.
    reader.emulator.setPushMode(true);
    QVERIFY(reader.connect());
    reader.manager->StartImageRecordCycle();

    const test::PushOutcome outcome = reader.emulator.pushImageResult(
        ReaderEmulator::collector({{10000, ReaderEmulator::decodedEntry(ReaderEmulator::grayImage(10, 10), {})}}));
    QVERIFY2(outcome.delivered, outcome.error.c_str());
    QCOMPARE(own.results(), QList<int>{10000});
    QVERIFY(!Store::group(10000)->GetResult());
    reader.manager->StopImageRecordCycle();
}

QTEST_MAIN(tst_DeviceCallback)
#include "tst_devicecallback.moc"

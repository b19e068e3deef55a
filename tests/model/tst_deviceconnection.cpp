// Opening and closing the connection to a reader: Init, Stop, heartbeat, the reconnect
// after an upload, and the failures of each, against the reader emulator.

#include "tests/model/ReaderFixture.h" // first: generated protocol headers

#include "model/TaskRunner.h"
#include "tests/model/QueuedSignalSpy.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include "Slack.h"

#include <set>

using fixture::Reader;
using test::Fault;

namespace {

// Checks how model::DeviceManager opens, keeps and ends its session with the reader emulator. It
// covers Init's probe and session calls, the callback server on the next port, the heartbeat on
// short connections, Stop and Stop_ForHeartBeat, the time-outs, and the reconnect after
// Disconnect. Each test builds a Reader fixture and often shortens its time-outs or job periods
// before connecting. It then injects faults into named operations with failNext, setFault or
// queueReply. Finally it compares the fixture's signal log, the emulator's recorded calls and
// connections, and the job registry. portAcceptsConnections tells whether the callback port is
// still bound.
bool portAcceptsConnections(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(1000);
}

// The 500 ms limits make failures come quickly. A session receive time-out of 2500 ms lets a test
// tell a wait bounded by the receive time-out from one bounded by the session's.
model::DeviceManager::Timeouts shortTimeouts()
{
    model::DeviceManager::Timeouts t;
    t.connectMs = 500;
    t.receiveMs = 500;
    t.sendMs = 500;
    t.sessionReceiveMs = 2500;
    return t;
}

} // namespace

class tst_DeviceConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void defaults();
    void initOpensSessionInOrder();
    void absentDeviceInfoReadsDummy();
    void heartBeatUsesShortConnections();
    void sessionRaisesReceiveTimeout();
    void infiniteTimeoutWaitsBeyondReceiveTimeout();

    void initFailures_data();
    void initFailures();
    void unreachableReaderFailsWithinConnectTimeout();
    void silentReaderFailsWithinDefaultReceiveTimeout();
    void sameRecordTwiceMakesNoCall();
    void otherRecordEndsOldSessionFirst();
    void nonEthernetRecordFails();

    void callbackPortInUseFailsInit();
    void quickStopStartRebindsCallbackPort();
    void callbackServerBindsHostInterfaceOnly();

    void stopEndsServiceInOrder();
    void stopWithoutDevice();
    void stopWaitsForRunningStep();

    void heartBeatLossReportsOnce();
    void stopForHeartBeatMakesNoCall();
    void stopForHeartBeatWithoutDeviceUsesDefaultPause();

    void lateReplyIsNotReadByNextCall_data();
    void lateReplyIsNotReadByNextCall();
    void replyUnderAnotherNameIsOutOfStep();

    void reconnectAfterUpload_data();
    void reconnectAfterUpload();
};

void tst_DeviceConnection::initTestCase()
{
    model::TaskManager::Instance();
    model::RegisterDeviceMetaTypes();
}

void tst_DeviceConnection::defaults()
{
    model::ThreadManager registry;
    model::DeviceManager manager(&registry);
    // The defaults: connect 1000 ms, receive 4000 ms, send 2000 ms, and 40000 ms once a session is
    // open.
    const model::DeviceManager::Timeouts t = manager.GetTimeouts();
    QCOMPARE(t.connectMs, 1000);
    QCOMPARE(t.receiveMs, 4000);
    QCOMPARE(t.sendMs, 2000);
    QCOMPARE(t.sessionReceiveMs, 40000);
    // After an upload the reconnect waits 10000 ms, then tries every 1000 ms, and allows up to 20
    // failures.
    const model::DeviceManager::ReconnectTiming r = manager.GetReconnectTiming();
    QCOMPARE(r.delayMs, 10000);
    QCOMPARE(r.intervalMs, 1000);
    QCOMPARE(r.maxFailures, 20);
    QCOMPARE(manager.getThreadManager(), &registry);
    QVERIFY(!manager.GetDevice());
    QCOMPARE(manager.CallbackPort(), 0);

    // The eight collector jobs, registered stopped.
    const struct
    {
        const char* name;
        int period;
    } jobs[] = {{"ImageResultsCollector", 10},   {"StatisticsDiagnosticsCollector", 1000},
                {"NetAutosetCollector", 500},    {"DPMAutoLearnCollector", 100},
                {"SmartAutoLearnCollector", 50}, {"CodeAutoLearnCollector", 50},
                {"ImageAutoLearnCollector", 50}, {"HeartBeat", 3000}};
    // The loop index is the job type, so the table must follow the registry's type numbers 0 to 7;
    // type 8 has no job.
    for (int type = 0; type < 8; ++type) {
        model::ThreadJobInfo* job = registry.Job(type);
        QVERIFY(job);
        QCOMPARE(job->Name(), QString(jobs[type].name));
        QCOMPARE(job->Period(), jobs[type].period);
        QVERIFY(!job->IsRunning());
    }
    // The image results job is type 0.
    QCOMPARE(registry.imageResultsJob, registry.Job(0));
    QVERIFY(!registry.Job(8));
}

void tst_DeviceConnection::initOpensSessionInOrder()
{
    Reader reader;
    fixture::MessageLog messages;
    // Init emits InitFinished once, with true, by the time connect() returns.
    QSignalSpy finished(reader.manager.get(), &model::DeviceManager::Signal_InitFinished);

    QVERIFY(reader.connect());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QCOMPARE(reader.manager->GetDevice(), std::static_pointer_cast<model::IDevice>(reader.device));

    // Reachability: the first connection opens and closes without a byte.
    QVERIFY(reader.emulator.waitFor([&] { return !reader.emulator.connection(1).open; }));
    const test::ConnectionRecord probe = reader.emulator.connection(1);
    // Connection 1 is the probe: it carries no bytes and no calls.
    QCOMPARE(probe.bytesReceived, 0u);
    QCOMPARE(probe.calls, 0);

    // The session on the kept command connection.
    QCOMPARE(reader.operations(),
             (QStringList{"StartDeviceService", "GetDeviceGeneriaInfo", "GetJobTemplateVersion", "GetCurrentJob"}));
    // Every session call goes over connection 2, the one that is kept open.
    for (const test::ReceivedCall& call : reader.emulator.calls())
        QCOMPARE(call.connection, 2);
    // StartDeviceService receives the host's address.
    QCOMPARE(reader.emulator.lastCall("StartDeviceService").arg<std::string>(), std::string("127.0.0.1"));
    QVERIFY(reader.emulator.connection(2).open);

    QCOMPARE(reader.device->deviceName, std::string("Emulated Reader"));
    QCOMPARE(reader.device->deviceModel, std::string("BR-EMU"));
    QCOMPARE(reader.device->bootVersion, std::string("1.1.0"));
    QCOMPARE(reader.device->loaderVersion, std::string("1.0.2"));
    QCOMPARE(reader.device->firmwareVersion, std::string("2.3.4"));
    QCOMPARE(reader.device->serialNumber, std::string("EMU0001"));

    // Every call is logged under its call name.
    for (const char* name : {"DeviceServiceIf::StartDeviceService", "DeviceServiceIf::GetDeviceGeneriaInfo",
                             "DeviceServiceIf::GetJobTemplateVersion", "DeviceServiceIf::GetCurrentJob"})
        QVERIFY2(messages.contains(name), name);
    // Logged as the interface name and method, without the namespace prefix.
    QVERIFY(!messages.contains("thrift::DeviceServiceIf::StartDeviceService"));

    // The callback server answers on port + 1; the heartbeat job runs.
    QCOMPARE(reader.manager->CallbackPort(), reader.callbackPort());
    std::string time;
    QVERIFY(reader.emulator.queryTimestamp(time).delivered);
    QVERIFY(reader.registry->IsRunning(model::kHeartBeatJob));
    // Image results are not collected until a record cycle is started.
    QVERIFY(!reader.registry->IsRunning(model::kImageResultsJob));
}

void tst_DeviceConnection::absentDeviceInfoReadsDummy()
{
    Reader reader;
    thrift::DeviceInfo info;
    info.__set_serialNumber("SN-7");
    reader.emulator.setDeviceInfo(info);
    QVERIFY(reader.connect());
    QCOMPARE(reader.device->serialNumber, std::string("SN-7"));
    // Every field the reader leaves unset reads as "dummy", while the field it did set is kept.
    for (const std::string* field :
         {&reader.device->deviceName, &reader.device->deviceModel, &reader.device->bootVersion,
          &reader.device->loaderVersion, &reader.device->firmwareVersion})
        QCOMPARE(*field, std::string("dummy"));
}

void tst_DeviceConnection::heartBeatUsesShortConnections()
{
    Reader reader;
    // With a 100 ms heartbeat period, it waits for three heartbeats beyond the ones counted
    // before.
    reader.manager->SetJobPeriod(model::kHeartBeatJob, 100);
    QVERIFY(reader.connect());
    const int before = reader.emulator.callCount("GetJobTemplateVersion");
    QVERIFY(reader.emulator.waitForCall("GetJobTemplateVersion", before + 3));

    // Each heartbeat on a connection of its own, closed after its one call.
    const std::vector<test::ReceivedCall> calls = reader.emulator.calls("GetJobTemplateVersion");
    std::set<int> seen;
    for (size_t i = size_t(before); i < calls.size(); ++i) {
        // Connections 1 and 2 belong to the probe and the session, so each heartbeat comes on a
        // later connection, and none is used twice.
        QVERIFY(calls[i].connection > 2);
        QVERIFY(seen.insert(calls[i].connection).second);
    }
    // Stopping first means no new heartbeat is added while the connections are checked.
    reader.manager->Stop();
    for (int id : seen) {
        QCOMPARE(reader.emulator.connection(id).calls, 1);
        QVERIFY(reader.emulator.waitFor([&] { return !reader.emulator.connection(id).open; }));
    }
}

void tst_DeviceConnection::sessionRaisesReceiveTimeout()
{
    Reader reader;
    reader.manager->SetTimeouts(shortTimeouts());
    QVERIFY(reader.connect());
    QSignalSpy failed(reader.manager.get(), &model::DeviceManager::Signal_UnexpectedBehavior);

    // Longer than the receive time-out before the session, within the session's.
    reader.emulator.failNext("SetParameterByXML", Fault::Delay, 1200);
    reader.manager->SetValueByXML("<a/>");
    QCOMPARE(failed.count(), 0);

    // A 4000 ms delay exceeds the session's 2500 ms, so the call fails. Finishing in under 3900 ms
    // shows it gave up before the reply arrived.
    reader.emulator.failNext("SetParameterByXML", Fault::Delay, 4000);
    QElapsedTimer clock;
    clock.start();
    reader.manager->SetValueByXML("<a/>");
    QCOMPARE(failed.count(), 1);
    QVERIFY(clock.elapsed() < 3900);
}

void tst_DeviceConnection::infiniteTimeoutWaitsBeyondReceiveTimeout()
{
    Reader reader;
    reader.manager->SetTimeouts(shortTimeouts());
    reader.emulator.failNext("GetDeviceGeneriaInfo", Fault::Delay, 1200);
    // Init with true as its second argument is expected to wait out the 1200 ms delay, which is
    // over the 500 ms receive time-out, and still succeed.
    QVERIFY(reader.manager->Init(reader.device, true));
}

void tst_DeviceConnection::initFailures_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<int>("withinMs");

    // Each row faults one of Init's four calls. An empty warning, as in the refused-service row,
    // skips the message check.
    QTest::newRow("silent reader") << "StartDeviceService" << int(Fault::Silent) << "Unexpected behavior : " << 3000;
    QTest::newRow("session refused") << "StartDeviceService" << int(Fault::RefuseService) << "" << 3000;
    QTest::newRow("dropped mid-session") << "GetDeviceGeneriaInfo" << int(Fault::Drop)
                                         << "Unexpected behavior : " << 3000;
    QTest::newRow("exception reply") << "GetDeviceGeneriaInfo" << int(Fault::ExceptionReply)
                                     << "Unexpected behavior : " << 3000;
    QTest::newRow("version mismatch") << "GetJobTemplateVersion" << int(Fault::WrongVersion)
                                      << "Unexpected behavior : Failed to analyze task template" << 3000;
    QTest::newRow("malformed job") << "GetCurrentJob" << int(Fault::MalformedTemplate)
                                   << "Unexpected behavior : Failed to analyze task template" << 3000;
}

void tst_DeviceConnection::initFailures()
{
    QFETCH(QString, operation);
    QFETCH(int, fault);
    QFETCH(QString, warning);
    QFETCH(int, withinMs);

    Reader reader;
    reader.manager->SetTimeouts(shortTimeouts());
    fixture::MessageLog messages;
    reader.emulator.failNext(operation.toStdString(), Fault(fault));

    QElapsedTimer clock;
    clock.start();
    // Every fault fails Init within 3000 ms, with only a failing InitFinished in the log.
    QVERIFY(!reader.connect());
    QVERIFY(clock.elapsed() < withinMs);
    QCOMPARE(reader.log().all(), QStringList{"InitFinished(0)"});
    if (!warning.isEmpty())
        QVERIFY(messages.contains(warning));

    // Nothing is kept: no record, no heartbeat, the callback port is closed again.
    QVERIFY(!reader.manager->GetDevice());
    QCOMPARE(reader.manager->CallbackPort(), 0);
    QVERIFY(!portAcceptsConnections(reader.callbackPort()));
    QVERIFY(!reader.registry->IsRunning(model::kHeartBeatJob));
    QVERIFY(reader.emulator.waitFor([&] { return reader.emulator.openConnections() == 0; }));

    // The same record connects for real the next time.
    reader.emulator.clearRecord();
    QVERIFY(reader.connect());
    QCOMPARE(reader.emulator.callCount("StartDeviceService"), 1);
}

void tst_DeviceConnection::unreachableReaderFailsWithinConnectTimeout()
{
    Reader reader;
    // Refuses every connection, so Init fails within 2000 ms under the default 1000 ms connect
    // time-out.
    reader.emulator.setFault(Fault::Refuse);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!reader.connect());
    QVERIFY(clock.elapsed() < 2000);
    QCOMPARE(reader.log().all(), QStringList{"InitFinished(0)"});
    QVERIFY(!reader.manager->GetDevice());
    QCOMPARE(reader.manager->CallbackPort(), 0);
}

void tst_DeviceConnection::silentReaderFailsWithinDefaultReceiveTimeout()
{
    Reader reader;
    reader.emulator.failNext("StartDeviceService", Fault::Silent);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!reader.connect());
    // The silent reply is bounded by the default 4000 ms receive time-out; the window from 3900 to
    // 6000 ms brackets it.
    QVERIFY2(clock.elapsed() >= 3900 && clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(reader.log().all(), QStringList{"InitFinished(0)"});
    QCOMPARE(reader.manager->CallbackPort(), 0);
}

void tst_DeviceConnection::sameRecordTwiceMakesNoCall()
{
    Reader reader;
    QVERIFY(reader.connect());
    reader.emulator.clearRecord();
    const int accepted = reader.emulator.acceptedConnections();
    reader.log().clear();

    // Init on the record that is already connected reports success without any call or new
    // connection.
    QVERIFY(reader.connect());
    QCOMPARE(reader.log().all(), QStringList{"InitFinished(1)"});
    QCOMPARE(reader.emulator.callCount(), 0);
    QCOMPARE(reader.emulator.acceptedConnections(), accepted);
}

void tst_DeviceConnection::otherRecordEndsOldSessionFirst()
{
    Reader reader;
    QVERIFY(reader.connect());
    reader.emulator.clearRecord();
    reader.log().clear();

    // A new search makes a new record of the same reader.
    auto again = fixture::makeDevice(reader.emulator.port());
    QVERIFY(reader.manager->Init(again));
    // The old session's end is signalled before the new Init finishes.
    QCOMPARE(reader.log().all(), (QStringList{"DeviceIsDisconnected(1)", "InitFinished(1)"}));
    // The end of the old session went on the old connection (one-way, so the emulator may
    // record it after the new session's first call).
    QVERIFY(reader.emulator.waitForCall("EndDeviceService"));
    // The old session ended on connection 2, and the new session started on a later connection.
    QCOMPARE(reader.emulator.lastCall("EndDeviceService").connection, 2);
    QVERIFY(reader.emulator.lastCall("StartDeviceService").connection > 2);
    QVERIFY(reader.emulator.waitFor([&] { return !reader.emulator.connection(2).open; }));
    QCOMPARE(reader.manager->GetDevice(), std::static_pointer_cast<model::IDevice>(again));
}

void tst_DeviceConnection::nonEthernetRecordFails()
{
    Reader reader;
    fixture::MessageLog messages;
    // A record that is not an ethernet device is rejected with this message, and so is a null
    // record. Each rejection emits a failing InitFinished, and no connection is opened.
    QVERIFY(!reader.manager->Init(std::make_shared<model::SerialDevice>()));
    QVERIFY(messages.contains("Unexpected behavior : invalid parameters : ethernet device cannot be cast"));
    QVERIFY(!reader.manager->Init(nullptr));
    QCOMPARE(reader.log().all(), (QStringList{"InitFinished(0)", "InitFinished(0)"}));
    QCOMPARE(reader.emulator.acceptedConnections(), 0);
}

void tst_DeviceConnection::callbackPortInUseFailsInit()
{
    Reader reader;
    QTcpServer squatter;
    // Another listener on the callback port makes Init fail before StartDeviceService is ever
    // sent.
    QVERIFY(squatter.listen(QHostAddress::LocalHost, quint16(reader.callbackPort())));

    QVERIFY(!reader.connect());
    QCOMPARE(reader.log().all(), QStringList{"InitFinished(0)"});
    QVERIFY(!reader.manager->GetDevice());
    QCOMPARE(reader.emulator.callCount("StartDeviceService"), 0);

    squatter.close();
    // Once the port is free again, the same reader connects.
    QVERIFY(reader.connect());
}

void tst_DeviceConnection::quickStopStartRebindsCallbackPort()
{
    Reader reader;
    // Five rounds of connect, time query and Stop check that the callback port can be bound again
    // right after it is released.
    for (int round = 0; round < 5; ++round) {
        QVERIFY(reader.connect());
        std::string time;
        QVERIFY(reader.emulator.queryTimestamp(time).delivered);
        QVERIFY(reader.manager->Stop());
        QCOMPARE(reader.manager->CallbackPort(), 0);
    }
    QVERIFY(!portAcceptsConnections(reader.callbackPort()));
}

void tst_DeviceConnection::callbackServerBindsHostInterfaceOnly()
{
    Reader reader;
    QVERIFY(reader.connect());
    // Another local address may still take the port.
    QTcpServer other;
    QVERIFY2(other.listen(QHostAddress("127.0.0.2"), quint16(reader.callbackPort())), qPrintable(other.errorString()));
}

void tst_DeviceConnection::stopEndsServiceInOrder()
{
    Reader reader;
    QVERIFY(reader.connect());
    reader.manager->StartImageRecordCycle();
    // Two image polls show that the record cycle is running before Stop.
    QVERIFY(reader.emulator.waitForCall("GetImageAndResult", 2));
    reader.log().clear();

    QVERIFY(reader.manager->Stop());
    const QStringList log = reader.log().all();
    // The last three signals of Stop, in this order.
    QCOMPARE(log.mid(log.size() - 3), (QStringList{"DeviceIsDisconnected(1)", "BtnStatusChange(3,1)", "DeviceStop()"}));
    // The cycle's job reports its end through the event loop.
    QTRY_COMPARE(reader.log().count("jobStopped(0)"), 1);

    // Its last statistics were read and reset before the service ended.
    QVERIFY(reader.emulator.waitForCall("EndDeviceService"));
    const QStringList operations = reader.operations();
    // The last five operations: final statistics and diagnostics are read and reset, and then the
    // service ends.
    QCOMPARE(operations.mid(operations.size() - 5), (QStringList{"GetStatistics", "GetDiagnostics", "ResetStatistics",
                                                                 "ResetDiagnostics", "EndDeviceService"}));

    QVERIFY(!reader.manager->GetDevice());
    // All eight jobs are stopped, every connection is closed, and the callback port no longer
    // accepts connections.
    for (int type = 0; type < 8; ++type)
        QVERIFY(!reader.registry->IsRunning(type));
    QVERIFY(reader.emulator.waitFor([&] { return reader.emulator.openConnections() == 0; }));
    QVERIFY(!portAcceptsConnections(reader.callbackPort()));

    // Nothing talks to the reader any more.
    const int calls = reader.emulator.callCount();
    QTest::qWait(100);
    QCOMPARE(reader.emulator.callCount(), calls);
}

void tst_DeviceConnection::stopWithoutDevice()
{
    Reader reader;
    QVERIFY(reader.manager->Stop());
    QCOMPARE(reader.log().all(), QStringList{"DeviceStop()"});
    QCOMPARE(reader.emulator.acceptedConnections(), 0);
}

void tst_DeviceConnection::stopWaitsForRunningStep()
{
    Reader reader;
    QVERIFY(reader.connect());
    // Each image poll takes 300 ms, so Stop is called while the first poll is still waiting.
    reader.emulator.setFault("GetImageAndResult", Fault::Delay, 300);
    reader.manager->StartImageRecordCycle();
    QVERIFY(reader.emulator.waitForCall("GetImageAndResult"));

    // The step waiting for its reply ends before the connection goes.
    QVERIFY(reader.manager->Stop());
    QVERIFY(reader.emulator.waitForCall("EndDeviceService"));
    const QStringList operations = reader.operations();
    // EndDeviceService comes last. The one delayed poll was the only poll, and no failure was
    // reported for it.
    QCOMPARE(operations.last(), QString("EndDeviceService"));
    QCOMPARE(reader.emulator.callCount("GetImageAndResult"), 1);
    QCOMPARE(reader.log().count("UnexpectedBehavior(Get Image And Result Failed!)"), 0);
}

void tst_DeviceConnection::heartBeatLossReportsOnce()
{
    Reader reader;
    fixture::MessageLog messages;
    // With a 50 ms heartbeat period, the dropped heartbeat is noticed quickly.
    reader.manager->SetJobPeriod(model::kHeartBeatJob, 50);
    QVERIFY(reader.connect());
    reader.manager->StartImageRecordCycle();
    QVERIFY(reader.emulator.waitForCall("GetImageAndResult"));

    QueuedSignalSpy lost(reader.manager.get(), &model::DeviceManager::Signal_ConnectionLost);
    // Every heartbeat connection is dropped from here on, yet the loss is reported once.
    reader.emulator.setFault("GetJobTemplateVersion", Fault::Drop);
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, test::waitMs(5000));
    QVERIFY(messages.contains("Heart Beat Signal Lost:"));
    // Every job stops; the image cycle reports its end.
    QTRY_VERIFY(reader.log().count("jobStopped(0)") == 1);
    for (int type = 0; type < 8; ++type)
        QVERIFY(!reader.registry->IsRunning(type));
    // 200 ms is four heartbeat periods; still one report shows that the heartbeat stopped with the
    // other jobs.
    QTest::qWait(200);
    QCOMPARE(lost.count(), 1);
}

void tst_DeviceConnection::stopForHeartBeatMakesNoCall()
{
    Reader reader;
    // The pause after a heartbeat loss is set to 150 ms, and Stop_ForHeartBeat takes at least that
    // long.
    reader.manager->SetHeartBeatLossPause(150);
    reader.manager->SetJobPeriod(model::kHeartBeatJob, 50);
    QVERIFY(reader.connect());
    QueuedSignalSpy lost(reader.manager.get(), &model::DeviceManager::Signal_ConnectionLost);
    reader.emulator.setFault("GetJobTemplateVersion", Fault::Drop);
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, test::waitMs(5000));
    reader.emulator.clearRecord();
    reader.log().clear();

    QElapsedTimer clock;
    clock.start();
    QVERIFY(reader.manager->Stop_ForHeartBeat());
    QVERIFY(clock.elapsed() >= 150);
    // The signals come in this order, with no call to the reader, because the connection is
    // already lost.
    QCOMPARE(reader.log().all(),
             (QStringList{"BtnStatusChange(3,1)", "DeviceStop()", "DeviceIsDisconnected(1)", "DeviceStop()"}));
    QCOMPARE(reader.emulator.callCount(), 0);
    QVERIFY(!reader.manager->GetDevice());
    QCOMPARE(reader.manager->CallbackPort(), 0);
    QVERIFY(reader.emulator.waitFor([&] { return reader.emulator.openConnections() == 0; }));
}

void tst_DeviceConnection::stopForHeartBeatWithoutDeviceUsesDefaultPause()
{
    Reader reader;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(reader.manager->Stop_ForHeartBeat());
    // Without a device, the default pause is at least 1000 ms.
    QVERIFY(clock.elapsed() >= 1000);
    QCOMPARE(reader.log().all(), (QStringList{"DeviceStop()", "DeviceIsDisconnected(1)", "DeviceStop()"}));
}

void tst_DeviceConnection::lateReplyIsNotReadByNextCall_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("value");
    // The reply comes after the call gave up, while the next call waits for its own.
    QTest::newRow("reply after the time-out") << int(Fault::Delay) << 800;
    QTest::newRow("connection dropped") << int(Fault::Drop) << 0;
}

void tst_DeviceConnection::lateReplyIsNotReadByNextCall()
{
    QFETCH(int, fault);
    QFETCH(int, value);

    Reader reader;
    fixture::Store store;
    auto timeouts = shortTimeouts();
    // The session receive time-out equals the others here, so the delayed reply falls outside it.
    timeouts.sessionReceiveMs = 500;
    reader.manager->SetTimeouts(timeouts);
    QVERIFY(reader.connect());
    reader.log().clear();

    reader.emulator.failNext("AcquireImage", Fault(fault), value);
    reader.manager->AcquireImage(test::ReaderEmulator::kDefaultGroup);
    QCOMPARE(reader.log().all(), QStringList{"UnexpectedBehavior(Acquire Image Failed!)"});
    reader.log().clear();

    // Replies for the statistics and diagnostics reads that the image call triggers, and one
    // queued image result for group 30000.
    reader.emulator.setReply("GetStatistics", std::string("statistics"));
    reader.emulator.setReply("GetDiagnostics", std::string("diagnostics"));
    reader.emulator.queueReply(
        "GetImageAndResult",
        test::ReaderEmulator::collector(
            {{30000, test::ReaderEmulator::decodedEntry(test::ReaderEmulator::grayImage(20, 20), {})}}));
    reader.manager->GetImageAndResult(30000);
    // The next call reads its own reply, not the late one: the image is shown, and statistics and
    // diagnostics are reported twice.
    QCOMPARE(reader.log().all(),
             (QStringList{"ImageReady(30000,0,1)", "StatisticsDiagnosticsReady(statistics,diagnostics)",
                          "StatisticsDiagnosticsReady(statistics,diagnostics)"}));
    QCOMPARE(fixture::Store::group(30000)->GetResult()->image.size(), QSize(20, 20));
    // The connection was opened again for it.
    QCOMPARE(reader.emulator.lastCall("GetImageAndResult").connection,
             reader.emulator.lastCall("AcquireImage").connection + 1);
}

void tst_DeviceConnection::replyUnderAnotherNameIsOutOfStep()
{
    Reader reader;
    fixture::Store store;
    auto timeouts = shortTimeouts();
    timeouts.sessionReceiveMs = 5000;
    reader.manager->SetTimeouts(timeouts);
    QVERIFY(reader.connect());
    reader.log().clear();

    // The reply to the image call comes back under another method name.
    reader.emulator.failNext("AcquireImage", Fault::WrongMethodName);
    QElapsedTimer clock;
    clock.start();
    reader.manager->AcquireImage(test::ReaderEmulator::kDefaultGroup);
    // Fails on that reply, instead of taking the next message as its answer.
    QVERIFY2(clock.elapsed() < timeouts.sessionReceiveMs / 2, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(reader.log().all(), QStringList{"UnexpectedBehavior(Acquire Image Failed!)"});
    reader.log().clear();

    const int failedOn = reader.emulator.lastCall("AcquireImage").connection;
    reader.manager->AcquireImage(test::ReaderEmulator::kDefaultGroup);
    QCOMPARE(reader.log().all(),
             QStringList{QStringLiteral("ImageReady(%1,0,0)").arg(test::ReaderEmulator::kDefaultGroup)});
    // The next call goes over a new connection and succeeds.
    QCOMPARE(reader.emulator.lastCall("AcquireImage").connection, failedOn + 1);
}

void tst_DeviceConnection::reconnectAfterUpload_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<QString>("outcome");
    // The rows expect up to 20 failed reconnect attempts still to end in success, and 21 to end
    // with a request to reboot.
    QTest::newRow("first attempt") << 0 << "Succeed to update.";
    QTest::newRow("after 20 failures") << 20 << "Succeed to update.";
    QTest::newRow("21 failures") << 21 << "Succeed to update, Please reboot device!";
}

void tst_DeviceConnection::reconnectAfterUpload()
{
    QFETCH(int, failures);
    QFETCH(QString, outcome);

    Reader reader;
    // A 50 ms heartbeat and short reconnect timings keep the test quick. Waiting for two
    // heartbeats shows the heartbeat is running before Disconnect.
    reader.manager->SetJobPeriod(model::kHeartBeatJob, 50);
    reader.manager->SetReconnectTiming({200, 20, 20});
    QVERIFY(reader.connect());
    QVERIFY(reader.emulator.waitForCall("GetJobTemplateVersion", 2));

    QSignalSpy begin(TaskRunner::Instance(), &TaskRunner::TaskBeginSignal);
    QueuedSignalSpy end(TaskRunner::Instance(), &TaskRunner::TaskEndSignal);
    fixture::MessageLog messages;
    int attempts = 0;
    if (failures > 0) {
        reader.emulator.setFault(Fault::Refuse);
        // Counts failed attempts from their debug line; after the wanted number the
        // reader takes connections again.
        messages.onMessage = [&](const QString& message) {
            if (message.startsWith("socket open() error")) {
                if (++attempts == failures)
                    reader.emulator.clearFaults();
            }
        };
    }
    const int accepted = reader.emulator.acceptedConnections();
    QElapsedTimer clock;
    clock.start();
    reader.manager->Disconnect();
    // Disconnect begins the synchronizing task and stops the heartbeat before it returns.
    QCOMPARE(begin.count(), 1);
    QCOMPARE(begin.at(0).at(0).toString(), QString("Synchronizing..."));
    QVERIFY(!reader.registry->IsRunning(model::kHeartBeatJob));
    const int heartBeats = reader.emulator.callCount("GetJobTemplateVersion");

    // The reconnect ends within 10 s, and not before the 200 ms delay has passed.
    QTRY_COMPARE_WITH_TIMEOUT(end.count(), 1, test::waitMs(10000));
    QVERIFY(clock.elapsed() >= 200);
    QCOMPARE(end.count(), 1);
    QCOMPARE(end.at(0).at(0).toString(), outcome);
    // The task ends with true in both outcomes.
    QCOMPARE(end.at(0).at(1).toBool(), true);
    // Each row expects exactly the number of failed attempts it asked for.
    QCOMPARE(attempts, failures == 21 ? 21 : failures);
    // Only a successful reconnect opens one more connection; after 21 failures none is taken.
    if (failures <= 20)
        QTRY_COMPARE(reader.emulator.acceptedConnections(), accepted + 1);

    // The timer stopped; no heartbeat came back; the record stays current.
    QTest::qWait(100);
    QCOMPARE(end.count(), 1);
    // No heartbeat was sent after the reconnect, while the device record stays set.
    QCOMPARE(reader.emulator.callCount("GetJobTemplateVersion"), heartBeats);
    QVERIFY(reader.manager->GetDevice());
    reader.emulator.clearFaults();
}

QTEST_MAIN(tst_DeviceConnection)
#include "tst_deviceconnection.moc"

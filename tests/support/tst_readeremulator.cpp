/*
 * Exercises the reader emulator over real loopback Thrift connections: each test starts its own
 * ReaderEmulator, connects a LoopbackClient to the port it reports and checks replies, recorded
 * calls, connection records, scripted replies and injected faults. A fault is set either for every
 * operation or for one named operation. The parameterised faults test turns each fault into an
 * outcome string through outcomeOf, so one table covers them all. Pushed results are received by a
 * CallbackHandler behind a LoopbackServer one port above the emulator. Stopping and restarting on
 * the same port checks that the listener and its connections are released.
 */
#include "tests/support/ReaderEmulator.h"
#include "tests/support/ThriftTestUtil.h"

#include <QtTest>
#include "Slack.h"

#include <fstream>
#include <sstream>
#include <thread>

using apache::thrift::TApplicationException;
using apache::thrift::transport::TTransportException;
using test::Fault;
using test::ReaderEmulator;

// Registers Fault as a metatype so that QTest::addColumn<Fault> and QFETCH can carry it in the
// faults table.
Q_DECLARE_METATYPE(Fault)

namespace {

// Reads the whole default template file in binary mode, so the bytes are not translated before
// being compared with what GetCurrentJob returns.
std::string fixtureTemplate()
{
    std::ifstream in(ReaderEmulator::defaultTemplatePath(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program's callback service as far as a push needs it.
class CallbackHandler : public thrift::DeviceServiceNull
{
public:
    // Pushes may arrive on the callback server's own threads while the test calls count(), so each
    // collector is stored under the mutex; the true returned here is what the pusher reports as
    // pushed.answer.
    bool SendImageAndResult(const thrift::ResultCollector &imageResult) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        received.push_back(imageResult);
        return true;
    }
    // A fixed text, so the test can check that queryTimestamp hands back exactly what the callback
    // service answered.
    void GetTimestamp(std::string &r) override { r = "14:05:09"; }
    // Takes the same lock as SendImageAndResult, so reading the size does not race a push in
    // progress.
    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return received.size();
    }
    std::mutex mutex;
    std::vector<thrift::ResultCollector> received;
};

// What one call of a client ended with: "ok", "timeout", "eof", "refused" or "exception:<text>".
template <typename F>
QString outcomeOf(F call)
{
    // TApplicationException is caught first, so an exception reply from the server shows its own
    // message; transport errors are mapped by type so the fault table can name them; any other
    // exception type propagates to the caller.
    try {
        call();
        return "ok";
    } catch (const TApplicationException &e) {
        return QString("exception:") + e.what();
    } catch (const TTransportException &e) {
        switch (e.getType()) {
        case TTransportException::TIMED_OUT:
            return "timeout";
        case TTransportException::END_OF_FILE:
            return "eof";
        // A failed connect in TSocket::open raises NOT_OPEN, which the refuse tests expect to read
        // as "refused".
        case TTransportException::NOT_OPEN:
            return "refused";
        default:
            return QString("transport:") + e.what();
        }
    }
}

} // namespace

// Each private slot is one QtTest case; faults_data feeds faults one row at a time.
class TestReaderEmulator : public QObject
{
    Q_OBJECT

private slots:
    void healthyReaderAnswers();
    void autoLearnRunsToHundred();
    void scriptedRepliesComeFirst();
    void recordsCallsAndConnections();
    void faults_data();
    void faults();
    void scenarioFaults();
    void oneDelayedCallLeavesItsReplyLate();
    void refuseAndReboot();
    void pushesReachCallbackServer();
    void stopEndsEverythingAndFreesThePort();
};

// Walks a default emulator through each operation a client uses and checks the default answers,
// from service start through the results, statistics, extra image and packages to the end of the
// service.
void TestReaderEmulator::healthyReaderAnswers()
{
    ReaderEmulator emu;
    emu.start();
    QVERIFY(emu.port() > 0);
    test::LoopbackClient c(emu.port());
    auto &reader = *c.client;

    // Enums are compared as int so both sides have the same type and a failure prints readable
    // numbers.
    QCOMPARE(int(reader.StartDeviceService("127.0.0.1")), int(thrift::kServiceStarted));
    thrift::DeviceInfo info;
    reader.GetDeviceGeneriaInfo(info);
    QVERIFY(info.__isset.deviceName && info.__isset.serialNumber && info.__isset.firmwareVersion);

    const std::string xml = fixtureTemplate();
    thrift::JobVersion version;
    reader.GetJobTemplateVersion(version);
    QCOMPARE(version.version, std::string("3.2.0"));
    // Ties the hard-coded version to the fixture: the reply must equal what versionOfTemplate
    // reads from the same template text.
    QCOMPARE(version.version, ReaderEmulator::versionOfTemplate(xml));
    thrift::JobType job;
    reader.GetCurrentJob(job);
    QCOMPARE(job.job, xml);

    thrift::ResultCollector results;
    reader.GetImageAndResult(results, 0);
    QCOMPARE(int(results.returnType), int(thrift::Success));
    QCOMPARE(results.results.size(), size_t(1));
    const auto &entry = results.results.at(ReaderEmulator::kDefaultGroup);
    QCOMPARE(int(entry.image.format), int(thrift::Grayscale8));
    // Grayscale8 carries one byte per pixel, so a 640×480 image must hold 307200 bytes.
    QCOMPARE(entry.image.rawData.size(), size_t(entry.image.width) * size_t(entry.image.height));
    QCOMPARE(int(entry.status), int(thrift::kDecodeSuccess));
    QCOMPARE(entry.imageResult.size(), size_t(1));

    thrift::AcquireImageResult acquired;
    reader.AcquireImage(acquired, 1210000);
    QCOMPARE(int(acquired.returnType), int(thrift::Success));
    QVERIFY(acquired.__isset.image && !acquired.image.rawData.empty());

    std::string statistics;
    reader.GetStatistics(statistics);
    // The whole line including its newline is searched for, so that, for example, "Triggers: 10"
    // would not pass as one trigger.
    QVERIFY2(statistics.find("Triggers: 1\n") != std::string::npos, statistics.c_str());
    QVERIFY(reader.ResetStatistics());
    reader.GetStatistics(statistics);
    QVERIFY2(statistics.find("Triggers: 0\n") != std::string::npos, statistics.c_str());
    std::string diagnostics;
    reader.GetDiagnostics(diagnostics);
    QVERIFY(!diagnostics.empty());

    // The image sent as extra image must come back unchanged inside the decoding result.
    const thrift::Image sent = ReaderEmulator::grayImage(5, 3, 7);
    QVERIFY(reader.SetExtraImage(sent));
    thrift::ImageDecodingResult decoded;
    reader.GetResultOnExtraImage(decoded, 1220000);
    QCOMPARE(decoded.image, sent);

    thrift::PackageType upload;
    // The length is given explicitly because the literal starts with a NUL byte; the char-pointer
    // constructor would stop there and leave the pack empty.
    upload.pack = std::string("\0\1config", 8);
    QCOMPARE(int(reader.UploadJobConfiguration(upload)), int(thrift::Success));
    thrift::PackageType backup;
    reader.BackupJobConfiguration(backup);
    // The configuration backup returns the uploaded pack, while BackupPackage returns the
    // emulator's own package().
    QCOMPARE(backup.pack, upload.pack);
    QVERIFY(backup.__isset.result);
    reader.BackupPackage(backup);
    QCOMPARE(backup.pack, emu.package());

    QCOMPARE(int(reader.SetDeviceEnvironment(thrift::DeviceNetEnvironment())), int(thrift::Success));
    QCOMPARE(int(reader.SetParameterByXML("<a/>", 4)), int(thrift::Success));
    QVERIFY(!reader.HandshakeOnSwitchTriggerMode(true)); // poll mode by default
    // Switching the emulator to push mode is what makes the same handshake succeed.
    emu.setPushMode(true);
    QVERIFY(reader.HandshakeOnSwitchTriggerMode(true));
    reader.RestartDevice();
    reader.EndDeviceService();
    // The end of the service is checked on the emulator's call record rather than on a reply.
    QVERIFY(emu.waitForCall("EndDeviceService"));
}

// Autolearn progress advances one step per result poll after a start: by default 25, 50, 75 and
// 100, then stays at 100; stopping returns to AutolearnNotStarted.
void TestReaderEmulator::autoLearnRunsToHundred()
{
    ReaderEmulator emu;
    emu.start();
    test::LoopbackClient c(emu.port());
    auto &reader = *c.client;

    thrift::SmartAutoLearnResult smart;
    reader.GetSmartAutoLearnResult(smart);
    QCOMPARE(int(smart.returnType), int(thrift::AutolearnNotStarted));

    thrift::StartSmartAutoLearnParameters params;
    params.__set_arrIndex(20000);
    QCOMPARE(int(reader.StartSmartAutoLearn(params)), int(thrift::Success));
    std::vector<int> percents;
    for (int i = 0; i < 5; ++i) {
        smart = thrift::SmartAutoLearnResult();
        reader.GetSmartAutoLearnResult(smart);
        QCOMPARE(int(smart.returnType), int(thrift::Success));
        QVERIFY(smart.__isset.image);
        percents.push_back(smart.percent);
    }
    // Four polls reach 100 and the fifth stays there instead of going past it or starting over.
    QCOMPARE(percents, (std::vector<int>{25, 50, 75, 100, 100}));
    // The finished smart result carries the emulator's learned parameters; one entry is checked.
    QCOMPARE(smart.paramResult.at(1211001), std::string("800"));
    QVERIFY(!smart.decodeResult.empty());
    QCOMPARE(int(reader.StopSmartAutoLearn(true)), int(thrift::Success));
    reader.GetSmartAutoLearnResult(smart);
    QCOMPARE(int(smart.returnType), int(thrift::AutolearnNotStarted));

    // One step of 100 makes each learn finish on its first poll; the image learn below also
    // reaches 100 at once, so the setting applies to it too.
    emu.setAutoLearnSteps({100});
    emu.setLearnedParameters({{101, "5"}});
    QCOMPARE(int(reader.StartCodeAutoLearnWithImage(thrift::StartCodeAutoLearnParameters())), int(thrift::Success));
    thrift::CodeAutoLearnResult code;
    reader.GetCodeAutoLearnResult(code);
    QCOMPARE(int(code.percent), 100);
    QCOMPARE(code.paramResult, (std::map<int32_t, std::string>{{101, "5"}}));
    QVERIFY(!code.decodeResult.empty());

    QCOMPARE(int(reader.StartImageAutoLearn(thrift::StartImageAutolearnParameters())), int(thrift::Success));
    thrift::ImageAutoLearnResult image;
    reader.GetImageAutoLearnResult(image);
    QCOMPARE(int(image.percent), 100);
    QVERIFY(image.__isset.image && image.__isset.paramResult);
}

// Shows reply precedence: a queued reply is used once, before any fixed reply; a fixed reply
// answers every call until clearReplies; without either the emulator's own answer is given.
void TestReaderEmulator::scriptedRepliesComeFirst()
{
    ReaderEmulator emu;
    emu.start();
    test::LoopbackClient c(emu.port());
    auto &reader = *c.client;

    emu.queueReply("UploadPackage", thrift::CorruptedFile);
    emu.setReply("GetStatistics", std::string("fixed"));
    emu.queueReply("GetStatistics", std::string("queued"));
    QCOMPARE(int(reader.UploadPackage(thrift::PackageType())), int(thrift::CorruptedFile));
    // The queued reply was used up by the first upload, so the default Success answers again.
    QCOMPARE(int(reader.UploadPackage(thrift::PackageType())), int(thrift::Success));
    std::string text;
    reader.GetStatistics(text);
    QCOMPARE(text, std::string("queued"));
    reader.GetStatistics(text);
    QCOMPARE(text, std::string("fixed"));
    emu.clearReplies("GetStatistics");
    reader.GetStatistics(text);
    QVERIFY(text.find("Triggers") != std::string::npos);

    thrift::ResultCollector notReady;
    notReady.returnType = thrift::NewResultNotReady;
    emu.queueReply("GetImageAndResult", notReady);
    thrift::ResultCollector results;
    reader.GetImageAndResult(results, 0);
    QCOMPARE(int(results.returnType), int(thrift::NewResultNotReady));

    // With no generator set, the emulator has no result to give and answers NewResultNotReady.
    emu.setImageResultGenerator(nullptr);
    reader.GetImageAndResult(results, 0);
    QCOMPARE(int(results.returnType), int(thrift::NewResultNotReady));

    // A reply whose type does not fit the operation, or a fault for an unknown operation, is
    // rejected with invalid_argument when it is set, not when the call arrives.
    QVERIFY_EXCEPTION_THROWN(emu.queueReply("UploadPackage", 12), std::invalid_argument);
    QVERIFY_EXCEPTION_THROWN(emu.setReply("RestartDevice", true), std::invalid_argument);
    QVERIFY_EXCEPTION_THROWN(emu.setFault("NoSuchCall", Fault::Silent), std::invalid_argument);
}

// Connections are numbered from 1 in accept order: the bare probe becomes connection 1 and the
// client becomes connection 2.
void TestReaderEmulator::recordsCallsAndConnections()
{
    ReaderEmulator emu;
    emu.start();

    // A reachability test: connect and close without a byte.
    {
        // A raw socket with no protocol sends nothing, yet the emulator must still count the
        // accept and record zero bytes and calls.
        apache::thrift::transport::TSocket probe("127.0.0.1", emu.port());
        probe.open();
        probe.close();
    }
    // Polled instead of read once, since the emulator notices the close only after close() has
    // returned here.
    QVERIFY(emu.waitFor([&] { return emu.acceptedConnections() == 1 && emu.openConnections() == 0; }));
    test::ConnectionRecord probe = emu.connection(1);
    QVERIFY(!probe.open);
    QCOMPARE(probe.bytesReceived, std::uint64_t(0));
    QCOMPARE(probe.calls, 0);

    {
        test::LoopbackClient c(emu.port());
        // "<x>57</x>" is 9 characters long, which is the length passed alongside it.
        c.client->SetParameterByXML("<x>57</x>", 9);
        thrift::ResultCollector results;
        c.client->GetImageAndResult(results, 30000);
        // The connection is still open inside this scope; it closes when c is destroyed at the
        // closing brace.
        QCOMPARE(emu.openConnections(), 1);
        const test::ReceivedCall set = emu.lastCall("SetParameterByXML");
        QCOMPARE(set.connection, 2);
        QCOMPARE(set.arg<test::ParameterXml>().content, std::string("<x>57</x>"));
        QCOMPARE(set.arg<test::ParameterXml>().contengLength, 9);
        // The recorded argument text lists each argument as name=value, with strings quoted and
        // joined by ", ".
        QCOMPARE(QString::fromStdString(set.arguments), QString("content=\"<x>57</x>\", contengLength=9"));
        QCOMPARE(emu.lastCall("GetImageAndResult").arg<int32_t>(), 30000);
        // Recorded times follow call order on one connection.
        QVERIFY(set.time <= emu.lastCall("GetImageAndResult").time);
    }
    QVERIFY(emu.waitFor([&] { return emu.openConnections() == 0; }));
    const test::ConnectionRecord used = emu.connection(2);
    QCOMPARE(used.calls, 2);
    QVERIFY(used.bytesReceived > 0 && used.bytesSent > 0);
    QCOMPARE(emu.callCount(), 2);
    // lastCall throws out_of_range for an operation never called, while waitForCall gives up and
    // returns false instead of throwing.
    QVERIFY_EXCEPTION_THROWN(emu.lastCall("AcquireImage"), std::out_of_range);
    QVERIFY(!emu.waitForCall("AcquireImage", 1, 50));

    // clearRecord resets both the call log and the connection count.
    emu.clearRecord();
    QCOMPARE(emu.callCount(), 0);
    QCOMPARE(emu.acceptedConnections(), 0);
}

// Each row sets a fault, its value and whether it applies only to GetStatistics, then expects the
// outcome of a client making three GetStatistics calls with a 500 timeout and the number of calls
// the emulator saw. For example, Delay 200 lets all three calls answer within the timeout, so 3
// are seen; DropAfterN 2 answers two, then drops on the third, giving "eof" and 3; Silent leaves
// the first call unanswered, so the loop stops at 1; Refuse accepts nothing, so 0.
void TestReaderEmulator::faults_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("onOneOperation");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("received"); // GetStatistics calls the emulator saw

    QTest::newRow("silent") << Fault::Silent << 0 << false << "timeout" << 1;
    QTest::newRow("silent, one operation") << Fault::Silent << 0 << true << "timeout" << 1;
    QTest::newRow("delay") << Fault::Delay << 200 << false << "ok" << 3;
    QTest::newRow("exception") << Fault::ExceptionReply << 0 << false << "exception:sensor on fire" << 1;
    QTest::newRow("exception, one operation") << Fault::ExceptionReply << 0 << true << "exception:sensor on fire" << 1;
    QTest::newRow("drop") << Fault::Drop << 0 << true << "eof" << 1;
    QTest::newRow("drop after two calls") << Fault::DropAfterN << 2 << false << "eof" << 3;
    QTest::newRow("refuse") << Fault::Refuse << 0 << false << "refused" << 0;
}

// In the one-operation rows, ResetStatistics must still answer normally, which shows that the
// fault is held to GetStatistics.
void TestReaderEmulator::faults()
{
    QFETCH(Fault, fault);
    QFETCH(int, value);
    QFETCH(bool, onOneOperation);
    QFETCH(QString, outcome);
    QFETCH(int, received);

    ReaderEmulator emu;
    emu.start();
    emu.setExceptionText("sensor on fire");
    if (onOneOperation)
        emu.setFault("GetStatistics", fault, value);
    else
        emu.setFault(fault, value);

    // The timer covers the connect and all three calls, so with Delay each call waits for value
    // and the total is at least 3 × 200 = 600.
    QElapsedTimer timer;
    timer.start();
    const QString result = outcomeOf([&] {
        test::LoopbackClient c(emu.port(), 500);
        if (onOneOperation)
            QVERIFY(c.client->ResetStatistics()); // other operations answer normally
        std::string text;
        for (int i = 0; i < 3; ++i)
            c.client->GetStatistics(text);
    });
    QCOMPARE(result, outcome);
    if (fault == Fault::Delay)
        QVERIFY(timer.elapsed() >= 3 * value);
    // Polled because a call that is never answered, as with Silent, is still recorded on the
    // emulator's side.
    QVERIFY(emu.waitFor([&] { return emu.callCount("GetStatistics") == received; }));
    if (fault == Fault::Refuse)
        QCOMPARE(emu.acceptedConnections(), 0);
}

// Faults that spoil the content of an answer rather than the transport; clearFaults at the end
// restores the true version.
void TestReaderEmulator::scenarioFaults()
{
    ReaderEmulator emu;
    emu.start();
    test::LoopbackClient c(emu.port());
    auto &reader = *c.client;

    emu.setFault(Fault::WrongVersion);
    thrift::JobVersion version;
    reader.GetJobTemplateVersion(version);
    QVERIFY(version.version != emu.templateVersion());

    emu.setFault(Fault::MalformedTemplate);
    thrift::JobType job;
    reader.GetCurrentJob(job);
    // MalformedTemplate sends a strict prefix of the template, checked by comparing the same
    // length, and the cut leaves XML that fails to parse before its end.
    QVERIFY(job.job.size() < emu.templateXml().size());
    QCOMPARE(emu.templateXml().compare(0, job.job.size(), job.job), 0);
    QXmlStreamReader xml(QByteArray::fromStdString(job.job));
    while (!xml.atEnd())
        xml.readNext();
    QVERIFY(xml.hasError());

    emu.setFault(Fault::RefuseService);
    // RefuseService makes StartDeviceService answer kFailed_ConfigurationSessionActive instead of
    // kServiceStarted.
    QCOMPARE(int(c.client->StartDeviceService("127.0.0.1")), int(thrift::kFailed_ConfigurationSessionActive));

    emu.setFault(Fault::BadImage);
    thrift::ResultCollector results;
    c.client->GetImageAndResult(results, 0);
    const thrift::Image &image = results.results.at(ReaderEmulator::kDefaultGroup).image;
    // BadImage leaves the pixel data one byte short of width × height; a 4×4 image, for example,
    // would carry 15 bytes instead of 16.
    QCOMPARE(image.rawData.size() + 1, size_t(image.width) * size_t(image.height));

    emu.clearFaults();
    c.client->GetJobTemplateVersion(version);
    QCOMPARE(version.version, emu.templateVersion());
}

// failNext holds only the next GetImageAndResult: its 1500 delay outlasts the 500 client timeout,
// while a later call on another connection is not held.
void TestReaderEmulator::oneDelayedCallLeavesItsReplyLate()
{
    ReaderEmulator emu;
    emu.start();
    emu.failNext("GetImageAndResult", Fault::Delay, 1500);

    test::LoopbackClient slow(emu.port(), 500);
    thrift::ResultCollector results;
    QCOMPARE(outcomeOf([&] { slow.client->GetImageAndResult(results, 0); }), QString("timeout"));

    // The next call, on another connection, is answered at once.
    QElapsedTimer timer;
    timer.start();
    test::LoopbackClient other(emu.port(), 5000);
    other.client->GetImageAndResult(results, 0);
    QCOMPARE(int(results.returnType), int(thrift::Success));
    QVERIFY(timer.elapsed() < 1000);

    // The late reply is still written to the first connection.
    QVERIFY(emu.waitFor([&] { return emu.connection(1).bytesSent > 0; }, test::waitMs(5000)));
}

// Refuse closes the listener but keeps the port number, and clearFaults listens again on the same
// port; simulateReboot breaks the existing connection and listening resumes later.
void TestReaderEmulator::refuseAndReboot()
{
    ReaderEmulator emu;
    emu.start();
    const int port = emu.port();

    emu.setFault(Fault::Refuse);
    QVERIFY(!emu.isListening());
    QCOMPARE(emu.port(), port);
    // Constructing LoopbackClient connects, so the connect is all the lambda does.
    QCOMPARE(outcomeOf([&] { test::LoopbackClient c(port, 500); }), QString("refused"));
    emu.clearFaults();
    QVERIFY(emu.isListening());
    QCOMPARE(outcomeOf([&] { test::LoopbackClient c(port, 500); }), QString("ok"));

    test::LoopbackClient before(port, 2000);
    std::string text;
    before.client->GetStatistics(text);
    emu.simulateReboot(300);
    // Any failing outcome is accepted here; only success is ruled out.
    QVERIFY(outcomeOf([&] { before.client->GetStatistics(text); }) != "ok");
    QVERIFY(emu.waitFor([&] { return emu.isListening(); }, test::waitMs(5000)));
    test::LoopbackClient after(port, 2000);
    after.client->GetStatistics(text);
    QVERIFY(!text.empty());
}

// The callback server listens one port above the emulator, and that is where the emulator's pushes
// arrive.
void TestReaderEmulator::pushesReachCallbackServer()
{
    ReaderEmulator emu;
    emu.start();
    auto handler = std::make_shared<CallbackHandler>();
    test::LoopbackServer callback(std::make_shared<thrift::DeviceServiceProcessor>(handler), emu.port() + 1);
    QVERIFY2(callback.error().empty(), callback.error().c_str());

    // Two groups, one with a decoded code and one with a failed decode, so the round-trip
    // comparison covers both statuses.
    const auto collector = ReaderEmulator::collector(
        {{30000,
          ReaderEmulator::decodedEntry(ReaderEmulator::grayImage(4, 4), {ReaderEmulator::code(thrift::CODE128, "A1")})},
         {10000, ReaderEmulator::decodedEntry(ReaderEmulator::grayImage(2, 2), {}, thrift::kDecodeFailure)}});
    const test::PushOutcome pushed = emu.pushImageResult(collector);
    QVERIFY2(pushed.delivered, pushed.error.c_str());
    QVERIFY(pushed.answer);
    QCOMPARE(handler->count(), size_t(1));
    QCOMPARE(handler->received.front(), collector);

    std::string time;
    QVERIFY(emu.queryTimestamp(time).delivered);
    QCOMPARE(time, std::string("14:05:09"));

    // In push mode with an interval the emulator pushes by itself until the cycle stops.
    emu.setPushMode(true, 20);
    test::LoopbackClient c(emu.port());
    QVERIFY(c.client->HandshakeOnSwitchTriggerMode(true));
    QVERIFY(emu.waitFor([&] { return emu.autoPushesDelivered() >= 2; }));
    // One manual push plus at least two automatic ones gives the callback at least 3 collectors.
    QVERIFY(handler->count() >= 3);
    // Switching the trigger mode off stops the automatic push cycle before the emulator is
    // destroyed.
    c.client->HandshakeOnSwitchTriggerMode(false);

    ReaderEmulator gone;
    gone.start();
    gone.stop();
    // The free pushImageResult reports failure in the returned outcome, with error text, rather
    // than by throwing.
    const test::PushOutcome nobody = test::pushImageResult(gone.port(), collector, 1000);
    QVERIFY(!nobody.delivered);
    QVERIFY(!nobody.error.empty());
}

// A call delayed by 60000 keeps a client thread waiting; stop must end it well before then,
// closing the connection, and must release the port for another emulator.
void TestReaderEmulator::stopEndsEverythingAndFreesThePort()
{
    ReaderEmulator emu;
    emu.start();
    const int port = emu.port();
    emu.setFault("GetStatistics", Fault::Delay, 60000);

    QString hung;
    std::thread client([&] {
        hung = outcomeOf([&] {
            test::LoopbackClient c(port, 60000);
            std::string text;
            c.client->GetStatistics(text);
        });
    });
    // Waiting for the recorded call makes sure the call is inside its delay when stop is called.
    QVERIFY(emu.waitForCall("GetStatistics"));
    QElapsedTimer timer;
    timer.start();
    emu.stop();
    QVERIFY(timer.elapsed() < 5000);
    // hung is written by the client thread, so it is read only after join.
    client.join();
    QCOMPARE(hung, QString("eof"));
    // A second stop on a stopped emulator is expected to return without error.
    emu.stop();
    QVERIFY(!emu.isListening());

    ReaderEmulator second;
    // Binding the same port succeeds only if stop released it.
    second.start(port);
    QCOMPARE(second.port(), port);
    second.stop();
    // The fault is cleared so the GetStatistics call below is not held by the 60000 delay.
    emu.clearFaults();
    emu.start(port);
    test::LoopbackClient c(port);
    std::string text;
    c.client->GetStatistics(text);
    QVERIFY(!text.empty());
}

// Runs the tests under a QCoreApplication; no widgets are needed.
QTEST_GUILESS_MAIN(TestReaderEmulator)
#include "tst_readeremulator.moc"

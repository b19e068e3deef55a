/*
 * Runs DeviceService Thrift calls between a loopback server and client from the test support code.
 * It checks that a do-nothing handler answers every operation, that large structures survive the
 * round trip, that the size limit kMaxMessageSize applies to each message but not to a
 * connection's total, and that a reply with no result or a handler exception reaches the client as
 * TApplicationException while the connection stays usable. grayImage and collectorWith build the
 * payloads, ScriptedHandler keeps what it receives and answers from it, and EmptyReplyProcessor
 * answers each call with an empty struct.
 */
#include "tests/support/ThriftTestUtil.h"

#include <QtTest>

#include <atomic>

using namespace thrift;
using apache::thrift::TApplicationException;
using apache::thrift::TException;
using apache::thrift::protocol::TProtocol;

namespace {

// Builds a Grayscale8 image of width*height bytes, computed in size_t; each byte is i*7 cut to
// char, so the bytes vary and a reordering would break equality.
Image grayImage(int width, int height)
{
    Image image;
    image.width = width;
    image.height = height;
    image.format = Grayscale8;
    image.rawData.resize(size_t(width) * size_t(height));
    for (size_t i = 0; i < image.rawData.size(); ++i)
        image.rawData[i] = char(i * 7);
    return image;
}

// Puts the image and `codes` Data Matrix results, told apart by corner2.x = i and the content
// "code i", under key 10000, which is the key the tests read back with results.at(10000).
ResultCollector collectorWith(const Image &image, int codes)
{
    ImageDecodingResult decoded;
    decoded.__set_image(image);
    std::vector<BarcodeResult> list;
    for (int i = 0; i < codes; ++i) {
        BarcodeResult code;
        code.symbologyType = k2DSymbology;
        code.__set_symbology2D(DATA_MATRIX_ECC200);
        Quadrilateral quad;
        quad.corner2.x = int16_t(i);
        code.__set_quadrilateral(quad);
        code.__set_codeContent("code " + std::to_string(i));
        list.push_back(code);
    }
    decoded.__set_imageResult(list);
    decoded.__set_status(kDecodeSuccess);
    ResultCollector collector;
    collector.__set_results({{10000, decoded}});
    return collector;
}

class ScriptedHandler : public DeviceServiceNull
{
public:
    // Returned by GetImageAndResult and replaced by SendImageAndResult.
    ResultCollector stored;
    Image extra;
    std::string package;
    bool throwStatistics = false;
    // Counts EndDeviceService calls so the test can see that the call reached the handler.
    std::atomic<int> ends{0};

    void GetImageAndResult(ResultCollector &_return, const int32_t attIndex) override
    {
        _return = stored;
        // The argument is echoed back as returnType, showing that it reached the server;
        // structuresTravelBothWays passes OutOfMemory.
        _return.returnType = static_cast<ReturnType>(attIndex);
    }
    bool SendImageAndResult(const ResultCollector &imageResult) override
    {
        stored = imageResult;
        return true;
    }
    bool SetExtraImage(const Image &image) override
    {
        extra = image;
        return true;
    }
    ReturnType UploadPackage(const PackageType &pack) override
    {
        package = pack.pack;
        // Only the isset flag decides: assigning pack.result directly, as oversizedMessagesFail
        // does, leaves it unset and gives Success.
        return pack.__isset.result ? UnknownError : Success;
    }
    void BackupPackage(PackageType &_return) override
    {
        _return.pack = package;
        // __set_result also marks the field as set, which oversizedMessagesFail checks on the
        // returned copy.
        _return.__set_result(true);
    }
    void GetStatistics(std::string &_return) override
    {
        // The client sees this text in a TApplicationException of type UNKNOWN.
        if (throwStatistics)
            throw std::runtime_error("no statistics today");
        _return = "frames=3";
    }
    void EndDeviceService() override { ++ends; }
};

// Answers every call with an empty reply structure: a reply without a result.
class EmptyReplyProcessor : public apache::thrift::TProcessor
{
public:
    // Reads and discards the call's arguments, then writes a T_REPLY with the same name and seqid
    // whose struct holds only a field stop, so the client finds neither a result nor an exception.
    bool process(std::shared_ptr<TProtocol> in, std::shared_ptr<TProtocol> out, void *) override
    {
        std::string name;
        apache::thrift::protocol::TMessageType type;
        int32_t seqid = 0;
        in->readMessageBegin(name, type, seqid);
        // The whole argument struct is skipped so the next message starts at the right place on
        // the connection.
        in->skip(apache::thrift::protocol::T_STRUCT);
        in->readMessageEnd();
        in->getTransport()->readEnd();
        out->writeMessageBegin(name, apache::thrift::protocol::T_REPLY, seqid);
        out->writeStructBegin("empty");
        out->writeFieldStop();
        out->writeStructEnd();
        out->writeMessageEnd();
        out->getTransport()->writeEnd();
        out->getTransport()->flush();
        return true;
    }
};

} // namespace

class TestProtocolLoopback : public QObject
{
    Q_OBJECT

private slots:
    void doNothingHandlerAnswersEveryOperation();
    void structuresTravelBothWays();
    void connectionCarriesMoreThanOneMessageLimit();
    void oversizedMessagesFail();
    void missingResult();
    void handlerExceptionKeepsConnectionInStep();
};

void TestProtocolLoopback::doNothingHandlerAnswersEveryOperation()
{
    // Every call is answered by DeviceServiceNull, so each two-way call returns default values.
    test::LoopbackServer server(std::make_shared<DeviceServiceProcessor>(std::make_shared<DeviceServiceNull>()));
    test::LoopbackClient c(server.port());
    std::shared_ptr<DeviceServiceIf> iface = c.client;
    DeviceServiceIf &d = *iface;

    QCOMPARE(int(d.StartDeviceService("127.0.0.1")), int(kServiceStarted));
    d.EndDeviceService();
    DeviceInfo info;
    info.__set_deviceName("stale");
    d.GetDeviceGeneriaInfo(info);
    QCOMPARE(info.deviceName, std::string("stale")); // absent from the reply: kept
    DeviceNetEnvironment env;
    d.GetDeviceEnvironment(env);
    QVERIFY(!env.__isset.ethernet);
    QVERIFY(env.__isset.returnType);
    QCOMPARE(int(d.SetDeviceEnvironment(DeviceNetEnvironment())), 0);
    JobVersion version;
    d.GetJobTemplateVersion(version);
    QCOMPARE(version.version, std::string());
    QCOMPARE(int(d.UploadPackage(PackageType())), 0);
    PackageType pack;
    d.BackupPackage(pack);
    QVERIFY(!pack.__isset.result);
    QCOMPARE(int(d.UploadJobConfiguration(PackageType())), 0);
    d.BackupJobConfiguration(pack);
    QVERIFY(!pack.__isset.result);
    JobType job;
    d.GetCurrentJob(job);
    QCOMPARE(int(d.SetCurrentJob(job)), 0);
    QCOMPARE(int(d.SetParameterByXML("<x/>", 4)), 0);
    QVERIFY(!d.StartNetAutoSet());
    QVERIFY(!d.AbortNetAutoSet());
    std::string text = "old";
    d.GetStatistics(text);
    QCOMPARE(text, std::string());
    text = "old";
    d.GetDiagnostics(text);
    QCOMPARE(text, std::string());
    QVERIFY(!d.ResetStatistics());
    QVERIFY(!d.ResetDiagnostics());
    AcquireImageResult acquired;
    d.AcquireImage(acquired, 10000);
    QCOMPARE(int(acquired.returnType), 0);
    QVERIFY(!acquired.__isset.image);
    ResultCollector collector;
    d.GetImageAndResult(collector, 10000);
    QVERIFY(!collector.__isset.results);
    QVERIFY(!d.SetExtraImage(grayImage(4, 4)));
    ImageDecodingResult decoded;
    d.GetResultOnExtraImage(decoded, 10000);
    QVERIFY(!decoded.__isset.image);
    QVERIFY(!d.SendImageAndResult(collectorWith(grayImage(2, 2), 1)));
    QVERIFY(!d.HandshakeOnSwitchTriggerMode(true));
    StartImageAutolearnParameters imageParams;
    imageParams.__set_arrIndex(10000);
    QCOMPARE(int(d.StartImageAutoLearn(imageParams)), 0);
    ImageAutoLearnResult imageLearned;
    d.GetImageAutoLearnResult(imageLearned);
    QCOMPARE(int(d.StopImageAutoLearn(true)), 0);
    QCOMPARE(int(d.StartCodeAutoLearnWithImage(StartCodeAutoLearnParameters())), 0);
    CodeAutoLearnResult codeLearned;
    d.GetCodeAutoLearnResult(codeLearned);
    QCOMPARE(int(d.StopCodeAutoLearn(false)), 0);
    QCOMPARE(int(d.StartSmartAutoLearn(StartSmartAutoLearnParameters())), 0);
    SmartAutoLearnResult smartLearned;
    d.GetSmartAutoLearnResult(smartLearned);
    QCOMPARE(int(d.StopSmartAutoLearn(true)), 0);
    d.RestartDevice();
    d.GetTimestamp(text);
    QCOMPARE(text, std::string());
    d.SetTimeStamp("2026-12-12");
    // Still in step after both oneway calls.
    QCOMPARE(int(d.StartDeviceService("127.0.0.1")), 0);
    // The server recorded no error during the whole sequence.
    QVERIFY(server.error().empty());
}

void TestProtocolLoopback::structuresTravelBothWays()
{
    auto handler = std::make_shared<ScriptedHandler>();
    test::LoopbackServer server(std::make_shared<DeviceServiceProcessor>(handler));
    test::LoopbackClient c(server.port());

    // A 2592 by 1944 image (5,038,848 bytes) with ten results.
    const ResultCollector sent = collectorWith(grayImage(2592, 1944), 10);
    QVERIFY(c.client->SendImageAndResult(sent));
    ResultCollector back;
    c.client->GetImageAndResult(back, int(OutOfMemory));
    QCOMPARE(int(back.returnType), int(OutOfMemory));
    // returnType was overwritten by the server, so it is copied from sent before the structures
    // are compared as a whole.
    back.returnType = sent.returnType;
    QVERIFY(back == sent);
    QCOMPARE(back.results.at(10000).image.rawData.size(), size_t(2592 * 1944));

    c.client->EndDeviceService();
    std::string stats;
    c.client->GetStatistics(stats);
    QCOMPARE(stats, std::string("frames=3"));
    QCOMPARE(handler->ends.load(), 1);
}

void TestProtocolLoopback::connectionCarriesMoreThanOneMessageLimit()
{
    // The limit is per message: a long-lived connection moves far more than that in total.
    auto handler = std::make_shared<ScriptedHandler>();
    test::LoopbackServer server(std::make_shared<DeviceServiceProcessor>(handler));
    test::LoopbackClient c(server.port());
    const Image image = grayImage(5000, 4000); // 20 MB
    handler->stored = collectorWith(image, 2);
    // Each round moves 20,000,000 bytes up and the same amount back down, 160,000,000 bytes over
    // the four rounds on one connection.
    for (int i = 0; i < 4; ++i) {
        QVERIFY(c.client->SetExtraImage(image));
        ResultCollector back;
        c.client->GetImageAndResult(back, 0);
        QCOMPARE(back.results.at(10000).image.rawData.size(), image.rawData.size());
    }
    QVERIFY(handler->extra == image);
}

void TestProtocolLoopback::oversizedMessagesFail()
{
    auto handler = std::make_shared<ScriptedHandler>();
    test::LoopbackServer server(std::make_shared<DeviceServiceProcessor>(handler));
    {
        // A firmware package just below the limit goes up and comes back.
        test::LoopbackClient c(server.port());
        PackageType pack;
        // 1024 bytes are left for the message framing and the other fields, so the whole message
        // stays under the limit.
        pack.pack.assign(size_t(kMaxMessageSize) - 1024, 'p');
        // A direct assignment leaves __isset.result unset, so the handler answers Success.
        pack.result = true;
        QCOMPARE(int(c.client->UploadPackage(pack)), int(Success));
        PackageType backup;
        c.client->BackupPackage(backup);
        QVERIFY(backup.__isset.result);
        QCOMPARE(backup.pack.size(), pack.pack.size());
    }
    {
        // Beyond it the server refuses the call and drops the connection.
        test::LoopbackClient c(server.port());
        PackageType pack;
        pack.pack.assign(size_t(kMaxMessageSize) + 1, 'p');
        // The client gets a TException when the server refuses the message.
        QVERIFY_EXCEPTION_THROWN(c.client->UploadPackage(pack), TException);
    }
    {
        // A reply beyond it fails on the client.
        handler->package.assign(size_t(kMaxMessageSize) + 1, 'q');
        test::LoopbackClient c(server.port());
        PackageType backup;
        QVERIFY_EXCEPTION_THROWN(c.client->BackupPackage(backup), TException);
        // The reply is rejected, so backup keeps its empty pack.
        QVERIFY(backup.pack.empty());
    }
}

void TestProtocolLoopback::missingResult()
{
    test::LoopbackServer server(std::make_shared<EmptyReplyProcessor>());
    test::LoopbackClient c(server.port());
    // A QFAIL inside the lambda returns only from the lambda, but the test is still marked as
    // failed; the message must read "<name> failed: unknown result".
    const auto expectMissing = [](const std::function<void()> &call, const QString &text) {
        try {
            call();
            QFAIL("no exception");
        } catch (const TApplicationException &e) {
            QCOMPARE(int(e.getType()), int(TApplicationException::MISSING_RESULT));
            QCOMPARE(QString(e.what()), text);
        }
    };
    AcquireImageResult acquired;
    expectMissing([&] { c.client->AcquireImage(acquired, 1); }, "AcquireImage failed: unknown result");
    expectMissing([&] { c.client->ResetDiagnostics(); }, "ResetDiagnostics failed: unknown result");
    expectMissing([&] { c.client->StartDeviceService("127.0.0.1"); }, "StartDeviceService failed: unknown result");
    std::string text;
    expectMissing([&] { c.client->GetTimestamp(text); }, "GetTimestamp failed: unknown result");
    c.client->SetTimeStamp("x"); // no result expected
}

void TestProtocolLoopback::handlerExceptionKeepsConnectionInStep()
{
    auto handler = std::make_shared<ScriptedHandler>();
    handler->throwStatistics = true;
    test::LoopbackServer server(std::make_shared<DeviceServiceProcessor>(handler));
    test::LoopbackClient c(server.port());
    std::string stats;
    try {
        c.client->GetStatistics(stats);
        QFAIL("no exception");
    } catch (const TApplicationException &e) {
        QCOMPARE(int(e.getType()), int(TApplicationException::UNKNOWN));
        QCOMPARE(QString(e.what()), QString("no statistics today"));
    }
    handler->throwStatistics = false;
    // The exception came back as a normal reply to the same call, so the next call on the same
    // connection succeeds.
    c.client->GetStatistics(stats);
    QCOMPARE(stats, std::string("frames=3"));
}

QTEST_GUILESS_MAIN(TestProtocolLoopback)
#include "tst_loopback.moc"

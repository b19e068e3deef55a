/*
 * Checks the generated DeviceService code against bytes written by hand in the Thrift binary
 * protocol. Structures are encoded and decoded against hex strings. Client calls go through a
 * MemoryClient whose input buffer holds the scripted reply. Server-side requests run through
 * DeviceServiceProcessor over a ScriptedHandler via serve, and RecordingEvents logs the
 * processor's event hooks so their order can be compared. Each message starts with 8001 and a type
 * byte (01 call, 02 reply, 03 exception, 04 oneway), followed by the length-prefixed name and a
 * sequence id.
 */
#include "tests/support/ThriftTestUtil.h"

#include <thrift/TProcessor.h>

#include <QtTest>

#include <stdexcept>

using namespace thrift;
using test::wire;
using apache::thrift::TApplicationException;
using apache::thrift::protocol::TProtocolException;

namespace {

// Builds a two-pixel Grayscale8 image whose bytes 00 and FF show that a zero byte and the top byte
// value both survive. The explicit length of 2 keeps the leading zero.
Image tinyImage()
{
    Image image;
    image.width = 2;
    image.height = 1;
    image.rawData = std::string("\x00\xff", 2);
    image.format = Grayscale8;
    return image;
}

// Builds a collector that covers a map, a list, nested structures, negative i16 values, a double,
// a string and a bool. kFullCollector holds its expected bytes, and the replies test decodes those
// bytes back and compares them with this value.
ResultCollector fullCollector()
{
    BarcodeResult code;
    code.symbologyType = k2DSymbology;
    code.__set_symbology2D(QR);
    Quadrilateral quad;
    quad.corner1.x = 1;
    quad.corner1.y = 2;
    quad.corner2.x = 3;
    quad.corner2.y = 4;
    quad.corner3.x = 5;
    // -6 in an i16 field is written as FFFA in two's complement.
    quad.corner3.y = -6;
    quad.corner4.x = 7;
    quad.corner4.y = 8;
    code.__set_quadrilateral(quad);
    code.__set_pixelPerElement(2.5);
    code.__set_codeContent("AB");
    code.__set_contentMatched(true);

    ImageDecodingResult decoded;
    decoded.__set_image(tinyImage());
    decoded.__set_imageResult({code});
    decoded.__set_processTimeMs(12);
    decoded.__set_status(kDecodeSuccess);

    ResultCollector collector;
    collector.returnType = static_cast<ReturnType>(0);
    collector.__set_results({{10000, decoded}});
    return collector;
}

// The bytes of fullCollector(), written from the binary protocol's rules.
const char *const kFullCollector = "08 0001 00000000"                      // returnType Success
                                   " 0D 0002 08 0C 00000001"               // results: map<i32, struct>, one entry
                                   "  00002710"                            // key 10000
                                   "   0C 0001"                            // image
                                   "    08 0001 00000002 08 0002 00000001" // width 2, height 1
                                   "    0B 0003 00000002 00FF"             // rawData
                                   "    08 0004 00000018 00"               // format Grayscale8, stop
                                   "   0F 0002 0C 00000001"                // imageResult: list of one struct
                                   "    08 0001 00000001"                  // symbologyType k2DSymbology
                                   "    08 0003 00000065"                  // symbology2D QR
                                   "    0C 0007"                           // quadrilateral
                                   "     0C 0001 06 0001 0001 06 0002 0002 00"
                                   "     0C 0002 06 0001 0003 06 0002 0004 00"
                                   "     0C 0003 06 0001 0005 06 0002 FFFA 00"
                                   "     0C 0004 06 0001 0007 06 0002 0008 00"
                                   "    00"
                                   "    04 0009 4004000000000000" // pixelPerElement 2.5
                                   "    0B 000C 00000002 'AB'"    // codeContent
                                   "    02 000E 01 00"            // contentMatched, stop
                                   "   08 0003 0000000C"          // processTimeMs 12
                                   "   08 0005 00000000 00"       // status kDecodeSuccess, stop
                                   " 00";

// Server-side handler whose answers the tests choose.
class ScriptedHandler : public DeviceServiceNull
{
public:
    // The answer GetTimestamp gives; processorReplies expects it as 0B 0000 00000004 '2026'.
    std::string timestamp = "2026";
    // Makes the handler throw, so that exception replies and the handlerError hook can be checked.
    bool throwTimestamp = false;
    bool throwRestart = false;
    // Counts RestartDevice calls, including ones that then throw, because the increment comes
    // before the throw.
    int restarts = 0;
    void GetTimestamp(std::string &_return) override
    {
        if (throwTimestamp)
            throw std::runtime_error("clock broken");
        _return = timestamp;
    }
    void RestartDevice() override
    {
        ++restarts;
        if (throwRestart)
            throw std::runtime_error("cannot restart");
    }
};

// Logs each processor hook as the hook name followed by the function name, in call order.
class RecordingEvents : public apache::thrift::TProcessorEventHandler
{
public:
    QStringList calls;
    void *getContext(const char *fn, void *) override
    {
        calls << QString("getContext %1").arg(fn);
        // Returns itself as the per-call context, so every later hook can check that it receives
        // the same pointer.
        return this;
    }
    void freeContext(void *ctx, const char *fn) override { record("freeContext", ctx, fn); }
    void preRead(void *ctx, const char *fn) override { record("preRead", ctx, fn); }
    void postRead(void *ctx, const char *fn, uint32_t) override { record("postRead", ctx, fn); }
    void preWrite(void *ctx, const char *fn) override { record("preWrite", ctx, fn); }
    void postWrite(void *ctx, const char *fn, uint32_t) override { record("postWrite", ctx, fn); }
    void asyncComplete(void *ctx, const char *fn) override { record("asyncComplete", ctx, fn); }
    void handlerError(void *ctx, const char *fn) override { record("handlerError", ctx, fn); }

private:
    void record(const char *hook, void *ctx, const char *fn)
    {
        // A hook that receives any other context is logged with a marker, which makes the list
        // comparison in eventHooks fail.
        calls << QString("%1 %2%3").arg(hook, fn, ctx == this ? "" : " (wrong context)");
    }
};

// Runs one request through a processor; returns what it wrote.
QByteArray serve(DeviceServiceProcessor &processor, const QByteArray &request, bool *accepted = nullptr)
{
    auto in = test::memoryBuffer(request);
    auto out = test::memoryBuffer();
    auto inProto = binaryProtocol(in);
    auto outProto = binaryProtocol(out);
    QByteArray written;
    // One buffer may hold several messages, as in the unknownNames rows. Each process call handles
    // one message, and a false return stops the loop with the rest left unread.
    while (in->available_read() > 0) {
        const bool ok = processor.process(inProto, outProto, nullptr);
        // accepted ends up holding the result of the last call.
        if (accepted)
            *accepted = ok;
        if (!ok)
            break;
    }
    return test::contents(*out);
}

// A client wired to memory: it reads replies from in and writes its calls to out.
struct MemoryClient
{
    std::shared_ptr<apache::thrift::transport::TMemoryBuffer> in = test::memoryBuffer();
    std::shared_ptr<apache::thrift::transport::TMemoryBuffer> out = test::memoryBuffer();
    // Declared after in and out so that both exist before the client is built, since members are
    // initialised in declaration order.
    DeviceServiceClient client{binaryProtocol(in), binaryProtocol(out)};
    explicit MemoryClient(const QByteArray &reply = {})
    {
        // The reply is loaded before any call, so a two-way call finds its answer already waiting.
        if (!reply.isEmpty())
            in->write(reinterpret_cast<const uint8_t *>(reply.constData()), uint32_t(reply.size()));
    }
    QByteArray sent() const { return test::contents(*out); }
};

} // namespace

class TestProtocolWire : public QObject
{
    Q_OBJECT

private slots:
    void structures_data();
    void structures();
    void requiredFieldGoesOutUnchecked();
    void callMessages_data();
    void callMessages();
    void replies();
    void missingResult_data();
    void missingResult();
    void exceptionReplyIsConsumed();
    void otherMessageNeverCountsAsResult_data();
    void otherMessageNeverCountsAsResult();
    void structResultKeepsUnsentMembers();
    void processorReplies_data();
    void processorReplies();
    void unknownNames_data();
    void unknownNames();
    void handlerThrows();
    void onewayWritesNothing();
    void refusesReplyMessages();
    void eventHooks_data();
    void eventHooks();
};

void TestProtocolWire::structures_data()
{
    QTest::addColumn<QByteArray>("actual");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArray>("reencoded");

    // Decodes the expected bytes into a fresh T and encodes that again, so a row fails if either
    // direction is wrong.
    auto row = [](const char *name, const auto &value, const char *bytes) {
        using T = std::decay_t<decltype(value)>;
        T back;
        test::decode(wire(bytes), back);
        QTest::newRow(name) << test::encode(value) << wire(bytes) << test::encode(back);
    };

    // returnType is written even when never set, as i32 field 1 with value 0, followed by the stop
    // byte 00.
    row("AcquireImageResult default", AcquireImageResult(), "08 0001 00000000 00");
    row("DeviceNetEnvironment default", DeviceNetEnvironment(), "08 0001 00000000 00");

    DeviceNetEnvironment env;
    env.returnType = ActionNotAllowed;
    Ethernet eth;
    eth.__set_ipAddress("10.0.0.2");
    eth.__set_subNetMask("255.0.0.0");
    eth.__set_dhcpFlag(true);
    eth.__set_gateWayAddress("10.0.0.1");
    eth.__set_dns1Address("8.8.8.8");
    // An empty string set through its setter is still sent, with length 0.
    eth.__set_dns2Address("");
    env.__set_ethernet(eth);
    row("DeviceNetEnvironment full", env,
        "08 0001 00000001 0C 0002"
        " 0B 0001 00000008 '10.0.0.2' 0B 0002 00000009 '255.0.0.0' 02 0003 01"
        " 0B 0004 00000008 '10.0.0.1' 0B 0005 00000007 '8.8.8.8' 0B 0006 00000000 00"
        " 00");

    // A default Image sends all four members, including rawData as a zero-length string.
    row("Image default", Image(), "08 0001 00000000 08 0002 00000000 0B 0003 00000000 08 0004 00000000 00");
    row("Image", tinyImage(), "08 0001 00000002 08 0002 00000001 0B 0003 00000002 00FF 08 0004 00000018 00");
    row("ResultCollector default", ResultCollector(), "08 0001 00000000 00");
    row("ResultCollector with image and codes", fullCollector(), kFullCollector);

    JobVersion version;
    version.version = "1.2";
    version.__set_major(1);
    version.__set_minor(2);
    version.__set_revision(-3);
    // major, minor and revision are i16 fields, so -3 is written as FFFD.
    row("JobVersion full", version, "0B 0001 00000003 '1.2' 06 0002 0001 06 0003 0002 06 0004 FFFD 00");
    row("JobVersion default", JobVersion(), "0B 0001 00000000 00");

    PackageType upload;
    upload.pack = std::string("\x00\x01\x00", 3);
    upload.result = true; // stored without the setter: not sent
    row("PackageType upload", upload, "0B 0001 00000003 000100 00");
    PackageType backup;
    backup.__set_result(false);
    // pack is sent even when empty, and result goes out once set, here as the bool byte 00.
    row("PackageType backup answer", backup, "0B 0001 00000000 02 0002 00 00");

    StartSmartAutoLearnParameters smart;
    smart.__set_arrIndex(120000);
    smart.__set_include1D(false);
    smart.__set_include2D(true);
    // 120000 is 0001D4C0 in hex.
    row("StartSmartAutoLearnParameters", smart, "08 0001 0001D4C0 02 0002 00 02 0003 01 00");

    ImageAutoLearnResult learned;
    learned.returnType = AutolearnStopped;
    learned.__set_percent(100);
    learned.__set_paramResult({{20001, "x"}, {10001, "5"}});
    // Map entries go out in ascending key order, 10001 (2711) before 20001 (4E21), although they
    // were given the other way round. percent 100 is the i16 0064.
    row("ImageAutoLearnResult", learned,
        "08 0001 00000008 06 0002 0064 0D 0004 08 0B 00000002"
        " 00002711 00000001 '5' 00004E21 00000001 'x' 00");

    DeviceInfo info;
    // A default DeviceInfo sends only the stop byte, and deviceName alone goes out as field 6.
    row("DeviceInfo default", info, "00");
    info.__set_deviceName("R1");
    row("DeviceInfo name only", info, "0B 0006 00000002 'R1' 00");
}

void TestProtocolWire::structures()
{
    QFETCH(QByteArray, actual);
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, reencoded);
    // toHex with a separator makes a failing comparison print readable byte lists.
    QCOMPARE(actual.toHex(' '), expected.toHex(' '));
    QCOMPARE(reencoded.toHex(' '), expected.toHex(' '));
}

// 9 is outside SymbologyType's table, yet it is encoded, decoded and encoded again unchanged, and
// nothing else is written because no optional member is set.
void TestProtocolWire::requiredFieldGoesOutUnchecked()
{
    BarcodeResult code;
    code.symbologyType = static_cast<SymbologyType>(9);
    const QByteArray bytes = test::encode(code);
    QCOMPARE(bytes.toHex(' '), wire("08 0001 00000009 00").toHex(' '));
    BarcodeResult back;
    test::decode(bytes, back);
    QCOMPARE(int(back.symbologyType), 9);
    QCOMPARE(test::encode(back), bytes);
}

void TestProtocolWire::callMessages_data()
{
    QTest::addColumn<QByteArray>("actual");
    QTest::addColumn<QByteArray>("expected");

    // Captures the bytes each call writes. send_ methods write only the call, and the two oneway
    // operations write a type 04 message and read nothing, which works because the MemoryClient
    // input is empty.
    auto sent = [](auto call) {
        MemoryClient c;
        call(c.client);
        return c.sent();
    };
    QTest::newRow("string argument") << sent([](DeviceServiceClient &c) {
        // The name length 00000012 is 18, the length of StartDeviceService, and the sequence id
        // written is 0.
        c.send_StartDeviceService("127.0.0.1");
    }) << wire("80010001 00000012 'StartDeviceService' 00000000 0B 0001 00000009 '127.0.0.1' 00");
    QTest::newRow("i32 argument") << sent([](DeviceServiceClient &c) { c.send_AcquireImage(5); })
                                  << wire("80010001 0000000C 'AcquireImage' 00000000 08 0001 00000005 00");
    // The second argument is written as field 2.
    QTest::newRow("string and i32 with id 2")
        << sent([](DeviceServiceClient &c) { c.send_SetParameterByXML("<a/>", 4); })
        << wire("80010001 00000011 'SetParameterByXML' 00000000 0B 0001 00000004 '<a/>' 08 0002 00000004 00");
    QTest::newRow("bool argument") << sent([](DeviceServiceClient &c) { c.send_HandshakeOnSwitchTriggerMode(true); })
                                   << wire("80010001 0000001C 'HandshakeOnSwitchTriggerMode' 00000000 02 0001 01 00");
    QTest::newRow("structure argument") << sent([](DeviceServiceClient &c) {
        c.send_SetDeviceEnvironment(DeviceNetEnvironment());
    }) << wire("80010001 00000014 'SetDeviceEnvironment' 00000000 0C 0001 08 0001 00000000 00 00");
    QTest::newRow("image argument")
        << sent([](DeviceServiceClient &c) { c.send_SetExtraImage(tinyImage()); })
        << wire("80010001 0000000D 'SetExtraImage' 00000000 0C 0001"
                " 08 0001 00000002 08 0002 00000001 0B 0003 00000002 00FF 08 0004 00000018 00 00");
    QTest::newRow("no arguments") << sent([](DeviceServiceClient &c) { c.send_GetStatistics(); })
                                  << wire("80010001 0000000D 'GetStatistics' 00000000 00");
    QTest::newRow("oneway EndDeviceService") << sent([](DeviceServiceClient &c) { c.EndDeviceService(); })
                                             << wire("80010004 00000010 'EndDeviceService' 00000000 00");
    QTest::newRow("oneway RestartDevice") << sent([](DeviceServiceClient &c) { c.RestartDevice(); })
                                          << wire("80010004 0000000D 'RestartDevice' 00000000 00");
}

void TestProtocolWire::callMessages()
{
    QFETCH(QByteArray, actual);
    QFETCH(QByteArray, expected);
    QCOMPARE(actual.toHex(' '), expected.toHex(' '));
}

void TestProtocolWire::replies()
{
    {
        // The result of a two-way call comes back as field 0 of the reply; here it is a string.
        MemoryClient c(wire("80010002 0000000D 'GetStatistics' 00000000 0B 0000 00000003 'abc' 00"));
        std::string stats = "old";
        c.client.GetStatistics(stats);
        QCOMPARE(stats, std::string("abc"));
        // The whole reply must be read, leaving nothing behind for a following call.
        QCOMPARE(c.in->available_read(), 0u);
    }
    {
        // Any sequence id is accepted; undeclared fields around success are skipped.
        MemoryClient c(wire("80010002 0000000F 'ResetStatistics' 0000002A"
                            " 0B 0005 00000001 'z' 02 0000 01 0C 0007 08 0001 00000001 00 00"));
        QVERIFY(c.client.ResetStatistics());
    }
    {
        MemoryClient c(wire("80010002 00000012 'StartDeviceService' 00000000 08 0000 00000009 00"));
        // 9 is returned as it arrived.
        QCOMPARE(int(c.client.StartDeviceService("10.0.0.1")), 9);
    }
    {
        // The collector arrives wrapped as struct field 0, and decoding it must rebuild
        // fullCollector exactly.
        MemoryClient c(wire("80010002 00000011 'GetImageAndResult' 00000000 0C 0000 ") + wire(kFullCollector)
                       + wire("00"));
        ResultCollector collector;
        c.client.GetImageAndResult(collector, 10000);
        QVERIFY(collector == fullCollector());
        // The call carries its i32 argument 10000 as 00002710.
        QCOMPARE(c.sent().toHex(' '),
                 wire("80010001 00000011 'GetImageAndResult' 00000000 08 0001 00002710 00").toHex(' '));
    }
    {
        // SetTimeStamp has no result, so an empty reply is read to its end.
        MemoryClient c(wire("80010002 0000000C 'SetTimeStamp' 00000000 00"));
        c.client.SetTimeStamp("now");
        QCOMPARE(c.in->available_read(), 0u);
    }
    {
        // SetTimeStamp checks no result at all.
        MemoryClient c(wire("80010002 0000000C 'SetTimeStamp' 00000000 08 0000 00000001 00"));
        c.client.SetTimeStamp("now");
    }
}

// Replies without a usable field 0: the field is absent, has the wrong type, or comes under
// another id. Each case must raise MISSING_RESULT with the text "<op> failed: unknown result".
void TestProtocolWire::missingResult_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("op");
    QTest::newRow("no field 0") << wire("80010002 0000000C 'AcquireImage' 00000000 00") << "AcquireImage";
    QTest::newRow("field 0 of another type")
        << wire("80010002 0000000C 'AcquireImage' 00000000 08 0000 00000001 00") << "AcquireImage";
    QTest::newRow("bool result as i32") << wire("80010002 0000000F 'ResetStatistics' 00000000 08 0000 00000001 00")
                                        << "ResetStatistics";
    QTest::newRow("string result missing")
        << wire("80010002 0000000C 'GetTimestamp' 00000000 0B 0001 00000001 'x' 00") << "GetTimestamp";
}

void TestProtocolWire::missingResult()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, op);
    MemoryClient c(reply);
    try {
        if (op == "AcquireImage") {
            AcquireImageResult r;
            c.client.AcquireImage(r, 0);
        } else if (op == "ResetStatistics") {
            c.client.ResetStatistics();
        } else {
            std::string s = "kept";
            // On failure GetTimestamp must leave its output untouched; rethrowing lets the outer
            // handler check the exception.
            try {
                c.client.GetTimestamp(s);
            } catch (...) {
                QCOMPARE(s, std::string("kept"));
                throw;
            }
        }
        // Reaching this line means the call returned normally.
        QFAIL("no exception");
    } catch (const TApplicationException &e) {
        QCOMPARE(int(e.getType()), int(TApplicationException::MISSING_RESULT));
        QCOMPARE(QString(e.what()), op + " failed: unknown result");
    }
    // Even a reply that fails is read to its end.
    QCOMPARE(c.in->available_read(), 0u);
}

void TestProtocolWire::exceptionReplyIsConsumed()
{
    // The exception message carries its text as field 1 and its type as field 2. The client must
    // read all of it so that the GetStatistics reply queued behind it decodes cleanly.
    MemoryClient c(wire("80010003 0000000C 'GetTimestamp' 00000000 0B 0001 00000004 'boom' 08 0002 00000006 00"
                        "80010002 0000000D 'GetStatistics' 00000000 0B 0000 00000002 'ok' 00"));
    std::string ts;
    try {
        c.client.GetTimestamp(ts);
        QFAIL("no exception");
    } catch (const TApplicationException &e) {
        // Type 6 reaches the caller exactly as it was sent.
        QCOMPARE(int(e.getType()), 6);
        QCOMPARE(QString(e.what()), QString("boom"));
    }
    std::string stats;
    c.client.GetStatistics(stats);
    QCOMPARE(stats, std::string("ok"));
}

// Each row offers a message that is not GetStatistics' reply. The client must throw rather than
// take its field 0, and must leave its output unchanged.
void TestProtocolWire::otherMessageNeverCountsAsResult_data()
{
    QTest::addColumn<QByteArray>("reply");
    const QByteArray body = wire("0B 0000 00000002 'ok' 00");
    QTest::newRow("name with a suffix") << wire("80010002 0000000E 'GetStatisticsX' 00000000") + body;
    QTest::newRow("name cut short") << wire("80010002 0000000C 'GetStatistic' 00000000") + body;
    QTest::newRow("call instead of reply") << wire("80010001 0000000D 'GetStatistics' 00000000") + body;
    QTest::newRow("oneway instead of reply") << wire("80010004 0000000D 'GetStatistics' 00000000") + body;
    QTest::newRow("other reply, then the right one")
        << wire("80010002 0000000C 'GetTimestamp' 00000000 0B 0000 00000001 't' 00")
               + wire("80010002 0000000D 'GetStatistics' 00000000") + body;
}

void TestProtocolWire::otherMessageNeverCountsAsResult()
{
    QFETCH(QByteArray, reply);
    MemoryClient c(reply);
    std::string stats = "before";
    QVERIFY_EXCEPTION_THROWN(c.client.GetStatistics(stats), apache::thrift::TException);
    QCOMPARE(stats, std::string("before"));
}

// Decoding into an existing DeviceInfo only overwrites members present in the reply: loaderVersion
// arrives, while deviceName keeps its earlier value and presence flag.
void TestProtocolWire::structResultKeepsUnsentMembers()
{
    MemoryClient c(wire("80010002 00000014 'GetDeviceGeneriaInfo' 00000000 0C 0000 0B 0001 00000001 'L' 00 00"));
    DeviceInfo info;
    info.__set_deviceName("before");
    c.client.GetDeviceGeneriaInfo(info);
    QCOMPARE(info.loaderVersion, std::string("L"));
    QVERIFY(info.__isset.loaderVersion);
    QCOMPARE(info.deviceName, std::string("before"));
    QVERIFY(info.__isset.deviceName);
}

// Pairs each request with the exact reply the processor writes. ScriptedHandler inherits
// DeviceServiceNull, so only GetTimestamp gives a scripted answer; the others answer with the
// zero, false or empty values the rows show.
void TestProtocolWire::processorReplies_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("string result") << wire("80010001 0000000D 'GetStatistics' 00000000 00")
                                   << wire("80010002 0000000D 'GetStatistics' 00000000 0B 0000 00000000 00");
    // The reply copies the request's sequence id, here the largest positive i32; FFFFFFFF below is
    // copied the same way.
    QTest::newRow("enum result, sequence id copied")
        << wire("80010001 00000012 'StartDeviceService' 7FFFFFFF 0B 0001 00000003 '1.2' 00")
        << wire("80010002 00000012 'StartDeviceService' 7FFFFFFF 08 0000 00000000 00");
    QTest::newRow("bool result") << wire("80010001 00000010 'ResetDiagnostics' 00000000 00")
                                 << wire("80010002 00000010 'ResetDiagnostics' 00000000 02 0000 00 00");
    QTest::newRow("empty structure result") << wire("80010001 00000014 'GetDeviceGeneriaInfo' 00000005 00")
                                            << wire("80010002 00000014 'GetDeviceGeneriaInfo' 00000005 0C 0000 00 00");
    QTest::newRow("structure result")
        << wire("80010001 0000000C 'AcquireImage' FFFFFFFF 08 0001 00000001 00")
        << wire("80010002 0000000C 'AcquireImage' FFFFFFFF 0C 0000 08 0001 00000000 00 00");
    QTest::newRow("i32 result") << wire("80010001 0000000D 'SetCurrentJob' 00000000 0C 0001 0B 0001 00000000 00 00")
                                << wire("80010002 0000000D 'SetCurrentJob' 00000000 08 0000 00000000 00");
    QTest::newRow("void result") << wire("80010001 0000000C 'SetTimeStamp' 00000000 0B 0001 00000001 'x' 00")
                                 << wire("80010002 0000000C 'SetTimeStamp' 00000000 00");
    // An argument of the wrong type is skipped rather than refused, and the handler still answers.
    QTest::newRow("handler result, wrong argument type skipped")
        << wire("80010001 0000000C 'GetTimestamp' 00000000 08 0001 00000001 00")
        << wire("80010002 0000000C 'GetTimestamp' 00000000 0B 0000 00000004 '2026' 00");
    // A type 04 message naming a two-way operation still gets a reply.
    QTest::newRow("two-way operation sent as oneway still replies")
        << wire("80010004 0000000D 'GetStatistics' 00000003 00")
        << wire("80010002 0000000D 'GetStatistics' 00000003 0B 0000 00000000 00");
    // The missing nested field does not stop the call, and the default answer false is returned.
    QTest::newRow("structure argument with nested required field missing")
        << wire("80010001 00000012 'SendImageAndResult' 00000000 0C 0001 08 0001 00000000 00 00")
        << wire("80010002 00000012 'SendImageAndResult' 00000000 02 0000 00 00");
}

void TestProtocolWire::processorReplies()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    DeviceServiceProcessor processor(std::make_shared<ScriptedHandler>());
    QCOMPARE(serve(processor, request).toHex(' '), reply.toHex(' '));
}

// An unknown name gets an exception message of type 1 whose text is "Invalid method name: " plus
// the name in apostrophes, the 27 bytes. The text lengths follow from this: 21 + 2 + 4 = 27 (001B)
// for Nope, 35 (0023) for gettimestamp, 49 (0031) for the prefixed name and 23 (0017) for an empty
// name.
void TestProtocolWire::unknownNames_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    const QByteArray next = wire("80010001 0000000C 'GetTimestamp' 00000001 00");
    const QByteArray nextReply = wire("80010002 0000000C 'GetTimestamp' 00000001 0B 0000 00000004 '2026' 00");
    // The arguments nest lists and maps of structures, and all of them must be skipped so the
    // GetTimestamp call after them is still served.
    QTest::newRow("nested arguments skipped")
        << wire("80010001 00000004 'Nope' 00000009"
                " 0C 0001 0F 0002 0C 00000002 08 0001 00000001 00 0D 0003 08 0B 00000001 00000001 00000001 'v' 00 00"
                " 0D 0002 08 0C 00000001 00000005 0C 0001 00 00 00")
               + next
        << wire("80010003 00000004 'Nope' 00000009"
                " 0B 0001 0000001B 'Invalid method name: ' 27 'Nope' 27 08 0002 00000001 00")
               + nextReply;
    // Name matching is case-sensitive.
    QTest::newRow("other letter case")
        << wire("80010001 0000000C 'gettimestamp' 00000002 00") + next
        << wire("80010003 0000000C 'gettimestamp' 00000002"
                " 0B 0001 00000023 'Invalid method name: ' 27 'gettimestamp' 27 08 0002 00000001 00")
               + nextReply;
    // The processor does not strip a service prefix from the name.
    QTest::newRow("service prefix")
        << wire("80010001 0000001A 'DeviceService.GetTimestamp' 00000000 00")
        << wire("80010003 0000001A 'DeviceService.GetTimestamp' 00000000"
                " 0B 0001 00000031 'Invalid method name: ' 27 'DeviceService.GetTimestamp' 27 08 0002 00000001 00");
    QTest::newRow("empty name")
        << wire("80010001 00000000 00000004 00")
        << wire("80010003 00000000 00000004 0B 0001 00000017 'Invalid method name: ' 27 27 08 0002 00000001 00");
}

void TestProtocolWire::unknownNames()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    DeviceServiceProcessor processor(std::make_shared<ScriptedHandler>());
    QCOMPARE(serve(processor, request).toHex(' '), reply.toHex(' '));
}

// A runtime_error from the handler becomes an exception reply of type 0 carrying the error's text,
// with the request's sequence id 00000011 copied.
void TestProtocolWire::handlerThrows()
{
    auto handler = std::make_shared<ScriptedHandler>();
    handler->throwTimestamp = true;
    DeviceServiceProcessor processor(handler);
    QCOMPARE(serve(processor, wire("80010001 0000000C 'GetTimestamp' 00000011 00")).toHex(' '),
             wire("80010003 0000000C 'GetTimestamp' 00000011"
                  " 0B 0001 0000000C 'clock broken' 08 0002 00000000 00")
                 .toHex(' '));

    // The C++ client hands the peer's exception to its caller.
    MemoryClient c(serve(processor, wire("80010001 0000000C 'GetTimestamp' 00000000 00")));
    std::string ts;
    try {
        c.client.GetTimestamp(ts);
        QFAIL("no exception");
    } catch (const TApplicationException &e) {
        // Type 0 arrives on the client side as TApplicationException::UNKNOWN.
        QCOMPARE(int(e.getType()), int(TApplicationException::UNKNOWN));
        QCOMPARE(QString(e.what()), QString("clock broken"));
    }
}

// Oneway operations write nothing, even when they arrive as a normal call (type 01) and even when
// the handler throws. restarts shows that the handler still ran.
void TestProtocolWire::onewayWritesNothing()
{
    auto handler = std::make_shared<ScriptedHandler>();
    DeviceServiceProcessor processor(handler);
    bool accepted = false;
    QVERIFY(serve(processor, wire("80010004 00000010 'EndDeviceService' 00000000 00"), &accepted).isEmpty());
    QVERIFY(accepted);
    QVERIFY(serve(processor, wire("80010001 00000010 'EndDeviceService' 00000000 00")).isEmpty());
    QVERIFY(serve(processor, wire("80010001 0000000D 'RestartDevice' 00000000 00")).isEmpty());
    // The RestartDevice sent as a normal call above still reached the handler.
    QCOMPARE(handler->restarts, 1);
    handler->throwRestart = true;
    QVERIFY(serve(processor, wire("80010004 0000000D 'RestartDevice' 00000000 00"), &accepted).isEmpty());
    QVERIFY(accepted);
    QCOMPARE(handler->restarts, 2);
}

// Reply and exception messages sent to the processor are refused, so nothing is written and
// process returns false.
void TestProtocolWire::refusesReplyMessages()
{
    DeviceServiceProcessor processor(std::make_shared<ScriptedHandler>());
    for (const char *type : {"80010002", "80010003"}) {
        bool accepted = true;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("received invalid message type"));
        // The refusal is reported through GlobalOutput, so that output is routed into qWarning,
        // where ignoreMessage expects it.
        apache::thrift::GlobalOutput.setOutputFunction([](const char *msg) { qWarning("%s", msg); });
        const QByteArray out = serve(processor, wire(type) + wire("0000000D 'GetStatistics' 00000000 00"), &accepted);
        // Restored before any check, because a failing QVERIFY returns early and would leave later
        // tests with the redirected output.
        apache::thrift::GlobalOutput.setOutputFunction(apache::thrift::TOutput::errorTimeWrapper);
        QVERIFY(out.isEmpty());
        QVERIFY(!accepted);
    }
}

// Expected hook order: getContext, preRead and postRead, then preWrite and postWrite for a reply,
// asyncComplete for a oneway call, or handlerError when the handler throws, with freeContext last.
// Names carry the service prefix, and an unknown name triggers no hook.
void TestProtocolWire::eventHooks_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("throws");
    QTest::addColumn<QStringList>("hooks");
    const QString ts = "DeviceService.GetTimestamp";
    const QString rd = "DeviceService.RestartDevice";
    QTest::newRow("reply") << wire("80010001 0000000C 'GetTimestamp' 00000000 00") << false
                           << QStringList{"getContext " + ts, "preRead " + ts,   "postRead " + ts,
                                          "preWrite " + ts,   "postWrite " + ts, "freeContext " + ts};
    // When the handler throws, no preWrite or postWrite is recorded, even though an exception
    // reply is written.
    QTest::newRow("reply, handler throws") << wire("80010001 0000000C 'GetTimestamp' 00000000 00") << true
                                           << QStringList{"getContext " + ts, "preRead " + ts, "postRead " + ts,
                                                          "handlerError " + ts, "freeContext " + ts};
    QTest::newRow("oneway") << wire("80010004 0000000D 'RestartDevice' 00000000 00") << false
                            << QStringList{"getContext " + rd, "preRead " + rd, "postRead " + rd, "asyncComplete " + rd,
                                           "freeContext " + rd};
    QTest::newRow("oneway, handler throws") << wire("80010004 0000000D 'RestartDevice' 00000000 00") << true
                                            << QStringList{"getContext " + rd, "preRead " + rd, "postRead " + rd,
                                                           "handlerError " + rd, "freeContext " + rd};
    QTest::newRow("unknown name") << wire("80010001 00000003 'Foo' 00000000 00") << false << QStringList{};
}

void TestProtocolWire::eventHooks()
{
    QFETCH(QByteArray, request);
    QFETCH(bool, throws);
    QFETCH(QStringList, hooks);
    auto handler = std::make_shared<ScriptedHandler>();
    // One flag row sets both throw switches, so the same rows cover GetTimestamp and
    // RestartDevice.
    handler->throwTimestamp = throws;
    handler->throwRestart = throws;
    DeviceServiceProcessor processor(handler);
    auto events = std::make_shared<RecordingEvents>();
    processor.setEventHandler(events);
    serve(processor, request);
    QCOMPARE(events->calls, hooks);
}

QTEST_GUILESS_MAIN(TestProtocolWire)
#include "tst_wire.moc"

/*
 * Tests how the binary protocol reads generated structures, client replies and processor calls
 * when the input is malformed, oversized, truncated, corrupted or delivered in pieces.
 * Hand-written byte sequences are built with wire(), and the decoded values, the exception types
 * and the bytes left unread are checked. initTestCase first caps the process address space, so
 * that any allocation sized from a hostile length fails loudly instead of succeeding. The last
 * test pushes large images through a buffered transport over an inner transport that returns
 * odd-sized pieces.
 */
#include "tests/support/ThriftTestUtil.h"

#include <QtTest>

#include <random>
#include <sys/resource.h>
#include <unistd.h>

using namespace thrift;
using test::wire;
using apache::thrift::TException;
using apache::thrift::protocol::TProtocolException;

namespace {

// A collector with one populated result, two identical barcodes and an 8-byte image, plus one
// empty result; the truncation, corruption and large-field tests all start from its encoding.
ResultCollector sampleCollector()
{
    BarcodeResult code;
    code.symbologyType = k1DSymbology;
    code.__set_symbology1D(CODE128);
    code.__set_quadrilateral(Quadrilateral());
    code.__set_moduleSize(0.25);
    code.__set_codeContent("0123456789");
    code.__set_decodingTimeMs(3);
    ImageDecodingResult decoded;
    Image image;
    image.width = 4;
    image.height = 2;
    image.rawData = std::string(8, '\x7f');
    image.format = Grayscale8;
    decoded.__set_image(image);
    decoded.__set_imageResult({code, code});
    decoded.__set_status(kDecodeFailure);
    ResultCollector collector;
    collector.__set_results({{10000, decoded}, {20000, ImageDecodingResult()}});
    return collector;
}

// "n" structures nested inside each other, as the value of field 9.
QByteArray nestedField(int n)
{
    // The n opening headers are followed by n zero stop bytes, one closing each structure; n = 3
    // gives the headers 0C 0009, 0C 0001, 0C 0001 and then three zeros.
    QByteArray bytes = wire("0C 0009");
    for (int i = 1; i < n; ++i)
        bytes += wire("0C 0001");
    bytes += QByteArray(n, '\0');
    return bytes;
}

// The width, height and raw-data fields of an Image (2, 1 and "ab", as the tests assert);
// kImageFormat adds the format field, which decodes as Grayscale8.
const QByteArray kImageFields = wire("08 0001 00000002 08 0002 00000001 0B 0003 00000002 'ab'");
const QByteArray kImageFormat = wire("08 0004 00000018");

// Returns the TProtocolException type thrown by f, or -1 when f returns normally; other exceptions
// pass through to the caller.
int protocolErrorType(const std::function<void()> &f)
{
    try {
        f();
    } catch (const TProtocolException &e) {
        return e.getType();
    }
    return -1;
}

} // namespace

class TestProtocolReading : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void missingRequiredField();
    void unknownFieldsSkipped_data();
    void unknownFieldsSkipped();
    void wrongTypeSkipped();
    void mapAndListRules();
    void readDoesNotReset();
    void depthLimit();
    void hugeClaims_data();
    void hugeClaims();
    void truncated();
    void garbled();
    void largeFieldsThroughTheBufferedTransport_data();
    void largeFieldsThroughTheBufferedTransport();
};

void TestProtocolReading::initTestCase()
{
    // A huge allocation must fail the test as bad_alloc instead of passing quietly on a
    // machine with enough memory: cap the address space well below such claims.
    long pages = 0;
    QFile statm("/proc/self/statm");
    QVERIFY(statm.open(QIODevice::ReadOnly));
    // The first field of statm is the total program size in pages; the cap is that size plus 768
    // MiB, both soft and hard, and it holds for every later test in this process.
    pages = statm.readAll().split(' ').value(0).toLong();
    const rlim_t cap = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(768) << 20);
    rlimit limit{cap, cap};
    QCOMPARE(setrlimit(RLIMIT_AS, &limit), 0);
}

void TestProtocolReading::missingRequiredField()
{
    Image image;
    try {
        // The stop byte ends the image without its format field, so reading fails as invalid data,
        // yet the fields already read stay in the object.
        test::decode(kImageFields + wire("00"), image);
        QFAIL("no exception");
    } catch (const TProtocolException &e) {
        QCOMPARE(int(e.getType()), int(TProtocolException::INVALID_DATA));
        QCOMPARE(QString(e.what()), QString("TProtocolException: Invalid data"));
    }
    QCOMPARE(image.width, 2);
    QCOMPARE(image.height, 1);
    QCOMPARE(image.rawData, std::string("ab"));

    // The structure was consumed to its end: what follows is read in step.
    auto buffer = test::memoryBuffer(wire("0C 0002") + kImageFields + wire("00 08 0001 00000004 00"));
    auto proto = binaryProtocol(buffer);
    StartCodeAutoLearnParameters params;
    QCOMPARE(protocolErrorType([&] { params.read(proto.get()); }), int(TProtocolException::INVALID_DATA));
    // The 8 bytes left are exactly the trailing i32 field (1 + 2 + 4 bytes) and the outer stop
    // byte, so reading stopped right after the image's own stop byte.
    QCOMPARE(buffer->available_read(), 8u);
}

void TestProtocolReading::unknownFieldsSkipped_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("i32") << wire("08 0009 00000001");
    QTest::newRow("string") << wire("0B 0009 00000003 'xyz'");
    QTest::newRow("double") << wire("04 0009 3FF0000000000000");
    QTest::newRow("bool") << wire("02 0009 01");
    QTest::newRow("i64") << wire("0A 0009 0000000000000001");
    QTest::newRow("struct") << wire("0C 0009 08 0001 00000001 0F 0002 0B 00000001 00000000 00");
    QTest::newRow("list") << wire("0F 0009 08 00000002 00000001 00000002");
    QTest::newRow("map") << wire("0D 0009 0B 0C 00000001 00000001 'k' 00");
    QTest::newRow("set") << wire("0E 0009 06 00000001 0001");
    // Field 1 is width, declared as i32; sent as a string, it is skipped, and width keeps the
    // value read earlier.
    QTest::newRow("known id 1 with another type") << wire("0B 0001 00000001 'x'");
}

void TestProtocolReading::unknownFieldsSkipped()
{
    QFETCH(QByteArray, field);
    Image image;
    // The format field placed after the skipped field must still land correctly, which shows that
    // the skip consumed exactly that field's bytes.
    QCOMPARE(test::decode(kImageFields + field + kImageFormat + wire("00"), image), 0u);
    QCOMPARE(image.width, 2);
    QCOMPARE(int(image.format), int(Grayscale8));
    QCOMPARE(image.rawData, std::string("ab"));
}

void TestProtocolReading::wrongTypeSkipped()
{
    Fov fov;
    // The mismatched field 1 is skipped without storing anything, and reading continues: heightMm
    // is stored before the invalid-data exception is raised at the end.
    QCOMPARE(protocolErrorType([&] { test::decode(wire("0B 0001 00000001 '7' 08 0002 00000005 00"), fov); }),
             int(TProtocolException::INVALID_DATA));
    QCOMPARE(fov.widthMm, 0);
    QCOMPARE(fov.heightMm, 5);
}

void TestProtocolReading::mapAndListRules()
{
    ImageAutoLearnResult learned;
    // Both map entries use key 7; the later value replaces the earlier one, leaving one entry.
    test::decode(wire("08 0001 00000000 0D 0004 08 0B 00000002 00000007 00000001 'a' 00000007 00000001 'b' 00"),
                 learned);
    QCOMPARE(learned.paramResult.size(), size_t(1));
    QCOMPARE(learned.paramResult.at(7), std::string("b"));

    // Element types announced by the wire are not compared with the declared ones.
    ImageDecodingResult decoded;
    // An empty list is accepted whether it announces struct or i32 elements, and it still marks
    // the field as set.
    test::decode(wire("0F 0002 0C 00000000 00"), decoded);
    QVERIFY(decoded.__isset.imageResult);
    QVERIFY(decoded.imageResult.empty());
    test::decode(wire("0F 0002 08 00000000 00"), decoded);
    QVERIFY(decoded.imageResult.empty());
}

void TestProtocolReading::readDoesNotReset()
{
    BarcodeResult code;
    code.__set_codeContent("kept");
    code.__set_angle(45);
    // read stores only the fields present on the wire: the earlier content and angle stay,
    // together with their set flags.
    test::decode(wire("08 0001 00000003 08 0005 00000000 00"), code);
    QCOMPARE(int(code.symbologyType), 3);
    QVERIFY(code.__isset.symbologyVericode);
    QCOMPARE(code.codeContent, std::string("kept"));
    QVERIFY(code.__isset.codeContent && code.__isset.angle);
}

void TestProtocolReading::depthLimit()
{
    // The image is depth 1; its nested field reaches 1 + n. The limit is 64.
    Image image;
    QCOMPARE(test::decode(kImageFields + nestedField(63) + kImageFormat + wire("00"), image), 0u);
    QCOMPARE(
        protocolErrorType([&] { test::decode(kImageFields + nestedField(64) + kImageFormat + wire("00"), image); }),
        int(TProtocolException::DEPTH_LIMIT));
    // Far too deep: fails the same way, without exhausting the stack.
    QCOMPARE(protocolErrorType([&] { test::decode(kImageFields + nestedField(100000) + wire("00"), image); }),
             int(TProtocolException::DEPTH_LIMIT));

    // The protocol's depth counter is restored after the failure.
    auto buffer = test::memoryBuffer(kImageFields + nestedField(64) + wire("00") + kImageFields + kImageFormat
                                     + wire("00"));
    auto proto = binaryProtocol(buffer);
    QCOMPARE(protocolErrorType([&] { image.read(proto.get()); }), int(TProtocolException::DEPTH_LIMIT));
    QCOMPARE(proto->getRecursionLimit(), 64u);
}

void TestProtocolReading::hugeClaims_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reader");
    // 30 bytes: a code auto-learn result whose code list claims 100 million codes.
    const QByteArray thirty = wire("08 0001 00000000 0F 0003 0C 05F5E100 08 0001 00000001 08 0003 00000065 00");
    QTest::newRow("30-byte structure, 100 million codes") << thirty << "struct";
    QTest::newRow("30-byte call, 10 million structures to skip")
        << wire("80010001 00000003 'Zap' 00000000 0F 0001 0C 00989680 0B 0002 7FFFFFF0") << "processor";
    QTest::newRow("call with a 2 GB image")
        << wire("80010001 0000000D 'SetExtraImage' 00000000 0C 0001 08 0001 00000001 08 0002 00000001 0B 0003 7FFFFFF0")
        << "processor";
    QTest::newRow("reply with a 2 GB string")
        << wire("80010002 0000000D 'GetStatistics' 00000000 0B 0000 7FFFFFFF 'abc'") << "client";
    QTest::newRow("reply with 2 billion codes")
        << wire("80010002 00000017 'GetSmartAutoLearnResult' 00000000 0C 0000 08 0001 00000000 0F 0004 0C 7FFFFFFF")
        << "client";
    QTest::newRow("map of 2 billion images")
        << wire("80010001 00000012 'SendImageAndResult' 00000000 0C 0001 08 0001 00000000 0D 0002 08 0C 7FFFFFFF")
        << "processor";
    QTest::newRow("negative list size") << wire("08 0001 00000000 0F 0003 0C FFFFFFFF") << "struct";
    QTest::newRow("message name of 2 GB") << wire("80010001 7FFFFFFF 'Get'") << "processor";
}

// Every row must end in a TException: with the address-space cap in place, an allocation sized
// from the claim would raise bad_alloc instead and fail the test, because bad_alloc is not caught
// here.
void TestProtocolReading::hugeClaims()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reader);
    auto in = test::memoryBuffer(bytes);
    auto out = test::memoryBuffer();
    auto inProto = binaryProtocol(in);
    try {
        if (reader == "struct") {
            CodeAutoLearnResult learned;
            learned.read(inProto.get());
        } else if (reader == "processor") {
            DeviceServiceProcessor processor(std::make_shared<DeviceServiceNull>());
            processor.process(inProto, binaryProtocol(out), nullptr);
        } else {
            DeviceServiceClient client(inProto, binaryProtocol(out));
            // The client reply rows are told apart by the method name contained in the bytes.
            if (bytes.contains("GetStatistics")) {
                std::string s;
                client.recv_GetStatistics(s);
            } else {
                SmartAutoLearnResult r;
                client.recv_GetSmartAutoLearnResult(r);
            }
        }
        QFAIL("accepted");
    } catch (const TException &e) {
        qDebug() << e.what();
    }
    // A call that fails to parse must not produce any reply bytes.
    QVERIFY(test::contents(*out).isEmpty());
}

void TestProtocolReading::truncated()
{
    const QByteArray body = test::encode(sampleCollector());
    const QByteArray reply = wire("80010002 00000011 'GetImageAndResult' 00000000 0C 0000") + body + wire("00");
    const QByteArray call = wire("80010001 00000012 'SendImageAndResult' 00000000 0C 0001") + body + wire("00");
    // Every prefix of the reply, from empty up to one byte short of complete, must fail on the
    // client side.
    for (int n = 0; n < reply.size(); ++n) {
        DeviceServiceClient client(binaryProtocol(test::memoryBuffer(reply.left(n))),
                                   binaryProtocol(test::memoryBuffer()));
        ResultCollector collector;
        QVERIFY_EXCEPTION_THROWN(client.recv_GetImageAndResult(collector), TException);
    }
    // Call prefixes start at one byte, and for each one the processor must throw and write
    // nothing.
    for (int n = 1; n < call.size(); ++n) {
        DeviceServiceProcessor processor(std::make_shared<DeviceServiceNull>());
        auto out = test::memoryBuffer();
        QVERIFY_EXCEPTION_THROWN(
            processor.process(binaryProtocol(test::memoryBuffer(call.left(n))), binaryProtocol(out), nullptr),
            TException);
        QVERIFY(test::contents(*out).isEmpty());
    }
}

void TestProtocolReading::garbled()
{
    const QByteArray reply = wire("80010002 00000011 'GetImageAndResult' 00000000 0C 0000")
                             + test::encode(sampleCollector()) + wire("00");
    // A fixed seed makes the 4000 rounds repeat identically from run to run.
    std::mt19937 random(20261212);
    int failures = 0;
    for (int round = 0; round < 4000; ++round) {
        QByteArray bytes = reply;
        // Each round overwrites 1 to 3 random positions with random bytes; a replacement can equal
        // the old byte or leave the data decodable, so only at least one failure is required.
        const int changes = 1 + int(random() % 3);
        for (int i = 0; i < changes; ++i)
            bytes[int(random() % uint32_t(bytes.size()))] = char(random() & 0xff);
        DeviceServiceClient client(binaryProtocol(test::memoryBuffer(bytes)), binaryProtocol(test::memoryBuffer()));
        ResultCollector collector;
        try {
            client.recv_GetImageAndResult(collector);
        } catch (const TException &) {
            ++failures;
        }
        // Anything else (bad_alloc, length_error) escapes and fails the test.
    }
    QVERIFY(failures > 0);
}

void TestProtocolReading::largeFieldsThroughTheBufferedTransport_data()
{
    QTest::addColumn<int>("imageBytes");
    // Smaller than the read buffer, straddling it, and several buffers long.
    QTest::newRow("64 KiB") << 64 * 1024;
    // One row straddles the read buffer, 3 bytes past its size.
    QTest::newRow("1 MiB + 3") << int(kImageReadBufferSize) + 3;
    QTest::newRow("5 MiB") << 5 * 1024 * 1024;
}

void TestProtocolReading::largeFieldsThroughTheBufferedTransport()
{
    QFETCH(int, imageBytes);
    // Two results back to back, so the second starts inside whatever the first read left
    // in the buffer.
    ResultCollector first = sampleCollector();
    first.results.begin()->second.image.rawData.resize(size_t(imageBytes));
    for (size_t i = 0; i < first.results.begin()->second.image.rawData.size(); ++i)
        first.results.begin()->second.image.rawData[i] = char(i * 7 + (i >> 12));
    ResultCollector second = sampleCollector();
    // The second image is half the size plus one, so it ends at a different offset than the first.
    second.results.begin()->second.image.rawData = std::string(size_t(imageBytes) / 2 + 1, '\x5a');
    const QByteArray bytes = test::encode(first) + test::encode(second);

    // The inner transport hands out at most what a socket read might: odd-sized pieces.
    class Trickle : public apache::thrift::transport::TVirtualTransport<Trickle>
    {
    public:
        explicit Trickle(QByteArray data)
            : m_data(std::move(data))
        {
        }
        // Returns at most 300007 bytes per call, a size that does not divide the buffer size, and
        // 0 once all data has been handed out; TVirtualTransport dispatches reads to this method.
        uint32_t read(uint8_t *buf, uint32_t len)
        {
            const uint32_t n = std::min<uint32_t>({len, 300007u, uint32_t(m_data.size() - m_at)});
            std::memcpy(buf, m_data.constData() + m_at, n);
            m_at += int(n);
            return n;
        }
        bool isOpen() const override { return true; }

    private:
        QByteArray m_data;
        int m_at = 0;
    };
    auto transport = makeBufferedTransport(std::make_shared<Trickle>(bytes));
    auto protocol = binaryProtocol(transport);
    ResultCollector back;
    back.read(protocol.get());
    QVERIFY(back == first);
    // The same object is read a second time from the bytes that follow, so the comparison also
    // checks the data the buffer kept past the end of the first collector.
    back.read(protocol.get());
    QVERIFY(back == second);
}

QTEST_GUILESS_MAIN(TestProtocolReading)
#include "tst_reading.moc"

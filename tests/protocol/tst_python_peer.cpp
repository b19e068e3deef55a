/*
 * Checks that the generated C++ Thrift code and a Python peer script agree on the wire, run as the
 * system Python with the Thrift library installed. The peer is started as a subprocess in one of
 * three modes: "encode" prints named hex encodings for byte-for-byte comparison, "serve" prints
 * its port and then answers calls from a C++ client, and "call" drives a C++ processor backed by
 * CppHandler. Both sides build the same sample collector, so equality after a round trip proves
 * that every field survived. initTestCase must run first, because sameBytes reads the encodings it
 * collects into encoded_.
 */
#include "tests/support/ThriftTestUtil.h"

#include <QtTest>
#include "Slack.h"

#include <atomic>

using namespace thrift;
using apache::thrift::TApplicationException;

namespace {

using test::waitMs;

// The same values as sample_collector() of device_peer.py.
ResultCollector samplePeerCollector()
{
    // Fills every optional field of the first barcode, with negative corners, a negative angle and
    // non-ASCII content bytes, so that sign handling and string encoding are both covered; the
    // second barcode sets only its symbology.
    BarcodeResult code1;
    code1.symbologyType = k1DSymbology;
    code1.__set_symbology1D(CODE128);
    Quadrilateral quad;
    quad.corner1.x = 1;
    quad.corner1.y = 2;
    quad.corner2.x = 3;
    quad.corner2.y = 4;
    quad.corner3.x = 5;
    quad.corner3.y = 6;
    quad.corner4.x = -7;
    quad.corner4.y = -8;
    code1.__set_quadrilateral(quad);
    code1.__set_angle(-90);
    code1.__set_pixelPerElement(0.1);
    code1.__set_moduleSize(2.5);
    code1.__set_numberOfCharacters(4);
    code1.__set_codeContent("Ab\xc3\xa9");
    code1.__set_decodingTimeMs(17);
    code1.__set_contentMatched(true);
    BarcodeResult code2;
    code2.symbologyType = k2DSymbology;
    code2.__set_symbology2D(QR);

    Image image;
    image.width = 3;
    image.height = 2;
    // The explicit length of 6 keeps the embedded NUL bytes, which the char-pointer constructor
    // alone would stop at.
    image.rawData = std::string("\x00\x01\x02\x00\xfe\xff", 6);
    image.format = Grayscale8;
    ImageDecodingResult first;
    first.__set_image(image);
    first.__set_imageResult({code1, code2});
    first.__set_processTimeMs(40);
    first.__set_imageAcquiringTimeMs(8);
    first.__set_status(kDecodeSuccess);
    // Only the status is set, so every optional field of this result is absent on the wire.
    ImageDecodingResult second;
    second.__set_status(kDecodeNone);

    ResultCollector collector;
    // returnType is assigned directly rather than through a __set_ call, and result keys 10000 and
    // 20000 pair with the request values the peer tests use.
    collector.returnType = static_cast<ReturnType>(0);
    collector.__set_results({{10000, first}, {20000, second}});
    return collector;
}

// Returns each byte value from 0 to 255 once, in order, so a binary field round trip covers NUL
// and every high byte.
std::string allBytes()
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += char(i);
    return bytes;
}

// Handler for the C++ processor that the Python "call" mode talks to; the counters and the
// collector flag record what the peer sent, so the test can check them after the peer exits.
class CppHandler : public DeviceServiceNull
{
public:
    std::atomic<int> ends{0};
    std::atomic<int> restarts{0};
    std::atomic<bool> collectorMatched{false};

    StartServiceResultEnum StartDeviceService(const std::string &clientIp) override
    {
        // Accepts only a loopback client address; any other address gets the too-many-clients
        // answer.
        return clientIp == "127.0.0.1" ? kServiceStarted : kFailed_TooMuchClientsConnected;
    }
    void EndDeviceService() override { ++ends; }
    void RestartDevice() override { ++restarts; }
    void GetDeviceGeneriaInfo(DeviceInfo &_return) override
    {
        _return.__set_loaderVersion("L1");
        _return.__set_deviceModel("M-100");
        _return.__set_deviceName("C++ reader");
    }
    bool SendImageAndResult(const ResultCollector &imageResult) override
    {
        // Stores the comparison so the test can tell a mismatched collector apart from a call that
        // never arrived.
        collectorMatched = imageResult == samplePeerCollector();
        return collectorMatched;
    }
    void GetImageAndResult(ResultCollector &_return, const int32_t) override { _return = samplePeerCollector(); }
    ReturnType SetParameterByXML(const std::string &content, const int32_t contengLength) override
    {
        // The length is compared with the byte size, not the character count: for the content used
        // by the tests, the 3 bytes of the tag, 2 bytes of one non-ASCII character and 4 bytes of
        // the closing tag make 9.
        return int32_t(content.size()) == contengLength ? static_cast<ReturnType>(0) : WrongParameterValue;
    }
    void GetStatistics(std::string &) override { throw std::runtime_error("statistics unavailable"); }
    void GetTimestamp(std::string &_return) override { _return = "2026-12-12 12:00:00"; }
};

// Owns one run of the peer script with the given mode arguments; the process starts in the
// constructor and is killed in the destructor if it is still running, so a failing test does not
// leave it behind.
class PythonPeer
{
public:
    explicit PythonPeer(const QStringList &args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // PYTHONPATH lets the script find its modules, and PYTHONDONTWRITEBYTECODE keeps Python
        // from writing bytecode caches next to them.
        env.insert("PYTHONPATH", DEVICE_PEER_PYTHONPATH);
        env.insert("PYTHONDONTWRITEBYTECODE", "1");
        process.setProcessEnvironment(env);
        // Separate channels keep stderr out of the stdout lines that are parsed, while leaving
        // stderr available for failure messages.
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(DEVICE_PEER_PYTHON, QStringList{DEVICE_PEER_SCRIPT} + args);
    }
    ~PythonPeer()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(waitMs(5000));
        }
    }
    // Waits for the next line of the peer's output.
    QString nextLine(int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        // One ready-read can deliver a partial line, so the loop keeps waiting until a whole line
        // is buffered or the single deadline runs out; an empty string means a timeout or that the
        // process stopped.
        while (!process.canReadLine()) {
            if (deadline.hasExpired() || !process.waitForReadyRead(int(deadline.remainingTime())))
                return QString();
        }
        return QString::fromUtf8(process.readLine()).trimmed();
    }
    QProcess process;
};

} // namespace

class TestPythonPeer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameBytes_data();
    void sameBytes();
    void cppClientCallsPythonServer();

private:
    QMap<QString, QByteArray> encoded_;
    void pythonClientCallsCppProcessor();
};

void TestPythonPeer::initTestCase()
{
    // Skips the whole test case when the interpreter cannot import the Thrift library, instead of
    // failing every test.
    QProcess probe;
    probe.start(DEVICE_PEER_PYTHON, {"-c", "import thrift"});
    if (!probe.waitForFinished(waitMs(10000)) || probe.exitCode() != 0)
        QSKIP("Debian's python3-thrift is not installed (scripts/setup.sh installs it)");

    PythonPeer peer({"encode"});
    QVERIFY(peer.process.waitForFinished(waitMs(10000)));
    QCOMPARE(peer.process.exitCode(), 0);
    // Keeps only lines of the form "name hex"; blank lines, including the one after the final
    // newline, and any other output have a different number of parts and are ignored.
    for (const QByteArray &line : peer.process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() == 2)
            encoded_.insert(QString::fromLatin1(parts[0]), QByteArray::fromHex(parts[1]));
    }
}

void TestPythonPeer::sameBytes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("cpp");

    // Each row name must match a key printed by the peer's encode mode, and each value is built to
    // equal what the peer encodes under that key.
    QTest::newRow("collector") << "collector" << test::encode(samplePeerCollector());
    QTest::newRow("netenv_default") << "netenv_default" << test::encode(DeviceNetEnvironment());
    DeviceNetEnvironment env;
    env.returnType = ActionNotAllowed;
    Ethernet eth;
    eth.__set_ipAddress("10.0.0.2");
    eth.__set_subNetMask("255.0.0.0");
    eth.__set_dhcpFlag(true);
    eth.__set_gateWayAddress("10.0.0.1");
    eth.__set_dns1Address("8.8.8.8");
    // An empty string that is still set, so it is written to the wire unlike an unset optional
    // field.
    eth.__set_dns2Address("");
    env.__set_ethernet(eth);
    QTest::newRow("netenv_full") << "netenv_full" << test::encode(env);
    JobVersion version;
    version.version = "1.2";
    version.__set_major(1);
    version.__set_minor(2);
    version.__set_revision(-3);
    QTest::newRow("jobversion") << "jobversion" << test::encode(version);
    PackageType pack;
    pack.pack = std::string("\x00\x01\x00", 3);
    pack.result = true; // not flagged: not written, as the peer's absent field
    QTest::newRow("package") << "package" << test::encode(pack);
    StartSmartAutoLearnParameters smart;
    smart.__set_arrIndex(120000);
    smart.__set_include1D(false);
    smart.__set_include2D(true);
    QTest::newRow("smartparams") << "smartparams" << test::encode(smart);
}

void TestPythonPeer::sameBytes()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, cpp);
    const QMap<QString, QByteArray> &encoded = encoded_;
    QVERIFY2(encoded.contains(name), qPrintable(name));
    // Comparing space-separated hex makes a mismatch readable as bytes in the failure output.
    QCOMPARE(encoded.value(name).toHex(' '), cpp.toHex(' '));
    ResultCollector decoded;
    // Only the collector is also decoded back, checking that the peer's bytes read into an equal
    // object.
    if (name == "collector") {
        test::decode(encoded.value(name), decoded);
        QVERIFY(decoded == samplePeerCollector());
    }
}

void TestPythonPeer::cppClientCallsPythonServer()
{
    PythonPeer peer({"serve"});
    // The serve mode announces its listening port as "PORT <n>" on its first line; stderr is
    // appended to the failure message so a Python traceback is visible.
    const QString portLine = peer.nextLine(waitMs(10000));
    QVERIFY2(portLine.startsWith("PORT "), qPrintable(portLine + peer.process.readAllStandardError()));
    test::LoopbackClient c(portLine.mid(5).toInt());
    DeviceServiceIf &d = *c.client;

    QCOMPARE(int(d.StartDeviceService("127.0.0.1")), int(kServiceStarted));
    // The Python handler rejects non-loopback addresses with a different enum value than
    // CppHandler does.
    QCOMPARE(int(d.StartDeviceService("10.0.0.9")), int(kFailed_Unknown));
    d.EndDeviceService();
    // A log line from the peer confirms that the call arrived.
    QCOMPARE(peer.nextLine(waitMs(10000)), QString("CALL EndDeviceService"));

    DeviceInfo info;
    d.GetDeviceGeneriaInfo(info);
    QCOMPARE(info.firmwareVersion, std::string("2.1.0"));
    QCOMPARE(info.serialNumber, std::string("SN-001"));
    QCOMPARE(info.deviceName, std::string("Reader \xc3\xa9"));
    // The Python handler leaves loaderVersion unset, so set flags must round-trip as well as
    // values.
    QVERIFY(!info.__isset.loaderVersion && info.__isset.deviceName);

    JobVersion version;
    d.GetJobTemplateVersion(version);
    QCOMPARE(version.version, std::string("1.0"));
    QVERIFY(version.__isset.major && version.__isset.minor && !version.__isset.revision);

    ResultCollector collector;
    d.GetImageAndResult(collector, 10000);
    QVERIFY(collector == samplePeerCollector());
    // A request value with no stored result gets an answer whose return type is NewResultNotReady.
    d.GetImageAndResult(collector, 5);
    QCOMPARE(int(collector.returnType), int(NewResultNotReady));

    ImageDecodingResult decoded;
    d.GetResultOnExtraImage(decoded, 33);
    QCOMPARE(decoded.processTimeMs, 33);
    QCOMPARE(int(decoded.status), 7);

    // The declared lengths are byte counts: 9 matches the UTF-8 byte size, and 2 is one short of
    // "abc".
    QCOMPARE(int(d.SetParameterByXML("<v>\xc3\xa9</v>", 9)), 0);
    QCOMPARE(int(d.SetParameterByXML("abc", 2)), int(WrongParameterValue));
    std::string text;
    d.GetStatistics(text);
    QCOMPARE(text, std::string("frames=3"));
    QVERIFY(d.ResetStatistics());
    QVERIFY(d.HandshakeOnSwitchTriggerMode(true));
    QVERIFY(!d.HandshakeOnSwitchTriggerMode(false));

    PackageType upload;
    upload.pack = allBytes();
    upload.result = true;
    QCOMPARE(int(d.UploadPackage(upload)), 0);
    PackageType backup;
    d.BackupPackage(backup);
    QCOMPARE(backup.pack, allBytes());
    QVERIFY(backup.__isset.result);
    // The result flag comes back set but false, so the flag is carried independently of the value.
    QVERIFY(!backup.result);

    try {
        // The generated client raises MISSING_RESULT when a reply carries neither a success value
        // nor a declared exception.
        d.StartNetAutoSet();
        QFAIL("no exception");
    } catch (const TApplicationException &e) {
        QCOMPARE(int(e.getType()), int(TApplicationException::MISSING_RESULT));
        QCOMPARE(QString(e.what()), QString("StartNetAutoSet failed: unknown result"));
    }
    try {
        // An application exception thrown by the peer arrives as type UNKNOWN, carrying the peer's
        // message.
        d.GetTimestamp(text);
        QFAIL("no exception");
    } catch (const TApplicationException &e) {
        QCOMPARE(int(e.getType()), int(TApplicationException::UNKNOWN));
        QCOMPARE(QString(e.what()), QString("no clock here"));
    }
    // A peer whose handler lacks the operation answers with its internal-error exception.
    QVERIFY_EXCEPTION_THROWN(d.ResetDiagnostics(), TApplicationException);
    d.SetTimeStamp("2026");
    d.RestartDevice();
    QCOMPARE(peer.nextLine(waitMs(10000)), QString("CALL RestartDevice"));
    // A last ordinary call shows that the connection still works after the exceptions and
    // one-way-style calls above.
    QVERIFY(d.ResetStatistics());
}

void TestPythonPeer::pythonClientCallsCppProcessor()
{
    auto handler = std::make_shared<CppHandler>();
    test::LoopbackServer server(std::make_shared<DeviceServiceProcessor>(handler));
    PythonPeer peer({"call", QString::number(server.port())});
    QVERIFY(peer.process.waitForFinished(waitMs(10000)));
    const QString out = QString::fromUtf8(peer.process.readAllStandardOutput()).trimmed();
    QVERIFY2(peer.process.exitCode() == 0 && out == "OK", qPrintable(out + "\n" + peer.process.readAllStandardError()));
    QVERIFY(handler->collectorMatched);
    QCOMPARE(handler->ends.load(), 1);
    QCOMPARE(handler->restarts.load(), 1);
}

QTEST_GUILESS_MAIN(TestPythonPeer)
#include "tst_python_peer.moc"

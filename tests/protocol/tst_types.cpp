// Deliberately includes Qt GUI and glibc headers, and X11's Success macro, before the
// generated ones: the generated headers must survive the Success, major and minor macros.
// (X11/X.h itself is not included: it breaks Qt's own headers that follow.)
#include <QtGui/QImage>
#include <sys/sysmacros.h>
#define Success 0

#include "protocol/DeviceService.h"
#include "protocol/DeviceService_constants.h"

#include <QtTest>

#include <sstream>
#include <type_traits>

using namespace thrift;

namespace {

// Collects what a generated type's printTo writes into a QString, so printed forms compare with
// QCOMPARE and show as readable text when a row fails.
template <typename T>
QString printed(const T &value)
{
    std::ostringstream out;
    value.printTo(out);
    return QString::fromStdString(out.str());
}

// Builds the single element of the auto-learn printing row. symbologyType is assigned directly and
// the other members go through setters, so only those set members print values instead of <null>.
BarcodeResult sampleCode()
{
    BarcodeResult code;
    code.symbologyType = k2DSymbology;
    code.__set_symbology2D(QR);
    code.__set_codeContent("ABC");
    code.__set_contentMatched(true);
    return code;
}

} // namespace

class TestProtocolTypes : public QObject
{
    Q_OBJECT

private slots:
    void enumNames_data();
    void enumNames();
    void enumTables();
    void protocolVersion();
    void defaults();
    void copyKeepsEveryByte();
    void settersMarkPresence();
    void printing_data();
    void printing();
    void macrosStayUsable();
};

// Each row pairs to_string of an enumeration value with the text it must give. A listed value
// gives its name and any other value gives its decimal number: ImageFormat 24 gives Grayscale8, 25
// gives "25", and ReturnType -5 gives "-5".
void TestProtocolTypes::enumNames_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    auto row = [](const char *name, const std::string &actual, const char *expected) {
        QTest::newRow(name) << QString::fromStdString(actual) << QString(expected);
    };
    // In Symbology2D, 101 is QR and 100 is DATA_MATRIX_ECC200, while 0 is not listed at all.
    row("2D 101", to_string(static_cast<Symbology2D>(101)), "QR");
    row("2D 0 unlisted", to_string(static_cast<Symbology2D>(0)), "0");
    row("2D 100", to_string(DATA_MATRIX_ECC200), "DATA_MATRIX_ECC200");
    row("return 17", to_string(static_cast<ReturnType>(17)), "17");
    row("return -5", to_string(static_cast<ReturnType>(-5)), "-5");
    row("return 4", to_string(static_cast<ReturnType>(4)), "AutolearnCannotFindOptimum");
    row("return 16", to_string(UnknownError), "UnknownError");
    row("format 24", to_string(static_cast<ImageFormat>(24)), "Grayscale8");
    row("format 25", to_string(static_cast<ImageFormat>(25)), "25");
    row("format 0", to_string(Invalid), "Invalid");
    row("decode 2", to_string(kDecodeNone), "kDecodeNone");
    row("postal 8", to_string(kFinnishPost), "kFinnishPost");
    row("type 4", to_string(kDigimarcSymbology), "kDigimarcSymbology");
    row("1D 6", to_string(CODE128), "CODE128");
    row("vericode 0", to_string(kVericode), "kVericode");
    // SymbologyDigimarc lists only the value 0, so 1 already falls back to the number.
    row("digimarc 1", to_string(static_cast<SymbologyDigimarc>(1)), "1");
}

void TestProtocolTypes::enumNames()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

// Pins the size of every generated value-to-name table, so adding or removing an enumerator fails
// here until the counts are updated.
void TestProtocolTypes::enumTables()
{
    // Values outside the lists are stored unchanged: every 32-bit value belongs to the type.
    static_assert(std::is_same<std::underlying_type_t<ReturnType>, int32_t>::value, "i32 enumerations");
    static_assert(std::is_same<std::underlying_type_t<SymbologyType>, int32_t>::value, "i32 enumerations");
    static_assert(sizeof(Symbology2D) == 4, "i32 enumerations");
    QCOMPARE(_DecodeStatus_VALUES_TO_NAMES.size(), size_t(3));
    QCOMPARE(_PartType_VALUES_TO_NAMES.size(), size_t(3));
    QCOMPARE(_ImageFormat_VALUES_TO_NAMES.size(), size_t(25));
    QCOMPARE(_ReturnType_VALUES_TO_NAMES.size(), size_t(17));
    QCOMPARE(_StartServiceResultEnum_VALUES_TO_NAMES.size(), size_t(4));
    QCOMPARE(_SymbologyDigimarc_VALUES_TO_NAMES.size(), size_t(1));
    QCOMPARE(_SymbologyPostalCodes_VALUES_TO_NAMES.size(), size_t(9));
    QCOMPARE(_SymbologyType_VALUES_TO_NAMES.size(), size_t(5));
    QCOMPARE(_SymbologyVericode_VALUES_TO_NAMES.size(), size_t(1));
    QCOMPARE(_Symbology1D_VALUES_TO_NAMES.size(), size_t(7));
    QCOMPARE(_Symbology2D_VALUES_TO_NAMES.size(), size_t(3));
    // The single entry of each one-value table is 0, which matches the kVericode row in enumNames.
    QCOMPARE(_SymbologyDigimarc_VALUES_TO_NAMES.begin()->first, 0);
    QCOMPARE(_SymbologyVericode_VALUES_TO_NAMES.begin()->first, 0);
    // The image formats convert to QImage::Format by number alone.
    QCOMPARE(int(Grayscale8), int(QImage::Format_Grayscale8));
    QCOMPARE(int(RGB888), int(QImage::Format_RGB888));
    QCOMPARE(int(A2RGB30_Premultiplied), int(QImage::Format_A2RGB30_Premultiplied));
    // Looks names up in the tables by value directly, without going through to_string.
    QCOMPARE(QString(_ReturnType_VALUES_TO_NAMES.at(3)), QString("AutolearnStartFailed"));
    QCOMPARE(QString(_StartServiceResultEnum_VALUES_TO_NAMES.at(2)), QString("kFailed_TooMuchClientsConnected"));
}

// Pins the version string carried by the generated constants; changing the constant means changing
// this expectation too.
void TestProtocolTypes::protocolVersion()
{
    QCOMPARE(QString::fromStdString(g_DeviceService_constants.PROTOCOL_VERSION), QString("0.0.3"));
}

// A default-constructed structure has zero numbers and enumerations, empty strings and containers,
// and no member marked present, nested ones included. returnType reads 0 without ever being set.
void TestProtocolTypes::defaults()
{
    const DeviceNetEnvironment env;
    QCOMPARE(int(env.returnType), 0);
    QVERIFY(!env.__isset.returnType);
    QVERIFY(!env.__isset.ethernet);
    QVERIFY(env.ethernet.ipAddress.empty() && env.ethernet.subNetMask.empty() && !env.ethernet.dhcpFlag);
    QVERIFY(env.ethernet.gateWayAddress.empty() && env.ethernet.dns1Address.empty()
            && env.ethernet.dns2Address.empty());

    const Quadrilateral quad;
    for (const Point2D *p : {&quad.corner1, &quad.corner2, &quad.corner3, &quad.corner4})
        QVERIFY(p->x == 0 && p->y == 0);

    const BarcodeResult code;
    QVERIFY(!code.__isset.symbology1D && !code.__isset.contentMatched && !code.__isset.quadrilateral);
    QCOMPARE(code.pixelPerElement, 0.0);
    const ResultCollector collector;
    QVERIFY(collector.results.empty() && !collector.__isset.results);
}

void TestProtocolTypes::copyKeepsEveryByte()
{
    Image image;
    image.width = 3;
    image.height = 1;
    // rawData holds a zero byte in the middle. Building the string with an explicit length of 3
    // keeps that byte, whereas the bare literal would stop at the first zero and give one byte.
    image.rawData = std::string("\x01\x00\x02", 3);
    image.format = Grayscale8;

    Image copy(image);
    QCOMPARE(copy.rawData.size(), size_t(3));
    QVERIFY(copy.rawData == image.rawData);
    Image assigned;
    assigned = image;
    QVERIFY(assigned == image);
    // Assigning an Image to itself through a reference must still leave all 3 bytes in place.
    const Image &self = assigned;
    assigned = self;
    QCOMPARE(assigned.rawData.size(), size_t(3));

    Point2D p;
    p.x = 3;
    p.y = -4;
    // Point2D coordinates are int16_t, so the expected values are cast to that type for QCOMPARE.
    const Point2D q(p);
    QCOMPARE(q.x, int16_t(3));
    QCOMPARE(q.y, int16_t(-4));
}

// __set_ marks a member present even when the value it stores is false. Writing a member directly,
// as with pack.result below, leaves its flag clear.
void TestProtocolTypes::settersMarkPresence()
{
    StartSmartAutoLearnParameters smart;
    smart.__set_include1D(false);
    QVERIFY(smart.__isset.include1D);
    QVERIFY(!smart.include1D);
    QVERIFY(!smart.__isset.include2D);

    PackageType pack;
    pack.result = true;
    QVERIFY(!pack.__isset.result);

    StartCodeAutoLearnParameters code;
    Image image;
    image.width = 2;
    image.rawData = "xy";
    code.__set_image(image);
    code.__set_arrIndex(20000);
    // Setting two members marks exactly those two; include1D stays unmarked.
    QVERIFY(code.__isset.image && code.__isset.arrIndex && !code.__isset.include1D);
    QCOMPARE(code.image.rawData, std::string("xy"));

    // Copying carries the presence record along.
    const StartCodeAutoLearnParameters copy(code);
    QVERIFY(copy.__isset.image && copy.__isset.arrIndex && !copy.__isset.quadrilateral);
}

// Expected printed forms list every member in declaration order as name=value. An optional member
// never set prints <null>, bools print as 1 or 0, and listed enumerations print by name while
// others print as numbers.
void TestProtocolTypes::printing_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");

    Point2D point;
    point.x = 3;
    point.y = -4;
    QTest::newRow("point") << printed(point) << "Point2D(x=3, y=-4)";

    JobVersion version;
    version.version = "1";
    QTest::newRow("job version") << printed(version)
                                 << "JobVersion(version=1, major=<null>, minor=<null>, revision=<null>)";
    // Setting minor alone changes only its own entry; major and revision still print <null>.
    version.__set_minor(-2);
    QTest::newRow("job version minor") << printed(version)
                                       << "JobVersion(version=1, major=<null>, minor=-2, revision=<null>)";

    CodeAutoLearnResult learned;
    // ReturnType 0 prints as Success, the name in its table, even though Success is defined as a
    // macro above.
    learned.returnType = static_cast<ReturnType>(0);
    learned.__set_percent(100);
    learned.__set_decodeResult({sampleCode()});
    learned.__set_paramResult({{10001, "5"}});
    QTest::newRow("code auto-learn")
        << printed(learned)
        << "CodeAutoLearnResult(returnType=Success, percent=100, decodeResult=[BarcodeResult("
           "symbologyType=k2DSymbology, symbology1D=<null>, symbology2D=QR, symbologyPostalCodes=<null>, "
           "symbologyVericode=<null>, symbologyDigimarc=<null>, quadrilateral=<null>, angle=<null>, "
           "pixelPerElement=<null>, moduleSize=<null>, numberOfCharacters=<null>, codeContent=ABC, "
           "decodingTimeMs=<null>, contentMatched=1)], paramResult={10001: 5})";

    ImageDecodingResult decoded;
    decoded.__set_status(static_cast<DecodeStatus>(7));
    QTest::newRow("unlisted enum") << printed(decoded)
                                   << "ImageDecodingResult(image=<null>, imageResult=<null>, processTimeMs=<null>, "
                                      "imageAcquiringTimeMs=<null>, status=7)";

    BarcodeResult doubles;
    doubles.symbologyType = static_cast<SymbologyType>(9);
    // 0.1 has no exact double form, so the expected text is its 17-significant-digit print,
    // 0.10000000000000001, while 2.5 prints exactly.
    doubles.__set_pixelPerElement(0.1);
    doubles.__set_moduleSize(2.5);
    doubles.__set_contentMatched(false);
    QTest::newRow("doubles and bool")
        << printed(doubles)
        << "BarcodeResult(symbologyType=9, symbology1D=<null>, symbology2D=<null>, symbologyPostalCodes=<null>, "
           "symbologyVericode=<null>, symbologyDigimarc=<null>, quadrilateral=<null>, angle=<null>, "
           "pixelPerElement=0.10000000000000001, moduleSize=2.5, numberOfCharacters=<null>, codeContent=<null>, "
           "decodingTimeMs=<null>, contentMatched=0)";

    // returnType prints its zero value as Success even though it was never set; the optional
    // ethernet prints <null>.
    const DeviceNetEnvironment env;
    QTest::newRow("default requiredness prints its value")
        << printed(env) << "DeviceNetEnvironment(returnType=Success, ethernet=<null>)";

    Image image;
    image.width = 2;
    image.height = 1;
    image.rawData = "hi";
    image.format = Grayscale8;
    // The bytes of rawData print as plain text with no quotes or escaping.
    QTest::newRow("raw bytes unquoted") << printed(image) << "Image(width=2, height=1, rawData=hi, format=Grayscale8)";

    ResultCollector collector;
    collector.returnType = NewResultNotReady;
    ImageDecodingResult empty;
    // An empty list set through the setter prints [], while a list that was never set prints
    // <null>.
    empty.__set_imageResult({});
    // The map prints in key order, so 10000 comes before 20000 although it was given second.
    collector.__set_results({{20000, empty}, {10000, ImageDecodingResult()}});
    QTest::newRow("map in key order")
        << printed(collector)
        << "ResultCollector(returnType=NewResultNotReady, results={10000: ImageDecodingResult(image=<null>, "
           "imageResult=<null>, processTimeMs=<null>, imageAcquiringTimeMs=<null>, status=<null>), "
           "20000: ImageDecodingResult(image=<null>, imageResult=[], processTimeMs=<null>, "
           "imageAcquiringTimeMs=<null>, status=<null>)})";

    Quadrilateral quad;
    quad.corner3.x = -1;
    std::ostringstream viaOperator;
    // operator<< is expected to give the same form that printTo produces for the other rows.
    viaOperator << quad;
    QTest::newRow("stream operator")
        << QString::fromStdString(viaOperator.str())
        << "Quadrilateral(corner1=Point2D(x=0, y=0), corner2=Point2D(x=0, y=0), corner3=Point2D(x=-1, y=0), "
           "corner4=Point2D(x=0, y=0))";
}

void TestProtocolTypes::printing()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

// major and minor are function-like macros from sys/sysmacros.h, and Success is defined above.
// Each must still expand after the generated headers, and JobVersion's members and setters named
// major and minor must still compile.
void TestProtocolTypes::macrosStayUsable()
{
    // The macros defined before the generated headers still work after them.
    QCOMPARE(int(major(makedev(7, 9))), 7);
    QCOMPARE(int(minor(makedev(7, 9))), 9);
    QCOMPARE(Success, 0);
    JobVersion v;
    v.__set_major(1);
    v.__set_revision(3);
    QVERIFY(v.__isset.major && !v.__isset.minor && v.__isset.revision);
}

QTEST_GUILESS_MAIN(TestProtocolTypes)
#include "tst_types.moc"

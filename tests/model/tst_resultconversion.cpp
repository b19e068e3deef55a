/*
 * Tests the conversions between protocol images and decoding results and their Qt forms. Raw bytes
 * become a QImage and back, barcode results become named CodeResults, and a decoding entry becomes
 * an ImageResult. The helpers patternBytes, protocolImage and code build the protocol values, and
 * each test checks the converted fields against them. Bad input must leave the target untouched
 * and log a fixed message. Buffers handed over by ToImageResult and MakeSharedResult are moved
 * rather than copied. Converted pictures must not share memory with later ones.
 */
#include "model/ResultConversion.h"

#include "model/ImageStore.h"

#include <QtTest>

#include <cstring>
#include <string>
#include <vector>

using namespace model;

namespace {

// Row-major bytes 0, 1, 2, ... so that every row of a converted picture is recognisable.
std::string patternBytes(size_t count)
{
    // Byte i is (i*7+3) & 0xff, so bytes 0, 1 and 36 hold 3, 10 and 255, and byte 37 wraps to 6.
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>((i * 7 + 3) & 0xff);
    return bytes;
}

// format is an int so rows can pass values outside the enum, such as 99 or -3.
thrift::Image protocolImage(int width, int height, int format, const std::string& bytes)
{
    thrift::Image image;
    image.width = width;
    image.height = height;
    image.format = static_cast<thrift::ImageFormat>(format);
    image.rawData = bytes;
    return image;
}

// family picks which symbology field gets value: 0 is 1D, 1 is 2D, 2 postal, 3 Vericode and 4
// Digimarc. Any other family sets none of them.
thrift::BarcodeResult code(int family, int value, int timeMs = 0, const std::string& content = {})
{
    thrift::BarcodeResult result;
    result.symbologyType = static_cast<thrift::SymbologyType>(family);
    switch (family) {
    case 0:
        result.symbology1D = static_cast<thrift::Symbology1D>(value);
        break;
    case 1:
        result.symbology2D = static_cast<thrift::Symbology2D>(value);
        break;
    case 2:
        result.symbologyPostalCodes = static_cast<thrift::SymbologyPostalCodes>(value);
        break;
    case 3:
        result.symbologyVericode = static_cast<thrift::SymbologyVericode>(value);
        break;
    case 4:
        result.symbologyDigimarc = static_cast<thrift::SymbologyDigimarc>(value);
        break;
    default:
        break;
    }
    result.decodingTimeMs = timeMs;
    result.codeContent = content;
    return result;
}

using CodeList = std::vector<std::pair<int, int>>;

} // namespace

// The declaration is needed to use CodeList as a QTest column type.
Q_DECLARE_METATYPE(CodeList)

class TestResultConversion : public QObject
{
    Q_OBJECT

private slots:
    void convertsEachFormatRowByRow_data();
    void convertsEachFormatRowByRow();
    void refusesMalformedImages_data();
    void refusesMalformedImages();
    void subByteFormatsShowNoStaleMemory();
    void reusedBuffersLeaveHeldPicturesAlone_data();
    void reusedBuffersLeaveHeldPicturesAlone();
    void namesCodesByFamilyAndValue_data();
    void namesCodesByFamilyAndValue();
    void convertsCodeFields();
    void sumsDecodingTimes();
    void convertsEntries_data();
    void convertsEntries();
    void entryWithBadImageKeepsNoPicture();
    void packsPictureAsGrey();
    void roundTripsGreyPicture();
    void registersMetaTypes();
};

void TestResultConversion::convertsEachFormatRowByRow_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("bytesPerPixel");

    QTest::newRow("Grayscale8 640x480") << int(thrift::Grayscale8) << 640 << 480 << 1;
    QTest::newRow("RGB888 640x480") << int(thrift::RGB888) << 640 << 480 << 3;
    // Odd widths make Qt pad its scan lines; the protocol rows carry no padding.
    QTest::newRow("Grayscale8 5x3") << int(thrift::Grayscale8) << 5 << 3 << 1;
    QTest::newRow("Indexed8 7x2") << int(thrift::Indexed8) << 7 << 2 << 1;
    QTest::newRow("Alpha8 3x3") << int(thrift::Alpha8) << 3 << 3 << 1;
    QTest::newRow("RGB16 5x2") << int(thrift::RGB16) << 5 << 2 << 2;
    QTest::newRow("RGB888 5x3") << int(thrift::RGB888) << 5 << 3 << 3;
    QTest::newRow("RGB666 3x2") << int(thrift::RGB666) << 3 << 2 << 3;
    QTest::newRow("RGB32 4x2") << int(thrift::RGB32) << 4 << 2 << 4;
    QTest::newRow("ARGB32 3x2") << int(thrift::ARGB32) << 3 << 2 << 4;
    QTest::newRow("RGBA8888 2x2") << int(thrift::RGBA8888) << 2 << 2 << 4;
}

void TestResultConversion::convertsEachFormatRowByRow()
{
    QFETCH(int, format);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, bytesPerPixel);

    // Protocol rows are unpadded, so a 5x3 RGB888 image has 15 bytes per row and 45 in all.
    const size_t rowBytes = static_cast<size_t>(width * bytesPerPixel);
    const std::string bytes = patternBytes(rowBytes * static_cast<size_t>(height));
    QImage out;
    QVERIFY(ToQImage(protocolImage(width, height, format, bytes), out));
    // The protocol format number must equal the QImage format number.
    QCOMPARE(int(out.format()), format);
    QCOMPARE(out.size(), QSize(width, height));
    for (int row = 0; row < height; ++row) {
        // Only the first rowBytes of each scan line are compared, which skips Qt's line padding.
        const QByteArray line(reinterpret_cast<const char*>(out.constScanLine(row)), int(rowBytes));
        QCOMPARE(line, QByteArray::fromStdString(bytes.substr(row * rowBytes, rowBytes)));
    }

    // Bytes beyond the declared size are ignored.
    QVERIFY(ToQImage(protocolImage(width, height, format, bytes + "extra"), out));
}

void TestResultConversion::refusesMalformedImages_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("byteCount");
    QTest::addColumn<int>("messageType");
    QTest::addColumn<QString>("message");

    const QString invalid = "Invalid image data";
    const QString mismatch = "Invalid image data, data size is not consistent with declared ";
    const QString noImage = "(Client) failed to create image to hold device data";
    const int warning = QtWarningMsg;
    const int critical = QtCriticalMsg;
    const int grey = thrift::Grayscale8;

    // Format 0 is refused with a warning, while the other refusals log a critical message.
    QTest::newRow("format 0") << 0 << 4 << 4 << 16 << warning << invalid;
    QTest::newRow("one byte short") << grey << 640 << 480 << 640 * 480 - 1 << critical << mismatch;
    // A 5x3 RGB888 image needs 45 bytes, so 44 is one short.
    QTest::newRow("RGB888 one byte short") << int(thrift::RGB888) << 5 << 3 << 44 << critical << mismatch;
    QTest::newRow("negative width") << grey << -4 << 4 << 16 << critical << mismatch;
    QTest::newRow("negative height") << grey << 4 << -4 << 16 << critical << mismatch;
    QTest::newRow("both negative") << grey << -4 << -4 << 16 << critical << mismatch;
    // 32768 squared is 1073741824 grey bytes, far more than the zero bytes supplied.
    QTest::newRow("32768 x 32768 without bytes") << grey << 32768 << 32768 << 0 << critical << mismatch;
    // 32767 * 32767 * 4 is 4294705156 bytes, past the int range, against only 64 supplied.
    QTest::newRow("product past 32 bits") << int(thrift::RGB32) << 32767 << 32767 << 64 << critical << mismatch;
    QTest::newRow("largest side without bytes") << grey << 32767 << 32767 << 0 << critical << mismatch;
    // The size check passes here, since a 0-wide image needs no bytes, so the refusal comes when
    // the image is created.
    QTest::newRow("zero width") << grey << 0 << 4 << 16 << critical << noImage;
    // Unknown and negative formats also fail only at image creation.
    QTest::newRow("format unknown to Qt") << 99 << 4 << 4 << 64 << critical << noImage;
    QTest::newRow("negative format") << -3 << 4 << 4 << 64 << critical << noImage;
}

void TestResultConversion::refusesMalformedImages()
{
    QFETCH(int, format);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, byteCount);
    QFETCH(int, messageType);
    QFETCH(QString, message);

    QImage out(2, 2, QImage::Format_Grayscale8);
    out.fill(9);
    const QImage before = out;
    QTest::ignoreMessage(QtMsgType(messageType), message.toUtf8().constData());
    QVERIFY(!ToQImage(protocolImage(width, height, format, patternBytes(size_t(byteCount))), out));
    // A refusal leaves the target picture as it was.
    QCOMPARE(out, before);
}

void TestResultConversion::subByteFormatsShowNoStaleMemory()
{
    // One bit per pixel gives whole-byte rows of length 0: nothing is copied, and the
    // picture is cleared rather than left as allocated.
    QImage out;
    QVERIFY(ToQImage(protocolImage(16, 2, thrift::Mono, std::string(4, '\xff')), out));
    QCOMPARE(out.format(), QImage::Format_Mono);
    // The input bytes are all 0xff, so zeros prove the picture was cleared rather than filled from
    // the input.
    QCOMPARE(out.constScanLine(0)[0], uchar(0));
    QCOMPARE(out.constScanLine(1)[1], uchar(0));
}

void TestResultConversion::reusedBuffersLeaveHeldPicturesAlone_data()
{
    QTest::addColumn<QSize>("first");
    QTest::addColumn<QSize>("second");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("bytesPerPixel");

    // Large enough for reused buffers; odd widths give padded scan lines.
    QTest::newRow("smaller after larger") << QSize(640, 480) << QSize(400, 300) << int(thrift::Grayscale8) << 1;
    QTest::newRow("larger after smaller") << QSize(400, 300) << QSize(640, 480) << int(thrift::Grayscale8) << 1;
    QTest::newRow("padded after unpadded") << QSize(640, 480) << QSize(639, 479) << int(thrift::Grayscale8) << 1;
    QTest::newRow("RGB888 padded") << QSize(301, 200) << QSize(300, 201) << int(thrift::RGB888) << 3;
}

void TestResultConversion::reusedBuffersLeaveHeldPicturesAlone()
{
    QFETCH(QSize, first);
    QFETCH(QSize, second);
    QFETCH(int, format);
    QFETCH(int, bytesPerPixel);

    // The seed skips that many pattern bytes, so each picture starts with other values. Seed 1
    // starts at 10.
    auto bytesOf = [bytesPerPixel](QSize size, int seed) {
        std::string bytes = patternBytes(size_t(size.width() * bytesPerPixel * size.height()) + size_t(seed));
        return bytes.substr(size_t(seed));
    };
    // Compares row by row without the scan-line padding, and fails on a size mismatch.
    auto shows = [bytesPerPixel](const QImage& image, QSize size, const std::string& bytes) {
        if (image.size() != size)
            return false;
        const size_t rowBytes = size_t(size.width() * bytesPerPixel);
        for (int row = 0; row < size.height(); ++row)
            if (std::memcmp(image.constScanLine(row), bytes.data() + size_t(row) * rowBytes, rowBytes) != 0)
                return false;
        return true;
    };

    // Round after round the buffers of released pictures come back, while one picture of
    // each round is still held.
    QList<QImage> held;
    std::vector<std::pair<QSize, std::string>> expected;
    for (int round = 0; round < 4; ++round) {
        for (const QSize size : {first, second}) {
            // Seeds round*2 and round*2+1 give each of the 8 pictures its own bytes.
            const std::string bytes = bytesOf(size, round * 2 + int(size == second));
            QImage picture;
            QVERIFY(ToQImage(protocolImage(size.width(), size.height(), format, bytes), picture));
            QVERIFY(shows(picture, size, bytes));
            if (size == second) {
                held << picture;
                expected.emplace_back(size, bytes);
            }
        }
        // A picture written to after its conversion gets its own copy or its own buffer.
        QImage written = held.last();
        written.fill(0);
    }
    // Every held picture must still show its own bytes after all the later conversions.
    for (int i = 0; i < held.size(); ++i)
        QVERIFY2(shows(held[i], expected[size_t(i)].first, expected[size_t(i)].second), qPrintable(QString::number(i)));

    // An entry handed over moves its bytes into the result.
    thrift::ImageDecodingResult entry;
    entry.__set_image(protocolImage(first.width(), first.height(), format, bytesOf(first, 9)));
    const thrift::Image sent = entry.image;
    // The address of the received bytes is kept to prove the move below.
    const char* const received = entry.image.rawData.data();
    ImageResult out;
    ToImageResult(std::move(entry), 10000, out);
    QCOMPARE(out.raw, sent);
    // The same data pointer shows the bytes were moved into raw, not copied.
    QVERIFY(out.raw.rawData.data() == received);
    QVERIFY(shows(out.image, first, sent.rawData));

    // Kept for sharing, the result holds those very bytes rather than a copy of them.
    const std::shared_ptr<const ImageResult> kept = MakeSharedResult(std::move(out));
    QCOMPARE(kept->raw, sent);
    QVERIFY(kept->raw.rawData.data() == received);
    QVERIFY(shows(kept->image, first, sent.rawData));
}

void TestResultConversion::namesCodesByFamilyAndValue_data()
{
    QTest::addColumn<CodeList>("codes");
    QTest::addColumn<QStringList>("names");

    // Each name is the symbology plus a 1-based count per symbology within one call.
    QTest::newRow("QR, QR, CODE128") << CodeList{{1, thrift::QR}, {1, thrift::QR}, {0, thrift::CODE128}}
                                     << QStringList{"QR #1", "QR #2", "CODE128 #1"};
    QTest::newRow("interleaved") << CodeList{{0, thrift::EAN},
                                             {1, thrift::DATA_MATRIX_ECC200},
                                             {0, thrift::EAN},
                                             {1, thrift::DATA_MATRIX_ECC200}}
                                 << QStringList{"EAN #1", "DATA_MATRIX_ECC200 #1", "EAN #2", "DATA_MATRIX_ECC200 #2"};
    // Equal numbers in different families are different symbologies.
    QTest::newRow("same number, other family")
        << CodeList{{0, 0}, {2, 0}, {3, 0}, {4, 0}, {2, 0}}
        << QStringList{"EAN #1", "kAustraliaPost #1", "kVericode #1", "kDigimarc #1", "kAustraliaPost #2"};
    // A 2D value with no name is shown as its number.
    QTest::newRow("unlisted 2D value") << CodeList{{1, 150}, {1, 150}} << QStringList{"150 #1", "150 #2"};
    // Families 7 and 9 share one name but keep separate counts, so the second 7 is #2 while 9 is
    // #1.
    QTest::newRow("unknown family") << CodeList{{7, 0}, {9, 0}, {7, 0}}
                                    << QStringList{"UNKNONW SYNBOLOGY TYPE #1", "UNKNONW SYNBOLOGY TYPE #1",
                                                   "UNKNONW SYNBOLOGY TYPE #2"};
    QTest::newRow("none") << CodeList{} << QStringList{};
}

void TestResultConversion::namesCodesByFamilyAndValue()
{
    QFETCH(CodeList, codes);
    QFETCH(QStringList, names);

    std::vector<thrift::BarcodeResult> list;
    for (const auto& entry : codes)
        list.push_back(code(entry.first, entry.second));
    QVector<CodeResult> out;
    AppendCodeResults(list, out);
    QStringList got;
    for (const CodeResult& result : out)
        got << result.name;
    QCOMPARE(got, names);

    // Each call counts afresh.
    AppendCodeResults(list, out);
    // A second call appends to out rather than replacing it.
    QCOMPARE(out.size(), 2 * names.size());
    if (!names.isEmpty())
        QCOMPARE(out.at(names.size()).name, names.first());
}

void TestResultConversion::convertsCodeFields()
{
    thrift::BarcodeResult barcode = code(1, thrift::QR, 17, "Grüße 中文");
    barcode.contentMatched = true;
    barcode.quadrilateral.corner1.x = 1;
    barcode.quadrilateral.corner1.y = 2;
    barcode.quadrilateral.corner2.x = 30;
    barcode.quadrilateral.corner2.y = 4;
    barcode.quadrilateral.corner3.x = 32;
    barcode.quadrilateral.corner3.y = -5;
    barcode.quadrilateral.corner4.x = 32767;
    barcode.quadrilateral.corner4.y = -32768;

    QVector<CodeResult> out;
    AppendCodeResults({barcode}, out);
    QCOMPARE(out.size(), 1);
    // The four corners become the polygon in order, including the extreme 16-bit values.
    QCOMPARE(out[0].outline, QPolygon({QPoint(1, 2), QPoint(30, 4), QPoint(32, -5), QPoint(32767, -32768)}));
    QCOMPARE(out[0].content, QString::fromUtf8("Grüße 中文"));
    QCOMPARE(out[0].contentMatched, true);
    QCOMPARE(out[0].decodingTimeMs, 17);
}

void TestResultConversion::sumsDecodingTimes()
{
    QVector<CodeResult> out;
    // Returns the sum of the decoding times, 12 + 0 + 30 = 42.
    QCOMPARE(AppendCodeResults({code(1, thrift::QR, 12), code(1, thrift::QR, 0), code(0, thrift::I25, 30)}, out), 42);
    // The sum stops at 2147483647 rather than wrapping.
    QCOMPARE(AppendCodeResults({code(1, thrift::QR, 2147483647), code(1, thrift::QR, 5)}, out), 2147483647);
}

void TestResultConversion::convertsEntries_data()
{
    QTest::addColumn<bool>("setStatus");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("decoded");
    QTest::addColumn<bool>("decodeOk");
    QTest::addColumn<int>("timeMs");
    QTest::addColumn<int>("codeCount");

    // Success and failure both keep their codes, but only success sets decodeOk. A status of none
    // drops the codes and the time, and an unset status reads like success.
    QTest::newRow("success") << true << int(thrift::kDecodeSuccess) << true << true << 35 << 2;
    QTest::newRow("failure keeps its codes") << true << int(thrift::kDecodeFailure) << true << false << 35 << 2;
    QTest::newRow("none ignores codes") << true << int(thrift::kDecodeNone) << false << false << 0 << 0;
    QTest::newRow("status not set") << false << 0 << true << true << 35 << 2;
}

void TestResultConversion::convertsEntries()
{
    QFETCH(bool, setStatus);
    QFETCH(int, status);
    QFETCH(bool, decoded);
    QFETCH(bool, decodeOk);
    QFETCH(int, timeMs);
    QFETCH(int, codeCount);

    thrift::ImageDecodingResult entry;
    entry.__set_image(protocolImage(5, 3, thrift::Grayscale8, patternBytes(15)));
    entry.__set_imageResult({code(1, thrift::QR, 4, "a"), code(1, thrift::QR, 6, "b")});
    entry.__set_processTimeMs(35);
    if (setStatus)
        entry.__set_status(static_cast<thrift::DecodeStatus>(status));

    ImageResult out;
    // The stale code must be replaced, so the final count equals codeCount.
    out.codes.append(CodeResult()); // stale content must not survive
    // Here the entry is passed as an lvalue, and raw must still equal its image.
    ToImageResult(entry, 1210003, out);
    QCOMPARE(out.decoded, decoded);
    QCOMPARE(out.decodeOk, decodeOk);
    QCOMPARE(out.timeMs, timeMs);
    QCOMPARE(out.codes.size(), codeCount);
    QCOMPARE(out.paramId, 1210003);
    QCOMPARE(out.image.size(), QSize(5, 3));
    QCOMPARE(out.raw, entry.image);
    if (codeCount) {
        QCOMPARE(out.codes[0].name, QStringLiteral("QR #1"));
        QCOMPARE(out.codes[1].content, QStringLiteral("b"));
    }
}

// An unreadable image leaves no picture, no raw image, no codes and no time. decoded stays set and
// paramId is kept.
void TestResultConversion::entryWithBadImageKeepsNoPicture()
{
    thrift::ImageDecodingResult entry;
    entry.image = protocolImage(4, 4, 0, patternBytes(16));
    entry.imageResult = {code(1, thrift::QR)};
    entry.processTimeMs = 9;
    entry.status = thrift::kDecodeSuccess;

    ImageResult out;
    QTest::ignoreMessage(QtWarningMsg, "Invalid image data");
    ToImageResult(entry, 30000, out);
    QVERIFY(out.image.isNull());
    QVERIFY(out.decoded);
    QVERIFY(!out.decodeOk);
    QCOMPARE(out.paramId, 30000);
    QCOMPARE(out.raw, thrift::Image());
    QVERIFY(out.codes.isEmpty());
    QCOMPARE(out.timeMs, 0);
}

void TestResultConversion::packsPictureAsGrey()
{
    QImage colour(3, 2, QImage::Format_RGB32);
    colour.fill(QColor(255, 255, 255));
    colour.setPixel(1, 1, qRgb(0, 0, 0));
    // The colour picture is packed as grey, and 24 is QImage::Format_Grayscale8's value.
    const thrift::Image packed = ToThriftImage(colour);
    QCOMPARE(packed.width, 3);
    QCOMPARE(packed.height, 2);
    QCOMPARE(int(packed.format), 24);
    // White pixels become 0xff, and the black pixel at (1,1) is byte 1*3+1 = 4.
    QCOMPARE(packed.rawData, std::string("\xff\xff\xff\xff\x00\xff", 6));

    // A null picture packs to an empty 0x0 image.
    const thrift::Image empty = ToThriftImage(QImage());
    QCOMPARE(empty.width, 0);
    QCOMPARE(empty.height, 0);
    QVERIFY(empty.rawData.empty());
}

void TestResultConversion::roundTripsGreyPicture()
{
    // Width 5: Qt pads each line to 8 bytes, the protocol image holds 5 per row.
    QImage grey(5, 4, QImage::Format_Grayscale8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            grey.scanLine(y)[x] = uchar(y * 5 + x);
    const thrift::Image packed = ToThriftImage(grey);
    // The packed image drops the padding, 5 * 4 = 20 bytes, and the last one holds 19.
    QCOMPARE(packed.rawData.size(), size_t(20));
    QCOMPARE(uchar(packed.rawData[19]), uchar(19));
    QImage back;
    QVERIFY(ToQImage(packed, back));
    // Unpacking restores the padded layout, so the pictures compare equal.
    QCOMPARE(back, grey);
}

void TestResultConversion::registersMetaTypes()
{
    // After registration the reference type name resolves to the same metatype id as the value
    // type.
    RegisterResultMetaTypes();
    const int id = QMetaType::type("model::ImageResult");
    QCOMPARE(id, qMetaTypeId<ImageResult>());
    QCOMPARE(QMetaType::type("model::ImageResult&"), id);

    ImageResult result;
    result.paramId = 20000;
    result.codes.append(CodeResult());
    // A result survives a round trip through QVariant with its fields and codes.
    const QVariant variant = QVariant::fromValue(result);
    QCOMPARE(variant.value<ImageResult>().paramId, 20000);
    QCOMPARE(variant.value<ImageResult>().codes.size(), 1);

    // A default result is empty.
    const ImageResult empty;
    QVERIFY(empty.image.isNull());
    QVERIFY(!empty.decoded && !empty.decodeOk);
    QCOMPARE(empty.timeMs, 0);
    QCOMPARE(empty.paramId, 0);
    QCOMPARE(empty.raw.width, 0);
    QCOMPARE(int(empty.raw.format), 0);
}

QTEST_GUILESS_MAIN(TestResultConversion)
#include "tst_resultconversion.moc"

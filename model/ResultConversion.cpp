/*
 * Converts decoding results from a reader into the model's ImageResult, and pictures back into
 * protocol images. A protocol image's declared size is checked against its bytes before they are
 * copied into a pooled QImage. Barcode entries become named CodeResult items. CopyImage and
 * MoveImage pass raw bytes through BufferPool, so a frame reuses storage an earlier frame gave
 * back. ToImageResult resets its output, converts the picture, takes the raw bytes, and then fills
 * in the decode outcome and the codes.
 */
#include "model/ResultConversion.h"

#include "model/ImageBuffers.h"

#include <QDebug>

#include <cstring>
#include <limits>
#include <map>
#include <type_traits>
#include <utility>

namespace model {

namespace {

const char kInvalidImage[] = "Invalid image data";
const char kSizeMismatch[] = "Invalid image data, data size is not consistent with declared ";
const char kCreateFailed[] = "(Client) failed to create image to hold device data";

int DepthOfFormat(int format)
{
    // A format number outside QImage's enumeration, which a reader can send, gives depth 0, and
    // ToQImage rejects it.
    if (format <= QImage::Format_Invalid || format >= QImage::NImageFormats)
        return 0;
    return ImageDepth(static_cast<QImage::Format>(format));
}

// Returns the readable name of the symbology that the entry's type selects and writes its numeric
// value to value; an unknown type yields value 0.
QString SymbologyName(const thrift::BarcodeResult& code, int& value)
{
    switch (code.symbologyType) {
    case thrift::k1DSymbology:
        value = code.symbology1D;
        return QString::fromStdString(thrift::to_string(code.symbology1D));
    case thrift::k2DSymbology:
        value = code.symbology2D;
        return QString::fromStdString(thrift::to_string(code.symbology2D));
    case thrift::kPostalCodesSymbology:
        value = code.symbologyPostalCodes;
        return QString::fromStdString(thrift::to_string(code.symbologyPostalCodes));
    case thrift::kVericodeSymbology:
        value = code.symbologyVericode;
        return QString::fromStdString(thrift::to_string(code.symbologyVericode));
    case thrift::kDigimarcSymbology:
        value = code.symbologyDigimarc;
        return QString::fromStdString(thrift::to_string(code.symbologyDigimarc));
    }
    value = 0;
    return QStringLiteral("UNKNONW SYNBOLOGY TYPE");
}

QPoint ToPoint(const thrift::Point2D& p)
{
    return QPoint(p.x, p.y);
}

} // namespace

bool ToQImage(const thrift::Image& src, QImage& out)
{
    if (src.format == thrift::Invalid) {
        qWarning("%s", kInvalidImage);
        return false;
    }

    // Everything is checked before the picture is allocated: the sizes come from the network.
    const int depth = DepthOfFormat(src.format);
    const qint64 width = src.width;
    const qint64 height = src.height;
    if (width < 0 || height < 0 || width > kMaxImageSide || height > kMaxImageSide) {
        qCritical("%s", kSizeMismatch);
        return false;
    }
    const qint64 availableBits = static_cast<qint64>(src.rawData.size()) * 8;
    // Example: a 100 by 50 image at 8 bits needs 40000 bits, so at least 5000 bytes must have
    // arrived; extra bytes are ignored. The product stays in qint64 because each side is at most
    // 32767.
    if (availableBits < depth * width * height) {
        qCritical("%s", kSizeMismatch);
        return false;
    }
    // This test comes after the size test, so an empty image or one of unknown format is reported
    // as a failed creation, not as a size mismatch.
    if (depth == 0 || width == 0 || height == 0) {
        qCritical("%s", kCreateFailed);
        return false;
    }

    // Over a reused buffer: a fresh one per frame costs more than the copy below.
    QImage image = MakePooledImage(static_cast<int>(width), static_cast<int>(height),
                                   static_cast<QImage::Format>(src.format));
    if (image.isNull()) {
        qCritical("%s", kCreateFailed);
        return false;
    }

    // Received rows are packed, but QImage rows are padded to four bytes. When bytesPerLine
    // differs, each row is copied on its own: width 3 at 8 bits gives 3 received bytes per row but
    // 4 in the picture.
    const qint64 rowBytes = depth / 8 * width;
    if (rowBytes == 0) {
        // Formats below 8 bits per pixel carry no whole bytes per row; show no stale memory.
        image.fill(0);
    } else {
        const char* bytes = src.rawData.data();
        const qint64 bytesPerLine = image.bytesPerLine();
        uchar* pixels = image.bits();
        if (bytesPerLine == rowBytes) {
            std::memcpy(pixels, bytes, static_cast<size_t>(rowBytes * height));
        } else {
            for (qint64 row = 0; row < height; ++row)
                std::memcpy(pixels + row * bytesPerLine, bytes + row * rowBytes, static_cast<size_t>(rowBytes));
        }
    }

    // The picture is swapped in only at the end, so out stays untouched on every failure above.
    out.swap(image);
    return true;
}

void CopyImage(const thrift::Image& from, thrift::Image& to)
{
    to.width = from.width;
    to.height = from.height;
    to.format = from.format;
    // Small images are copied plainly; larger ones take a pool buffer, and the buffer that `to`
    // held before goes back to the pool.
    if (from.rawData.size() < BufferPool::kMinPooledSize) {
        to.rawData = from.rawData;
        return;
    }
    std::string bytes = BufferPool::Instance().Take(from.rawData.size());
    std::memcpy(&bytes[0], from.rawData.data(), from.rawData.size());
    to.rawData.swap(bytes);
    BufferPool::Instance().Give(std::move(bytes));
}

void MoveImage(thrift::Image&& from, thrift::Image& to)
{
    std::string bytes;
    bytes.swap(from.rawData);
    // rawData was emptied first, so this assignment copies only the small fields.
    to = from;
    to.rawData.swap(bytes);
    // What `to` held before goes back for the next frame.
    BufferPool::Instance().Give(std::move(bytes));
}

namespace {

template <typename Entry>
void ConvertEntry(Entry&& entry, int paramId, ImageResult& out)
{
    out = ImageResult();
    // decoded records that the reader attempted a decode; decodeOk stays false unless
    // FillDecodeResults finds a success.
    out.decoded = entry.status != thrift::kDecodeNone;
    out.paramId = paramId;
    out.decodeOk = false;

    // A picture that fails to convert leaves the reset result with an empty image and no codes.
    if (!ToQImage(entry.image, out.image))
        return;
    // An entry handed over takes its received bytes along instead of copying them.
    if constexpr (std::is_lvalue_reference<Entry>::value)
        CopyImage(entry.image, out.raw);
    else
        MoveImage(std::move(entry.image), out.raw);

    if (entry.status != thrift::kDecodeNone)
        FillDecodeResults(entry, out);
}

} // namespace

void ToImageResult(const thrift::ImageDecodingResult& entry, int paramId, ImageResult& out)
{
    ConvertEntry(entry, paramId, out);
}

void ToImageResult(thrift::ImageDecodingResult&& entry, int paramId, ImageResult& out)
{
    ConvertEntry(std::move(entry), paramId, out);
}

void FillDecodeResults(const thrift::ImageDecodingResult& entry, ImageResult& out)
{
    out.decodeOk = entry.status == thrift::kDecodeSuccess;
    out.timeMs = entry.processTimeMs;
    if (entry.imageResult.empty())
        return;
    AppendCodeResults(entry.imageResult, out.codes);
}

int32_t AppendCodeResults(const std::vector<thrift::BarcodeResult>& codes, QVector<CodeResult>& out)
{
    // Counts are kept per pair of symbology type and value, so two codes of one symbology are
    // numbered #1 and #2 while another symbology's count starts at 1 on its own.
    std::map<std::pair<int, int>, int> ordinals;
    qint64 totalMs = 0;
    out.reserve(out.size() + static_cast<int>(codes.size()));
    for (const thrift::BarcodeResult& code : codes) {
        CodeResult converted;
        const thrift::Quadrilateral& quad = code.quadrilateral;
        converted.outline << ToPoint(quad.corner1) << ToPoint(quad.corner2) << ToPoint(quad.corner3)
                          << ToPoint(quad.corner4);

        int value = 0;
        const QString symbology = SymbologyName(code, value);
        const int ordinal = ++ordinals[{static_cast<int>(code.symbologyType), value}];
        converted.name = QStringLiteral("%1 #%2").arg(symbology).arg(ordinal);

        converted.content = QString::fromUtf8(code.codeContent.data(), static_cast<int>(code.codeContent.size()));
        converted.contentMatched = code.contentMatched;
        converted.decodingTimeMs = code.decodingTimeMs;
        totalMs += code.decodingTimeMs;
        out.append(converted);
    }
    // The sum is kept in 64 bits and clamped into int32_t, so many long decoding times cannot wrap
    // around.
    if (totalMs > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (totalMs < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(totalMs);
}

thrift::Image ToThriftImage(const QImage& image)
{
    // Every source format is converted first, giving one byte per pixel; copying rowBytes of each
    // scan line drops the padding.
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    thrift::Image result;
    result.width = grey.width();
    result.height = grey.height();
    result.format = static_cast<thrift::ImageFormat>(QImage::Format_Grayscale8);

    const size_t rowBytes = static_cast<size_t>(grey.width()) * static_cast<size_t>(grey.depth() / 8);
    result.rawData.reserve(rowBytes * static_cast<size_t>(grey.height()));
    for (int row = 0; row < grey.height(); ++row)
        result.rawData.append(reinterpret_cast<const char*>(grey.constScanLine(row)), rowBytes);
    return result;
}

void RegisterResultMetaTypes()
{
    qRegisterMetaType<ImageResult>("model::ImageResult");
    qRegisterMetaType<ImageResult>("model::ImageResult&");
}

} // namespace model

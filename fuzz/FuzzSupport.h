#pragma once

// Shared by the fuzz targets and the seed generator: the program's protocol limits over
// memory buffers, and sample protocol values to seed from.

#include "protocol/DeviceService.h" // first: generated protocol headers
#include "protocol/TransportConfig.h"

#include <thrift/TOutput.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <QGuiApplication>
#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace fuzzsupport {

// Reads `size` bytes from `data` (not copied) with the limits every connection has, but
// for one: no string may be longer than the input. The library sizes a string as declared
// before it reads the bytes, so without that every run would spend its time clearing up to
// 64 MiB that can never arrive. (That a peer can declare a long string and then send
// nothing is a matter for the connection, not for the parsers under test here.)
inline std::shared_ptr<apache::thrift::protocol::TProtocol> reader(const uint8_t* data, size_t size)
{
    auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>(
        const_cast<uint8_t*>(data), static_cast<uint32_t>(size), apache::thrift::transport::TMemoryBuffer::OBSERVE,
        thrift::transportConfiguration());
    auto protocol = thrift::binaryProtocol(buffer);
    if (auto* binary = dynamic_cast<apache::thrift::protocol::TBinaryProtocol*>(protocol.get()))
        binary->setStringSizeLimit(std::min<int32_t>(static_cast<int32_t>(size), thrift::kMaxStringSize));
    else
        std::abort();
    return protocol;
}

inline std::shared_ptr<apache::thrift::transport::TMemoryBuffer> memory()
{
    return std::make_shared<apache::thrift::transport::TMemoryBuffer>(thrift::transportConfiguration());
}

// The program logs every refused input; at thousands of inputs a second that is only noise
// and time.
inline void quiet()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    apache::thrift::GlobalOutput.setOutputFunction([](const char*) {});
}

// The application object the model and the typed values expect, without a display.
inline void startApplication()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication application(argc, argv);
}

inline thrift::Image sampleImage(int width, int height)
{
    thrift::Image image;
    image.width = width;
    image.height = height;
    image.format = thrift::Grayscale8;
    image.rawData.resize(size_t(width) * size_t(height));
    for (size_t i = 0; i < image.rawData.size(); ++i)
        image.rawData[i] = char(i * 7);
    return image;
}

inline thrift::BarcodeResult sampleCode(const std::string& text)
{
    thrift::BarcodeResult code;
    code.__set_codeContent(text);
    if (text.size() % 2) {
        code.symbologyType = thrift::k2DSymbology;
        code.__set_symbology2D(thrift::QR);
    } else {
        code.symbologyType = thrift::k1DSymbology;
        code.__set_symbology1D(thrift::CODE128);
    }
    thrift::Quadrilateral outline;
    outline.corner1.x = 1;
    outline.corner1.y = 2;
    outline.corner2.x = 30;
    outline.corner2.y = 2;
    outline.corner3.x = 30;
    outline.corner3.y = 20;
    outline.corner4.x = 1;
    outline.corner4.y = 20;
    code.__set_quadrilateral(outline);
    code.__set_decodingTimeMs(12);
    return code;
}

inline thrift::ImageDecodingResult sampleEntry(int width, int height, int codes)
{
    thrift::ImageDecodingResult entry;
    entry.__set_image(sampleImage(width, height));
    std::vector<thrift::BarcodeResult> results;
    for (int i = 0; i < codes; ++i)
        results.push_back(sampleCode("code-" + std::to_string(i)));
    entry.__set_imageResult(results);
    entry.__set_imageAcquiringTimeMs(5);
    entry.__set_status(codes ? thrift::kDecodeSuccess : thrift::kDecodeFailure);
    return entry;
}

inline thrift::ResultCollector sampleCollector()
{
    thrift::ResultCollector collector;
    std::map<int32_t, thrift::ImageDecodingResult> results;
    results[1] = sampleEntry(8, 4, 1);
    results[3] = sampleEntry(3, 2, 2);
    results[7] = sampleEntry(0, 0, 0);
    collector.__set_results(results);
    return collector;
}

} // namespace fuzzsupport

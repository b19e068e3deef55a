#pragma once

// Generated protocol headers first: they must not see X11's Success or glibc's major/minor.
#include "protocol/DeviceService_types.h"

#include <QImage>
#include <QMetaType>
#include <QPolygon>
#include <QString>
#include <QVector>

#include <cstdint>

namespace model {

// One decoded code in display form.
struct CodeResult
{
    bool contentMatched = false;
    int32_t decodingTimeMs = 0;
    QPolygon outline;
    QString content;
    QString name; // symbology name with its ordinal, e.g. "QR #2"
};

// One picture from the reader with its decode outcome, as the PC side uses it.
struct ImageResult
{
    QImage image;          // null when the protocol image could not be converted
    bool decoded = false;  // the reader ran a decode on this image
    bool decodeOk = false; // the decode succeeded
    int32_t timeMs = 0;
    QVector<CodeResult> codes;
    int32_t paramId = 0; // image-settings group the image belongs to
    thrift::Image raw;   // the image exactly as received
};

} // namespace model

Q_DECLARE_METATYPE(model::ImageResult)

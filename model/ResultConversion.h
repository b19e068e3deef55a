#pragma once

#include "model/ImageResult.h"

#include <vector>

namespace model {

// The longest image side accepted from a reader: code outlines carry 16-bit coordinates.
constexpr int kMaxImageSide = 32767;

// Converts a protocol image. Returns false and leaves `out` untouched when the format is
// invalid, the declared size does not match the bytes received, or no picture can be made.
bool ToQImage(const thrift::Image& src, QImage& out);

// Fills `out` (reset first) from one entry of a result collector, or from the reply of a
// decode on an image sent to the reader; `paramId` is the key the reader reported it under.
void ToImageResult(const thrift::ImageDecodingResult& entry, int paramId, ImageResult& out);
// The same for an entry that is no longer needed: its image bytes move into `out.raw`.
void ToImageResult(thrift::ImageDecodingResult&& entry, int paramId, ImageResult& out);

// Copies a protocol image, its bytes into a reused buffer.
void CopyImage(const thrift::Image& from, thrift::Image& to);
// Hands a protocol image over with its bytes; `from` is left without them. (The generated
// type has no move of its own: std::move on it copies.)
void MoveImage(thrift::Image&& from, thrift::Image& to);

// The decode outcome and codes of an entry; codes are appended to `out.codes`.
void FillDecodeResults(const thrift::ImageDecodingResult& entry, ImageResult& out);

// Appends `codes` in display form to `out`, naming each with its ordinal within this call
// ("QR #1", "QR #2", "CODE128 #1"). Returns the sum of their decoding times (saturated).
int32_t AppendCodeResults(const std::vector<thrift::BarcodeResult>& codes, QVector<CodeResult>& out);

// Packs a picture as an 8-bit grey protocol image, rows without padding.
thrift::Image ToThriftImage(const QImage& image);

// Registers model::ImageResult with the meta-type system (as "model::ImageResult" and
// "model::ImageResult&") so it can travel through queued connections.
void RegisterResultMetaTypes();

} // namespace model

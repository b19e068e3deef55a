// A result collector as a reader sends it, through the conversion into display results and
// pictures.

#include "FuzzSupport.h" // first: generated protocol headers

#include "model/ImageResult.h"
#include "model/ResultConversion.h"

#include <QImage>

#include <exception>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    thrift::ResultCollector collector;
    try {
        collector.read(fuzzsupport::reader(data, size).get());
    } catch (const apache::thrift::TException&) {
        return 0;
    }
    for (const auto& [paramId, entry] : collector.results) {
        model::ImageResult result;
        model::ToImageResult(entry, paramId, result);
        QImage picture;
        if (entry.__isset.image && model::ToQImage(entry.image, picture)) {
            // A picture we accepted packs and converts back at its size.
            QImage again;
            if (!model::ToQImage(model::ToThriftImage(picture), again) || again.size() != picture.size())
                __builtin_trap();
        }
    }
    return 0;
}

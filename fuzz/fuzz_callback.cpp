// Requests to the PC's callback service, handled by the program's own handler in push mode
// through the generated processor; a connection may carry several.

#include "FuzzSupport.h" // first: generated protocol headers

#include "model/DeviceCallback.h"

#include <memory>

namespace {

std::shared_ptr<model::DeviceCallback> g_handler;
std::unique_ptr<thrift::DeviceServiceProcessor> g_processor;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::quiet();
    fuzzsupport::startApplication();
    g_handler = std::make_shared<model::DeviceCallback>();
    g_handler->SetPushMode(true);
    g_handler->SetCallback([](int, bool, bool) {});
    g_processor = std::make_unique<thrift::DeviceServiceProcessor>(g_handler);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto in = fuzzsupport::reader(data, size);
    const auto out = thrift::binaryProtocol(fuzzsupport::memory());
    try {
        for (int request = 0; request < 8 && in->getTransport()->peek(); ++request) {
            if (!g_processor->process(in, out, nullptr))
                break;
        }
    } catch (const apache::thrift::TException&) {
    }
    return 0;
}

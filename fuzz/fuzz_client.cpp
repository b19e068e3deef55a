// The replies of a reader to each call the program makes, read by the generated client.
// The first byte picks the call; the rest is the reply.

#include "FuzzSupport.h" // first: generated protocol headers

#include "ClientCalls.h"

#include <iterator>

namespace {

using namespace thrift;
using Read = void (*)(DeviceServiceClient&);

#define READ_INTO(name, Type)                                                                                          \
    [](DeviceServiceClient& client) {                                                                                  \
        Type out;                                                                                                      \
        client.recv_##name(out);                                                                                       \
    },
#define READ_VALUE(name) [](DeviceServiceClient& client) { (void)client.recv_##name(); },
const Read kReads[] = {
    FUZZ_CLIENT_CALLS(READ_INTO, READ_VALUE)[](DeviceServiceClient & client){client.recv_SetTimeStamp();
} // namespace
,
}
;
#undef READ_INTO
#undef READ_VALUE

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    DeviceServiceClient client(fuzzsupport::reader(data + 1, size - 1));
    try {
        kReads[data[0] % std::size(kReads)](client);
    } catch (const apache::thrift::TException&) {
    }
    return 0;
}

#include "protocol/TransportConfig.h"

#include <thrift/TConfiguration.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

namespace thrift {

namespace {

class LimitedBufferedTransportFactory : public apache::thrift::transport::TTransportFactory
{
public:
    std::shared_ptr<apache::thrift::transport::TTransport>
    getTransport(std::shared_ptr<apache::thrift::transport::TTransport> trans) override
    {
        // The accepted socket carries the library's default limits; ours govern the buffer
        // that the protocol reads from.
        trans->setConfiguration(transportConfiguration());
        return makeBufferedTransport(std::move(trans));
    }
};

} // namespace

std::shared_ptr<apache::thrift::TConfiguration> transportConfiguration()
{
    static const auto config = std::make_shared<apache::thrift::TConfiguration>(
        kMaxMessageSize, kMaxMessageSize, kRecursionLimit);
    return config;
}

std::shared_ptr<apache::thrift::protocol::TProtocol>
binaryProtocol(std::shared_ptr<apache::thrift::transport::TTransport> transport)
{
    return std::make_shared<apache::thrift::protocol::TBinaryProtocol>(
        std::move(transport), kMaxStringSize, kMaxContainerSize, false, true);
}

std::shared_ptr<apache::thrift::transport::TTransport>
makeBufferedTransport(std::shared_ptr<apache::thrift::transport::TTransport> inner)
{
    // Writes keep the default buffer: larger writes already go to the socket directly.
    return std::make_shared<apache::thrift::transport::TBufferedTransport>(
        std::move(inner), kImageReadBufferSize, apache::thrift::transport::TBufferedTransport::DEFAULT_BUFFER_SIZE,
        transportConfiguration());
}

std::shared_ptr<apache::thrift::transport::TTransportFactory> bufferedTransportFactory()
{
    return std::make_shared<LimitedBufferedTransportFactory>();
}

std::shared_ptr<apache::thrift::protocol::TProtocolFactory> binaryProtocolFactory()
{
    return std::make_shared<apache::thrift::protocol::TBinaryProtocolFactory>(
        kMaxStringSize, kMaxContainerSize, false, true);
}

} // namespace thrift

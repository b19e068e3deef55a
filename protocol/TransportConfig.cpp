#include "protocol/TransportConfig.h"

#include <thrift/TConfiguration.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

namespace thrift {

namespace {

class LimitedBufferedTransportFactory : public apache::thrift::transport::TTransportFactory
{
public:
    std::shared_ptr<apache::thrift::transport::TTransport> getTransport(
        std::shared_ptr<apache::thrift::transport::TTransport> trans) override
    {
        // The accepted socket carries the library's default limits; ours govern the buffer
        // that the protocol reads from.
        trans->setConfiguration(transportConfiguration());
        return makeBufferedTransport(std::move(trans));
    }
};

// A buffered transport that reads a large field straight into its destination once the
// buffer is drained, instead of through the buffer and a second copy.
class DirectReadBufferedTransport : public apache::thrift::transport::TBufferedTransport
{
public:
    using TBufferedTransport::TBufferedTransport;

protected:
    uint32_t readSlow(uint8_t* buf, uint32_t len) override
    {
        if (rBound_ == rBase_ && len >= kImageReadBufferSize / 4)
            return transport_->read(buf, len);
        return TBufferedTransport::readSlow(buf, len);
    }
};

} // namespace

std::shared_ptr<apache::thrift::TConfiguration> transportConfiguration()
{
    static const auto config = std::make_shared<apache::thrift::TConfiguration>(kMaxMessageSize, kMaxMessageSize,
                                                                                kRecursionLimit);
    return config;
}

std::shared_ptr<apache::thrift::protocol::TProtocol> binaryProtocol(
    std::shared_ptr<apache::thrift::transport::TTransport> transport)
{
    return std::make_shared<apache::thrift::protocol::TBinaryProtocol>(std::move(transport), kMaxStringSize,
                                                                       kMaxContainerSize, false, true);
}

std::shared_ptr<apache::thrift::transport::TTransport> makeBufferedTransport(
    std::shared_ptr<apache::thrift::transport::TTransport> inner)
{
    // Writes keep the default buffer: larger writes already go to the socket directly. The
    // copy keeps the library's constant from being bound to a reference (it has no
    // definition to link against).
    const uint32_t writeBufferSize = apache::thrift::transport::TBufferedTransport::DEFAULT_BUFFER_SIZE;
    return std::make_shared<DirectReadBufferedTransport>(std::move(inner), kImageReadBufferSize, writeBufferSize,
                                                         transportConfiguration());
}

std::shared_ptr<apache::thrift::transport::TTransportFactory> bufferedTransportFactory()
{
    return std::make_shared<LimitedBufferedTransportFactory>();
}

std::shared_ptr<apache::thrift::protocol::TProtocolFactory> binaryProtocolFactory()
{
    return std::make_shared<apache::thrift::protocol::TBinaryProtocolFactory>(kMaxStringSize, kMaxContainerSize, false,
                                                                              true);
}

} // namespace thrift

#pragma once

// Limits shared by every Thrift transport and protocol of the program: clients, the
// callback server and test peers. Build them only through these functions.

#include <memory>

namespace apache {
namespace thrift {
class TConfiguration;
namespace protocol {
class TProtocol;
class TProtocolFactory;
} // namespace protocol
namespace transport {
class TTransport;
class TTransportFactory;
} // namespace transport
} // namespace thrift
} // namespace apache

namespace thrift {

// The largest job configuration or firmware package that goes to a reader in one piece.
constexpr int kMaxFileSize = 64 * 1024 * 1024;
// One message holds at most one such file with its envelope (call name, field headers), or
// a few large images.
constexpr int kMaxMessageSize = kMaxFileSize + 64 * 1024;
// A single string or binary field can never be longer than its message.
constexpr int kMaxStringSize = kMaxMessageSize;
// Elements of one list or map: codes per image, images per result, learned settings.
constexpr int kMaxContainerSize = 65536;
constexpr int kRecursionLimit = 64;

// The configuration to hand to every TSocket, TBufferedTransport and TMemoryBuffer.
std::shared_ptr<apache::thrift::TConfiguration> transportConfiguration();

// A binary protocol over transport with the string and container limits applied.
std::shared_ptr<apache::thrift::protocol::TProtocol> binaryProtocol(
    std::shared_ptr<apache::thrift::transport::TTransport> transport);

// Read buffer of every transport that may carry an image: a large binary field is read in a
// few system calls instead of one per default-sized (512-byte) refill.
constexpr unsigned kImageReadBufferSize = 1024 * 1024;

// A buffered transport over `inner` with the read buffer above and the shared limits.
std::shared_ptr<apache::thrift::transport::TTransport> makeBufferedTransport(
    std::shared_ptr<apache::thrift::transport::TTransport> inner);

// For servers: buffered transports and binary protocols built with the limits above.
std::shared_ptr<apache::thrift::transport::TTransportFactory> bufferedTransportFactory();
std::shared_ptr<apache::thrift::protocol::TProtocolFactory> binaryProtocolFactory();

} // namespace thrift

/*
 * Three layers build on each other: wire() spells out expected bytes by hand, memoryBuffer(),
 * encode() and decode() run generated structures through the binary protocol in memory with the
 * shared transport limits, and LoopbackServer with LoopbackClient carry real calls over a socket.
 * LoopbackServer's constructor blocks until its thread has either started listening or failed, so
 * a client may connect as soon as construction returns; error() then tells which happened.
 */
#pragma once

// Helpers for tests that speak the device protocol: hand-written byte vectors, in-memory
// encoding, and a real Thrift server on 127.0.0.1 running in a thread of the test.

#include "protocol/DeviceService.h"
#include "protocol/TransportConfig.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/server/TSimpleServer.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TServerSocket.h>
#include <thrift/transport/TSocket.h>

#include <QByteArray>
#include <QDebug>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace test {

// Bytes written as hex groups separated by blanks; 'text' between single quotes stands for
// its ASCII bytes. Example: "0B 0001 00000002 'AB' 00".
inline QByteArray wire(const char *spec)
{
    QByteArray out;
    const QByteArray s(spec);
    int i = 0;
    while (i < s.size()) {
        const char c = s.at(i);
        // Newlines and '|' are separators as well as blanks, so a spec can be laid out in rows or
        // columns.
        if (c == ' ' || c == '\n' || c == '|') {
            ++i;
        } else if (c == '\'') {
            // Text runs to the next single quote with no escape, so a quote byte can only be
            // written in hex (27).
            const int end = s.indexOf('\'', i + 1);
            if (end < 0)
                throw std::invalid_argument("unterminated text in byte vector");
            out += s.mid(i + 1, end - i - 1);
            i = end + 1;
        } else {
            int end = i;
            // A group ends at the first non-hex character, so any other character yields an empty
            // group and throws, and an odd count such as "001" throws rather than being padded.
            while (end < s.size() && isxdigit(static_cast<unsigned char>(s.at(end))))
                ++end;
            const QByteArray hex = s.mid(i, end - i);
            if (hex.isEmpty() || hex.size() % 2 != 0)
                throw std::invalid_argument("bad hex group in byte vector: " + s.mid(i).toStdString());
            // "0001" becomes the two bytes 00 01; a long group like "00000002" is simply four
            // bytes in order.
            out += QByteArray::fromHex(hex);
            i = end;
        }
    }
    return out;
}

inline std::shared_ptr<apache::thrift::transport::TMemoryBuffer> memoryBuffer(const QByteArray &bytes = {})
{
    auto buffer = std::make_shared<apache::thrift::transport::TMemoryBuffer>(thrift::transportConfiguration());
    // With no bytes the buffer starts empty and serves as a write target, as encode() uses it.
    if (!bytes.isEmpty())
        buffer->write(reinterpret_cast<const uint8_t *>(bytes.constData()), static_cast<uint32_t>(bytes.size()));
    return buffer;
}

inline QByteArray contents(apache::thrift::transport::TMemoryBuffer &buffer)
{
    // Gives the bytes not yet read, which after encode() is everything written.
    return QByteArray::fromStdString(buffer.getBufferAsString());
}

template <typename T>
QByteArray encode(const T &value)
{
    auto buffer = memoryBuffer();
    auto proto = thrift::binaryProtocol(buffer);
    value.write(proto.get());
    return contents(*buffer);
}

// Reads one T from bytes; throws what the read throws. Returns the bytes left unread.
template <typename T>
uint32_t decode(const QByteArray &bytes, T &value)
{
    auto buffer = memoryBuffer(bytes);
    auto proto = thrift::binaryProtocol(buffer);
    value.read(proto.get());
    // Zero means the bytes held exactly one T; a positive count means trailing bytes the read did
    // not consume.
    return buffer->available_read();
}

// A TSimpleServer on 127.0.0.1 (port 0: a free port), serving one processor in its own thread.
class LoopbackServer
{
public:
    explicit LoopbackServer(std::shared_ptr<apache::thrift::TProcessor> processor, int port = 0)
    {
        socket_ = std::make_shared<apache::thrift::transport::TServerSocket>("127.0.0.1", port);
        server_ = std::make_shared<apache::thrift::server::TSimpleServer>(
            processor, socket_, thrift::bufferedTransportFactory(), thrift::binaryProtocolFactory());
        // preServe() runs inside serve() once the socket listens, which is what releases the wait
        // below.
        server_->setServerEventHandler(std::make_shared<ReadyHandler>(this));
        thread_ = std::thread([this] {
            try {
                server_->serve();
            } catch (const std::exception &e) {
                error_ = e.what();
            }
            std::lock_guard<std::mutex> lock(mutex_);
            listening_ = true; // unblock the constructor if serve() failed early
            ready_.notify_all();
        });
        std::unique_lock<std::mutex> lock(mutex_);
        // Returns either after preServe() or after serve() ended; the lambda predicate guards
        // against spurious wake-ups and against a notify that came before the wait began.
        ready_.wait(lock, [this] { return listening_; });
    }
    ~LoopbackServer()
    {
        // Without stop(), serve() keeps accepting and join() would never return.
        server_->stop();
        thread_.join();
    }
    int port() const { return socket_->getPort(); }
    const std::string &error() const { return error_; }

private:
    class ReadyHandler : public apache::thrift::server::TServerEventHandler
    {
    public:
        explicit ReadyHandler(LoopbackServer *owner)
            : owner_(owner)
        {
        }
        void preServe() override
        {
            std::lock_guard<std::mutex> lock(owner_->mutex_);
            owner_->listening_ = true;
            owner_->ready_.notify_all();
        }

    private:
        LoopbackServer *owner_;
    };

    std::shared_ptr<apache::thrift::transport::TServerSocket> socket_;
    std::shared_ptr<apache::thrift::server::TSimpleServer> server_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ready_;
    bool listening_ = false;
    std::string error_;
};

// A connected client as the device connection builds it: TSocket, TBufferedTransport and
// the binary protocol, all with the shared limits.
struct LoopbackClient
{
    explicit LoopbackClient(int port, int timeoutMs = 10000)
    {
        socket = std::make_shared<apache::thrift::transport::TSocket>("127.0.0.1", port,
                                                                      thrift::transportConfiguration());
        // All three timeouts take milliseconds, so one value bounds connecting, each receive and
        // each send.
        socket->setConnTimeout(timeoutMs);
        socket->setRecvTimeout(timeoutMs);
        socket->setSendTimeout(timeoutMs);
        transport = thrift::makeBufferedTransport(socket);
        // Opening connects at once and throws on failure, so a client that has been constructed is
        // always connected.
        transport->open();
        client = std::make_shared<thrift::DeviceServiceClient>(thrift::binaryProtocol(transport));
    }
    ~LoopbackClient()
    {
        // Closing is caught because a destructor must not throw; a failure is only logged.
        try {
            transport->close();
        } catch (const std::exception &e) {
            qDebug("loopback client: close failed: %s", e.what());
        }
    }
    std::shared_ptr<apache::thrift::transport::TSocket> socket;
    std::shared_ptr<apache::thrift::transport::TTransport> transport;
    std::shared_ptr<thrift::DeviceServiceClient> client;
};

} // namespace test

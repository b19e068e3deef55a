// Encoding and decoding of one image result (5-megapixel Grayscale8 picture, ten codes),
// in memory and through a real client and server on 127.0.0.1, each next to a reference
// measured in the same run: memcpy of the same bytes, and a plain socket on loopback reading
// the same bytes into one large buffer. Both directions of the device path are timed: the
// polled call (the reader answers) and a push to the callback server (the reader calls).
//
//   bench_protocol [rounds]      (default 20; the best round counts)

#include "protocol/DeviceService.h"
#include "protocol/TransportConfig.h"
#include "tests/support/ThriftTestUtil.h"

#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TSocket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Runs work the given number of times and returns the shortest wall time in seconds. 1e9 only
// seeds the minimum, and main always passes at least one round, so a measured time replaces it.
double bestSeconds(int rounds, const std::function<void()> &work)
{
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

thrift::ResultCollector makeCollector()
{
    // Width times height, at one byte per pixel, gives 5,038,848 bytes of pixel data before
    // encoding.
    thrift::Image image;
    image.width = 2592;
    image.height = 1944;
    image.format = thrift::Grayscale8;
    image.rawData.resize(size_t(image.width) * size_t(image.height));
    for (size_t i = 0; i < image.rawData.size(); ++i)
        image.rawData[i] = char((i * 31) ^ (i >> 9));

    std::vector<thrift::BarcodeResult> codes;
    for (int i = 0; i < 10; ++i) {
        thrift::BarcodeResult code;
        code.symbologyType = thrift::k2DSymbology;
        code.__set_symbology2D(thrift::QR);
        thrift::Quadrilateral quad;
        // Each code's quadrilateral starts 100 pixels right of the previous one and spans 80
        // pixels in x and y.
        quad.corner1.x = int16_t(100 * i);
        quad.corner2.x = int16_t(100 * i + 80);
        quad.corner3.y = 80;
        quad.corner4.y = 80;
        code.__set_quadrilateral(quad);
        code.__set_pixelPerElement(3.25);
        code.__set_codeContent("https://example.invalid/item/" + std::to_string(i));
        code.__set_decodingTimeMs(4);
        code.__set_contentMatched(true);
        codes.push_back(code);
    }
    thrift::ImageDecodingResult decoded;
    decoded.__set_image(image);
    decoded.__set_imageResult(codes);
    decoded.__set_processTimeMs(35);
    decoded.__set_status(thrift::kDecodeSuccess);
    thrift::ResultCollector collector;
    // The collector carries a single result, stored under key 10000.
    collector.__set_results({{10000, decoded}});
    return collector;
}

class Handler : public thrift::DeviceServiceNull
{
public:
    explicit Handler(thrift::ResultCollector collector)
        : collector_(std::move(collector))
    {
    }
    // The int argument is ignored. Each call copies the whole stored collector into _return, so
    // every round makes the server encode the full 5 MP result.
    void GetImageAndResult(thrift::ResultCollector &_return, const int32_t) override { _return = collector_; }
    // Answers true whenever the pushed collector carries a result. The client waits for this
    // reply, so a push is timed as a full round trip.
    bool SendImageAndResult(const thrift::ResultCollector &pushed) override { return !pushed.results.empty(); }

private:
    thrift::ResultCollector collector_;
};

// Raw reference, shaped like the call: a 4-byte request answered by the encoded bytes.
class RawSource : public apache::thrift::TProcessor
{
public:
    explicit RawSource(std::string bytes)
        : bytes_(std::move(bytes))
    {
    }
    // Ignores the Thrift protocol: it reads the raw request bytes, writes the pre-encoded result
    // in one write, and flushes so the reply leaves at once. Returning true reports the request as
    // handled.
    bool process(std::shared_ptr<apache::thrift::protocol::TProtocol> in,
                 std::shared_ptr<apache::thrift::protocol::TProtocol> out, void *) override
    {
        uint8_t request[4];
        // readAll blocks until all four bytes arrive, matching the 4-byte request the reference
        // loop sends each round.
        in->getTransport()->readAll(request, sizeof request);
        out->getTransport()->write(reinterpret_cast<const uint8_t *>(bytes_.data()), uint32_t(bytes_.size()));
        out->getTransport()->flush();
        return true;
    }

private:
    std::string bytes_;
};

// As the program connects: the shared buffered transport over a socket.
std::shared_ptr<apache::thrift::transport::TTransport> connect(int port)
{
    auto transport = thrift::makeBufferedTransport(
        std::make_shared<apache::thrift::transport::TSocket>("127.0.0.1", port, thrift::transportConfiguration()));
    // open() connects before any client is built. A failure throws and ends the bench through the
    // catch in main.
    transport->open();
    return transport;
}

// The reference: a bare socket whose reads go straight into the caller's buffer.
std::shared_ptr<apache::thrift::transport::TTransport> connectPlain(int port)
{
    auto socket = std::make_shared<apache::thrift::transport::TSocket>("127.0.0.1", port,
                                                                       thrift::transportConfiguration());
    socket->open();
    return socket;
}

// Prints a measured rate next to its goal. The rate is a ratio of times, so higher is better.
void goal(const char *what, double rate, double wanted)
{
    std::printf("  %-58s %6.2f (goal >= %.2f)\n", what, rate, wanted);
}

// Prints milliseconds, decimal MB/s and the time relative to a reference. For example, 5,000,000
// bytes in 2 ms prints 2.000 ms and 2500.0 MB/s, and against a 0.5 ms reference it prints 4.00 x.
void row(const char *what, double seconds, double reference, const char *referenceName, size_t bytes)
{
    std::printf("%-34s %9.3f ms  %8.1f MB/s   %7.2f x %s\n", what, seconds * 1e3, bytes / seconds / 1e6,
                seconds / reference, referenceName);
}

} // namespace

int main(int argc, char **argv)
{
    // A non-numeric, zero or negative argument gives one round.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    // Thrift's transport and protocol errors derive from std::exception, so any of them ends the
    // bench here with status 1.
    try {
        const thrift::ResultCollector collector = makeCollector();

        // Encoding once yields the exact bytes every reference moves and the raw server sends, so
        // every row divides the same size.
        auto out = std::make_shared<apache::thrift::transport::TMemoryBuffer>(thrift::transportConfiguration());
        auto outProto = thrift::binaryProtocol(out);
        collector.write(outProto.get());
        const std::string bytes = out->getBufferAsString();
        const size_t size = bytes.size();
        std::printf("ResultCollector: 2592x1944 Grayscale8 image and 10 codes = %zu bytes; best of %d rounds\n\n", size,
                    rounds);

        std::vector<char> target(size);
        const double copy = bestSeconds(rounds, [&] {
            std::memcpy(target.data(), bytes.data(), size);
            // The empty asm with a memory clobber makes the compiler assume target is read, so the
            // memcpy is not removed as dead code.
            asm volatile("" : : "r"(target.data()) : "memory");
        });
        row("memcpy (reference)", copy, copy, "memcpy", size);

        const double encode = bestSeconds(rounds, [&] {
            // Resetting makes each round encode into an empty buffer instead of appending to the
            // previous round's bytes.
            out->resetBuffer();
            collector.write(outProto.get());
        });
        row("encode in memory", encode, copy, "memcpy", size);

        const double decode = bestSeconds(rounds, [&] {
            // OBSERVE wraps the encoded bytes without copying them, so the round times decoding
            // alone. The const_cast only meets the constructor's non-const pointer, since decoding
            // reads the buffer.
            auto in = std::make_shared<apache::thrift::transport::TMemoryBuffer>(
                reinterpret_cast<uint8_t *>(const_cast<char *>(bytes.data())), uint32_t(size),
                apache::thrift::transport::TMemoryBuffer::OBSERVE, thrift::transportConfiguration());
            auto inProto = thrift::binaryProtocol(in);
            thrift::ResultCollector back;
            back.read(inProto.get());
        });
        row("decode in memory", decode, copy, "memcpy", size);

        double raw = 0;
        {
            // The raw server lives until this block closes, after the client transport has been
            // closed.
            test::LoopbackServer server(std::make_shared<RawSource>(bytes));
            auto transport = connectPlain(server.port());
            raw = bestSeconds(rounds, [&] {
                // The content is arbitrary, because RawSource reads the four bytes without looking
                // at them.
                const uint8_t request[4] = {0, 0, 0, 1};
                transport->write(request, sizeof request);
                transport->flush();
                // Blocks until the whole encoded size has landed directly in target, so each round
                // is one request and one complete reply.
                transport->readAll(reinterpret_cast<uint8_t *>(target.data()), uint32_t(size));
            });
            transport->close();
        }
        row("plain socket on 127.0.0.1", raw, copy, "memcpy", size);

        double call = 0;
        double push = 0;
        {
            // Served as the emulator and the program's callback server serve: the shared
            // buffered transport factory.
            test::LoopbackServer server(
                std::make_shared<thrift::DeviceServiceProcessor>(std::make_shared<Handler>(collector)));
            // Both timed calls below share this one buffered connection.
            auto transport = connect(server.port());
            thrift::DeviceServiceClient client(thrift::binaryProtocol(transport));
            call = bestSeconds(rounds, [&] {
                // A fresh collector each round means every decode starts from an empty object.
                thrift::ResultCollector back;
                client.GetImageAndResult(back, 10000);
            });
            row("GetImageAndResult on 127.0.0.1", call, copy, "memcpy", size);
            // On the same connection, the encoding moves to the client side and the decoding to
            // the server's handler.
            push = bestSeconds(rounds, [&] { client.SendImageAndResult(collector); });
            row("SendImageAndResult (push) on 127.0.0.1", push, copy, "memcpy", size);
            transport->close();
        }
        std::printf("\nRate against the plain socket moving the same bytes:\n");
        // The rate is the plain socket's time over the call's time. For example, raw 4 ms against
        // call 8 ms gives 0.50, exactly the goal, and a slower call falls below it.
        goal("GetImageAndResult of the 5 MP result", raw / call, 0.5);
        goal("pushed 5 MP result through the callback server's transport", raw / push, 0.5);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_protocol: %s\n", e.what());
        return 1;
    }
    return 0;
}

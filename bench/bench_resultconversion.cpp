// Conversion of a 5-megapixel Grayscale8 protocol image to QImage and back, measured
// against memcpy of the same bytes in the same run.
#include "model/ResultConversion.h"

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Median time of one call in microseconds.
double medianMicros(int runs, const std::function<void()>& call)
{
    std::vector<double> times;
    times.reserve(size_t(runs));
    // Only this untimed call precedes the measurement, so the first timed run doesn't pay for
    // first-touch allocation.
    call(); // warm the caches and the allocator
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        call();
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    // Sorting and taking index runs / 2 gives the median. For example, 60 runs pick index 30, the
    // upper of the two middle values.
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // Defaults to 60 runs. A non-numeric, zero or negative argument gives one.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const int width = 2592;
    const int height = 1944; // 5,038,848 pixels

    thrift::Image source;
    source.width = width;
    source.height = height;
    source.format = thrift::Grayscale8;
    source.rawData.resize(size_t(width) * size_t(height));
    for (size_t i = 0; i < source.rawData.size(); ++i)
        source.rawData[i] = char(i * 31 + 7);
    const size_t bytes = source.rawData.size();

    std::vector<char> target(bytes);
    // Each measured lambda adds one byte of its result to this volatile sum, so the compiler must
    // keep the work that produced it.
    volatile unsigned sink = 0;

    const double copy = medianMicros(runs, [&] {
        std::memcpy(target.data(), source.rawData.data(), bytes);
        sink = sink + unsigned(target[bytes / 2]);
    });

    // The conversions allocate their results; this reference allocates the same way: one
    // fresh buffer for the picture, a second for the bytes going back, released in that order.
    const double freshCopy = medianMicros(runs, [&] {
        // back is released explicitly first, and there is released when the lambda returns.
        std::unique_ptr<char[]> there(new char[bytes]);
        std::memcpy(there.get(), source.rawData.data(), bytes);
        std::unique_ptr<char[]> back(new char[bytes]);
        std::memcpy(back.get(), there.get(), bytes);
        sink = sink + unsigned(back[bytes / 2]);
        back.reset();
    });

    QImage picture;
    const double toQImage = medianMicros(runs, [&] {
        QImage out;
        // Aborts on a failed conversion, since no timing of it would mean anything.
        if (!model::ToQImage(source, out))
            std::abort();
        sink = sink + out.constScanLine(height / 2)[width / 2];
        // The last converted picture is kept as the input of the reverse conversion timed next.
        picture = out;
    });

    const double toThrift = medianMicros(runs, [&] {
        const thrift::Image back = model::ToThriftImage(picture);
        sink = sink + unsigned(back.rawData[bytes / 2]);
    });

    // Both conversions allocate, so this is compared to the two fresh-buffer copies, not to the
    // reused-buffer memcpy.
    const double roundTrip = medianMicros(runs, [&] {
        QImage out;
        model::ToQImage(source, out);
        const thrift::Image back = model::ToThriftImage(out);
        sink = sink + unsigned(back.rawData[bytes / 2]);
    });

    // Checked after timing: the kept picture, converted back, must equal the source bytes, or the
    // bench exits with status 1.
    if (model::ToThriftImage(picture).rawData != source.rawData) {
        std::fprintf(stderr, "round trip changed the bytes\n");
        return 1;
    }

    std::printf("image: %d x %d Grayscale8, %zu bytes, median of %d runs\n", width, height, bytes, runs);
    // Bytes per microsecond divided by 1e3 gives GB/s. For example, 5,038,848 bytes in 500 us
    // prints 10.08 GB/s.
    std::printf("memcpy, reused buffer            %9.1f us  %6.2f GB/s\n", copy, bytes / copy / 1e3);
    std::printf("protocol -> QImage               %9.1f us  ratio to memcpy %5.2f\n", toQImage, toQImage / copy);
    std::printf("QImage -> protocol               %9.1f us  ratio to memcpy %5.2f\n", toThrift, toThrift / copy);
    std::printf("two memcpy into fresh buffers    %9.1f us\n", freshCopy);
    std::printf("round trip (fresh picture+bytes) %9.1f us  ratio to the two fresh memcpy %5.2f\n", roundTrip,
                roundTrip / freshCopy);
    return 0;
}

#pragma once

#include <QImage>

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

namespace model {

// Large byte buffers kept for reuse: the bytes of received images and the pixels of the
// pictures made from them. At camera rate a fresh multi-megabyte allocation per frame costs
// more than the frame itself (the kernel zeroes every new page), so the buffers of frames
// that are no longer held come back here and carry the next frames.
class BufferPool
{
public:
    // Smaller buffers are cheap to allocate and are not kept.
    static constexpr size_t kMinPooledSize = 64 * 1024;

    static BufferPool& Instance();

    BufferPool() = default;
    BufferPool(const BufferPool&) = delete;
    BufferPool& operator=(const BufferPool&) = delete;

    // A buffer of exactly `size` bytes whose contents are unspecified.
    std::string Take(size_t size);
    // Keeps `buffer` for a later Take; it is left empty.
    void Give(std::string&& buffer);

    // Buffers held for reuse and their bytes.
    size_t FreeCount() const;
    size_t FreeBytes() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::deque<std::string> m_free; // oldest first
    size_t m_freeBytes = 0;
};

// Bits per pixel of a Qt image format, 0 for a format Qt does not know.
int ImageDepth(QImage::Format format);

// A picture of width x height in `format` over a pooled buffer with the scan-line length
// of a QImage made the ordinary way; its pixels are unspecified. The buffer returns to the
// pool when the last copy of the picture is gone. Null when no such picture can be made.
QImage MakePooledImage(int width, int height, QImage::Format format);

} // namespace model

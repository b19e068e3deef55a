#include "model/ImageBuffers.h"

#include <array>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

namespace model {

namespace {

// Enough for a few frames of the largest pictures in flight; older buffers go first.
constexpr size_t kMaxFreeBuffers = 8;
constexpr size_t kMaxFreeBytes = 96 * 1024 * 1024;

void ReturnToPool(void* info)
{
    auto* buffer = static_cast<std::string*>(info);
    BufferPool::Instance().Give(std::move(*buffer));
    delete buffer;
}

} // namespace

BufferPool& BufferPool::Instance()
{
    // Never destroyed: pictures released during the process's exit still return their buffers.
    static BufferPool* const pool = new BufferPool;
    return *pool;
}

std::string BufferPool::Take(size_t size)
{
    std::string buffer;
    if (size >= kMinPooledSize) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Newest first: it is the likeliest to be in the cache. A buffer much larger than
        // asked for would hold memory for as long as the picture lives.
        for (auto it = m_free.rbegin(); it != m_free.rend(); ++it) {
            if (it->capacity() >= size && it->capacity() / 2 <= size) {
                m_freeBytes -= it->capacity();
                buffer.swap(*it);
                m_free.erase(std::next(it).base());
                break;
            }
        }
    }
    // Shrinking or keeping the length writes nothing; only a longer one is zero-filled.
    buffer.resize(size);
    return buffer;
}

void BufferPool::Give(std::string&& buffer)
{
    if (buffer.capacity() < kMinPooledSize) {
        std::string().swap(buffer);
        return;
    }
    std::vector<std::string> evicted;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_freeBytes += buffer.capacity();
        m_free.emplace_back(std::move(buffer));
        while (m_free.size() > kMaxFreeBuffers || m_freeBytes > kMaxFreeBytes) {
            m_freeBytes -= m_free.front().capacity();
            evicted.push_back(std::move(m_free.front()));
            m_free.pop_front();
        }
    }
    // Freed outside the lock.
}

size_t BufferPool::FreeCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_free.size();
}

size_t BufferPool::FreeBytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_freeBytes;
}

void BufferPool::Clear()
{
    std::deque<std::string> released;
    std::lock_guard<std::mutex> lock(m_mutex);
    released.swap(m_free);
    m_freeBytes = 0;
}

int ImageDepth(QImage::Format format)
{
    if (format <= QImage::Format_Invalid || format >= QImage::NImageFormats)
        return 0;
    // QPixelFormat counts only the used bits (18 for RGB666); the stored depth is what matters.
    static const std::array<int, QImage::NImageFormats> depths = [] {
        std::array<int, QImage::NImageFormats> table{};
        for (int f = 1; f < QImage::NImageFormats; ++f)
            table[static_cast<size_t>(f)] = QImage(1, 1, static_cast<QImage::Format>(f)).depth();
        return table;
    }();
    return depths[static_cast<size_t>(format)];
}

QImage MakePooledImage(int width, int height, QImage::Format format)
{
    const int depth = ImageDepth(format);
    // Pictures with colour tables are made as Qt makes them.
    const bool plain = depth >= 8 && format != QImage::Format_Indexed8;
    const qint64 bytesPerLine = ((qint64(width) * depth + 31) >> 5) << 2;
    const qint64 total = bytesPerLine * height;
    if (!plain || width <= 0 || height <= 0 || total < qint64(BufferPool::kMinPooledSize)
        || bytesPerLine > std::numeric_limits<int>::max())
        return QImage(width, height, format);

    auto* buffer = new std::string(BufferPool::Instance().Take(size_t(total)));
    QImage image(reinterpret_cast<uchar*>(&(*buffer)[0]), width, height, int(bytesPerLine), format, &ReturnToPool,
                 buffer);
    if (image.isNull())
        ReturnToPool(buffer);
    return image;
}

} // namespace model

#include "model/ImageStore.h"

#include "model/ImageBuffers.h"

#include <atomic>

namespace model {

namespace {
std::atomic<IImageStore*> g_default{nullptr};
}

std::shared_ptr<const ImageResult> MakeSharedResult(ImageResult&& result)
{
    // The generated protocol types copy even when moved: the bytes are handed over by hand,
    // and the rest of the protocol image is copied without them.
    std::string bytes;
    bytes.swap(result.raw.rawData);
    auto* made = new ImageResult(std::move(result));
    made->raw.rawData.swap(bytes);
    return std::shared_ptr<const ImageResult>(made, [](const ImageResult* kept) {
        // Made non-const above; nobody else holds it any more.
        std::unique_ptr<ImageResult> owned(const_cast<ImageResult*>(kept));
        BufferPool::Instance().Give(std::move(owned->raw.rawData));
    });
}

IImageStore* IImageStore::Default()
{
    return g_default.load();
}

void IImageStore::SetDefault(IImageStore* store)
{
    g_default.store(store);
}

} // namespace model

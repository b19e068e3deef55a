#include "model/ImageStore.h"

#include "model/ImageBuffers.h"

#include <atomic>

namespace model {

namespace {
std::atomic<IImageStore*> g_default{nullptr};
}

std::shared_ptr<const ImageResult> MakeSharedResult(ImageResult&& result)
{
    return std::shared_ptr<const ImageResult>(new ImageResult(std::move(result)), [](const ImageResult* kept) {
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

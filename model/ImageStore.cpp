#include "model/ImageStore.h"

#include "model/ImageBuffers.h"
#include "model/ResultConversion.h"

#include <atomic>

namespace model {

namespace {
std::atomic<IImageStore*> g_default{nullptr};
}

std::shared_ptr<const ImageResult> MakeSharedResult(ImageResult&& result)
{
    // The generated protocol image copies even when moved: its bytes go over by hand.
    thrift::Image raw;
    MoveImage(std::move(result.raw), raw);
    auto* made = new ImageResult(std::move(result));
    MoveImage(std::move(raw), made->raw);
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

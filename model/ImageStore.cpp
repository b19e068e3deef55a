#include "model/ImageStore.h"

#include <atomic>

namespace model {

namespace {
std::atomic<IImageStore*> g_default{nullptr};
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

/*
 * Takes results that the reader pushes into the PC-side service. Each entry of a collector is
 * turned into an ImageResult, handed to the image store and then reported to the GUI callback by
 * its paramId. The callback and the push flag share one mutex. The callback is copied out under
 * that lock and called outside it, so a slow callback never holds the lock. GetTimestamp answers
 * with the PC's local time of day.
 */
#include "model/DeviceCallback.h"

#include "model/ResultConversion.h"
#include "model/ImageStore.h"

#include <QDebug>
#include <QTime>

namespace model {

DeviceCallback::DeviceCallback(IImageStore* store)
    : m_store(store)
{
}

DeviceCallback::~DeviceCallback() = default;

bool DeviceCallback::SendImageAndResult(const thrift::ResultCollector& imageResult)
{
    qDebug("SendImageAndResult");
    Callback callback;
    {
        // A copy: the GUI thread may clear the callback while this push is handled.
        std::lock_guard<std::mutex> lock(m_mutex);
        callback = m_callback;
    }
    if (!callback) {
        qDebug("[%s] callback is not set", "model::DeviceCallback::SendImageAndResult");
        // With no callback set, the push is still acknowledged with true, but its results are
        // neither converted nor stored.
        return true;
    }
    IImageStore* const store = m_store ? m_store : IImageStore::Default();
    if (!store) {
        qWarning("SendImageAndResult: no image store");
        return true;
    }
    try {
        // std::map iterates in ascending key order.
        for (const auto& entry : imageResult.results) {
            ImageResult result;
            ToImageResult(entry.second, entry.first, result);
            // The paramId is read before the result is moved into the store, since the moved-from
            // object can no longer be relied on.
            const int paramId = result.paramId;
            store->AddImageResult(std::move(result), false);
            // The arguments are fixed for every pushed entry: listPreview false and treeItemSelect
            // true.
            callback(paramId, false, true);
        }
    } catch (const std::exception& e) {
        // An exception ends the loop. Entries stored before it stay in the store, later entries
        // are dropped, and the reader is still answered with true.
        qDebug() << e.what();
    }
    return true;
}

void DeviceCallback::GetTimestamp(std::string& _return)
{
    // Qt::TextDate gives the local time as hours, minutes and seconds, with no date.
    _return = QTime::currentTime().toString(Qt::TextDate).toStdString();
}

bool DeviceCallback::PushMode() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_push;
}

void DeviceCallback::SetPushMode(bool push)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_push = push;
}

void DeviceCallback::SetCallback(Callback callback)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_callback = std::move(callback);
}

} // namespace model

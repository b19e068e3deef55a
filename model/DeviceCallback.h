#pragma once

// Generated protocol headers first: they must not see X11's Success or glibc's major/minor.
#include "protocol/DeviceService.h"

#include <QObject>

#include <functional>
#include <mutex>
#include <string>

namespace model {

class IImageStore;

// The PC side of the reader's service, to which the reader pushes its results while the
// image cycle runs in push mode. Every operation but these two does nothing.
class DeviceCallback : public QObject, public thrift::DeviceServiceNull
{
    Q_OBJECT

public:
    using Callback = std::function<void(int paramID, bool listPreview, bool treeItemSelect)>;

    // Results go to `store`, or to the program's store when it is null.
    explicit DeviceCallback(IImageStore* store = nullptr);
    ~DeviceCallback() override;

    bool SendImageAndResult(const thrift::ResultCollector& imageResult) override;
    void GetTimestamp(std::string& _return) override;

    // Set while the image cycle runs in push mode.
    bool PushMode() const;
    void SetPushMode(bool push);
    // Called for every pushed result once it is in the image store; may be empty.
    void SetCallback(Callback callback);

private:
    IImageStore* const m_store;
    mutable std::mutex m_mutex;
    bool m_push = false;
    Callback m_callback;
};

} // namespace model

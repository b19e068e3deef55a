#pragma once

#include <QMetaType>

#include <atomic>
#include <list>
#include <string>
#include <utility>

namespace model {

// One reader as the program knows it. Always held by std::shared_ptr.
class IDevice
{
public:
    using PropertyRows = std::list<std::pair<std::string, std::string>>;

    // Takes the next process-wide unique id.
    IDevice();
    // Keeps the source's unique id: a copy is the same reader record.
    IDevice(const IDevice& other);
    IDevice& operator=(const IDevice& other);
    virtual ~IDevice();

    // Clears `rows`, then appends the translated (label, value) rows of the details pane.
    virtual void GetDeviceProperties(PropertyRows& rows);

    std::string deviceName;
    std::string deviceModel;
    std::string firmwareVersion;
    std::string bootVersion;
    std::string loaderVersion;
    std::string serialNumber;
    std::string macAddress;
    bool busy = false;
    bool canConnect = true;
    bool isSerial = false;
    int cardIndex = 0;
    int pingsStarted = 0;
    // Reachability pings report from their own threads.
    std::atomic<int> pingsAnswered{0};
    std::string uniqueId;
};

// The serial kind of record. Nothing creates one; code that meets it takes its serial
// branch, which this program does not support.
class SerialDevice : public IDevice
{
public:
    SerialDevice();
};

} // namespace model

Q_DECLARE_METATYPE(model::IDevice)

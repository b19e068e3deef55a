#pragma once

#include <QHostAddress>
#include <QNetworkInterface>
#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <string>

namespace platform {
class SystemCommands;
}

// Host interfaces are listed in the order of their interface index.
inline bool operator<(const QNetworkInterface& left, const QNetworkInterface& right)
{
    return left.index() < right.index();
}

namespace model {

class IDevice;

// The windows of discovery; tests shorten them.
struct DiscoveryTimings
{
    int searchWindowMs = 5000;     // a search collects answers this long
    int retryWindowMs = 10000;     // and this much longer when nothing answered and retry was asked
    int findDeviceWindowMs = 3000; // a manual find or a network configuration
    int resendPeriodMs = 500;      // the request goes again to interfaces that heard nothing
};

// Finds the readers on the local network by UDP broadcast, searches for one reader through
// one PC interface, and changes a reader's network settings. The operations run on the
// calling thread, which must run an event loop, and end with a finished signal emitted there.
class DeviceDiscoveryManager : public QObject
{
    Q_OBJECT

public:
    // The process-wide manager, created on the first call and never destroyed.
    static DeviceDiscoveryManager* Instance();

    explicit DeviceDiscoveryManager(QObject* parent = nullptr);
    ~DeviceDiscoveryManager() override;

    // A search on every usable interface; ends with Signal_FindDevicesFinished().
    void FindDevices(bool retry);

    // A search for the reader at device's deviceIpAddress through the interface at its
    // hostInterfaceIP (subnetAddress holding that interface's netmask); fills the record from
    // the reader's answer. Ends with Signal_ConfigureDeviceFinished(answered).
    void FindDevice(std::shared_ptr<model::IDevice> device);

    // Sends the reader new network settings through the interface it was found on. Ends
    // with Signal_ConfigureDeviceFinished(acknowledged); a serial record sends nothing and
    // ends with no signal.
    void ConfigureDevice(const std::shared_ptr<model::IDevice>& device, bool useDhcp, QHostAddress newIP,
                         QHostAddress subnetMask, QHostAddress gateway, QHostAddress primaryDns,
                         QHostAddress secondaryDns, std::string masterMAC, std::string masterIP);

    // Reader address text to record; read on the GUI thread after a search.
    std::map<QString, std::shared_ptr<model::IDevice>>& GetFoundDevices();
    // The found-device table then holds only `device`.
    void SetFoundDevice(std::shared_ptr<model::IDevice> device);
    // Refreshed on each call: every interface that is up and not point-to-point, with its
    // first IPv4 address.
    std::map<QNetworkInterface, QHostAddress>& GetHostInterfaces();

    void SetTimings(const DiscoveryTimings& timings);
    DiscoveryTimings Timings() const;
    void SetSystemCommands(std::shared_ptr<platform::SystemCommands> commands);

signals:
    void Signal_FindDevicesFinished();
    void Signal_ConfigureDeviceFinished(bool success);

private:
    class Pimpl;
    std::shared_ptr<Pimpl> m_pimpl;
};

} // namespace model

#pragma once

#include "model/IDevice.h"

#include <QHostAddress>
#include <QMetaType>

#include <string>

namespace model {

// A reader reached over the network.
class EthernetDevice : public IDevice
{
public:
    EthernetDevice();
    EthernetDevice(const EthernetDevice& other) = default;
    EthernetDevice& operator=(const EthernetDevice& other) = default;
    ~EthernetDevice() override;

    // The base rows, then "IP Address" with GetIpAndPort().
    void GetDeviceProperties(PropertyRows& rows) override;

    // "192.168.1.10:8848"
    std::string GetIpAndPort() const;
    void SetDeviceAddress(const std::string& ip, int port);
    // A text that is not an address leaves that address null.
    void SetNetworkConfiguration(bool useDhcp, const std::string& hostInterfaceIP, const std::string& subnetMask,
                                 const std::string& gateway, const std::string& dns, const std::string& dnsBackup);

    QHostAddress GetDeviceIpAddress() const { return deviceIpAddress; }
    QHostAddress GetHostInterfaceIP() const { return hostInterfaceIP; }
    QHostAddress GetSubnetAddress() const { return subnetAddress; }
    QHostAddress GetGatewayAddress() const { return gatewayAddress; }
    QHostAddress GetDnsAddress() const { return dnsAddress; }
    QHostAddress GetDnsBackupAddress() const { return dnsBackupAddress; }
    std::string GetPortNb() const { return portNb; }

    // One debug line per network field.
    void DebugPrint() const;

    QHostAddress deviceIpAddress;
    std::string portNb;
    bool useDhcp = false;
    QHostAddress hostInterfaceIP;
    QHostAddress subnetAddress;
    QHostAddress gatewayAddress;
    QHostAddress dnsAddress;
    QHostAddress dnsBackupAddress;
};

// Registers the record types with Qt's meta-type system; safe to call more than once.
void RegisterDeviceMetaTypes();

} // namespace model

Q_DECLARE_METATYPE(model::EthernetDevice)

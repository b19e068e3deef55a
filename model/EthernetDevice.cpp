/*
 * Network kind of reader record: it keeps the reader's address and port, and its network settings
 * parsed from text. It adds an IP row after the base property rows.
 */
#include "model/EthernetDevice.h"

#include <QDebug>
#include <QObject>

namespace model {

namespace {
// The result of setAddress is not checked. The address starts null, so text that does not parse
// returns a null address.
QHostAddress parsed(const std::string& text)
{
    QHostAddress address;
    address.setAddress(QString::fromStdString(text));
    return address;
}
} // namespace

EthernetDevice::EthernetDevice()
{
    // The base constructor has already taken the unique id; only the kind flag is set here.
    isSerial = false;
}

EthernetDevice::~EthernetDevice() = default;

void EthernetDevice::GetDeviceProperties(PropertyRows& rows)
{
    // This call must come first, because the base clears rows before adding its own; the IP row
    // therefore ends up last.
    IDevice::GetDeviceProperties(rows);
    rows.emplace_back(QObject::tr("IP Address").toUtf8().toStdString(), GetIpAndPort());
}

std::string EthernetDevice::GetIpAndPort() const
{
    // With no address or port set, both parts are empty and the result is ":".
    return deviceIpAddress.toString().toStdString() + ":" + portNb;
}

void EthernetDevice::SetDeviceAddress(const std::string& ip, int port)
{
    deviceIpAddress = parsed(ip);
    // The port is kept as decimal text, so 8848 becomes "8848".
    portNb = std::to_string(port);
}

void EthernetDevice::SetNetworkConfiguration(bool dhcp, const std::string& hostInterface, const std::string& subnetMask,
                                             const std::string& gateway, const std::string& dns,
                                             const std::string& dnsBackup)
{
    useDhcp = dhcp;
    hostInterfaceIP = parsed(hostInterface);
    // The mask text is stored in subnetAddress.
    subnetAddress = parsed(subnetMask);
    gatewayAddress = parsed(gateway);
    dnsAddress = parsed(dns);
    dnsBackupAddress = parsed(dnsBackup);
}

void EthernetDevice::DebugPrint() const
{
    qDebug() << "deviceIpAddress = " << deviceIpAddress.toString();
    qDebug() << "hostInterfaceIP = " << hostInterfaceIP.toString();
    qDebug() << "subnetAddress = " << subnetAddress.toString();
    qDebug() << "gatewayAddress = " << gatewayAddress.toString();
    qDebug() << "dnsAddress = " << dnsAddress.toString();
    qDebug() << "dnsBackupAddress = " << dnsBackupAddress.toString();
    qDebug() << "useDhcp = " << useDhcp;
    qDebug() << "portNb = " << QString::fromStdString(portNb);
    qDebug() << "busy = " << busy;
    qDebug() << "canConnect = " << canConnect;
}

void RegisterDeviceMetaTypes()
{
    // The given names let QVariant and queued signals carry the records by value. EthernetDevice
    // copies go through IDevice's copy constructor and keep the uniqueId.
    qRegisterMetaType<model::EthernetDevice>("model::EthernetDevice");
    qRegisterMetaType<model::IDevice>("model::IDevice");
}

} // namespace model

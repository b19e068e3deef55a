#pragma once

#include <QByteArray>
#include <QHostAddress>

#include <array>
#include <map>
#include <string>

// The plain-text datagrams of discovery and network configuration.
namespace model::discovery {

constexpr quint16 kLocalPort = 45454;  // the PC side
constexpr quint16 kDevicePort = 45455; // the readers' side

extern const char kFindAnswerPrefix[];      // "QuillomarBeck;DiscoveryDeviceRespond;"
extern const char kConfigureAnswerPrefix[]; // "QuillomarBeck;ConfigureDeviceResponse;"
extern const std::array<const char*, 11> kFindAnswerKeys;
extern const std::array<const char*, 3> kConfigureAnswerKeys;

using DatagramFields = std::map<std::string, std::string>;

// key=value items separated by ";"; the first occurrence of a key wins; an item with an
// empty value is dropped, "Master=" alone excepted.
DatagramFields ParseDatagram(const QByteArray& datagram);

// "QuillomarBeck;DiscoveryDeviceRequest;LocalPort=<port>;Version=1.0;"
QByteArray BuildFindRequest(quint16 localPort = kLocalPort);

QByteArray BuildConfigureRequest(const std::string& serialNumber, const std::string& macAddress, bool useDhcp,
                                 const QHostAddress& newIP, const QHostAddress& subnetMask, const QHostAddress& gateway,
                                 const QHostAddress& primaryDns, const QHostAddress& secondaryDns,
                                 const std::string& masterMAC, const std::string& masterIP);

struct FindAnswer
{
    bool useDhcp = false;
    QHostAddress deviceAddress; // the parsed DeviceIP
    std::string deviceIp;
    std::string subnetMask;
    std::string gatewayAddress;
    std::string dnsAddress;
    std::string dnsBackupAddress;
    std::string serialNumber;
    std::string macAddress;
    bool busy = false;
};

enum class AnswerCheck {
    NotAnAnswer,      // the prefix is missing: ignored without a message
    PatternMismatch,  // a key is missing
    BadDeviceAddress, // DeviceIP is not an IPv4 address
    Accepted,
};

AnswerCheck ReadFindAnswer(const QByteArray& datagram, FindAnswer& answer);

struct ConfigureAnswer
{
    std::string deviceSerial;
    std::string macAddress;
    std::string result;
};

// PatternMismatch when DeviceSerial, MACAddress or Result is missing.
AnswerCheck ReadConfigureAnswer(const QByteArray& datagram, ConfigureAnswer& answer);

// `address` lies in the subnet written as "<network>/<dotted mask>"; false when that text
// does not parse.
bool InSubnet(const QHostAddress& address, const QString& network, const QString& mask);

// An address of the subnet that a host may have: inside it, and neither its network nor
// its broadcast address (for subnets that have those).
bool IsHostOfSubnet(const QHostAddress& address, const QHostAddress& interfaceAddress, const QHostAddress& netmask);

} // namespace model::discovery

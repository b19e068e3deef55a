/*
 * Builds and reads the semicolon-separated text datagrams that find readers on the network and
 * change their network settings. ParseDatagram splits a datagram into key/value fields.
 * ReadFindAnswer and ReadConfigureAnswer check for their answer prefix, parse, and require every
 * key of their key list before copying values into the answer struct. The two Build functions
 * write requests in a fixed field order. InSubnet and IsHostOfSubnet test IPv4 addresses against
 * an interface's subnet.
 */
#include "model/DiscoveryDatagram.h"

#include <QList>
#include <QRegularExpression>
#include <QString>

namespace model::discovery {

const char kFindAnswerPrefix[] = "QuillomarBeck;DiscoveryDeviceRespond;";
const char kConfigureAnswerPrefix[] = "QuillomarBeck;ConfigureDeviceResponse;";

// All of these keys must be present for a discovery answer to be accepted, including
// BroadCastAddress and Master, which ReadFindAnswer never copies.
const std::array<const char*, 11> kFindAnswerKeys = {
    "UseDhcp",      "DeviceIP",   "SubnetMask",       "GatewayAddress", "DnsAddress", "DnsBackupAddress",
    "SerialNumber", "MACAddress", "BroadCastAddress", "Status",         "Master"};

const std::array<const char*, 3> kConfigureAnswerKeys = {"DeviceSerial", "MACAddress", "Result"};

DatagramFields ParseDatagram(const QByteArray& datagram)
{
    // The key must start the piece and consist of word characters, digits or whitespace. The value
    // needs at least one character, so "Key=" does not match. The expression is built once and
    // shared by all calls.
    static const QRegularExpression item(QStringLiteral("(^[\\d\\s\\w]+)=([^;]+)"));
    DatagramFields fields;
    const QList<QByteArray> pieces = datagram.split(';');
    for (const QByteArray& piece : pieces) {
        // Pieces without '=', such as the leading "QuillomarBeck" and the message name, are
        // skipped before the regex runs.
        if (!piece.contains('='))
            continue;
        const QRegularExpressionMatch match = item.match(QString::fromUtf8(piece));
        if (match.hasMatch()) {
            // emplace never replaces an existing key, so for "A=1;A=2" the map keeps "1".
            fields.emplace(match.captured(1).toUtf8().toStdString(), match.captured(2).toUtf8().toStdString());
        } else if (piece == "Master=") {
            fields.emplace("Master", std::string());
        }
    }
    return fields;
}

QByteArray BuildFindRequest(quint16 localPort)
{
    return QByteArray("QuillomarBeck;") + "DiscoveryDeviceRequest;" + "LocalPort=" + QByteArray::number(localPort) + ";"
           + "Version=1.0;";
}

QByteArray BuildConfigureRequest(const std::string& serialNumber, const std::string& macAddress, bool useDhcp,
                                 const QHostAddress& newIP, const QHostAddress& subnetMask, const QHostAddress& gateway,
                                 const QHostAddress& primaryDns, const QHostAddress& secondaryDns,
                                 const std::string& masterMAC, const std::string& masterIP)
{
    // Copies by length rather than up to the first NUL byte.
    auto bytes = [](const std::string& text) { return QByteArray(text.data(), static_cast<int>(text.size())); };
    QByteArray request("QuillomarBeck;ConfigureDeviceRequest;Version=1.0;");
    request += "DeviceSerial=" + bytes(serialNumber) + ";";
    request += "MAC=" + bytes(macAddress) + ";";
    // Booleans go out as "True" or "False".
    request += QByteArray("UseDhcp=") + (useDhcp ? "True" : "False") + ";";
    // A null QHostAddress becomes an empty value, giving "NewIP=;".
    request += "NewIP=" + newIP.toString().toLocal8Bit() + ";";
    request += "SubnetMask=" + subnetMask.toString().toLocal8Bit() + ";";
    request += "GatewayAddress=" + gateway.toString().toLocal8Bit() + ";";
    request += "PrimaryDnsAddress=" + primaryDns.toString().toLocal8Bit() + ";";
    request += "SecondaryDnsAddress=" + secondaryDns.toString().toLocal8Bit() + ";";
    request += "MasterMAC=" + bytes(masterMAC) + ";";
    request += "MasterIP=" + bytes(masterIP) + ";";
    return request;
}

AnswerCheck ReadFindAnswer(const QByteArray& datagram, FindAnswer& answer)
{
    // The prefix may appear anywhere in the datagram, not only at its start. A find request does
    // not contain it and returns NotAnAnswer.
    if (!datagram.contains(kFindAnswerPrefix))
        return AnswerCheck::NotAnAnswer;
    const DatagramFields fields = ParseDatagram(datagram);
    for (const char* key : kFindAnswerKeys) {
        if (fields.find(key) == fields.end())
            return AnswerCheck::PatternMismatch;
    }
    // Any casing of "true" counts, so "TRUE" sets useDhcp. Any other value, "1" included, gives
    // false.
    answer.useDhcp = QString::fromStdString(fields.at("UseDhcp")).compare(QLatin1String("true"), Qt::CaseInsensitive)
                     == 0;
    answer.deviceIp = fields.at("DeviceIP");
    answer.subnetMask = fields.at("SubnetMask");
    answer.gatewayAddress = fields.at("GatewayAddress");
    answer.dnsAddress = fields.at("DnsAddress");
    answer.dnsBackupAddress = fields.at("DnsBackupAddress");
    answer.serialNumber = fields.at("SerialNumber");
    answer.macAddress = fields.at("MACAddress");
    // The comparison is exact and case-sensitive, so "busy" does not count as busy.
    answer.busy = fields.at("Status") == "Busy";
    // The strings above are already written when the address check fails, so on BadDeviceAddress
    // the answer holds the new texts with a null deviceAddress.
    answer.deviceAddress = QHostAddress();
    QHostAddress address;
    // setAddress also accepts IPv6 text, hence the separate protocol check: "fe80::1" gives
    // BadDeviceAddress.
    if (!address.setAddress(QString::fromStdString(answer.deviceIp))
        || address.protocol() != QAbstractSocket::IPv4Protocol)
        return AnswerCheck::BadDeviceAddress;
    answer.deviceAddress = address;
    return AnswerCheck::Accepted;
}

AnswerCheck ReadConfigureAnswer(const QByteArray& datagram, ConfigureAnswer& answer)
{
    if (!datagram.contains(kConfigureAnswerPrefix))
        return AnswerCheck::NotAnAnswer;
    const DatagramFields fields = ParseDatagram(datagram);
    for (const char* key : kConfigureAnswerKeys) {
        if (fields.find(key) == fields.end())
            return AnswerCheck::PatternMismatch;
    }
    // Copying starts only after all three keys are found, so on any other result the answer is
    // left untouched. Result is passed through as raw text.
    answer.deviceSerial = fields.at("DeviceSerial");
    answer.macAddress = fields.at("MACAddress");
    answer.result = fields.at("Result");
    return AnswerCheck::Accepted;
}

bool InSubnet(const QHostAddress& address, const QString& network, const QString& mask)
{
    const QPair<QHostAddress, int> subnet = QHostAddress::parseSubnet(QStringLiteral("%1/%2").arg(network, mask));
    if (subnet.second < 0 || subnet.first.isNull())
        return false;
    return address.isInSubnet(subnet);
}

bool IsHostOfSubnet(const QHostAddress& address, const QHostAddress& interfaceAddress, const QHostAddress& netmask)
{
    // An IPv6 or null value in any of the three gives false, since the bit tests below work on
    // 32-bit values.
    if (address.protocol() != QAbstractSocket::IPv4Protocol
        || interfaceAddress.protocol() != QAbstractSocket::IPv4Protocol
        || netmask.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    if (!InSubnet(address, interfaceAddress.toString(), netmask.toString()))
        return false;
    const quint32 mask = netmask.toIPv4Address();
    const quint32 ip = address.toIPv4Address();
    // /31 and /32 subnets have no network or broadcast address.
    if ((~mask) <= 1u)
        return true;
    return (ip & ~mask) != 0 && (ip & ~mask) != ~mask;
}

} // namespace model::discovery

#pragma once

#include <QDialog>
#include <QHostAddress>
#include <QString>

#include <memory>
#include <string>

namespace model {
class EthernetDevice;
}

namespace view {

// A reader's new network settings: its address, subnet mask and gateway in editable
// fields, and the PC's own interfaces for reference.
class DialogDeviceEnvConfig : public QDialog
{
    Q_OBJECT

public:
    DialogDeviceEnvConfig(std::shared_ptr<model::EthernetDevice> device, QWidget* parent, const QString& title);
    ~DialogDeviceEnvConfig() override;

    // The OK button's handler: checks the changed fields, then accepts.
    void validateAndAccept();
    // The values for the configuration request; the two strings are left as they are.
    void readAddresses(bool& useDhcp, QHostAddress& ip, QHostAddress& subnetMask, QHostAddress& gateway,
                       QHostAddress& dns, QHostAddress& dnsBackup, std::string& masterMac, std::string& masterIp) const;

public slots:
    void ipChange();

private:
    class Pimpl;
    std::shared_ptr<Pimpl> d;
};

// Dotted decimal with every octet below 256, a first octet other than 0, a last octet
// other than 0 and 255, and not 255.255.255.255.
bool isValidHostAddress(const QString& text);
// The same, but for an address in the subnet of `subnetMask` (a valid mask): only that
// subnet's own network and broadcast addresses are refused for the last octets.
bool isValidHostAddress(const QString& text, const QString& subnetMask);
// Dotted decimal of contiguous one bits with at most one partial octet, neither starting
// with 0 nor all 255.
bool isValidSubnetMask(const QString& text);

} // namespace view

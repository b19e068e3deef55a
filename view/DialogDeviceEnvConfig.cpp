/*
 * Shows a network device's address, subnet mask and gateway in ControlIPAddress fields next to the
 * host's IPv4 interfaces, then checks and hands back what the user changes. The constructor
 * records each address twice. The octets first shown are kept to spot changes, and the
 * QHostAddress they came from is kept to return unchanged values as they were. OK stays disabled
 * until a field differs from its first octets. validateAndAccept checks only the changed fields
 * before accepting, and readAddresses gives the results. The free validators work on
 * dotted-decimal text.
 */
#include "view/DialogDeviceEnvConfig.h"

#include "model/DeviceDiscoveryManager.h"
#include "model/EthernetDevice.h"
#include "model/TaskManager.h"
#include "view/ControlIPAddress.h"
#include "view/task/ControlCustomExpander.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkAddressEntry>
#include <QPushButton>
#include <QRegExp>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace view {

namespace {

// The enum's order is also the order of the label and error arrays, the device address list and
// Pimpl's arrays, and kFields must equal its count.
constexpr int kFields = 5;
enum Field { kIp, kMask, kGateway, kDns, kDnsBackup };

// Marked for translation only. tr() looks the texts up at use, in the same context as the class
// name.
const char* const kFieldLabels[kFields] = {
    QT_TRANSLATE_NOOP("view::DialogDeviceEnvConfig", "IP Address"),
    QT_TRANSLATE_NOOP("view::DialogDeviceEnvConfig", "Subnet Mask"),
    QT_TRANSLATE_NOOP("view::DialogDeviceEnvConfig", "Gateway Address"),
    QT_TRANSLATE_NOOP("view::DialogDeviceEnvConfig", "DNS Address"),
    QT_TRANSLATE_NOOP("view::DialogDeviceEnvConfig", "Backup DNS Address"),
};

const char* const kFieldErrors[kFields] = {
    QT_TRANSLATE_NOOP("view::DialogDeviceEnvConfig", "IP Address error!!!  \r\n"),
    QT_TRANSLATE_NOOP("view::DialogDeviceEnvConfig", "Subnet Mask error!!!  \r\n"),
    QT_TRANSLATE_NOOP("view::DialogDeviceEnvConfig", "Gateway Address error!!!  \r\n"),
    QT_TRANSLATE_NOOP("view::DialogDeviceEnvConfig", "DNS Address error!!!  \r\n"),
    QT_TRANSLATE_NOOP("view::DialogDeviceEnvConfig", "Backup DNS Address error!!!  \r\n"),
};

ControlIPAddress::Octets octetsOf(const QHostAddress& address)
{
    const quint32 value = address.toIPv4Address();
    return {quint8(value >> 24), quint8(value >> 16), quint8(value >> 8), quint8(value)};
}

// The inverse of octetsOf: {10, 0, 0, 1} builds 0x0A000001.
QHostAddress addressOf(const ControlIPAddress::Octets& octets)
{
    return QHostAddress(quint32(octets[0]) << 24 | quint32(octets[1]) << 16 | quint32(octets[2]) << 8 | octets[3]);
}

// The four octets of a dotted-decimal text, each below 256; false for anything else.
bool parseDotted(const QString& text, std::array<quint32, 4>& octets)
{
    static const QRegExp pattern(QStringLiteral("^\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
    if (!pattern.exactMatch(text))
        return false;
    const QStringList parts = text.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        octets[size_t(i)] = parts.at(i).toUInt(&ok);
        if (!ok || octets[size_t(i)] > 255)
            return false;
    }
    return true;
}

void fitRow(QWidget* widget, const QFont& font)
{
    widget->setFont(font);
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

} // namespace

bool isValidHostAddress(const QString& text)
{
    std::array<quint32, 4> octets{};
    if (!parseDotted(text, octets))
        return false;
    // 255.255.255.255 ends in 255 too.
    return octets[0] != 0 && octets[3] != 0 && octets[3] != 255;
}

bool isValidHostAddress(const QString& text, const QString& subnetMask)
{
    std::array<quint32, 4> octets{};
    // When there is no valid mask, or the text is not dotted decimal, the maskless rules decide
    // instead.
    if (!isValidSubnetMask(subnetMask) || !parseDotted(text, octets))
        return isValidHostAddress(text);
    if (octets[0] == 0)
        return false;
    const quint32 address = QHostAddress(text).toIPv4Address();
    const quint32 mask = QHostAddress(subnetMask).toIPv4Address();
    // The limited broadcast address is refused whatever the mask.
    if (address == 0xFFFFFFFFu)
        return false;
    // A /31 has neither a network nor a broadcast address.
    if (mask == 0xFFFFFFFEu)
        return true;
    return (address & ~mask) != 0 && (address & ~mask) != ~mask;
}

bool isValidSubnetMask(const QString& text)
{
    std::array<quint32, 4> octets{};
    if (!parseDotted(text, octets))
        return false;
    // Each octet must be one of these values, whose one bits are packed at the top, and no larger
    // than the octet before it, so the one bits never restart after a gap.
    static const quint32 allowed[] = {0, 128, 192, 224, 240, 248, 252, 254, 255};
    quint32 previous = 255;
    int whole = 0;
    for (quint32 octet : octets) {
        if (std::find(std::begin(allowed), std::end(allowed), octet) == std::end(allowed) || octet > previous)
            return false;
        if (octet == 0 || octet == 255)
            ++whole;
        previous = octet;
    }
    if (whole <= 2)
        return false;
    return octets[0] != 0 && !(octets[0] == 255 && octets[1] == 255 && octets[2] == 255 && octets[3] == 255);
}

class DialogDeviceEnvConfig::Pimpl
{
public:
    // All five fields are created, the hidden DNS ones included, so every enum index is set once
    // the constructor has run.
    std::array<ControlIPAddress*, kFields> fields{};
    // The octets each field first showed; changed() and validateAndAccept compare against these.
    std::array<ControlIPAddress::Octets, kFields> initial{};
    // The device's own values, returned as they are for unchanged fields.
    std::array<QHostAddress, kFields> original;
    QPushButton* ok = nullptr;

    // octets() reads an empty field as 0, so clearing a field whose first value was 0 does not
    // count as a change.
    bool changed() const
    {
        for (int i = 0; i < kFields; ++i) {
            if (fields[size_t(i)]->octets() != initial[size_t(i)])
                return true;
        }
        return false;
    }
};

DialogDeviceEnvConfig::DialogDeviceEnvConfig(std::shared_ptr<model::EthernetDevice> device, QWidget* parent,
                                             const QString& title)
    : QDialog(parent)
    , d(std::make_shared<Pimpl>())
{
    // Listed in Field order, which the indexes into d->original and d->initial rely on.
    const QHostAddress addresses[kFields] = {device->GetDeviceIpAddress(), device->GetSubnetAddress(),
                                             device->GetGatewayAddress(), device->GetDnsAddress(),
                                             device->GetDnsBackupAddress()};
    for (int i = 0; i < kFields; ++i) {
        d->original[size_t(i)] = addresses[i];
        d->initial[size_t(i)] = octetsOf(addresses[i]);
    }

    // The title is itself looked up in this class's translation context.
    setWindowTitle(tr(title.toUtf8().constData()));
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    const QFont font = model::TaskManager::Instance()->font;

    auto* mainLayout = new QVBoxLayout(this);
    mainLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    auto* sections = new QVBoxLayout;
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(0);
    mainLayout->addLayout(sections);

    // The reader's own settings. DNS and backup DNS are kept as they are but not shown.
    auto* ethernet = new ControlCustomExpander(tr("Ethernet Setting"), this, false);
    auto* grid = new QGridLayout;
    auto* macLabel = new QLabel(tr("MAC Address"));
    auto* mac = new QLineEdit(QString::fromStdString(device->macAddress));
    mac->setEnabled(false);
    fitRow(macLabel, font);
    fitRow(mac, font);
    grid->addWidget(macLabel, 0, 0);
    grid->addWidget(mac, 0, 1);
    for (int i = 0; i < kFields; ++i) {
        auto* label = new QLabel(tr(kFieldLabels[i]), this);
        auto* field = new ControlIPAddress(this);
        field->setOctets(d->initial[size_t(i)]);
        fitRow(label, font);
        fitRow(field, font);
        // Only the IP, mask and gateway get grid rows (rows 2 to 4, with the MAC in row 0); the
        // DNS fields exist but stay hidden.
        if (i <= kGateway) {
            grid->addWidget(label, i + 2, 0);
            grid->addWidget(field, i + 2, 1);
        } else {
            label->hide();
            field->hide();
        }
        // A device on DHCP shows none of the five fields, only the MAC.
        if (device->useDhcp) {
            label->hide();
            field->hide();
        }
        d->fields[size_t(i)] = field;
    }
    grid->setColumnStretch(0, 4);
    grid->setColumnStretch(1, 6);
    ethernet->setContentLayout(grid);
    ethernet->setExpanded(true, false);
    sections->addWidget(ethernet);

    // The PC's interfaces, for reference.
    const auto& interfaces = model::DeviceDiscoveryManager::Instance()->GetHostInterfaces();
    for (const auto& entry : interfaces) {
        const QNetworkInterface& host = entry.first;
        auto* section = new ControlCustomExpander(host.humanReadableName(), this, false);
        section->setMinimumWidth(500);
        auto* rows = new QGridLayout;
        int row = 0;
        for (const QNetworkAddressEntry& address : host.addressEntries()) {
            // Only IPv4 entries get rows, two each. An interface with none still gets its section,
            // left empty.
            if (address.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            const std::pair<const char*, QString> cells[] = {
                {QT_TRANSLATE_NOOP("view::DialogDeviceEnvConfig", "IP Address"), address.ip().toString()},
                {QT_TRANSLATE_NOOP("view::DialogDeviceEnvConfig", "Subnet Address"), address.netmask().toString()},
            };
            for (const auto& cell : cells) {
                auto* label = new QLabel(tr(cell.first));
                auto* value = new QLineEdit(cell.second);
                value->setEnabled(false);
                rows->addWidget(label, row, 0);
                rows->addWidget(value, row, 1);
                ++row;
            }
        }
        rows->setColumnStretch(0, 4);
        rows->setColumnStretch(1, 6);
        section->setContentLayout(rows);
        sections->addWidget(section);
    }

    auto* buttons = new QHBoxLayout;
    d->ok = new QPushButton(tr("OK"));
    auto* cancel = new QPushButton(tr("Cancel"));
    // Disabled until a field's octets differ from those first shown; the connections below enable
    // it.
    d->ok->setEnabled(false);
    d->ok->setFont(font);
    cancel->setFont(font);
    buttons->addWidget(d->ok);
    buttons->addWidget(cancel);
    mainLayout->addLayout(buttons);
    connect(d->ok, &QPushButton::clicked, this, &DialogDeviceEnvConfig::validateAndAccept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The lambdas hold the raw Pimpl pointer and use each field as their context, so a connection
    // ends when its field is destroyed.
    Pimpl* state = d.get();
    for (ControlIPAddress* field : d->fields) {
        connect(
            field, &ControlIPAddress::signalContentChanged, field,
            [state] {
                // This only enables OK. A field typed back to its first value does not disable it
                // again.
                if (!state->changed())
                    return;
                state->ok->setFocusPolicy(Qt::StrongFocus);
                state->ok->setEnabled(true);
            },
            Qt::DirectConnection);
    }
}

DialogDeviceEnvConfig::~DialogDeviceEnvConfig() = default;

void DialogDeviceEnvConfig::validateAndAccept()
{
    // Read from the mask field whether or not it changed, so a new IP or gateway is checked
    // against the mask currently shown.
    const QString mask = d->fields[kMask]->addressText();
    for (int i = 0; i < kFields; ++i) {
        const ControlIPAddress* field = d->fields[size_t(i)];
        // Unchanged fields are not checked, so a value that came from the device is accepted as it
        // is.
        if (field->octets() == d->initial[size_t(i)])
            continue;
        const QString text = field->addressText();
        bool valid = false;
        if (i == kMask)
            valid = isValidSubnetMask(text);
        else if (i == kIp || i == kGateway)
            valid = isValidHostAddress(text, mask);
        else
            valid = isValidHostAddress(text);
        if (!valid) {
            // The first failing field stops the check, and the dialog stays open for correction.
            QMessageBox::critical(this, tr("error"), tr(kFieldErrors[i]), QMessageBox::Ok);
            return;
        }
    }
    accept();
}

void DialogDeviceEnvConfig::readAddresses(bool& useDhcp, QHostAddress& ip, QHostAddress& subnetMask,
                                          QHostAddress& gateway, QHostAddress& dns, QHostAddress& dnsBackup,
                                          std::string&, std::string&) const
{
    // An unchanged field gives the record's own value back, an empty one included.
    auto read = [this](int i) {
        const ControlIPAddress::Octets octets = d->fields[size_t(i)]->octets();
        return octets == d->initial[size_t(i)] ? d->original[size_t(i)] : addressOf(octets);
    };
    // Always reports static addressing; the dialog offers no DHCP choice.
    useDhcp = false;
    ip = read(kIp);
    subnetMask = read(kMask);
    gateway = read(kGateway);
    dns = read(kDns);
    dnsBackup = read(kDnsBackup);
}

void DialogDeviceEnvConfig::ipChange()
{
    // Closes the dialog as if Cancel had been pressed.
    reject();
}

} // namespace view

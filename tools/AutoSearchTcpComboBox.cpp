/*
 * Fills a combo box with the machine's IPv4 addresses and keeps each one's netmask. A free
 * function decides which addresses of one interface may be listed. refreshAddresses gathers them
 * over all interfaces and rebuilds the box only when the list has changed, keeping the selection
 * when its text is still listed. A left press refreshes before the popup opens, and timeouts of
 * searchTimer run the same refresh.
 */
#include "tools/AutoSearchTcpComboBox.h"

#include <QHostAddress>
#include <QMouseEvent>
#include <QTimer>

QList<QPair<QString, QString>> listableAddresses(const QString& humanReadableName,
                                                 QNetworkInterface::InterfaceFlags flags,
                                                 const QList<QNetworkAddressEntry>& entries)
{
    QList<QPair<QString, QString>> listed;
    const QString name = humanReadableName.toLower();
    // Names are compared lowercased, so these adapters are skipped whatever the case of their
    // names.
    if (name.startsWith(QLatin1String("vmware network adapter"))
        || name.startsWith(QLatin1String("npcap loopback adapter")))
        return listed;
    const QNetworkInterface::InterfaceFlags wanted = QNetworkInterface::IsUp | QNetworkInterface::IsRunning
                                                     | QNetworkInterface::CanBroadcast
                                                     | QNetworkInterface::CanMulticast;
    // Exact equality: an interface lists nothing if it has any further flag, such as loopback or
    // point-to-point, or lacks one of these four.
    if (flags != wanted)
        return listed;
    for (const QNetworkAddressEntry& entry : entries) {
        if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        const QString text = entry.ip().toString();
        if (text == QLatin1String("127.0.0.1"))
            continue;
        listed.append(qMakePair(text, entry.netmask().toString()));
    }
    return listed;
}

AutoSearchTcpComboBox::AutoSearchTcpComboBox(QWidget* parent)
    : QComboBox(parent)
    , searchTimer(new QTimer(this))
{
    connect(searchTimer, &QTimer::timeout, this, &AutoSearchTcpComboBox::onSearch);
}

AutoSearchTcpComboBox::~AutoSearchTcpComboBox() = default;

void AutoSearchTcpComboBox::refreshAddresses()
{
    QStringList addresses;
    QMap<int, QString> netmasks;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        const auto listed = listableAddresses(iface.humanReadableName(), iface.flags(), iface.addressEntries());
        for (const auto& address : listed) {
            // The key is the index the address will have in the box, so netmask(i) belongs to item
            // i.
            netmasks.insert(addresses.size(), address.second);
            addresses.append(address.first);
        }
    }
    // An unchanged list returns early, so the box and its selection are left untouched.
    if (addresses == m_addresses)
        return;
    m_addresses = addresses;
    m_netmasks = netmasks;

    // Whole texts: 10.0.0.1 has gone even when 10.0.0.10 stays.
    const QString previous = currentText();
    const bool stillListed = addresses.contains(previous);
    // Only a non-empty selection that has disappeared raises ipChange.
    if (!previous.isEmpty() && !stillListed)
        emit ipChange();
    clear();
    addItems(addresses);
    if (stillListed)
        setCurrentIndex(findText(previous, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

QString AutoSearchTcpComboBox::netmask(int index) const
{
    // An index with no entry gives an empty string.
    return m_netmasks.value(index);
}

void AutoSearchTcpComboBox::mousePressEvent(QMouseEvent* event)
{
    // Other buttons get no handling at all, not even the base class's.
    if (event->button() != Qt::LeftButton)
        return;
    refreshAddresses();
    showPopup();
}

void AutoSearchTcpComboBox::onSearch()
{
    refreshAddresses();
}

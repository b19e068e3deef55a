#include "tools/AutoSearchTcpComboBox.h"

#include <QtTest>

using Listed = QList<QPair<QString, QString>>;
// Lets the flags travel through a QTest column and QFETCH.
Q_DECLARE_METATYPE(QNetworkInterface::InterfaceFlags)

namespace {

QNetworkAddressEntry entry(const QString& ip, const QString& netmask)
{
    QNetworkAddressEntry e;
    e.setIp(QHostAddress(ip));
    e.setNetmask(QHostAddress(netmask));
    return e;
}

// The flags of an ordinary working card; rows add or remove a single flag from it, so that flag
// alone decides the outcome.
const QNetworkInterface::InterfaceFlags kCard = QNetworkInterface::IsUp | QNetworkInterface::IsRunning
                                                | QNetworkInterface::CanBroadcast | QNetworkInterface::CanMulticast;

} // namespace

class AddressFilterTest : public QObject
{
    Q_OBJECT

private slots:
    void listsWhatTheBoxOffers_data();
    void listsWhatTheBoxOffers();
};

void AddressFilterTest::listsWhatTheBoxOffers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QNetworkInterface::InterfaceFlags>("flags");
    QTest::addColumn<QList<QNetworkAddressEntry>>("entries");
    QTest::addColumn<Listed>("expected");

    const QList<QNetworkAddressEntry> lan{entry("192.168.1.10", "255.255.255.0")};
    const Listed lanListed{{"192.168.1.10", "255.255.255.0"}};

    QTest::newRow("ordinary card") << "eth0" << kCard << lan << lanListed;
    QTest::newRow("virtual adapter by name, any case")
        << "VMware Network Adapter VMnet8" << kCard
        << QList<QNetworkAddressEntry>{entry("192.168.56.1", "255.255.255.0")} << Listed{};
    QTest::newRow("capture loopback by name") << "Npcap Loopback Adapter" << kCard << lan << Listed{};
    QTest::newRow("name only contains the adapter words") << "my vmware network adapter" << kCard << lan << lanListed;
    QTest::newRow("no multicast") << "eth1"
                                  << QNetworkInterface::InterfaceFlags(QNetworkInterface::IsUp
                                                                       | QNetworkInterface::IsRunning
                                                                       | QNetworkInterface::CanBroadcast)
                                  << lan << Listed{};
    QTest::newRow("down") << "eth2" << QNetworkInterface::InterfaceFlags(kCard & ~QNetworkInterface::IsUp) << lan
                          << Listed{};
    QTest::newRow("loopback flag on top") << "lo" << (kCard | QNetworkInterface::IsLoopBack) << lan << Listed{};
    QTest::newRow("point to point on top") << "ppp0" << (kCard | QNetworkInterface::IsPointToPoint) << lan << Listed{};
    QTest::newRow("IPv6 never, 127.0.0.1 never, order kept")
        << "eth3" << kCard
        << QList<QNetworkAddressEntry>{entry("fe80::1", "ffff:ffff:ffff:ffff::"), entry("10.0.0.10", "255.0.0.0"),
                                       entry("127.0.0.1", "255.0.0.0"), entry("10.0.0.1", "255.255.0.0")}
        << Listed{{"10.0.0.10", "255.0.0.0"}, {"10.0.0.1", "255.255.0.0"}};
}

void AddressFilterTest::listsWhatTheBoxOffers()
{
    QFETCH(QString, name);
    QFETCH(QNetworkInterface::InterfaceFlags, flags);
    QFETCH(QList<QNetworkAddressEntry>, entries);
    QFETCH(Listed, expected);
    // Comparing lists of pairs checks the order and the netmask text, not only which addresses
    // appear.
    QCOMPARE(listableAddresses(name, flags, entries), expected);
}

QTEST_GUILESS_MAIN(AddressFilterTest)
#include "tst_addressfilter.moc"

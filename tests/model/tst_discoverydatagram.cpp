// The discovery datagrams without a network: parser, answer checks and requests.

#include "model/DiscoveryDatagram.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace model::discovery;

namespace {

// Joins the parsed items as key=value with '|' in the order the map yields them. An empty map
// gives "", so each expected string fixes both content and order.
QString fields(const DatagramFields& map)
{
    QStringList items;
    for (const auto& [key, value] : map)
        items << QString::fromStdString(key) + "=" + QString::fromStdString(value);
    return items.join('|');
}

// Puts the find-answer prefix words in front of the given items.
QByteArray answer(const QByteArray& items)
{
    return "QuillomarBeck;DiscoveryDeviceRespond;" + items;
}

// A find answer that ReadFindAnswer accepts. Each findAnswer_data row changes one item of it with
// a single replace.
const QByteArray kComplete = "UseDhcp=false;DeviceIP=192.168.1.10;SubnetMask=255.255.255.0;GatewayAddress=192.168.1.1;"
                             "DnsAddress=192.168.1.2;DnsBackupAddress=192.168.1.3;SerialNumber=SN1;"
                             "MACAddress=00:11:22:33:44:55;BroadCastAddress=192.168.1.255;Status=Idle;Master=;";

} // namespace

class TestDiscoveryDatagram : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void findAnswer_data();
    void findAnswer();
    void mutatedAnswersKeepTheirPromises();
    void configureAnswer_data();
    void configureAnswer();
    void requests();
    void subnets_data();
    void subnets();
};

// Items are split at ';' and the key is the text before the first '='. The rows fix which items
// survive parsing.
void TestDiscoveryDatagram::parse_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QString>("expected");

    QTest::newRow("items") << QByteArray("a=1;b=2;") << "a=1|b=2";
    // For a repeated key the first value is kept.
    QTest::newRow("first occurrence wins") << QByteArray("a=1;a=2;") << "a=1";
    QTest::newRow("value holds =") << QByteArray("a=b=c;") << "a=b=c";
    // The last piece needs no closing ';'.
    QTest::newRow("empty value dropped") << QByteArray("a=;b=2") << "b=2";
    // An empty value drops the item, except for a key that is exactly Master.
    QTest::newRow("Master= alone kept") << QByteArray("Master=;") << "Master=";
    // The key here is " Master", so the exception does not apply and the empty item is dropped.
    QTest::newRow("Master= with a blank dropped") << QByteArray(" Master=;") << "";
    QTest::newRow("blanks belong to the key") << QByteArray(" k =v;") << " k =v";
    // Both items are dropped, because '-' and '.' are not taken as key characters.
    QTest::newRow("key of other characters") << QByteArray("a-b=1;c.d=2;") << "";
    QTest::newRow("non-ASCII key") << QByteArray("cl\xc3\xa9=1;") << "";
    QTest::newRow("UTF-8 value") << QByteArray("a=\xc3\xa9;") << "a=\xc3\xa9";
    // Pieces without '=' yield nothing, so the answer prefix words leave no items.
    QTest::newRow("words without =") << QByteArray("QuillomarBeck;DiscoveryDeviceRespond;x=1") << "x=1";
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("only separators") << QByteArray(";;;=;==;") << "";
    // The value is not trimmed, so CR LF stays in it.
    QTest::newRow("value runs to the piece's end") << QByteArray("a=1\r\n;") << "a=1\r\n";
}

void TestDiscoveryDatagram::parse()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QString, expected);
    QCOMPARE(fields(ParseDatagram(datagram)), expected);
}

void TestDiscoveryDatagram::findAnswer_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<int>("check");
    QTest::addColumn<bool>("dhcp");
    QTest::addColumn<bool>("busy");

    // The check column is int, so each AnswerCheck is cast to compare.
    const int ok = int(AnswerCheck::Accepted);
    const int mismatch = int(AnswerCheck::PatternMismatch);
    const int bad = int(AnswerCheck::BadDeviceAddress);
    const int none = int(AnswerCheck::NotAnAnswer);
    QByteArray c = kComplete;

    QTest::newRow("complete") << answer(c) << ok << false << false;
    // TRUE reads as DHCP on, while yes is still accepted but reads as off.
    QTest::newRow("DHCP in capitals") << answer(QByteArray(c).replace("UseDhcp=false", "UseDhcp=TRUE")) << ok << true
                                      << false;
    QTest::newRow("DHCP yes is no") << answer(QByteArray(c).replace("UseDhcp=false", "UseDhcp=yes")) << ok << false
                                    << false;
    // Only the exact value Busy sets busy. Lowercase or a trailing blank are accepted as not busy.
    QTest::newRow("Busy") << answer(QByteArray(c).replace("Status=Idle", "Status=Busy")) << ok << false << true;
    QTest::newRow("busy is not Busy") << answer(QByteArray(c).replace("Status=Idle", "Status=busy")) << ok << false
                                      << false;
    QTest::newRow("Busy and a blank") << answer(QByteArray(c).replace("Status=Idle", "Status=Busy ")) << ok << false
                                      << false;
    QTest::newRow("Master with a value") << answer(QByteArray(c).replace("Master=;", "Master=x;")) << ok << false
                                         << false;
    // Dropping Master, emptying SerialNumber or dropping BroadCastAddress each turns the answer
    // into a PatternMismatch.
    QTest::newRow("no Master") << answer(QByteArray(c).replace("Master=;", "")) << mismatch << false << false;
    QTest::newRow("empty serial") << answer(QByteArray(c).replace("SerialNumber=SN1", "SerialNumber=")) << mismatch
                                  << false << false;
    QTest::newRow("no BroadCastAddress") << answer(QByteArray(c).replace("BroadCastAddress=192.168.1.255;", ""))
                                         << mismatch << false << false;
    // The prefix may appear anywhere in the datagram, and bytes before it are ignored.
    QTest::newRow("bytes before the prefix") << QByteArray("\x01\x02junk") + answer(c) << ok << false << false;
    // Items in front of the prefix are still read, so the whole datagram is parsed and the prefix
    // only has to be present.
    QTest::newRow("keys before the prefix count")
        << c + "QuillomarBeck;DiscoveryDeviceRespond;" << ok << false << false;
    // Without the answer prefix, or with the request prefix, the datagram is NotAnAnswer.
    QTest::newRow("no prefix") << c << none << false << false;
    QTest::newRow("request, not answer") << QByteArray("QuillomarBeck;DiscoveryDeviceRequest;") + c << none << false
                                         << false;
    // DeviceIP must be a bare IPv4 address. Option-like text, trailing words or an IPv6 address
    // give BadDeviceAddress.
    QTest::newRow("option as address") << answer(QByteArray(c).replace("DeviceIP=192.168.1.10", "DeviceIP=-f")) << bad
                                       << false << false;
    QTest::newRow("address and more") << answer(
        QByteArray(c).replace("DeviceIP=192.168.1.10", "DeviceIP=192.168.1.10 -c 9"))
                                      << bad << false << false;
    QTest::newRow("IPv6 address") << answer(QByteArray(c).replace("DeviceIP=192.168.1.10", "DeviceIP=fe80::1")) << bad
                                  << false << false;
    // The second DeviceIP is ignored by the first-occurrence rule, so its bad value does no harm.
    QTest::newRow("first DeviceIP wins") << answer(c + "DeviceIP=-f;") << ok << false << false;
}

void TestDiscoveryDatagram::findAnswer()
{
    QFETCH(QByteArray, datagram);
    QFETCH(int, check);
    QFETCH(bool, dhcp);
    QFETCH(bool, busy);

    FindAnswer read;
    QCOMPARE(int(ReadFindAnswer(datagram, read)), check);
    // The read fields are checked only for accepted datagrams.
    if (check != int(AnswerCheck::Accepted))
        return;
    QCOMPARE(read.useDhcp, dhcp);
    QCOMPARE(read.busy, busy);
    // The device address is read into a QHostAddress, while the other fields are kept as strings.
    QCOMPARE(read.deviceAddress, QHostAddress("192.168.1.10"));
    QCOMPARE(read.serialNumber, std::string("SN1"));
    QCOMPARE(read.macAddress, std::string("00:11:22:33:44:55"));
    QCOMPARE(read.subnetMask, std::string("255.255.255.0"));
    QCOMPARE(read.gatewayAddress, std::string("192.168.1.1"));
    QCOMPARE(read.dnsAddress, std::string("192.168.1.2"));
    QCOMPARE(read.dnsBackupAddress, std::string("192.168.1.3"));
}

// Random damage to a good answer: whatever is accepted carries a usable IPv4 address.
void TestDiscoveryDatagram::mutatedAnswersKeepTheirPromises()
{
    // A fixed seed makes the 3000 rounds the same on every run, so a failure can be reproduced.
    QRandomGenerator random(20240611);
    const QByteArray good = answer(kComplete);
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray datagram = good;
        // Each round applies 1 to 6 edits to a fresh copy of the good answer.
        const int edits = 1 + int(random.bounded(6));
        for (int e = 0; e < edits; ++e) {
            const int at = int(random.bounded(datagram.size()));
            // Three kinds of edit: overwrite one byte, delete a run of 1 to 8 bytes, or insert a
            // random byte.
            switch (random.bounded(3)) {
            case 0:
                datagram[at] = char(random.bounded(256));
                break;
            case 1:
                datagram.remove(at, 1 + int(random.bounded(8)));
                break;
            default:
                datagram.insert(at, char(random.bounded(256)));
                break;
            }
        }
        FindAnswer read;
        if (ReadFindAnswer(datagram, read) == AnswerCheck::Accepted) {
            ++accepted;
            QCOMPARE(read.deviceAddress.protocol(), QAbstractSocket::IPv4Protocol);
            QVERIFY(!read.serialNumber.empty());
        }
    }
    // At least one mutated answer must still be accepted, otherwise the checks above would never
    // have run.
    QVERIFY(accepted > 0);
}

void TestDiscoveryDatagram::configureAnswer_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<int>("check");
    QTest::addColumn<QString>("result");

    // Configure answers use their own prefix.
    const QByteArray prefix = "QuillomarBeck;ConfigureDeviceResponse;";
    QTest::newRow("ACK") << prefix + "DeviceSerial=SN1;MACAddress=m;Result=ACK;" << int(AnswerCheck::Accepted) << "ACK";
    // Extra items are allowed, and Result is kept exactly, trailing blank included.
    QTest::newRow("more items") << prefix + "x=1;DeviceSerial=SN1;MACAddress=m;Result=ACK ;"
                                << int(AnswerCheck::Accepted) << "ACK ";
    // A missing Result or an empty DeviceSerial gives PatternMismatch.
    QTest::newRow("no Result") << prefix + "DeviceSerial=SN1;MACAddress=m;" << int(AnswerCheck::PatternMismatch) << "";
    QTest::newRow("empty serial") << prefix + "DeviceSerial=;MACAddress=m;Result=ACK;"
                                  << int(AnswerCheck::PatternMismatch) << "";
    // The find-answer prefix does not make a configure answer.
    QTest::newRow("find answer prefix") << QByteArray(
        "QuillomarBeck;DiscoveryDeviceRespond;DeviceSerial=SN1;MACAddress=m;Result=ACK;")
                                        << int(AnswerCheck::NotAnAnswer) << "";
}

void TestDiscoveryDatagram::configureAnswer()
{
    QFETCH(QByteArray, datagram);
    QFETCH(int, check);
    QFETCH(QString, result);
    ConfigureAnswer read;
    QCOMPARE(int(ReadConfigureAnswer(datagram, read)), check);
    if (check == int(AnswerCheck::Accepted)) {
        QCOMPARE(read.deviceSerial, std::string("SN1"));
        QCOMPARE(read.macAddress, std::string("m"));
        QCOMPARE(QString::fromStdString(read.result), result);
    }
}

void TestDiscoveryDatagram::requests()
{
    const QByteArray find = BuildFindRequest();
    QCOMPARE(find, QByteArray("QuillomarBeck;DiscoveryDeviceRequest;LocalPort=45454;Version=1.0;"));
    // The size check ensures no terminating zero or other extra byte is appended.
    QCOMPARE(find.size(), 65);

    const QByteArray head = "QuillomarBeck;ConfigureDeviceRequest;Version=1.0;";
    QCOMPARE(head.size(), 49);
    // The arguments fill the items in order, and the bool is written as True or False.
    QCOMPARE(BuildConfigureRequest("SN1", "00:11", true, QHostAddress("10.0.0.5"), QHostAddress("255.0.0.0"),
                                   QHostAddress("10.0.0.1"), QHostAddress("10.0.0.2"), QHostAddress("10.0.0.3"), "MM",
                                   "MI"),
             head
                 + "DeviceSerial=SN1;MAC=00:11;UseDhcp=True;NewIP=10.0.0.5;SubnetMask=255.0.0.0;"
                   "GatewayAddress=10.0.0.1;PrimaryDnsAddress=10.0.0.2;SecondaryDnsAddress=10.0.0.3;"
                   "MasterMAC=MM;MasterIP=MI;");
    // The serial goes through with its embedded zero byte. Null addresses and empty strings leave
    // their values empty.
    QCOMPARE(BuildConfigureRequest(std::string("S\0N", 3), "", false, QHostAddress(), QHostAddress(), QHostAddress(),
                                   QHostAddress(), QHostAddress(), "", ""),
             head + QByteArray("DeviceSerial=S\0N;", 17)
                 + "MAC=;UseDhcp=False;NewIP=;SubnetMask=;GatewayAddress=;PrimaryDnsAddress=;"
                   "SecondaryDnsAddress=;MasterMAC=;MasterIP=;");
}

// InSubnet takes the interface address and mask as strings. IsHostOfSubnet takes addresses and
// also rejects the network and broadcast addresses.
void TestDiscoveryDatagram::subnets_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("interfaceAddress");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<bool>("inSubnet");
    QTest::addColumn<bool>("host");

    QTest::newRow("host") << "10.1.2.3"
                          << "10.1.2.1"
                          << "255.255.255.0" << true << true;
    QTest::newRow("other subnet") << "10.1.3.3"
                                  << "10.1.2.1"
                                  << "255.255.255.0" << false << false;
    QTest::newRow("network address") << "10.1.2.0"
                                     << "10.1.2.1"
                                     << "255.255.255.0" << true << false;
    QTest::newRow("broadcast address") << "10.1.2.255"
                                       << "10.1.2.1"
                                       << "255.255.255.0" << true << false;
    QTest::newRow("/31") << "10.1.2.0"
                         << "10.1.2.1"
                         << "255.255.255.254" << true << true;
    // A mask with holes is refused by both functions.
    QTest::newRow("mask with holes") << "10.1.2.3"
                                     << "10.1.2.1"
                                     << "255.0.255.0" << false << false;
    // An empty mask puts nothing in the subnet.
    QTest::newRow("no mask") << "10.1.2.3"
                             << "10.1.2.1"
                             << "" << false << false;
}

void TestDiscoveryDatagram::subnets()
{
    QFETCH(QString, address);
    QFETCH(QString, interfaceAddress);
    QFETCH(QString, mask);
    QFETCH(bool, inSubnet);
    QFETCH(bool, host);
    QCOMPARE(InSubnet(QHostAddress(address), interfaceAddress, mask), inSubnet);
    QCOMPARE(IsHostOfSubnet(QHostAddress(address), QHostAddress(interfaceAddress), QHostAddress(mask)), host);
}

QTEST_GUILESS_MAIN(TestDiscoveryDatagram)

#include "tst_discoverydatagram.moc"

#include "model/EthernetDevice.h"

#include <QtTest>

#include <memory>
#include <thread>
#include <vector>

using namespace model;

class TestDeviceRecords : public QObject
{
    Q_OBJECT

private slots:
    void defaultEthernetRecordHasSevenRows();
    void propertiesListIsClearedFirst();
    void copiesKeepTheirIdNewRecordsTakeTheNext();
    void idsStayUniqueAcrossThreads();
    void addressSettersParseOrLeaveNull_data();
    void addressSettersParseOrLeaveNull();
};

void TestDeviceRecords::defaultEthernetRecordHasSevenRows()
{
    EthernetDevice device;
    QVERIFY(!device.isSerial);
    QVERIFY(device.canConnect);
    QVERIFY(!device.busy);

    IDevice::PropertyRows rows;
    device.GetDeviceProperties(rows);
    using Rows = std::vector<std::pair<std::string, std::string>>;
    const Rows expected{
        {"Device Name", ""},   {"Device Model", ""},  {"Firmware Version", ""},
        {"Boot Version", ""},  {"Loader Version", ""}, {"Serial Number", ""},
        {"IP Address", ":"}};
    QVERIFY(Rows(rows.begin(), rows.end()) == expected);
}

void TestDeviceRecords::propertiesListIsClearedFirst()
{
    EthernetDevice device;
    device.deviceName = "reader";
    device.SetDeviceAddress("192.168.1.10", 8848);

    IDevice::PropertyRows rows{{"stale", "row"}};
    device.GetDeviceProperties(rows);
    device.GetDeviceProperties(rows);
    QCOMPARE(rows.size(), size_t(7));
    QCOMPARE(rows.front().second, std::string("reader"));
    QCOMPARE(rows.back().second, std::string("192.168.1.10:8848"));

    IDevice base;
    base.GetDeviceProperties(rows);
    QCOMPARE(rows.size(), size_t(6));
}

void TestDeviceRecords::copiesKeepTheirIdNewRecordsTakeTheNext()
{
    EthernetDevice first;
    EthernetDevice second;
    QCOMPARE(std::stoi(second.uniqueId), std::stoi(first.uniqueId) + 1);

    first.serialNumber = "SN1";
    first.pingsAnswered = 3;
    first.SetDeviceAddress("10.0.0.2", 8848);
    const EthernetDevice copy(first);
    QCOMPARE(copy.uniqueId, first.uniqueId);
    QCOMPARE(copy.serialNumber, std::string("SN1"));
    QCOMPARE(copy.pingsAnswered.load(), 3);
    QCOMPARE(copy.GetIpAndPort(), std::string("10.0.0.2:8848"));

    // Copying took no id: the next record follows the second directly.
    EthernetDevice third;
    QCOMPARE(std::stoi(third.uniqueId), std::stoi(second.uniqueId) + 1);
}

void TestDeviceRecords::idsStayUniqueAcrossThreads()
{
    constexpr int perThread = 500;
    std::vector<std::vector<std::string>> ids(4);
    std::vector<std::thread> threads;
    for (auto& list : ids)
        threads.emplace_back([&list] {
            for (int i = 0; i < perThread; ++i)
                list.push_back(std::make_shared<EthernetDevice>()->uniqueId);
        });
    for (auto& thread : threads)
        thread.join();

    QSet<QString> seen;
    for (const auto& list : ids)
        for (const auto& id : list)
            seen.insert(QString::fromStdString(id));
    QCOMPARE(seen.size(), 4 * perThread);
}

void TestDeviceRecords::addressSettersParseOrLeaveNull_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<bool>("hostNull");
    QTest::addColumn<bool>("gatewayNull");

    QTest::newRow("all set") << "192.168.1.2" << "192.168.1.1" << false << false;
    QTest::newRow("empty gateway") << "192.168.1.2" << "" << false << true;
    QTest::newRow("not an address") << "-n 5" << "300.1.1.1" << true << true;
}

void TestDeviceRecords::addressSettersParseOrLeaveNull()
{
    QFETCH(QString, host);
    QFETCH(QString, gateway);
    QFETCH(bool, hostNull);
    QFETCH(bool, gatewayNull);

    EthernetDevice device;
    device.SetNetworkConfiguration(true, host.toStdString(), "255.255.255.0", gateway.toStdString(),
                                   "8.8.8.8", "");
    QVERIFY(device.useDhcp);
    QCOMPARE(device.GetHostInterfaceIP().isNull(), hostNull);
    QCOMPARE(device.GetGatewayAddress().isNull(), gatewayNull);
    QCOMPARE(device.GetSubnetAddress(), QHostAddress("255.255.255.0"));
    QCOMPARE(device.GetDnsAddress(), QHostAddress("8.8.8.8"));
    QVERIFY(device.GetDnsBackupAddress().isNull());
}

QTEST_GUILESS_MAIN(TestDeviceRecords)
#include "tst_devicerecords.moc"

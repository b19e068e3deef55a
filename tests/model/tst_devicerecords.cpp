/*
 * Unit tests for the device records: the property rows that EthernetDevice and IDevice report, how
 * uniqueId values are handed out and carried by copies (across threads and through the Qt
 * meta-type system too), how SetNetworkConfiguration turns address text into QHostAddress values,
 * and the lines DebugPrint writes. Each test builds its own records. They share the sequence of
 * ids, which the id tests read as consecutive integers, and a message handler that the last test
 * installs only around a single call.
 */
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
    void metaTypesCarryCopiesWithTheirId();
    void debugPrintWritesTenLabelledLines();
};

// A fresh record is an Ethernet one that can connect and is not busy. It reports seven rows in
// fixed order with empty values; the address row shows ":" because both address and port are
// empty.
void TestDeviceRecords::defaultEthernetRecordHasSevenRows()
{
    EthernetDevice device;
    QVERIFY(!device.isSerial);
    QVERIFY(device.canConnect);
    QVERIFY(!device.busy);

    IDevice::PropertyRows rows;
    device.GetDeviceProperties(rows);
    using Rows = std::vector<std::pair<std::string, std::string>>;
    const Rows expected{{"Device Name", ""},    {"Device Model", ""},  {"Firmware Version", ""}, {"Boot Version", ""},
                        {"Loader Version", ""}, {"Serial Number", ""}, {"IP Address", ":"}};
    QVERIFY(Rows(rows.begin(), rows.end()) == expected);
}

// GetDeviceProperties replaces the list rather than appending to it: the stale row is gone and a
// second call still leaves seven rows.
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
    // The address row joins address and port with a colon.
    QCOMPARE(rows.back().second, std::string("192.168.1.10:8848"));

    // The base type reports six rows into the same list, one fewer than EthernetDevice.
    IDevice base;
    base.GetDeviceProperties(rows);
    QCOMPARE(rows.size(), size_t(6));
}

// New records take consecutive ids. The copy constructor keeps the source's id along with its
// other fields, the atomic ping counter included.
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

// Four threads each make 500 records. All 2000 ids must differ, and all 2000 increments of one
// record's atomic counter must count.
void TestDeviceRecords::idsStayUniqueAcrossThreads()
{
    constexpr int perThread = 500;
    std::vector<std::vector<std::string>> ids(4);
    std::vector<std::thread> threads;
    // Reachability pings report into one record from their own threads.
    auto pinged = std::make_shared<EthernetDevice>();
    for (auto& list : ids)
        threads.emplace_back([&list, pinged] {
            for (int i = 0; i < perThread; ++i) {
                // The temporary record is destroyed at once, and only its id is kept.
                list.push_back(std::make_shared<EthernetDevice>()->uniqueId);
                ++pinged->pingsAnswered;
            }
        });
    for (auto& thread : threads)
        thread.join();

    QSet<QString> seen;
    for (const auto& list : ids)
        for (const auto& id : list)
            seen.insert(QString::fromStdString(id));
    QCOMPARE(seen.size(), 4 * perThread);
    QCOMPARE(pinged->pingsAnswered.load(), 4 * perThread);
}

void TestDeviceRecords::addressSettersParseOrLeaveNull_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<bool>("hostNull");
    QTest::addColumn<bool>("gatewayNull");

    QTest::newRow("all set") << "192.168.1.2"
                             << "192.168.1.1" << false << false;
    QTest::newRow("empty gateway") << "192.168.1.2"
                                   << "" << false << true;
    QTest::newRow("not an address") << "-n 5"
                                    << "300.1.1.1" << true << true;
}

void TestDeviceRecords::addressSettersParseOrLeaveNull()
{
    QFETCH(QString, host);
    QFETCH(QString, gateway);
    QFETCH(bool, hostNull);
    QFETCH(bool, gatewayNull);

    EthernetDevice device;
    // The last two strings are empty, while the subnet and primary DNS are valid in every row.
    device.SetNetworkConfiguration(true, host.toStdString(), "255.255.255.0", gateway.toStdString(), "8.8.8.8", "");
    QVERIFY(device.useDhcp);
    QCOMPARE(device.GetHostInterfaceIP().isNull(), hostNull);
    QCOMPARE(device.GetGatewayAddress().isNull(), gatewayNull);
    QCOMPARE(device.GetSubnetAddress(), QHostAddress("255.255.255.0"));
    QCOMPARE(device.GetDnsAddress(), QHostAddress("8.8.8.8"));
    // An empty backup DNS string gives a null address.
    QVERIFY(device.GetDnsBackupAddress().isNull());
}

// Registering twice must be harmless, and both types must then be known by name.
void TestDeviceRecords::metaTypesCarryCopiesWithTheirId()
{
    RegisterDeviceMetaTypes();
    RegisterDeviceMetaTypes();
    QVERIFY(QMetaType::type("model::EthernetDevice") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("model::IDevice") != QMetaType::UnknownType);

    // What a queued signal does with a record: copy it through the meta-type system.
    EthernetDevice device;
    device.SetDeviceAddress("10.1.2.3", 8848);
    device.serialNumber = "SN-7";
    const int type = QMetaType::type("model::EthernetDevice");
    // create with a source pointer copy-constructs the value, as a queued connection does, so the
    // carried record keeps the same id; destroy releases it through the same type id.
    void* copy = QMetaType::create(type, &device);
    const auto* carried = static_cast<const EthernetDevice*>(copy);
    QCOMPARE(carried->uniqueId, device.uniqueId);
    QCOMPARE(carried->GetIpAndPort(), std::string("10.1.2.3:8848"));
    QCOMPARE(carried->serialNumber, std::string("SN-7"));
    QMetaType::destroy(type, copy);
}

namespace {
// Filled by collectDebug, and only while it is installed.
QStringList g_debugLines;
// Only debug messages are kept, so a warning cannot shift the line indices checked below.
void collectDebug(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg)
        g_debugLines << message;
}
} // namespace

// DebugPrint must write ten lines in a fixed label order: index 0 is the device address, 2 the
// subnet, 7 the port and 8 the busy flag.
void TestDeviceRecords::debugPrintWritesTenLabelledLines()
{
    EthernetDevice device;
    device.SetDeviceAddress("192.168.1.10", 8848);
    device.SetNetworkConfiguration(false, "192.168.1.2", "255.255.255.0", "192.168.1.1", "", "");
    device.busy = true;

    g_debugLines.clear();
    // The handler is swapped in only around the one call and the previous one is put back, so no
    // other output is collected.
    const QtMessageHandler previous = qInstallMessageHandler(collectDebug);
    device.DebugPrint();
    qInstallMessageHandler(previous);

    const QStringList labels{
        "deviceIpAddress = ",  "hostInterfaceIP = ", "subnetAddress = ", "gatewayAddress = ", "dnsAddress = ",
        "dnsBackupAddress = ", "useDhcp = ",         "portNb = ",        "busy = ",           "canConnect = "};
    QCOMPARE(g_debugLines.size(), labels.size());
    for (int i = 0; i < labels.size(); ++i)
        QVERIFY2(g_debugLines.at(i).startsWith(labels.at(i)), qPrintable(g_debugLines.at(i)));
    QVERIFY(g_debugLines.at(0).contains("192.168.1.10"));
    QVERIFY(g_debugLines.at(2).contains("255.255.255.0"));
    QVERIFY(g_debugLines.at(7).contains("8848"));
    QVERIFY(g_debugLines.at(8).contains("true"));
}

// Runs with a QCoreApplication only, since these tests need no GUI.
QTEST_GUILESS_MAIN(TestDeviceRecords)
#include "tst_devicerecords.moc"

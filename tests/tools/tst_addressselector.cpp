/*
 * Tests AutoSearchTcpComboBox against real interfaces. main first moves the process into a private
 * network namespace. Each row then builds two veth links with NetLab, replaces their addresses
 * with the row's own, fills the box and picks an address. It then applies ip changes and refreshes
 * until the listed texts match. The checks cover which addresses are listed and in what order, how
 * often ipChange fires and what was shown when it did, and whether the chosen text survives the
 * refresh. Without a namespace every test is skipped.
 */
#include "NetLab.h"
#include "tools/AutoSearchTcpComboBox.h"

#include <QApplication>
#include <QtTest>
#include "Slack.h"

// The address box against real interfaces: veth links in this test's own network namespace,
// changed with ip(8) between two refreshes.
class AddressSelectorTest : public QObject
{
    Q_OBJECT

public:
    // Carries the result of the namespace switch that main makes before this object exists, along
    // with the reason for any failure.
    AddressSelectorTest(bool isolated, const QString& reason)
        : m_isolated(isolated)
        , m_reason(reason)
    {
    }

private slots:
    void initTestCase();
    void refreshFollowsTheLinks_data();
    void refreshFollowsTheLinks();
    void netmaskByIndex();

private:
    bool m_isolated;
    QString m_reason;
};

// QSKIP in initTestCase skips every test of the class, so none runs against the host's own
// interfaces.
void AddressSelectorTest::initTestCase()
{
    if (!m_isolated)
        QSKIP(qPrintable("no private network namespace: " + m_reason));
}

// first and second are the addresses put on vta and vtb, chosen is selected before changes runs,
// ipChanges is the expected number of ipChange signals, and listed and current describe the box
// after the refresh.
void AddressSelectorTest::refreshFollowsTheLinks_data()
{
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<int>("ipChanges");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("current");

    QTest::newRow("shown address gone") << QStringList{"192.168.1.10/24"} << QStringList{"10.0.0.5/8"} << "192.168.1.10"
                                        << QStringList{"addr del 192.168.1.10/24 dev vta"} << 1
                                        << QStringList{"10.0.0.5"} << "10.0.0.5";
    QTest::newRow("10.0.0.1 gone beside 10.0.0.10")
        << QStringList{"10.0.0.1/24"} << QStringList{"10.0.0.10/24"} << "10.0.0.1"
        << QStringList{"addr del 10.0.0.1/24 dev vta"} << 1 << QStringList{"10.0.0.10"} << "10.0.0.10";
    QTest::newRow("same list keeps the choice")
        << QStringList{"10.1.0.1/24"} << QStringList{"10.2.0.1/24"} << "10.2.0.1" << QStringList{} << 0
        << QStringList{"10.1.0.1", "10.2.0.1"} << "10.2.0.1";
    QTest::newRow("new order keeps the choice by its text")
        << QStringList{"10.1.0.1/24", "10.3.0.1/24"} << QStringList{} << "10.1.0.1"
        << QStringList{"addr del 10.1.0.1/24 dev vta", "addr add 10.1.0.1/24 dev vta"} << 0
        << QStringList{"10.3.0.1", "10.1.0.1"} << "10.1.0.1";
    // Turning multicast off drops vta's address without an ipChange, since the chosen address is
    // on vtb.
    QTest::newRow("link without multicast is not listed")
        << QStringList{"10.1.0.1/24"} << QStringList{"10.2.0.1/24"} << "10.2.0.1"
        << QStringList{"link set vta multicast off"} << 0 << QStringList{"10.2.0.1"} << "10.2.0.1";
}

void AddressSelectorTest::refreshFollowsTheLinks()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(QString, chosen);
    QFETCH(QStringList, changes);
    QFETCH(int, ipChanges);
    QFETCH(QStringList, listed);
    QFETCH(QString, current);

    test::NetLab lab;
    QVERIFY2(lab.AddReader("vta", "172.31.1.1/30", "rta", {"172.31.1.2/30"}) >= 0, qPrintable(lab.LastError()));
    QVERIFY2(lab.AddReader("vtb", "172.31.2.1/30", "rtb", {"172.31.2.2/30"}) >= 0, qPrintable(lab.LastError()));
    // Only the row's own addresses: the lab's link addresses go.
    QVERIFY(test::NetLab::Run("ip", {"addr", "flush", "dev", "vta"}));
    QVERIFY(test::NetLab::Run("ip", {"addr", "flush", "dev", "vtb"}));
    for (const QString& cidr : first)
        QVERIFY(test::NetLab::Run("ip", {"addr", "add", cidr, "dev", "vta"}));
    for (const QString& cidr : second)
        QVERIFY(test::NetLab::Run("ip", {"addr", "add", cidr, "dev", "vtb"}));

    AutoSearchTcpComboBox box;
    QCOMPARE(box.count(), 0);
    // The comma operator refreshes on every retry before testing, so QTRY_VERIFY keeps refreshing
    // until the kernel shows the address.
    QTRY_VERIFY((box.refreshAddresses(), box.findText(chosen) >= 0));
    QVERIFY(box.findText("127.0.0.1") < 0);
    box.setCurrentIndex(box.findText(chosen));

    QStringList shownAtSignal;
    // Records what is shown at each ipChange, so the test can check that the signal fires while
    // the old choice is still current.
    connect(&box, &AutoSearchTcpComboBox::ipChange, this, [&] { shownAtSignal << box.currentText(); });
    int filled = 0;
    // Counts row insertions, so an unchanged list can be shown not to have been refilled.
    connect(box.model(), &QAbstractItemModel::rowsInserted, this, [&] { ++filled; });
    for (const QString& change : changes)
        QVERIFY(test::NetLab::Run("ip", change.split(' ')));
    QTRY_VERIFY((box.refreshAddresses(), [&] {
        QStringList now;
        for (int i = 0; i < box.count(); ++i)
            now << box.itemText(i);
        return now == listed;
    }()));
    QCOMPARE(shownAtSignal.size(), ipChanges);
    for (const QString& shown : shownAtSignal)
        QCOMPARE(shown, chosen);
    QCOMPARE(box.currentText(), current);
    if (changes.isEmpty())
        QCOMPARE(filled, 0);
}

void AddressSelectorTest::netmaskByIndex()
{
    test::NetLab lab;
    QVERIFY2(lab.AddReader("vtm", "192.168.1.10/24", "rtm", {"192.168.1.20/24"}) >= 0, qPrintable(lab.LastError()));
    AutoSearchTcpComboBox box;
    QTRY_VERIFY((box.refreshAddresses(), box.count() == 1));
    QCOMPARE(box.itemText(0), QString("192.168.1.10"));
    QCOMPARE(box.netmask(0), QString("255.255.255.0"));
    // Indexes outside the list, above or below it, give an empty netmask.
    QCOMPARE(box.netmask(1), QString());
    QCOMPARE(box.netmask(-1), QString());
}

int main(int argc, char** argv)
{
    // Before anything else: no thread may start outside the private namespace.
    QString reason;
    // reason receives the cause when entering the namespace fails, and it is passed on for the
    // skip message.
    const bool isolated = test::EnterPrivateNetworkNamespace(&reason);
    QApplication app(argc, argv);
    AddressSelectorTest test(isolated, reason);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_addressselector.moc"

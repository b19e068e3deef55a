// A reader's network settings and the manual search, through the main window, against
// UDP responders in network namespaces of their own:
//   vna 10.41.0.1/24 <-> reader A 10.41.0.2  answers as the script of the test says and
//                                            serves the device service on port 8848
// The test itself runs in a private namespace (the PC); nothing leaves it.

#include "tests/support/ReaderEmulator.h" // first: generated protocol headers

#include "model/DeviceDiscoveryManager.h"
#include "model/DeviceManager.h"
#include "model/TaskRunner.h"
#include "tools/AutoSearchTcpComboBox.h"
#include "view/ControlIPAddress.h"
#include "view/DialogDeviceEnvConfig.h"
#include "view/Mainform.h"
#include "view/MainformPimpl.h"
#include "view/ProgressDialogEx.h"
#include "view/cards/ControlDeviceCard.h"
#include "view/frmEthernetDevice.h"

#include "ui_MainWindow.h"

#include "BusyDialogTexts.h"
#include "MainWindowProbe.h"
#include "MessageBoxAnswerer.h"
#include "NetLab.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>
#include "Slack.h"

#include <chrono>
#include <functional>
#include <memory>

using model::DeviceDiscoveryManager;
using model::DeviceManager;
using test::BusyDialogTexts;
using test::MessageBoxAnswerer;
using test::ReaderEmulator;
using test::inNamespace;
using test::NetLab;
using view::ControlDeviceCard;
using view::Mainform;

namespace {

constexpr int kRpcPort = 8848;
const QString kMac = QStringLiteral("00:1A:2B:3C:4D:0A");
const QString kOldCidr = QStringLiteral("10.41.0.2/24");
// Shell commands a reader runs in its namespace: giving up its address, and resetting its
// connections at that address first.
const QString kDropOldAddress = QStringLiteral("ip addr del 10.41.0.2/24 dev rna");
const QString kResetConnections = QStringLiteral("ss -K -t src 10.41.0.2");

using test::waitMs;

QString findAnswer(const QString& ip)
{
    return QStringLiteral("QuillomarBeck;DiscoveryDeviceRespond;UseDhcp=false;DeviceIP=%1;"
                          "SubnetMask=255.255.255.0;GatewayAddress=10.41.0.254;DnsAddress=8.8.8.8;"
                          "DnsBackupAddress=8.8.4.4;SerialNumber=SN-A;MACAddress=%2;"
                          "BroadCastAddress=255.255.255.255;Status=Idle;Master=;")
        .arg(ip, kMac);
}

QString configureAnswer(const QString& mac, const QString& result)
{
    return QStringLiteral("QuillomarBeck;ConfigureDeviceResponse;DeviceSerial=SN-A;MACAddress=%1;Result=%2;")
        .arg(mac, result);
}

// Answers to find requests with `find` (none when empty), to configure requests with
// `configure` (none when empty); runs the shell command `afterConfigure` (none when empty)
// in the reader's namespace once a configure request has been answered.
QByteArray script(const QString& find, const QString& configure = QString(), const QString& afterConfigure = QString())
{
    QJsonObject object;
    if (!find.isEmpty())
        object["find"] = QJsonObject{{"replies", QJsonArray{QJsonObject{{"text", find}, {"to", "unicast"}}}}};
    QJsonObject configureRule;
    if (!configure.isEmpty())
        configureRule["replies"] = QJsonArray{QJsonObject{{"text", configure}, {"to", "unicast"}}};
    if (!afterConfigure.isEmpty())
        configureRule["run"] = QJsonArray{"sh", "-c", afterConfigure};
    if (!configureRule.isEmpty())
        object["configure"] = configureRule;
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QList<ControlDeviceCard*> cards(Mainform* window)
{
    return test::deviceCards(window);
}

int countOf(const QList<test::ReceivedDatagram>& datagrams, const QString& kind)
{
    int n = 0;
    for (const test::ReceivedDatagram& datagram : datagrams)
        n += datagram.kind == kind ? 1 : 0;
    return n;
}

ControlIPAddress::Octets octets(const QString& address)
{
    const QStringList parts = address.split('.');
    return {quint8(parts.value(0).toUInt()), quint8(parts.value(1).toUInt()), quint8(parts.value(2).toUInt()),
            quint8(parts.value(3).toUInt())};
}

} // namespace

class TestNetworkDialog : public QObject
{
    Q_OBJECT

public:
    TestNetworkDialog(bool isolated, QString reason)
        : m_isolated(isolated)
        , m_reason(std::move(reason))
    {
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void configure_data();
    void configure();
    void manualFind_data();
    void manualFind();
    void manualFindEndsTheSessionFirst();
    void readdressingTheConnectedReader_data();
    void readdressingTheConnectedReader();
    void connectedReaderLostWithoutAcknowledgement();
    void unansweredReaddressOfAVanishingReader_data();
    void unansweredReaddressOfAVanishingReader();
    void addressBoxFollowsTheHost();

private:
    bool waitForSearches(int searches);
    // Starts the session's heartbeat and waits for its first call. With `held` the reader
    // leaves that call unanswered: it stays in flight until it fails.
    bool startHeartbeat(bool held);
    // The operator gives the connected reader of `card` the address `ip` in its settings
    // dialog, with the heartbeat started (as startHeartbeat) while the dialog is open.
    // Returns whether the heartbeat ran; once the dialog was accepted, its road has run.
    bool readdress(ControlDeviceCard* card, const QString& ip, bool heldHeartbeat);
    // Reader A leaves configure requests unanswered and runs `afterRequest` in its namespace
    // when one arrives; the program waits `windowMs` for an acknowledgement. Connects to A and
    // returns its card, or null when that failed. The caller restores the timings.
    ControlDeviceCard* connectUnanswered(const QString& afterRequest, int windowMs);
    frmEthernetDevice* search() const { return m_window->privatePart()->manualSearchWindow; }
    // Shows the manual search and waits until it offers the PC's end of reader A's link.
    bool openManualSearch();

    bool m_isolated;
    QString m_reason;
    std::unique_ptr<NetLab> m_lab;
    int m_a = -1;
    std::unique_ptr<ReaderEmulator> m_emulator;
    std::unique_ptr<Mainform> m_window;
    std::unique_ptr<MessageBoxAnswerer> m_boxes;
    std::unique_ptr<QSignalSpy> m_searches;
};

void TestNetworkDialog::initTestCase()
{
    if (!m_isolated)
        QSKIP(qPrintable("needs a network namespace of its own: " + m_reason));
    if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
        QSKIP("needs /usr/bin/python3 for the UDP responder");
    QCoreApplication::setOrganizationName(QStringLiteral("QuillomarBeck"));
    QCoreApplication::setApplicationName(QStringLiteral("Barcode Reader"));
    QApplication::setQuitOnLastWindowClosed(false);

    m_lab = std::make_unique<NetLab>();
    m_a = m_lab->AddReader("vna", "10.41.0.1/24", "rna", {"10.41.0.2/24"});
    QVERIFY2(m_a >= 0, qPrintable(m_lab->LastError()));
    m_emulator = std::make_unique<ReaderEmulator>();
    bool started = false;
    QVERIFY(inNamespace(m_lab->NamespacePath(m_a), [&] {
        m_emulator->setListenAddress("10.41.0.2");
        m_emulator->start(kRpcPort);
        started = m_emulator->isListening();
    }));
    QVERIFY(started);

    model::DiscoveryTimings timings;
    timings.searchWindowMs = 400;
    timings.retryWindowMs = 400;
    timings.findDeviceWindowMs = 600;
    timings.resendPeriodMs = 150;
    DeviceDiscoveryManager::Instance()->SetTimings(timings);
    DeviceManager::Instance()->SetJobPeriod(model::kHeartBeatJob, 3600 * 1000);
}

void TestNetworkDialog::init()
{
    QSettings().clear();
    m_emulator->clearRecord();
    QVERIFY(m_lab->StartResponder(m_a, script(findAnswer("10.41.0.2"))));
    m_boxes = std::make_unique<MessageBoxAnswerer>();
    m_searches = std::make_unique<QSignalSpy>(DeviceDiscoveryManager::Instance(),
                                              &DeviceDiscoveryManager::Signal_FindDevicesFinished);
    m_window = std::make_unique<Mainform>();
    m_window->init();
    m_window->resize(1195, 900);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), waitMs(5000)));
    // The window's own first search shows reader A.
    QVERIFY(waitForSearches(1));
    QCOMPARE(cards(m_window.get()).size(), 1);
}

void TestNetworkDialog::cleanup()
{
    if (m_window)
        m_window->close();
    m_window.reset();
    m_boxes.reset();
    m_searches.reset();
    if (DeviceManager::Instance()->GetDevice())
        DeviceManager::Instance()->Stop();
    DeviceManager::Instance()->SetJobPeriod(model::kHeartBeatJob, 3600 * 1000);
}

void TestNetworkDialog::cleanupTestCase()
{
    m_window.reset();
    if (m_emulator)
        m_emulator->stop();
    m_lab.reset();
    TaskRunner::Instance()->StopWorker();
}

bool TestNetworkDialog::waitForSearches(int searches)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < waitMs(10000)) {
        if (m_searches->count() >= searches && !QApplication::activeModalWidget())
            return true;
        QTest::qWait(20);
    }
    return false;
}

bool TestNetworkDialog::startHeartbeat(bool held)
{
    if (held)
        m_emulator->setFault("GetJobTemplateVersion", test::Fault::Silent);
    DeviceManager::Instance()->SetJobPeriod(model::kHeartBeatJob, 200);
    // The session's own call, then the heartbeat's.
    return m_emulator->waitForCall("GetJobTemplateVersion", 2, waitMs(5000));
}

bool TestNetworkDialog::readdress(ControlDeviceCard* card, const QString& ip, bool heldHeartbeat)
{
    bool typed = false;
    bool heartbeating = false;
    QTimer operatorHand;
    connect(&operatorHand, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<view::DialogDeviceEnvConfig*>(QApplication::activeModalWidget());
        if (!dialog || typed)
            return;
        typed = true;
        heartbeating = startHeartbeat(heldHeartbeat);
        dialog->findChildren<ControlIPAddress*>().at(0)->setOctets(octets(ip));
        dialog->validateAndAccept();
    });
    operatorHand.start(20);
    QTimer::singleShot(0, card, [card] { card->btn_edit->click(); });
    QElapsedTimer timer;
    timer.start();
    while (!typed && timer.elapsed() < waitMs(5000))
        QTest::qWait(20);
    return typed && heartbeating;
}

ControlDeviceCard* TestNetworkDialog::connectUnanswered(const QString& afterRequest, int windowMs)
{
    if (!m_lab->StartResponder(m_a, script(findAnswer("10.41.0.2"), QString(), afterRequest)))
        return nullptr;
    DeviceDiscoveryManager* discovery = DeviceDiscoveryManager::Instance();
    model::DiscoveryTimings timings = discovery->Timings();
    timings.findDeviceWindowMs = windowMs;
    discovery->SetTimings(timings);
    DeviceManager::Instance()->SetHeartBeatLossPause(50);
    ControlDeviceCard* card = cards(m_window.get()).value(0);
    if (!card)
        return nullptr;
    card->btn_start->click();
    return DeviceManager::Instance()->GetDevice() ? card : nullptr;
}

bool TestNetworkDialog::openManualSearch()
{
    m_window->form()->btn_manualFindDevice->click();
    AutoSearchTcpComboBox* box = search()->form()->cboxListenIP;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < waitMs(5000)) {
        const int index = box->findText(QStringLiteral("10.41.0.1"));
        if (index >= 0) {
            box->setCurrentIndex(index);
            return search()->isVisible();
        }
        QTest::qWait(20);
    }
    return false;
}

void TestNetworkDialog::configure_data()
{
    QTest::addColumn<QString>("answer"); // the reader's answer to the configure request
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("gateway");
    QTest::addColumn<QString>("box"); // the one box expected, if any
    QTest::addColumn<bool>("sent");

    const QString failed = QStringLiteral("Failed to setup ethernet, please check network configuration and retry!");
    QTest::newRow("acknowledged") << configureAnswer(kMac, "ACK") << "10.41.0.20"
                                  << "10.41.0.254"
                                  << "" << true;
    QTest::newRow("another MAC") << configureAnswer("00:1A:2B:3C:4D:0F", "ACK") << "10.41.0.20"
                                 << "10.41.0.254" << failed << true;
    QTest::newRow("lower-case ack") << configureAnswer(kMac, "ack") << "10.41.0.20"
                                    << "10.41.0.254" << failed << true;
    QTest::newRow("silence") << QString() << "10.41.0.20"
                             << "10.41.0.254" << failed << true;
    QTest::newRow("ip outside the gateway's subnet") << configureAnswer(kMac, "ACK") << "10.41.1.20"
                                                     << "10.41.0.254"
                                                     << "Please configure ip and gateway to same subnet." << false;
}

void TestNetworkDialog::configure()
{
    QFETCH(QString, answer);
    QFETCH(QString, ip);
    QFETCH(QString, gateway);
    QFETCH(QString, box);
    QFETCH(bool, sent);

    QVERIFY(m_lab->StartResponder(m_a, script(findAnswer("10.41.0.2"), answer)));
    const int searchesBefore = m_searches->count();

    // The operator types the new address and gateway and presses OK.
    QString title;
    QTimer operatorHand;
    connect(&operatorHand, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<view::DialogDeviceEnvConfig*>(QApplication::activeModalWidget());
        if (!dialog || !title.isEmpty())
            return;
        title = dialog->windowTitle();
        const QList<ControlIPAddress*> fields = dialog->findChildren<ControlIPAddress*>();
        fields[0]->setOctets(octets(ip));
        fields[2]->setOctets(octets(gateway));
        dialog->validateAndAccept();
    });
    operatorHand.start(20);
    ControlDeviceCard* card = cards(m_window.get()).value(0);
    QVERIFY(card);
    QTimer::singleShot(0, card, [card] { card->btn_edit->click(); });
    QTRY_VERIFY_WITH_TIMEOUT(!title.isEmpty(), waitMs(5000));
    QCOMPARE(title, QStringLiteral("Device Environment Configuration"));

    if (box.isEmpty()) {
        // Accepted: a new search follows, which the reader still answers from its old address.
        QVERIFY(waitForSearches(searchesBefore + 1));
        QCOMPARE(cards(m_window.get()).size(), 1);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!m_boxes->boxes.isEmpty(), waitMs(5000));
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), waitMs(5000));
        QCOMPARE(m_searches->count(), searchesBefore);
    }
    QCOMPARE(m_boxes->texts(), box.isEmpty() ? QStringList() : QStringList(box));

    QList<QByteArray> requests;
    for (const test::ReceivedDatagram& datagram : m_lab->Received(m_a)) {
        if (datagram.kind == "configure")
            requests << datagram.data;
    }
    if (!sent) {
        QVERIFY(requests.isEmpty());
        return;
    }
    QCOMPARE(requests.size(), 1);
    // The DNS values the reader reported go back unchanged.
    QCOMPARE(requests.first(), QByteArray("QuillomarBeck;ConfigureDeviceRequest;Version=1.0;DeviceSerial=SN-A;"
                                          "MAC=00:1A:2B:3C:4D:0A;UseDhcp=False;NewIP=")
                                   + ip.toLatin1() + ";SubnetMask=255.255.255.0;GatewayAddress=" + gateway.toLatin1()
                                   + ";PrimaryDnsAddress=8.8.8.8;SecondaryDnsAddress=8.8.4.4;MasterMAC=;MasterIP=;");
}

void TestNetworkDialog::manualFind_data()
{
    QTest::addColumn<QString>("answer"); // the DeviceIP the responder answers with; empty: silence
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("found");

    QTest::newRow("found") << "10.41.0.2"
                           << "10.41.0.2" << true;
    QTest::newRow("another reader answers") << "10.41.0.9"
                                            << "10.41.0.2" << false;
    QTest::newRow("silence") << ""
                             << "10.41.0.2" << false;
    QTest::newRow("empty octet") << "10.41.0.2"
                                 << "10.41..2" << false;
}

void TestNetworkDialog::manualFind()
{
    QFETCH(QString, answer);
    QFETCH(QString, typed);
    QFETCH(bool, found);

    QVERIFY(m_lab->StartResponder(m_a, answer.isEmpty() ? script(QString()) : script(findAnswer(answer))));
    QVERIFY(openManualSearch());
    frmEthernetDevice::Form* form = search()->form();
    QVERIFY(form->cboxListenIP->searchTimer->isActive());
    QCOMPARE(form->cboxListenIP->searchTimer->interval(), 200);
    QCOMPARE(form->cboxListenIP->netmask(form->cboxListenIP->currentIndex()), QStringLiteral("255.255.255.0"));
    QCOMPARE(form->directConnect_ipPort->text(), QStringLiteral("8848"));
    // The window sits in the middle of the main window.
    const QPoint middle = m_window->mapToGlobal(QPoint(m_window->width() / 2, m_window->height() / 2));
    QVERIFY((search()->geometry().center() - middle).manhattanLength() <= 2);

    const QStringList parts = typed.split('.');
    QList<QLineEdit*> octetFields = form->directConnect_ipAddr->findChildren<QLineEdit*>();
    for (int i = 0; i < 4; ++i)
        octetFields[i]->setText(parts.value(i));
    form->btn_connectSingleEthernetDevice->click();

    const QList<ControlDeviceCard*> shown = cards(m_window.get());
    if (found) {
        QVERIFY(m_boxes->boxes.isEmpty());
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first()->lbl_ip->text(), QStringLiteral("IP:10.41.0.2"));
        QVERIFY(!search()->isVisible());
        QVERIFY(!form->cboxListenIP->searchTimer->isActive());
        QCOMPARE(DeviceDiscoveryManager::Instance()->GetFoundDevices().size(), size_t(1));
    } else {
        QCOMPARE(m_boxes->texts(), QStringList("Can not find device!"));
        QCOMPARE(m_boxes->boxes.first().title, QStringLiteral("Warning"));
        QVERIFY(shown.isEmpty());
        // Back again, with what was typed.
        QVERIFY(search()->isVisible());
        QCOMPARE(form->directConnect_ipAddr->addressText(), typed);
        QVERIFY(form->cboxListenIP->searchTimer->isActive());
    }
    // One request, from the chosen interface (the responder's record started with this test).
    const QList<test::ReceivedDatagram> received = m_lab->Received(m_a);
    QCOMPARE(countOf(received, "find"), 1);
    for (const test::ReceivedDatagram& datagram : received)
        QCOMPARE(datagram.sender, QHostAddress("10.41.0.1"));

    // Closing the window stops its refresh.
    if (search()->isVisible()) {
        search()->close();
        QVERIFY(!form->cboxListenIP->searchTimer->isActive());
    }
}

void TestNetworkDialog::manualFindEndsTheSessionFirst()
{
    ControlDeviceCard* card = cards(m_window.get()).value(0);
    QVERIFY(card);
    card->btn_start->click();
    QVERIFY(DeviceManager::Instance()->GetDevice());
    QVERIFY(m_window->form()->btn_downloadConfig->isEnabled());

    QVERIFY(openManualSearch());
    search()->form()->directConnect_ipAddr->setOctets({10, 41, 0, 2});
    search()->form()->btn_connectSingleEthernetDevice->click();
    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(m_emulator->callCount("EndDeviceService"), 1);
    QVERIFY(!DeviceManager::Instance()->GetDevice());
    QVERIFY(!m_window->form()->btn_downloadConfig->isEnabled());
    QCOMPARE(cards(m_window.get()).size(), 1);
}

void TestNetworkDialog::readdressingTheConnectedReader_data()
{
    // What the reader does right after its acknowledgement has gone out (a shell command in
    // its namespace); empty: nothing.
    QTest::addColumn<QString>("afterAcknowledging");

    // An emulator that keeps answering at its old address while the new settings end the
    // session there.
    QTest::newRow("keeps its old address") << QString();
    // A real reader: the old address is gone the moment the acknowledgement has gone out,
    // and with it the session's connections and the heartbeat. The heartbeat call then in
    // flight fails at once on the reset (mostly while the settings are applied), or times
    // out at the vanished address (mostly while the session is being ended).
    QTest::newRow("drops it, resetting its connections") << kResetConnections + "; " + kDropOldAddress;
    QTest::newRow("drops it silently") << kDropOldAddress;
}

void TestNetworkDialog::readdressingTheConnectedReader()
{
    QFETCH(QString, afterAcknowledging);
    const bool keepsOldAddress = afterAcknowledging.isEmpty();

    // The reader takes its new address beside the old one. A second emulator serves the new
    // address.
    const QString newIp = QStringLiteral("10.41.0.20");
    DeviceManager* manager = DeviceManager::Instance();
    QVERIFY(m_lab->RunInReader(m_a, "ip", {"addr", "add", newIp + "/24", "dev", "rna"}));
    // Afterwards the reader is as it was: at its old address only, answering every call.
    const auto restore = qScopeGuard([&] {
        m_emulator->clearFaults();
        m_lab->RunInReader(m_a, "ip", {"addr", "del", newIp + "/24", "dev", "rna"});
        m_lab->RunInReader(m_a, "ip", {"addr", "replace", kOldCidr, "dev", "rna"});
    });
    // The serial number the reader reports in its session is the one of its answers, which
    // the acknowledgement is checked against.
    thrift::DeviceInfo info;
    info.__set_serialNumber("SN-A");
    m_emulator->setDeviceInfo(info);
    ReaderEmulator moved;
    moved.setDeviceInfo(info);
    bool started = false;
    QVERIFY(inNamespace(m_lab->NamespacePath(m_a), [&] {
        moved.setListenAddress(newIp.toStdString());
        moved.start(kRpcPort);
        started = moved.isListening();
    }));
    QVERIFY(started);
    // The new address must outlive the old one, its primary.
    QVERIFY(m_lab->RunInReader(m_a, "sysctl", {"-qw", "net.ipv4.conf.rna.promote_secondaries=1"}));
    QVERIFY(m_lab->StartResponder(m_a, script(findAnswer(newIp), configureAnswer(kMac, "ACK"), afterAcknowledging)));
    manager->SetHeartBeatLossPause(50);
    QSignalSpy lost(manager, &DeviceManager::Signal_ConnectionLost);
    BusyDialogTexts busyTexts;

    ControlDeviceCard* card = cards(m_window.get()).value(0);
    QVERIFY(card);
    card->btn_start->click();
    QVERIFY(manager->GetDevice());
    QVERIFY(card->btn_edit->isEnabled());
    const int searchesBefore = m_searches->count();
    busyTexts.labels.clear();

    // A reader that drops its old address leaves the heartbeat's call unanswered.
    const bool heartbeating = readdress(card, newIp, !keepsOldAddress);
    QVERIFY(waitForSearches(searchesBefore + 1));
    QVERIFY(heartbeating);

    // The session ended as the operator ends it, not as a lost reader: one search, and no
    // second one from a lost heartbeat. (The end of the session waits for the heartbeat call
    // in flight, so a loss has been handled by now.)
    QCOMPARE(m_searches->count(), searchesBefore + 1);
    QVERIFY(!busyTexts.labels.contains(QStringLiteral("Device lost ...")));
    QCOMPARE(busyTexts.labels,
             (QStringList{"Applying Changes ...", "Disconnect device ...", "Finding Devices..."}));
    QVERIFY(m_boxes->boxes.isEmpty());
    QVERIFY(!manager->GetDevice());
    QVERIFY(!m_window->form()->btn_openDeviceConfig->isEnabled());

    double configured = -1;
    double searched = -1;
    for (const test::ReceivedDatagram& datagram : m_lab->Received(m_a)) {
        if (datagram.kind == "configure" && configured < 0)
            configured = datagram.time;
        if (datagram.kind == "find" && configured >= 0 && searched < 0)
            searched = datagram.time;
    }
    QVERIFY(configured >= 0 && searched >= 0);
    // The heartbeat call to a dropped address failed; that is no lost reader here.
    QCOMPARE(lost.count(), keepsOldAddress ? 0 : 1);
    if (keepsOldAddress) {
        // In this order: the acknowledged configuration, the end of the session, the search.
        QCOMPARE(m_emulator->callCount("EndDeviceService"), 1);
        const double ended =
            std::chrono::duration<double>(m_emulator->lastCall("EndDeviceService").time.time_since_epoch()).count();
        QVERIFY2(configured < ended && ended < searched,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(configured).arg(ended).arg(searched)));
    }

    // The reader is found at its new address and takes a session there.
    const QList<ControlDeviceCard*> found = cards(m_window.get());
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first()->lbl_ip->text(), "IP:" + newIp);
    QVERIFY(found.first()->btn_start->isEnabled());
    found.first()->btn_start->click();
    QVERIFY(m_boxes->boxes.isEmpty());
    QCOMPARE(moved.callCount("StartDeviceService"), 1);
    found.first()->btn_start->click();
    QVERIFY(moved.waitForCall("EndDeviceService", 1, waitMs(5000)));
    moved.stop();
}

void TestNetworkDialog::connectedReaderLostWithoutAcknowledgement()
{
    // The reader resets its connections and drops its address, but its acknowledgement never
    // comes: the settings failed, and the reader is lost as any other.
    DeviceManager* manager = DeviceManager::Instance();
    DeviceDiscoveryManager* discovery = DeviceDiscoveryManager::Instance();
    const model::DiscoveryTimings timings = discovery->Timings();
    const auto restore = qScopeGuard([&] {
        discovery->SetTimings(timings);
        m_emulator->clearFaults();
        m_lab->RunInReader(m_a, "ip", {"addr", "replace", kOldCidr, "dev", "rna"});
    });
    // The heartbeat call in flight fails on the reset, well within the wait for the
    // acknowledgement.
    ControlDeviceCard* card = connectUnanswered(kResetConnections + "; " + kDropOldAddress, 1500);
    QVERIFY(card);
    QSignalSpy lost(manager, &DeviceManager::Signal_ConnectionLost);
    BusyDialogTexts busyTexts;
    const int searchesBefore = m_searches->count();

    const bool heartbeating = readdress(card, QStringLiteral("10.41.0.20"), true);
    QTRY_VERIFY_WITH_TIMEOUT(lost.count() == 1 && !m_boxes->boxes.isEmpty() && m_searches->count() > searchesBefore
                                 && !QApplication::activeModalWidget(),
                             waitMs(10000));
    QVERIFY(heartbeating);

    QCOMPARE(lost.count(), 1);
    QCOMPARE(busyTexts.labels, (QStringList{"Applying Changes ...", "Device lost ...", "Finding Devices..."}));
    QCOMPARE(m_boxes->texts(),
             QStringList("Failed to setup ethernet, please check network configuration and retry!"));
    QCOMPARE(m_searches->count(), searchesBefore + 1);
    QVERIFY(!manager->GetDevice());
    QVERIFY(!m_window->form()->btn_openDeviceConfig->isEnabled());
}

void TestNetworkDialog::unansweredReaddressOfAVanishingReader_data()
{
    // When the reader's address goes after the configure request arrived (it never answers
    // it): the loss falls inside the wait for the acknowledgement, or around its end.
    QTest::addColumn<QString>("afterRequest");
    QTest::newRow("at once") << kDropOldAddress;
    QTest::newRow("2 s later") << "(sleep 2; " + kDropOldAddress + ") >/dev/null 2>&1 &";
}

void TestNetworkDialog::unansweredReaddressOfAVanishingReader()
{
    QFETCH(QString, afterRequest);
    const QString failed = QStringLiteral("Failed to setup ethernet, please check network configuration and retry!");
    DeviceManager* manager = DeviceManager::Instance();
    DeviceDiscoveryManager* discovery = DeviceDiscoveryManager::Instance();
    const model::DiscoveryTimings timings = discovery->Timings();
    const auto restore = qScopeGuard([&] {
        discovery->SetTimings(timings);
        // A row that failed early may leave the delayed drop still waiting; it goes with the
        // responder, before the address is put back.
        m_lab->StopResponder(m_a);
        m_lab->RunInReader(m_a, "ip", {"addr", "replace", kOldCidr, "dev", "rna"});
    });
    // The program's own wait for an acknowledgement.
    ControlDeviceCard* card = connectUnanswered(afterRequest, 3000);
    QVERIFY(card);
    QSignalSpy lost(manager, &DeviceManager::Signal_ConnectionLost);
    BusyDialogTexts busyTexts;
    const int searchesBefore = m_searches->count();

    // The operator reads the warning until well after the loss, then closes it; any other
    // box is answered at once and noted.
    m_boxes.reset();
    QStringList otherBoxes;
    QPointer<QMessageBox> warning;
    bool warned = false;
    bool closedByOperator = false;
    bool closedByProgram = false;
    QElapsedTimer sinceLoss;
    QTimer operatorHand;
    connect(&operatorHand, &QTimer::timeout, this, [&] {
        if (lost.count() > 0 && !sinceLoss.isValid())
            sinceLoss.start();
        if (warned && !closedByOperator && (!warning || !warning->isVisible()))
            closedByProgram = true;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible())
                continue;
            if (box->text() != failed) {
                otherBoxes << box->text();
                box->done(QMessageBox::Ok);
            } else if (!warned) {
                warned = true;
                warning = box;
            } else if (box == warning && sinceLoss.isValid() && sinceLoss.elapsed() > 1000) {
                closedByOperator = true;
                box->button(QMessageBox::Ok)->click();
            }
        }
    });
    operatorHand.start(20);

    QVERIFY(readdress(card, QStringLiteral("10.41.0.20"), false));
    QTRY_VERIFY_WITH_TIMEOUT(closedByProgram
                                 || (closedByOperator && m_searches->count() > searchesBefore
                                     && !QApplication::activeModalWidget()),
                             waitMs(20000));
    QVERIFY(!closedByProgram);
    QVERIFY2(otherBoxes.isEmpty(), qPrintable(otherBoxes.join(" | ")));
    QCOMPARE(lost.count(), 1);
    QCOMPARE(busyTexts.labels, (QStringList{"Applying Changes ...", "Device lost ...", "Finding Devices..."}));
    QCOMPARE(m_searches->count(), searchesBefore + 1);
    QVERIFY(!manager->GetDevice());
    QVERIFY(!m_window->form()->btn_openDeviceConfig->isEnabled());
}

void TestNetworkDialog::addressBoxFollowsTheHost()
{
    QVERIFY(openManualSearch());
    AutoSearchTcpComboBox* box = search()->form()->cboxListenIP;
    QSignalSpy gone(box, &AutoSearchTcpComboBox::ipChange);

    QVERIFY(NetLab::Run("ip", {"addr", "add", "10.41.0.77/25", "dev", "vna"}));
    QTRY_VERIFY_WITH_TIMEOUT(box->findText(QStringLiteral("10.41.0.77")) >= 0, waitMs(5000));
    QCOMPARE(box->netmask(box->findText(QStringLiteral("10.41.0.77"))), QStringLiteral("255.255.255.128"));
    QCOMPARE(box->currentText(), QStringLiteral("10.41.0.1"));
    QCOMPARE(gone.count(), 0);

    // The address shown goes away: the box says so before it changes.
    QVERIFY(NetLab::Run("ip", {"addr", "del", "10.41.0.1/24", "dev", "vna"}));
    QTRY_COMPARE_WITH_TIMEOUT(gone.count(), 1, waitMs(5000));
    QCOMPARE(box->currentText(), QStringLiteral("10.41.0.77"));
    QVERIFY(NetLab::Run("ip", {"addr", "add", "10.41.0.1/24", "dev", "vna"}));
    QVERIFY(NetLab::Run("ip", {"addr", "del", "10.41.0.77/25", "dev", "vna"}));
}

int main(int argc, char** argv)
{
    // Before anything else: no thread may start outside the private namespace.
    QString reason;
    const bool isolated = test::EnterPrivateNetworkNamespace(&reason);
    QApplication app(argc, argv);
    TestNetworkDialog test(isolated, reason);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_networkdialog.moc"

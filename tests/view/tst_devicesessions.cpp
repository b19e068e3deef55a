// The whole program's road to a reader: the main window finds readers by UDP broadcast,
// shows them as cards, connects to one over the device service and is brought back when it
// goes away.
//
// The test moves itself into a network namespace of its own (the PC), and joins four reader
// namespaces to it by veth pairs, each with the scripted UDP responder:
//   vsa 10.31.0.1/24 <-> reader A 10.31.0.2  idle, serves the device service
//   vsb 10.32.0.1/24 <-> reader B 10.32.0.2  idle, serves the device service
//   vsd 10.34.0.1/24 <-> reader D 10.34.0.2  reports itself busy
//   vsc 10.33.0.1/24 <-> reader C 10.99.0.5  in another subnet than the PC's interface
// The emulators of A and B listen on their reader's address and port 8848 inside the
// reader's namespace: their sockets are made on a thread that joined that namespace
// (setns), and a socket stays in the namespace it was made in.

#include "tests/support/ReaderEmulator.h" // first: generated protocol headers

#include "model/DeviceDiscoveryManager.h"
#include "tools/AutoSearchComboBox.h"
#include "model/DeviceManager.h"
#include "model/EthernetDevice.h"
#include "model/TaskRunner.h"
#include "view/DialogDeviceEnvConfig.h"
#include "view/Mainform.h"
#include "view/MainformPimpl.h"
#include "view/cards/ControlDeviceCard.h"
#include "view/cards/ControlDeviceCardGallery.h"
#include "view/task/ControlCustomExpander.h"
#include "view/task/SettingGroupManager.h"
#include "view/task/LineEditEx.h"
#include "view/task/TaskTextBox.h"

#include "ui_MainWindow.h"

#include "BusyDialogTexts.h"
#include "HideWatcher.h"
#include "MainWindowProbe.h"
#include "MessageBoxAnswerer.h"
#include "NetLab.h"

#include <QElapsedTimer>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QTreeWidgetItemIterator>
#include <QtTest>
#include "Slack.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

using model::DeviceDiscoveryManager;
using model::DeviceManager;
using test::Fault;
using test::ReaderEmulator;
using test::inNamespace;
using test::NetLab;
using view::ControlDeviceCard;
using view::Mainform;

namespace {

constexpr int kRpcPort = 8848;
constexpr int kSearchWindowMs = 600;
constexpr int kHeartBeatMs = 300;

using test::waitMs;

QString findAnswer(const QString& ip, const QString& serial, const QString& mac, const QString& status)
{
    return QStringLiteral("QuillomarBeck;DiscoveryDeviceRespond;UseDhcp=false;DeviceIP=%1;"
                          "SubnetMask=255.255.255.0;GatewayAddress=%2.254;DnsAddress=8.8.8.8;"
                          "DnsBackupAddress=8.8.4.4;SerialNumber=%3;MACAddress=%4;"
                          "BroadCastAddress=255.255.255.255;Status=%5;Master=;")
        .arg(ip, ip.section('.', 0, 2), serial, mac, status);
}

QByteArray answerScript(const QString& answer)
{
    const QJsonObject find{{"replies", QJsonArray{QJsonObject{{"text", answer}, {"to", "unicast"}}}}};
    return QJsonDocument(QJsonObject{{"find", find}}).toJson(QJsonDocument::Compact);
}

QList<ControlDeviceCard*> cards(Mainform* window)
{
    return test::deviceCards(window);
}

// "label=value" for every row of the device details.
QStringList detailRows(Mainform* window)
{
    QStringList rows;
    auto* grid = qobject_cast<QGridLayout*>(window->form()->widget_deviceDetail->layout());
    if (!grid)
        return rows;
    for (int row = 0; row < grid->rowCount(); ++row) {
        QLayoutItem* label = grid->itemAtPosition(row, 0);
        QLayoutItem* value = grid->itemAtPosition(row, 1);
        if (!label || !value)
            continue;
        auto* labelText = qobject_cast<QLabel*>(label->widget());
        auto* valueText = qobject_cast<QLabel*>(value->widget());
        if (labelText && valueText)
            rows << labelText->text() + "=" + valueText->text();
    }
    return rows;
}

QList<QPushButton*> deviceButtons(Mainform* window)
{
    Ui::MainWindow* ui = window->form();
    return {ui->btn_monitorDevice,    ui->btn_openDeviceConfig, ui->btn_downloadConfig, ui->btn_uploadConfig,
            ui->btn_downloadFirmware, ui->btn_uploadFirmware,   ui->btn_restore};
}

bool allEnabled(const QList<QPushButton*>& buttons, bool enabled)
{
    for (QPushButton* button : buttons) {
        if (button->isEnabled() != enabled)
            return false;
    }
    return true;
}

// One line per card: "ip|edit on/off|start on/off|checked|start tool tip|edit tool tip".
QString cardState(ControlDeviceCard* card)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(card->lbl_ip->text(), card->btn_edit->isEnabled() ? "edit" : "-",
             card->btn_start->isEnabled() ? "start" : "-", card->btn_start->isChecked() ? "checked" : "-",
             card->btn_start->toolTip(), card->btn_edit->toolTip());
}

const QString kInUse = QStringLiteral("Other devices are in use, please turn off other devices first");
const QString kBusy = QStringLiteral("Device is busy");
const QString kModify = QStringLiteral("Please modify the network configuration");
const QString kStartFailed = QStringLiteral("Failed to start device communication session, please try again!");

// What the operator starts on the device page.
using Activity = std::function<void(Mainform*)>;

} // namespace

Q_DECLARE_METATYPE(Activity)

class TestDeviceSessions : public QObject
{
    Q_OBJECT

public:
    TestDeviceSessions(bool isolated, QString reason)
        : m_isolated(isolated)
        , m_reason(std::move(reason))
    {
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void findConnectStopReconnectClose();
    void languageSwitchKeepsTheSession();
    void failedStart_data();
    void failedStart();
    void subnetCheck_data();
    void subnetCheck();
    void connectTimeOutEndsTheConnectionAfterInit();
    void lostHeartBeatReturnsToTheStartPage();
    void vanishedReaderEndsEveryActivityAsAnIdleOne_data();
    void vanishedReaderEndsEveryActivityAsAnIdleOne();
    void readerVanishesUnderABoxOfALearnDialog_data();
    void readerVanishesUnderABoxOfALearnDialog();
    void nextSessionsFailingCallShowsOneBox_data();
    void nextSessionsFailingCallShowsOneBox();
    void cardRebuiltFromItsOwnHandler();

private:
    bool startWindow();
    // Waits until `searches` searches of this window have ended and `count` cards show.
    bool waitForCards(int count, int searches = 1);
    bool onReader(int reader, const std::function<void()>& f) { return inNamespace(m_lab->NamespacePath(reader), f); }
    ControlDeviceCard* card(const QString& ip);
    // Reader A's cable: pulled (its address removed in its namespace) and put back, with the
    // reader's faults, modes and results back to their defaults and the connections the
    // program never closed dropped.
    bool pullCableOfA() { return m_lab->RunInReader(m_a, "ip", {"addr", "del", "10.31.0.2/24", "dev", "rsa"}); }
    void putBackCableOfA();
    // Connects reader A and opens its device page with the given button.
    bool openPageOfA(QPushButton* Ui::MainWindow::*button);

    bool m_isolated;
    QString m_reason;
    std::unique_ptr<NetLab> m_lab;
    int m_a = -1;
    int m_b = -1;
    int m_c = -1;
    int m_d = -1;
    std::unique_ptr<ReaderEmulator> m_emulatorA;
    std::unique_ptr<ReaderEmulator> m_emulatorB;
    std::unique_ptr<Mainform> m_window;
    std::unique_ptr<test::MessageBoxAnswerer> m_boxes;
    std::unique_ptr<QSignalSpy> m_searches;
};

void TestDeviceSessions::initTestCase()
{
    // The window's hidden tool window lists serial ports: none of this machine's.
    AutoSearchComboBox::setPortSource([] { return QStringList(); });
    if (!m_isolated)
        QSKIP(qPrintable("needs a network namespace of its own: " + m_reason));
    if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
        QSKIP("needs /usr/bin/python3 for the UDP responder");
    QCoreApplication::setOrganizationName(QStringLiteral("QuillomarBeck"));
    QCoreApplication::setApplicationName(QStringLiteral("Barcode Reader"));
    QApplication::setQuitOnLastWindowClosed(false);

    m_lab = std::make_unique<NetLab>();
    m_a = m_lab->AddReader("vsa", "10.31.0.1/24", "rsa", {"10.31.0.2/24"});
    m_b = m_lab->AddReader("vsb", "10.32.0.1/24", "rsb", {"10.32.0.2/24"});
    m_c = m_lab->AddReader("vsc", "10.33.0.1/24", "rsc", {"10.99.0.5/24"});
    m_d = m_lab->AddReader("vsd", "10.34.0.1/24", "rsd", {"10.34.0.2/24"});
    QVERIFY2(m_a >= 0 && m_b >= 0 && m_c >= 0 && m_d >= 0, qPrintable(m_lab->LastError()));
    QVERIFY(m_lab->StartResponder(m_a, answerScript(findAnswer("10.31.0.2", "SN-A", "00:1A:2B:3C:4D:0A", "Idle"))));
    QVERIFY(m_lab->StartResponder(m_b, answerScript(findAnswer("10.32.0.2", "SN-B", "00:1A:2B:3C:4D:0B", "Idle"))));
    QVERIFY(m_lab->StartResponder(m_c, answerScript(findAnswer("10.99.0.5", "SN-C", "00:1A:2B:3C:4D:0C", "Idle"))));
    QVERIFY(m_lab->StartResponder(m_d, answerScript(findAnswer("10.34.0.2", "SN-D", "00:1A:2B:3C:4D:0D", "Busy"))));

    m_emulatorA = std::make_unique<ReaderEmulator>();
    m_emulatorB = std::make_unique<ReaderEmulator>();
    thrift::DeviceInfo infoB;
    infoB.__set_serialNumber("EMU0002");
    infoB.__set_deviceName("Second Reader");
    m_emulatorB->setDeviceInfo(infoB);
    bool started = false;
    QVERIFY(onReader(m_a, [&] {
        m_emulatorA->setListenAddress("10.31.0.2");
        m_emulatorA->start(kRpcPort);
        started = m_emulatorA->isListening();
    }));
    QVERIFY(started);
    QVERIFY(onReader(m_b, [&] {
        m_emulatorB->setListenAddress("10.32.0.2");
        m_emulatorB->start(kRpcPort);
        started = m_emulatorB->isListening();
    }));
    QVERIFY(started);

    model::DiscoveryTimings timings;
    timings.searchWindowMs = kSearchWindowMs;
    timings.retryWindowMs = 800;
    timings.findDeviceWindowMs = 800;
    timings.resendPeriodMs = 150;
    DeviceDiscoveryManager::Instance()->SetTimings(timings);
    DeviceManager* manager = DeviceManager::Instance();
    manager->SetJobPeriod(model::kHeartBeatJob, kHeartBeatMs);
    manager->SetHeartBeatLossPause(50);
    DeviceManager::Timeouts timeouts;
    timeouts.receiveMs = 3000;
    timeouts.sessionReceiveMs = 3000;
    manager->SetTimeouts(timeouts);
}

void TestDeviceSessions::init()
{
    QSettings().clear();
    for (ReaderEmulator* emulator : {m_emulatorA.get(), m_emulatorB.get()}) {
        emulator->clearFaults();
        emulator->clearRecord();
    }
    m_boxes = std::make_unique<test::MessageBoxAnswerer>(QMessageBox::Ok, test::MessageBoxAnswerer::Mode::Strict);
    for (const QString& text : {kStartFailed, QStringLiteral("Please configure device network and PC to same subnet."),
                                QStringLiteral("Processing(Initialzing Devices...) failed try again!  \r\n")})
        m_boxes->expect(text);
}

void TestDeviceSessions::cleanup()
{
    if (m_window)
        m_window->close();
    m_window.reset();
    m_boxes.reset();
    m_searches.reset();
    // Nothing of a test's session may reach the next one.
    if (DeviceManager::Instance()->GetDevice())
        DeviceManager::Instance()->Stop();
    // A reader sees a closed connection only once its thread for it has run, and a clear of
    // the record keeps a connection still open: wait for the readers, or the next test would
    // count this one's connections and calls as its own.
    for (ReaderEmulator* emulator : {m_emulatorA.get(), m_emulatorB.get()}) {
        if (emulator)
            QTRY_COMPARE_WITH_TIMEOUT(emulator->openConnections(), 0, waitMs(5000));
    }
}

void TestDeviceSessions::cleanupTestCase()
{
    m_window.reset();
    if (m_emulatorA)
        m_emulatorA->stop();
    if (m_emulatorB)
        m_emulatorB->stop();
    m_lab.reset();
    TaskRunner::Instance()->StopWorker();
}

bool TestDeviceSessions::startWindow()
{
    m_searches = std::make_unique<QSignalSpy>(DeviceDiscoveryManager::Instance(),
                                              &DeviceDiscoveryManager::Signal_FindDevicesFinished);
    m_window = std::make_unique<Mainform>();
    m_window->init();
    m_window->resize(1195, 900);
    m_window->show();
    return QTest::qWaitForWindowExposed(m_window.get(), waitMs(5000));
}

bool TestDeviceSessions::waitForCards(int count, int searches)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < waitMs(10000)) {
        // Cards of the search exist once its busy dialog has closed.
        if (m_searches->count() >= searches && cards(m_window.get()).size() == count
            && !QApplication::activeModalWidget())
            return true;
        QTest::qWait(20);
    }
    return false;
}

ControlDeviceCard* TestDeviceSessions::card(const QString& ip)
{
    for (ControlDeviceCard* candidate : cards(m_window.get())) {
        if (candidate->lbl_ip->text() == "IP:" + ip)
            return candidate;
    }
    return nullptr;
}

void TestDeviceSessions::putBackCableOfA()
{
    m_lab->RunInReader(m_a, "ip", {"addr", "replace", "10.31.0.2/24", "dev", "rsa"});
    m_emulatorA->setImageResultGenerator(&ReaderEmulator::defaultResult);
    m_emulatorA->setPushMode(false);
    m_emulatorA->clearFaults();
    // The program's end of the connections never reached the reader.
    m_emulatorA->dropConnections();
}

bool TestDeviceSessions::openPageOfA(QPushButton* Ui::MainWindow::*button)
{
    ControlDeviceCard* a = card("10.31.0.2");
    if (!a)
        return false;
    a->btn_start->click();
    if (!DeviceManager::Instance()->GetDevice())
        return false;
    (m_window->form()->*button)->click();
    return m_window->privatePart()->modeFlags != Mainform::Pimpl::kNoDevicePage;
}

void TestDeviceSessions::findConnectStopReconnectClose()
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    QVERIFY(startWindow());
    Mainform* window = m_window.get();

    // The window searches once by itself, 500 ms after it was initialised.
    QVERIFY(waitForCards(4));
    QCOMPARE(m_searches->count(), 1);
    QVERIFY2(sinceStart.elapsed() >= 500 + kSearchWindowMs * 9 / 10, qPrintable(QString::number(sinceStart.elapsed())));

    // Ordered by the address text; the busy reader and the one in another subnet are fixed.
    QList<ControlDeviceCard*> list = cards(window);
    QCOMPARE(list.at(0)->lbl_ip->text(), QStringLiteral("IP:10.31.0.2"));
    QCOMPARE(list.at(0)->lbl_serial->text(), QStringLiteral("Serial:SN-A"));
    QCOMPARE(list.at(0)->lbl_mac->text(), QStringLiteral("MAC:00:1A:2B:3C:4D:0A"));
    QCOMPARE(list.at(1)->lbl_ip->text(), QStringLiteral("IP:10.32.0.2"));
    QCOMPARE(list.at(2)->lbl_ip->text(), QStringLiteral("IP:10.34.0.2"));
    QCOMPARE(list.at(3)->lbl_ip->text(), QStringLiteral("IP:10.99.0.5"));
    for (int i = 0; i < list.size(); ++i)
        QCOMPARE(list.at(i)->cardIndex, i);
    ControlDeviceCard* a = list.at(0);
    ControlDeviceCard* b = list.at(1);
    ControlDeviceCard* busy = list.at(2);
    ControlDeviceCard* elsewhere = list.at(3);
    QVERIFY(a->btn_edit->isEnabled() && a->btn_start->isEnabled());
    QCOMPARE(cardState(busy), "IP:10.34.0.2|-|-|-|" + kBusy + "|" + kBusy);
    QVERIFY(busy->busy);
    QVERIFY(elsewhere->btn_edit->isEnabled());
    QVERIFY(!elsewhere->btn_start->isEnabled());
    QCOMPARE(elsewhere->btn_start->toolTip(), kModify);
    QVERIFY(allEnabled(deviceButtons(window), false));

    // Start: the reader hears the PC's interface address, the details and buttons follow.
    a->btn_start->click();
    QVERIFY2(m_boxes->boxes.isEmpty(), qPrintable(m_boxes->boxes.value(0).text));
    QCOMPARE(m_emulatorA->callCount("StartDeviceService"), 1);
    QCOMPARE(m_emulatorA->lastCall("StartDeviceService").arg<std::string>(), std::string("10.31.0.1"));
    QVERIFY(DeviceManager::Instance()->GetDevice());
    const QStringList rows = detailRows(window);
    QVERIFY2(rows.contains(QStringLiteral("IP Address=10.31.0.2:8848")), qPrintable(rows.join(", ")));
    QVERIFY2(rows.filter(QStringLiteral("EMU0001")).size() == 1, qPrintable(rows.join(", ")));
    QVERIFY(allEnabled(deviceButtons(window), true));
    QCOMPARE(cardState(a).section('|', 1, 4), QStringLiteral("edit|start|checked|Disconnect To Device"));
    QCOMPARE(cardState(b), "IP:10.32.0.2|-|-|-|" + kInUse + "|" + kInUse);
    QCOMPARE(cardState(busy), "IP:10.34.0.2|-|-|-|" + kBusy + "|" + kBusy);
    QVERIFY(!elsewhere->btn_start->isEnabled());
    // The heartbeat keeps asking.
    QVERIFY(m_emulatorA->waitForCall("GetJobTemplateVersion", 3, waitMs(5000)));
    QCOMPARE(m_emulatorB->callCount(), 0);

    // Stop from the card: every card back to idle, details and buttons cleared.
    a->btn_start->click();
    QVERIFY(m_emulatorA->waitForCall("EndDeviceService", 1, waitMs(5000)));
    QVERIFY(!DeviceManager::Instance()->GetDevice());
    QTRY_COMPARE(cardState(b),
                 QStringLiteral("IP:10.32.0.2|edit|start|-|Connect To Device|Edit Network Configuration"));
    QCOMPARE(cardState(a), QStringLiteral("IP:10.31.0.2|edit|start|-|Connect To Device|Edit Network Configuration"));
    QCOMPARE(cardState(busy), "IP:10.34.0.2|-|-|-|" + kBusy + "|" + kBusy);
    QVERIFY(detailRows(window).isEmpty());
    QVERIFY(allEnabled(deviceButtons(window), false));

    // Reconnect, this time to the second reader; the first one's card is now the other one.
    b->btn_start->click();
    QVERIFY2(m_boxes->boxes.isEmpty(), qPrintable(m_boxes->boxes.value(0).text));
    QCOMPARE(m_emulatorB->callCount("StartDeviceService"), 1);
    QCOMPARE(m_emulatorB->lastCall("StartDeviceService").arg<std::string>(), std::string("10.32.0.1"));
    QVERIFY(detailRows(window).filter(QStringLiteral("EMU0002")).size() == 1);
    QCOMPARE(cardState(a), "IP:10.31.0.2|-|-|-|" + kInUse + "|" + kInUse);
    QCOMPARE(cardState(b).section('|', 1, 4), QStringLiteral("edit|start|checked|Disconnect To Device"));

    // Closing the window ends the session before the window goes. EndDeviceService is a
    // one-way call, so it may still be on its way when the window hides; the GUI thread is
    // held here meanwhile, so a Stop that came after the hide could not reach the reader.
    int endsWhenHidden = -1;
    test::HideWatcher watcher([&] {
        QElapsedTimer held;
        held.start();
        while (m_emulatorB->callCount("EndDeviceService") == 0 && held.elapsed() < waitMs(2000))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        endsWhenHidden = m_emulatorB->callCount("EndDeviceService");
    });
    window->installEventFilter(&watcher);
    window->form()->btn_close->click();
    QTRY_VERIFY(!window->isVisible());
    window->removeEventFilter(&watcher);
    QCOMPARE(endsWhenHidden, 1);
    QVERIFY(!DeviceManager::Instance()->GetDevice());
    QCOMPARE(m_emulatorA->callCount("StartDeviceService"), 1);
}

void TestDeviceSessions::languageSwitchKeepsTheSession()
{
    QVERIFY(startWindow());
    QVERIFY(waitForCards(4));
    Mainform::Pimpl* d = m_window->privatePart();
    card("10.32.0.2")->btn_start->click();
    QVERIFY(DeviceManager::Instance()->GetDevice());

    for (bool chinese : {true, false}) {
        if (chinese)
            d->switchToChinese();
        else
            d->switchToEnglish();
        const QList<ControlDeviceCard*> list = cards(m_window.get());
        QCOMPARE(list.size(), 4);
        ControlDeviceCard* a = list.at(0);
        ControlDeviceCard* b = list.at(1);
        // The other reader stays off limits and the connected one keeps its stop state.
        QVERIFY(!a->btn_start->isEnabled());
        QVERIFY(!a->btn_edit->isEnabled());
        QVERIFY(b->btn_start->isEnabled());
        QVERIFY(b->btn_start->isChecked());
        QVERIFY(b->btn_edit->isEnabled());
        QVERIFY(!b->idle);
        QVERIFY(list.at(2)->busy);
        QVERIFY(!list.at(3)->btn_start->isEnabled());
        // The details and the cards speak the new language.
        const QString address = chinese ? QStringLiteral("IP地址=10.32.0.2:8848")
                                        : QStringLiteral("IP Address=10.32.0.2:8848");
        const QString name = chinese ? QStringLiteral("设备名称=Second Reader")
                                     : QStringLiteral("Device Name=Second Reader");
        QVERIFY2(detailRows(m_window.get()).contains(address), qPrintable(detailRows(m_window.get()).join(", ")));
        QVERIFY2(detailRows(m_window.get()).contains(name), qPrintable(detailRows(m_window.get()).join(", ")));
        QCOMPARE(a->btn_start->toolTip(), chinese ? QStringLiteral("其他设备正在使用中，请先断开其他设备") : kInUse);
        QCOMPARE(b->btn_start->toolTip(),
                 chinese ? QStringLiteral("断开设备") : QStringLiteral("Disconnect To Device"));
        QCOMPARE(a->lbl_serial->text(), chinese ? QStringLiteral("序列号：SN-A") : QStringLiteral("Serial:SN-A"));
        QCOMPARE(list.at(2)->btn_start->toolTip(), chinese ? QStringLiteral("设备忙") : kBusy);
    }
    QCOMPARE(cardState(cards(m_window.get()).at(0)), "IP:10.31.0.2|-|-|-|" + kInUse + "|" + kInUse);

    // Stopping from the rebuilt card ends the session.
    card("10.32.0.2")->btn_start->click();
    QVERIFY(m_emulatorB->waitForCall("EndDeviceService", 1, waitMs(5000)));
    QTRY_VERIFY(card("10.31.0.2")->btn_start->isEnabled());
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestDeviceSessions::failedStart_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("operation");
    QTest::newRow("session refused") << int(Fault::RefuseService) << QStringLiteral("StartDeviceService");
    QTest::newRow("template version mismatch") << int(Fault::WrongVersion) << QStringLiteral("GetJobTemplateVersion");
    QTest::newRow("reader stops answering") << int(Fault::Drop) << QStringLiteral("GetDeviceGeneriaInfo");
}

void TestDeviceSessions::failedStart()
{
    QFETCH(int, fault);
    QFETCH(QString, operation);

    QVERIFY(startWindow());
    QVERIFY(waitForCards(4));
    m_emulatorA->setFault(operation.toStdString(), Fault(fault));
    QSignalSpy failed(m_window.get(), &Mainform::Signal_StartFailed);

    ControlDeviceCard* a = card("10.31.0.2");
    a->btn_start->click();
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.at(0).title, QStringLiteral("Warning"));
    QCOMPARE(m_boxes->boxes.at(0).text, kStartFailed);
    QCOMPARE(failed.count(), 1);
    QVERIFY(!a->btn_start->isChecked());
    QVERIFY(a->btn_start->isEnabled());
    QVERIFY(card("10.32.0.2")->btn_start->isEnabled());
    QVERIFY(allEnabled(deviceButtons(m_window.get()), false));
    QTRY_VERIFY_WITH_TIMEOUT(!DeviceManager::Instance()->GetDevice(), waitMs(5000));
    QCOMPARE(m_emulatorA->callCount("StartDeviceService"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_emulatorA->openConnections(), 0, waitMs(5000));

    // The record is marked: a rebuild from it offers no start until the network changes.
    m_window->privatePart()->rebuildDeviceCards();
    ControlDeviceCard* rebuilt = card("10.31.0.2");
    QVERIFY(rebuilt && rebuilt != a);
    QVERIFY(!rebuilt->btn_start->isEnabled());
    QVERIFY(rebuilt->btn_edit->isEnabled());
    QCOMPARE(rebuilt->btn_start->toolTip(), kModify);
    QVERIFY(card("10.32.0.2")->btn_start->isEnabled());
}

void TestDeviceSessions::subnetCheck_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<bool>("connects");

    QTest::newRow("same subnet") << "10.31.0.2"
                                 << "10.31.0.1"
                                 << "255.255.255.0" << true;
    QTest::newRow("no host interface: no check") << "10.31.0.2" << QString() << "255.255.255.0" << true;
    QTest::newRow("other subnet") << "10.99.0.5"
                                  << "10.33.0.1"
                                  << "255.255.255.0" << false;
    QTest::newRow("narrower mask") << "10.31.0.2"
                                   << "10.31.0.129"
                                   << "255.255.255.128" << false;
    QTest::newRow("no mask") << "10.31.0.2"
                             << "10.31.0.1" << QString() << false;
}

void TestDeviceSessions::subnetCheck()
{
    QFETCH(QString, device);
    QFETCH(QString, host);
    QFETCH(QString, mask);
    QFETCH(bool, connects);

    QVERIFY(startWindow());
    QVERIFY(waitForCards(4));
    auto record = std::make_shared<model::EthernetDevice>();
    record->SetDeviceAddress(device.toStdString(), kRpcPort);
    record->hostInterfaceIP = QHostAddress(host);
    record->subnetAddress = QHostAddress(mask);
    QSignalSpy inits(DeviceManager::Instance(), &DeviceManager::Signal_InitFinished);

    QCOMPARE(m_window->privatePart()->startDeviceSession(record), connects);
    if (connects) {
        QVERIFY(m_boxes->boxes.isEmpty());
        QCOMPARE(inits.count(), 1);
        QCOMPARE(m_emulatorA->callCount("StartDeviceService"), 1);
    } else {
        QCOMPARE(m_boxes->boxes.size(), 1);
        QCOMPARE(m_boxes->boxes.at(0).title, QStringLiteral("Warning"));
        QCOMPARE(m_boxes->boxes.at(0).text, QStringLiteral("Please configure device network and PC to same subnet."));
        QCOMPARE(inits.count(), 0);
        QCOMPARE(m_emulatorA->acceptedConnections(), 0);
    }
}

void TestDeviceSessions::connectTimeOutEndsTheConnectionAfterInit()
{
    QVERIFY(startWindow());
    QVERIFY(waitForCards(4));
    m_window->privatePart()->busyRunner.setTimeout(600);
    // Init outlives its busy dialog, then succeeds.
    m_emulatorA->failNext("StartDeviceService", Fault::Delay, 1500);

    ControlDeviceCard* a = card("10.31.0.2");
    a->btn_start->click();
    QCOMPARE(m_boxes->boxes.size(), 2);
    QCOMPARE(m_boxes->boxes.at(0).title, QStringLiteral("error"));
    QCOMPARE(m_boxes->boxes.at(0).text, QStringLiteral("Processing(Initialzing Devices...) failed try again!  \r\n"));
    QCOMPARE(m_boxes->boxes.at(1).text, kStartFailed);
    QVERIFY(!a->btn_start->isChecked());

    // The connection ends only once Init is through with it, not under it. The heartbeat
    // that Init started may beat before the end arrives; it calls on connections of its own.
    QVERIFY(m_emulatorA->waitForCall("EndDeviceService", 1, waitMs(5000)));
    QTRY_VERIFY_WITH_TIMEOUT(!DeviceManager::Instance()->GetDevice(), waitMs(5000));
    const int command = m_emulatorA->lastCall("StartDeviceService").connection;
    std::vector<std::string> order;
    for (const test::ReceivedCall& call : m_emulatorA->calls()) {
        if (call.connection == command)
            order.push_back(call.operation);
    }
    const std::vector<std::string> expected{"StartDeviceService", "GetDeviceGeneriaInfo", "GetJobTemplateVersion",
                                            "GetCurrentJob", "EndDeviceService"};
    QCOMPARE(order, expected);
    QTRY_COMPARE_WITH_TIMEOUT(m_emulatorA->openConnections(), 0, waitMs(5000));
    // The late session's end puts every card back to idle.
    QTRY_VERIFY_WITH_TIMEOUT(card("10.32.0.2")->btn_start->isEnabled(), waitMs(5000));
    QCOMPARE(m_boxes->boxes.size(), 2);
}

void TestDeviceSessions::lostHeartBeatReturnsToTheStartPage()
{
    QVERIFY(startWindow());
    QVERIFY(waitForCards(4));
    Ui::MainWindow* ui = m_window->form();
    card("10.31.0.2")->btn_start->click();
    QVERIFY(DeviceManager::Instance()->GetDevice());
    // As if the device page were open.
    ui->stackedWidget_deviceSelection_deviceDetail->setCurrentIndex(1);
    ui->btn_gettingStarted->show();
    ui->btn_gettingStarted->setEnabled(false);
    m_window->privatePart()->modeFlags = 256;

    // A box the operator has not answered yet goes with the session.
    m_boxes.reset();
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Information, "Info", "pending", QMessageBox::Ok,
                                                m_window.get());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    const int findsBefore = m_lab->Received(m_a).size();

    m_emulatorA->setFault("GetJobTemplateVersion", Fault::Drop);
    QTRY_VERIFY_WITH_TIMEOUT(!box || !box->isVisible(), waitMs(5000));
    QVERIFY(waitForCards(4, 2));
    QCOMPARE(ui->stackedWidget_deviceSelection_deviceDetail->currentIndex(), 0);
    QVERIFY(ui->btn_gettingStarted->isHidden());
    QVERIFY(ui->btn_gettingStarted->isEnabled());
    QCOMPARE(m_window->privatePart()->modeFlags, 4096);
    QVERIFY(!DeviceManager::Instance()->GetDevice());
    QVERIFY(allEnabled(deviceButtons(m_window.get()), false));
    QVERIFY(card("10.31.0.2")->btn_start->isEnabled());
    QVERIFY(card("10.32.0.2")->btn_start->isEnabled());
    QVERIFY(m_lab->Received(m_a).size() > findsBefore);
    // A lost reader hears no end of service.
    QCOMPARE(m_emulatorA->callCount("EndDeviceService"), 0);
}

void TestDeviceSessions::vanishedReaderEndsEveryActivityAsAnIdleOne_data()
{
    // What the operator started on the device page, the call the reader has received (and
    // `count` times) when its cable is pulled, and whether it never answers that call.
    QTest::addColumn<Activity>("start");
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("unanswered");
    QTest::addColumn<bool>("push");

    const auto click = [](QPushButton* Ui::MainWindow::*button) {
        return Activity([button](Mainform* window) { (window->form()->*button)->click(); });
    };
    QTest::newRow("polling cycle") << click(&Ui::MainWindow::btn_startStopCycle) << "GetImageAndResult" << 5 << false
                                   << false;
    QTest::newRow("push cycle") << click(&Ui::MainWindow::btn_startStopCycle) << "GetStatistics" << 3 << false << true;
    QTest::newRow("configuration backup")
        << click(&Ui::MainWindow::btn_downloadConfig) << "BackupJobConfiguration" << 1 << true << false;
    QTest::newRow("package backup") << click(&Ui::MainWindow::btn_downloadFirmware) << "BackupPackage" << 1 << true
                                    << false;
    // Both run their call on the window's own thread.
    QTest::newRow("single acquisition") << click(&Ui::MainWindow::btn_startStop) << "GetImageAndResult" << 1 << true
                                        << false;
    QTest::newRow("text-box setting") << Activity([](Mainform*) {
        auto* box = qobject_cast<view::TaskTextBox*>(view::SettingGroupManager::Instance()->ParamWidget("1212002"));
        QVERIFY(box);
        box->lineEdit->setFocus();
        box->lineEdit->selectAll();
        QTest::keyClicks(box->lineEdit, "400");
        QTest::keyClick(box->lineEdit, Qt::Key_Return);
    }) << "SetParameterByXML" << 1 << true << false;
}

void TestDeviceSessions::vanishedReaderEndsEveryActivityAsAnIdleOne()
{
    QFETCH(Activity, start);
    QFETCH(QString, call);
    QFETCH(int, count);
    QFETCH(bool, unanswered);
    QFETCH(bool, push);

    // A call in flight would wait far longer for its reply than the whole test may take.
    DeviceManager* manager = DeviceManager::Instance();
    const DeviceManager::Timeouts timeouts = manager->GetTimeouts();
    DeviceManager::Timeouts patient = timeouts;
    patient.sessionReceiveMs = 120000;
    manager->SetTimeouts(patient);
    std::thread puller;
    const auto restore = qScopeGuard([&] {
        if (puller.joinable())
            puller.join();
        manager->SetTimeouts(timeouts);
        putBackCableOfA();
    });
    m_emulatorA->setPushMode(push);

    QVERIFY(startWindow());
    QVERIFY(waitForCards(4));
    card("10.31.0.2")->btn_start->click();
    QVERIFY(manager->GetDevice());
    m_window->form()->btn_openDeviceConfig->click();
    QCOMPARE(m_window->privatePart()->modeFlags, Mainform::Pimpl::kConfigMode);
    QSignalSpy lost(manager, &DeviceManager::Signal_ConnectionLost);
    const int searchesBefore = m_searches->count();
    test::BusyDialogTexts busyTexts;

    // The cable is pulled from another thread: a call on the window's own thread holds it.
    if (unanswered)
        m_emulatorA->setFault(call.toStdString(), Fault::Silent);
    const QString pull = QStringLiteral("nsenter --net=%1 ip addr del 10.31.0.2/24 dev rsa")
                             .arg(m_lab->NamespacePath(m_a));
    std::atomic<bool> pulled{false};
    std::atomic<qint64> pulledAt{0};
    QElapsedTimer clock;
    clock.start();
    puller = std::thread([&, operation = call.toStdString(), command = pull.toStdString()] {
        if (!m_emulatorA->waitForCall(operation, count, waitMs(10000)))
            return;
        pulled = std::system(command.c_str()) == 0;
        pulledAt = clock.elapsed();
    });
    QTimer::singleShot(0, m_window.get(), [&] { start(m_window.get()); });

    // The lost-device road, once, and the device list with one search.
    QTRY_VERIFY_WITH_TIMEOUT(pulled && m_searches->count() > searchesBefore && !QApplication::activeModalWidget(),
                             waitMs(30000));
    const qint64 searched = clock.elapsed();
    // A late box of the lost session would come now.
    QTest::qWait(1000);
    QCOMPARE(lost.count(), 1);
    QCOMPARE(busyTexts.labels.mid(busyTexts.labels.indexOf("Device lost ...")),
             (QStringList{"Device lost ...", "Finding Devices..."}));
    QVERIFY2(m_boxes->boxes.isEmpty(), qPrintable(m_boxes->texts().join(" | ")));
    QCOMPARE(m_searches->count(), searchesBefore + 1);
    QVERIFY(!manager->GetDevice());
    QCOMPARE(m_window->form()->stackedWidget_deviceSelection_deviceDetail->currentIndex(), 0);
    QCOMPARE(m_window->privatePart()->modeFlags, Mainform::Pimpl::kNoDevicePage);
    // Within a few seconds of the pull, not after the call's receive time-out.
    QVERIFY2(searched - pulledAt < waitMs(10000), qPrintable(QString::number(searched - pulledAt)));
    // The program closed its side of every connection to the vanished reader.
    QByteArray established;
    QVERIFY(NetLab::Run("ss", {"-Htn", "state", "established", "dst", "10.31.0.2"}, &established));
    QVERIFY2(established.trimmed().isEmpty(), established.constData());
}

void TestDeviceSessions::readerVanishesUnderABoxOfALearnDialog_data()
{
    // The learn dialog's button, the box it opens over itself, and whether the reader
    // refuses the start.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("refuseStart");
    // A box on the stack of the dialog's handler (QMessageBox::warning), and one the dialog
    // makes on the heap.
    QTest::newRow("code learn, no image") << "CodeAutoLearn"
                                          << "Please load the image or grab the image and try again! " << false;
    QTest::newRow("smart learn, start refused") << "SmartAutoLearn" << "Smart Auto Learn Failed!" << true;
}

void TestDeviceSessions::readerVanishesUnderABoxOfALearnDialog()
{
    QFETCH(QString, button);
    QFETCH(QString, box);
    QFETCH(bool, refuseStart);
    const auto restore = qScopeGuard([&] { putBackCableOfA(); });
    if (refuseStart)
        m_emulatorA->setFault("StartSmartAutoLearn", Fault::ExceptionReply);

    QVERIFY(startWindow());
    QVERIFY(waitForCards(4));
    QVERIFY(openPageOfA(&Ui::MainWindow::btn_openDeviceConfig));
    QPointer<QPushButton> learn;
    for (QPushButton* candidate : m_window->findChildren<QPushButton*>()) {
        if (candidate->text() == button)
            learn = candidate;
    }
    QVERIFY(learn);
    QPointer<QDialog> dialog = learn->findChild<QDialog*>();
    QVERIFY(dialog);
    DeviceManager* manager = DeviceManager::Instance();
    QSignalSpy lost(manager, &DeviceManager::Signal_ConnectionLost);
    const int searchesBefore = m_searches->count();
    test::BusyDialogTexts busyTexts;

    // The operator opens the dialog, presses Start, and leaves the box open; then the cable
    // is pulled. Each step runs from the event loop, inside the loops the previous ones
    // started.
    m_boxes.reset();
    bool started = false;
    bool pulled = false;
    QTimer operatorHand;
    connect(&operatorHand, &QTimer::timeout, this, [&] {
        if (!dialog || pulled)
            return;
        if (!started && dialog->isVisible()) {
            started = true;
            QTimer::singleShot(0, dialog, [dialog] { dialog->findChild<QPushButton*>("pushButtonStart")->click(); });
            return;
        }
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* shown = qobject_cast<QMessageBox*>(widget);
            if (shown && shown->isVisible() && shown->text() == box)
                pulled = pullCableOfA();
        }
    });
    operatorHand.start(20);
    QTimer::singleShot(0, learn, [learn] { learn->click(); });

    QTRY_VERIFY_WITH_TIMEOUT(pulled && m_searches->count() > searchesBefore && !QApplication::activeModalWidget(),
                             waitMs(30000));
    operatorHand.stop();
    // A late teardown or box of the lost session would come now.
    QTest::qWait(1000);
    QCOMPARE(lost.count(), 1);
    QCOMPARE(busyTexts.labels.mid(busyTexts.labels.indexOf("Device lost ...")),
             (QStringList{"Device lost ...", "Finding Devices..."}));
    QCOMPARE(m_searches->count(), searchesBefore + 1);
    // The pages went, and the dialog with them; no box is left over the device list.
    QVERIFY(dialog.isNull());
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog*>(widget))
            QVERIFY2(!widget->isVisible(), qPrintable(widget->windowTitle()));
    }
    QVERIFY(!manager->GetDevice());
    QCOMPARE(m_window->form()->stackedWidget_deviceSelection_deviceDetail->currentIndex(), 0);
    QCOMPARE(m_window->privatePart()->modeFlags, Mainform::Pimpl::kNoDevicePage);
}

void TestDeviceSessions::nextSessionsFailingCallShowsOneBox_data()
{
    // How the first session ends: from the cycle that the device page's monitor button
    // starts, or from the configuration page, where nothing runs.
    QTest::addColumn<bool>("cycling");
    QTest::addColumn<bool>("lost");
    QTest::newRow("operator stop") << true << false;
    QTest::newRow("loss while cycling") << true << true;
    QTest::newRow("loss while idle") << false << true;
}

void TestDeviceSessions::nextSessionsFailingCallShowsOneBox()
{
    QFETCH(bool, cycling);
    QFETCH(bool, lost);
    const auto restore = qScopeGuard([&] { putBackCableOfA(); });
    const QString failed = QStringLiteral("Get Image And Result Failed!");
    m_boxes->expect(failed);

    QVERIFY(startWindow());
    QVERIFY(waitForCards(4));
    Mainform::Pimpl* const d = m_window->privatePart();
    QVERIFY(openPageOfA(cycling ? &Ui::MainWindow::btn_monitorDevice : &Ui::MainWindow::btn_openDeviceConfig));
    QCOMPARE(bool(d->modeFlags & Mainform::Pimpl::kCycleRunning), cycling);
    QVERIFY(m_emulatorA->waitForCall("GetImageAndResult", cycling ? 3 : 0, waitMs(10000)));
    if (lost) {
        // The road's search finds the other three; with the cable back, the operator's finds A.
        QVERIFY(pullCableOfA());
        QVERIFY(waitForCards(3, 2));
        putBackCableOfA();
        m_window->form()->btn_findDevices->click();
        QVERIFY(waitForCards(4, 3));
    } else {
        m_window->form()->btn_startStopCycle->click();
        QTRY_VERIFY_WITH_TIMEOUT(!(d->modeFlags & Mainform::Pimpl::kCycleRunning) && !d->cycleStopping,
                                 waitMs(10000));
        m_window->form()->btn_gettingStarted->click();
        QVERIFY(waitForCards(4, 2));
    }
    QVERIFY(m_boxes->boxes.isEmpty());

    // The next session's cycle meets a failing call while the operator looks at a settings
    // page: the stop shows that page again, and events are served before the cycle counts
    // as stopped. No result comes meanwhile to select its own group instead.
    m_emulatorA->setImageResultGenerator(nullptr);
    QVERIFY(openPageOfA(&Ui::MainWindow::btn_monitorDevice));
    QVERIFY(m_emulatorA->waitForCall("GetImageAndResult", m_emulatorA->callCount("GetImageAndResult") + 2,
                                     waitMs(10000)));
    QTreeWidgetItem* withPage = nullptr;
    for (QTreeWidgetItemIterator it(m_window->form()->treeWidgetXmlRoot); *it && !withPage; ++it) {
        const QString paramId = (*it)->data(0, Mainform::Pimpl::kParamIdRole).toString();
        if (qobject_cast<view::ControlCustomExpander*>(view::SettingGroupManager::Instance()->GroupPage(paramId)))
            withPage = *it;
    }
    QVERIFY(withPage);
    emit m_window->form()->treeWidgetXmlRoot->itemClicked(withPage, 0);
    QCOMPARE(d->currentItem, withPage);
    m_emulatorA->setFault("GetImageAndResult", Fault::ExceptionReply);
    QTRY_VERIFY_WITH_TIMEOUT(!m_boxes->boxes.isEmpty(), waitMs(10000));
    // A second handler's box would come now.
    QTest::qWait(1000);
    QCOMPARE(m_boxes->texts(), QStringList{failed});
    QVERIFY(!(d->modeFlags & Mainform::Pimpl::kCycleRunning));
}

void TestDeviceSessions::cardRebuiltFromItsOwnHandler()
{
    QVERIFY(startWindow());
    QVERIFY(waitForCards(4));
    // As the network settings dialog does after a change: a new search from the edit button.
    QPointer<ControlDeviceCard> a = card("10.31.0.2");
    bool handled = false;
    bool aliveAfterSearch = false;
    Mainform::Pimpl* d = m_window->privatePart();
    connect(a.data(), &ControlDeviceCard::Signal_EditButtonClicked, a.data(), [&] {
        d->findDevices(true);
        aliveAfterSearch = !a.isNull();
        handled = true;
    });
    // The network settings dialog that the button opens first is cancelled.
    QTimer cancel;
    connect(&cancel, &QTimer::timeout, this, [] {
        if (auto* dialog = qobject_cast<view::DialogDeviceEnvConfig*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    cancel.start(20);
    // Clicked from the event loop, as the operator's click arrives.
    QTimer::singleShot(0, a.data(), [a] { a->btn_edit->click(); });
    QTRY_VERIFY_WITH_TIMEOUT(handled, waitMs(10000));
    QVERIFY(aliveAfterSearch);
    QVERIFY(waitForCards(4, 2));
    QTRY_VERIFY(a.isNull());
    QVERIFY(card("10.31.0.2"));
}

int main(int argc, char** argv)
{
    // Before anything else: no thread may start outside the private namespace.
    QString reason;
    const bool isolated = test::EnterPrivateNetworkNamespace(&reason);
    QApplication app(argc, argv);
    TestDeviceSessions test(isolated, reason);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_devicesessions.moc"

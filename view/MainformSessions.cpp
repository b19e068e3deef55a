// The main window's side of finding readers and holding a session with one of them.

// Generated protocol headers first: they must not see X11's Success or glibc's major/minor.
#include "model/DeviceManager.h"

#include "view/MainformPimpl.h"

#include "model/DeviceDiscoveryManager.h"
#include "model/EthernetDevice.h"
#include "model/IDevice.h"
#include "model/InvokeInThread.h"
#include "model/TaskManager.h"
#include "view/FrmImageSave.h"
#include "view/cards/ControlDeviceCard.h"
#include "view/cards/ControlDeviceCardGallery.h"
#include "view/task/SettingGroupManager.h"
#include "view/task/SettingsActivity.h"

#include "ui_MainWindow.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDebug>
#include <QGridLayout>
#include <QHostAddress>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace view {

namespace {

using model::DeviceDiscoveryManager;
using model::DeviceManager;

// Wait before the first automatic search, which scheduleFirstSearch starts with retry set to
// false.
constexpr int kFirstSearchDelayMs = 500;

// Turns the std::string fields of device records (serial number, MAC address, property rows) into
// QString, reading them as UTF-8.
QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

// Disconnects a connection on every way out of a scope.
class ScopedConnection
{
public:
    // Takes over the handle; the object then owns the one disconnect of that connection.
    explicit ScopedConnection(QMetaObject::Connection connection)
        : m_connection(std::move(connection))
    {
    }
    // Disconnecting a connection that is already gone or was never made just returns false, so
    // leaving early is harmless.
    ~ScopedConnection() { QObject::disconnect(m_connection); }
    // Copies are deleted: a copy would disconnect when it is destroyed, cutting off the connection
    // before the original's scope ends.
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;

private:
    QMetaObject::Connection m_connection;
};

} // namespace

void Mainform::Pimpl::initDeviceConnection()
{
    // Made here, the image store is the device manager's before any result arrives.
    view::SettingGroupManager* store = view::SettingGroupManager::Instance();
    // Queued, so SetLearnedValues runs in the store's thread through its event loop, not in the
    // thread that emits the signal.
    connect(DeviceManager::Instance(), &DeviceManager::Signal_LearnedValues, store,
            &view::SettingGroupManager::SetLearnedValues, Qt::QueuedConnection);
}

void Mainform::Pimpl::scheduleFirstSearch()
{
    // With this as the context object, the timer call is dropped if the Pimpl is destroyed before
    // the delay ends.
    QTimer::singleShot(kFirstSearchDelayMs, this, [this] { findDevices(false); });
}

void Mainform::Pimpl::refreshDevicesAfterLanguage()
{
    const std::shared_ptr<model::IDevice> current = DeviceManager::Instance()->GetDevice();
    // Details are redrawn only for a session reader that can still connect; the cards are rebuilt
    // either way.
    if (current && current->canConnect)
        showDeviceDetails(current);
    rebuildDeviceCards();
}

void Mainform::Pimpl::searchAgain()
{
    findDevices(true);
}

ControlDeviceCardGallery* Mainform::Pimpl::deviceGallery() const
{
    return window->form()->box_deviceList;
}

void Mainform::Pimpl::findDevices(bool retry)
{
    setDeviceButtonsEnabled(false);
    clearDeviceDetails();
    deviceGallery()->clearCards();

    DeviceManager* manager = DeviceManager::Instance();
    // An open session is ended first, through its own busy-dialog job, before the search starts.
    if (manager->GetDevice()) {
        runDeviceJob(
            manager, &DeviceManager::Signal_DeviceStop, [manager] { manager->Stop(); },
            tr("Disconnect device ...").toStdString());
    }
    DeviceDiscoveryManager* discovery = DeviceDiscoveryManager::Instance();
    // A search that timed out still shows what was found.
    runDiscoveryJob(
        discovery, &DeviceDiscoveryManager::Signal_FindDevicesFinished,
        [discovery, retry] { discovery->FindDevices(retry); }, tr("Finding Devices...").toStdString());
    // Runs after the discovery job, so the cards reflect whatever the found-devices map holds by
    // then.
    rebuildDeviceCards();
}

void Mainform::Pimpl::rebuildDeviceCards()
{
    ControlDeviceCardGallery* gallery = deviceGallery();
    gallery->clearCards();
    // A reference into the discovery manager's map; std::map iterates in key order, so cards
    // appear sorted by key.
    std::map<QString, std::shared_ptr<model::IDevice>>& found = DeviceDiscoveryManager::Instance()->GetFoundDevices();
    if (found.empty())
        return;

    DeviceManager* manager = DeviceManager::Instance();
    QList<QWidget*> cards;
    // Counts only non-null records: with three entries where the second is null, the cards get
    // indices 0 and 1. The same index goes into the card and its record, and it is what
    // BtnStatusChange and sessionCard below compare.
    int index = 0;
    for (const auto& entry : found) {
        const std::shared_ptr<model::IDevice> record = entry.second;
        if (!record)
            continue;
        auto* card = new ControlDeviceCard;
        // Readers that are not Ethernet devices show an empty IP address.
        const auto* ethernet = dynamic_cast<const model::EthernetDevice*>(record.get());
        card->setDeviceInfo(ethernet ? ethernet->deviceIpAddress.toString() : QString(), text(record->serialNumber),
                            text(record->macAddress));
        card->pingsStarted = record->pingsStarted;
        card->pingsAnswered = record->pingsAnswered;
        card->cardIndex = index;
        record->cardIndex = index;

        // Each lambda holds its own shared_ptr to the record, so the record lives as long as the
        // card's connection. The card is the context, so the connection ends when the card is
        // destroyed.
        connect(
            card, &ControlDeviceCard::Signal_GoButtonClicked, card, [this, record] { startDeviceSession(record); },
            Qt::DirectConnection);
        connect(
            card, &ControlDeviceCard::Signal_EditButtonClicked, card, [this, record] { editDeviceNetwork(record); },
            Qt::DirectConnection);
        connect(
            card, &ControlDeviceCard::Signal_DeviceStop, card, [this] { onCardStop(); }, Qt::DirectConnection);

        // The card is the receiver of every one of these connections, so Qt removes them when the
        // card is destroyed.
        connect(window, &Mainform::Signal_StartFailed, card, &ControlDeviceCard::StartBtnInit);
        connect(window, &Mainform::Signal_UpdateTranslation, card, &ControlDeviceCard::updateUI);
        connect(manager, &DeviceManager::Signal_BtnStatusChange, card, &ControlDeviceCard::BtnStatusChange);
        connect(window, &Mainform::Signal_BtnStatusChange, card, &ControlDeviceCard::BtnStatusChange);

        // Busy wins over unconnectable. A busy reader gets both buttons off; an unconnectable one
        // loses only Start and keeps Edit, so its network can still be changed.
        if (record->busy) {
            card->busy = true;
            card->btn_edit->setEnabled(false);
            card->btn_start->setEnabled(false);
            const QString busyTip = tr("Device is busy");
            card->btn_edit->setToolTip(busyTip);
            card->btn_start->setToolTip(busyTip);
        } else if (!record->canConnect) {
            card->connectable = false;
            card->btn_start->setEnabled(false);
            card->btn_start->setToolTip(tr("Please modify the network configuration"));
        }
        cards.append(card);
        ++index;
    }
    gallery->setCards(cards);

    // A rebuild during a session (a language switch) keeps the session's card states: the
    // other readers stay disabled while one is connected.
    if (const std::shared_ptr<model::IDevice> current = manager->GetDevice()) {
        // Stays -1 when the session's reader is not among the found devices; if two entries share
        // the uniqueId, the last one wins.
        int sessionCard = -1;
        for (const auto& entry : found) {
            if (entry.second && entry.second->uniqueId == current->uniqueId)
                sessionCard = entry.second->cardIndex;
        }
        for (QWidget* card : qAsConst(cards))
            static_cast<ControlDeviceCard*>(card)->BtnStatusChange(sessionCard, false);
    }
}

bool Mainform::Pimpl::startDeviceSession(std::shared_ptr<model::IDevice> device)
{
    if (!device)
        return false;
    // Serial readers, and Ethernet readers with no known host interface address, skip the subnet
    // check.
    if (!device->isSerial) {
        const auto ethernet = std::dynamic_pointer_cast<model::EthernetDevice>(device);
        if (ethernet && !ethernet->hostInterfaceIP.isNull()) {
            const QPair<QHostAddress, int> subnet = QHostAddress::parseSubnet(
                QStringLiteral("%1/%2").arg(ethernet->hostInterfaceIP.toString(), ethernet->subnetAddress.toString()));
            if (!ethernet->deviceIpAddress.isInSubnet(subnet)) {
                QMessageBox::warning(window, tr("Warning"),
                                     tr("Please configure device network and PC to same subnet."), QMessageBox::Ok);
                return false;
            }
        }
    }

    if (initDevice(device)) {
        showDeviceDetails(device);
        setDeviceButtonsEnabled(true);
        // Tells every card which card holds the session, so the others can disable themselves.
        emit window->Signal_BtnStatusChange(device->cardIndex, false);
        return true;
    }

    QMessageBox::warning(window, tr("Warning"), tr("Failed to start device communication session, please try again!"),
                         QMessageBox::Ok);
    // The failed reader is marked unconnectable; Signal_StartFailed resets each card's start
    // button through StartBtnInit.
    device->canConnect = false;
    emit window->Signal_StartFailed();
    // The connect may still be running when its busy dialog gave up: end the connection
    // after it, not under it.
    stopConnection(false);
    return false;
}

bool Mainform::Pimpl::initDevice(std::shared_ptr<model::IDevice> device)
{
    DeviceManager* manager = DeviceManager::Instance();
    // Device warnings reach showWarning only while the init job runs. Because they are queued,
    // they show up through the event loop, and the guard disconnects on return.
    const ScopedConnection warnings(
        connect(manager, &DeviceManager::Signal_UnexpectedBehavior, this, &Pimpl::showWarning, Qt::QueuedConnection));
    return runDeviceJobForResult(
        manager, &DeviceManager::Signal_InitFinished, [manager, device] { manager->Init(device, false); },
        tr("Initialzing Devices...").toStdString());
}

void Mainform::Pimpl::onCardStop()
{
    DeviceManager* manager = DeviceManager::Instance();
    runDeviceJob(
        manager, &DeviceManager::Signal_DeviceStop, [manager] { manager->Stop(); },
        tr("Disconnect device ...").toStdString());
    clearLayout(window->form()->widget_deviceDetail->layout());
    setDeviceButtonsEnabled(false);
}

void Mainform::Pimpl::onConnectionLost()
{
    // A loss during readdressing is only recorded in the flag; nothing else here runs.
    if (readdressingSession) {
        lostWhileReaddressing = true;
        return;
    }
    // The save window, the FTP window and every visible message box are closed before the stop
    // job's busy dialog appears.
    window->m_imageSaveWindow->reject();
    closeFtpWindow();
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* widget : windows) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible())
            box->accept();
    }

    DeviceManager* manager = DeviceManager::Instance();
    runDeviceJobForResult(
        manager, &DeviceManager::Signal_DeviceIsDisconnected, [manager] { manager->Stop_ForHeartBeat(); },
        tr("Device lost ...").toStdString());

    // A setting's commit may be waiting beneath this in its busy dialog: the pages go once it
    // has returned, not under it.
    const QPointer<Pimpl> self(this);
    // The QPointer guard skips the teardown if this Pimpl is destroyed before the deferred
    // callback runs.
    SettingsActivity::RequestTeardown([self] {
        if (!self)
            return;
        Ui::MainWindow* ui = self->window->form();
        if (!ui->btn_gettingStarted->isEnabled())
            ui->btn_gettingStarted->setEnabled(true);
        self->resetToStartPage();
    });
}

void Mainform::Pimpl::showDeviceDetails(std::shared_ptr<model::IDevice> device)
{
    if (!device)
        return;
    model::IDevice::PropertyRows rows;
    // Filled by the device with label/value pairs, one grid row per pair.
    device->GetDeviceProperties(rows);

    QWidget* details = window->form()->widget_deviceDetail;
    clearLayout(details->layout());
    auto* grid = qobject_cast<QGridLayout*>(details->layout());
    // A missing or non-grid layout is replaced by a new grid; deleting a null layout does nothing.
    if (!grid) {
        delete details->layout();
        grid = new QGridLayout(details);
    }
    grid->setContentsMargins(0, 0, 0, 0);

    const QFont font = model::TaskManager::Instance()->font;
    int row = 0;
    for (const auto& [label, value] : rows) {
        auto* labelText = new QLabel(text(label));
        auto* valueText = new QLabel(text(value));
        for (QLabel* cell : {labelText, valueText}) {
            cell->setIndent(5);
            cell->setFont(font);
        }
        grid->addWidget(labelText, row, 0);
        grid->addWidget(valueText, row, 1);
        ++row;
    }
    // The value column receives twice the label column's share of extra width.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 2);
}

void Mainform::Pimpl::showWarning(const QString& what)
{
    QMessageBox::warning(window, tr("Warning"), what, QMessageBox::Ok);
}

void Mainform::Pimpl::showDeviceFailure(const QString& what)
{
    // While the reader is lost, failures only go to the log, so no dialog appears for each failing
    // call.
    if (DeviceManager::Instance()->ReaderLost()) {
        qInfo().noquote() << "Not shown, the reader is lost:" << what;
        return;
    }
    showWarning(what);
}

void Mainform::Pimpl::stopConnection(bool wait)
{
    auto stop = [] { DeviceManager::Instance()->Stop(); };
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(&workThread);
    // With no running work thread or no event dispatcher, Stop runs directly on the caller's
    // thread.
    if (!workThread.isRunning() || !dispatcher) {
        stop();
        return;
    }
    // BlockingQueuedConnection deadlocks when called from the receiver's own thread, so callers on
    // workThread must pass false.
    if (wait) {
        // A call that is never delivered (the thread ends first) still releases the wait.
        QMetaObject::invokeMethod(dispatcher, stop, Qt::BlockingQueuedConnection);
    } else {
        helper::InvokeInThread(&workThread, stop);
    }
}

} // namespace view

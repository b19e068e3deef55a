// The main window's network side of a reader: new network settings from a card's edit
// button, and the manual search for a reader that the broadcast does not reach.

// Generated protocol headers first: they must not see X11's Success or glibc's major/minor.
#include "model/DeviceManager.h"

#include "view/MainformPimpl.h"

#include "model/DeviceDiscoveryManager.h"
#include "model/EthernetDevice.h"
#include "model/IDevice.h"
#include "tools/AutoSearchTcpComboBox.h"
#include "view/ControlIPAddress.h"
#include "view/DialogDeviceEnvConfig.h"
#include "view/cards/ControlDeviceCardGallery.h"
#include "view/frmEthernetDevice.h"

#include "ui_MainWindow.h"

#include <QHostAddress>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <utility>

namespace view {

using model::DeviceDiscoveryManager;
using model::DeviceManager;

frmEthernetDevice* Mainform::Pimpl::createManualSearchWindow()
{
    auto* search = new frmEthernetDevice;
    search->setWindowModality(Qt::ApplicationModal);
    search->setAttribute(Qt::WA_ShowModal);
    return search;
}

void Mainform::Pimpl::connectManualSearch()
{
    Ui::MainWindow* ui = window->form();
    connect(ui->btn_manualFindDevice, &QPushButton::clicked, this, &Pimpl::showManualFind);
    connect(manualSearchWindow->form()->btn_connectSingleEthernetDevice, &QPushButton::clicked, this,
            &Pimpl::manualFindDevice);
    connect(window, &Mainform::Signal_UpdateTranslation, manualSearchWindow, &frmEthernetDevice::updateUI);
}

void Mainform::Pimpl::editDeviceNetwork(std::shared_ptr<model::IDevice> record)
{
    if (!record || record->isSerial)
        return;
    const auto device = std::dynamic_pointer_cast<model::EthernetDevice>(record);
    if (!device)
        return;

    bool useDhcp = false;
    QHostAddress ip;
    QHostAddress mask;
    QHostAddress gateway;
    QHostAddress dns;
    QHostAddress dnsBackup;
    std::string masterMac;
    std::string masterIp;
    {
        DialogDeviceEnvConfig dialog(device, window, tr("Device Environment Configuration"));
        const QMetaObject::Connection hostChange = connect(window, &Mainform::Signal_HostIPChange, &dialog,
                                                           &DialogDeviceEnvConfig::ipChange);
        const int answer = dialog.exec();
        disconnect(hostChange);
        if (answer != QDialog::Accepted)
            return;
        dialog.readAddresses(useDhcp, ip, mask, gateway, dns, dnsBackup, masterMac, masterIp);
    }

    const QPair<QHostAddress, int> subnet = QHostAddress::parseSubnet(
        QStringLiteral("%1/%2").arg(gateway.toString(), mask.toString()));
    if (!ip.isInSubnet(subnet)) {
        QMessageBox::warning(window, tr("Warning"), tr("Please configure ip and gateway to same subnet."),
                             QMessageBox::Ok);
        return;
    }

    // New settings for the connected reader end its session. The reader may give up its old
    // address as soon as it acknowledges, so a heartbeat lost meanwhile counts only when the
    // settings were not acknowledged.
    const std::shared_ptr<model::IDevice> connected = DeviceManager::Instance()->GetDevice();
    readdressingSession = connected && connected->uniqueId == device->uniqueId;
    lostWhileReaddressing = false;
    DeviceDiscoveryManager* discovery = DeviceDiscoveryManager::Instance();
    const bool configured = runDiscoveryJobForResult(
        discovery, &DeviceDiscoveryManager::Signal_ConfigureDeviceFinished,
        [=] { discovery->ConfigureDevice(device, useDhcp, ip, mask, gateway, dns, dnsBackup, masterMac, masterIp); },
        tr("Applying Changes ...").toStdString());
    if (configured)
        findDevices(true); // ends the session, at the old address if it still answers there
    readdressingSession = false;
    if (configured) {
        lostWhileReaddressing = false;
        return;
    }
    if (std::exchange(lostWhileReaddressing, false))
        onConnectionLost();
    // The lost-device road closes the boxes of the session it ends, and a reader that took
    // the failed settings half-way may vanish right now: a loss found while the operator
    // reads this warning waits until they have closed it.
    readdressingSession = true;
    QMessageBox::warning(window, tr("Warning"),
                         tr("Failed to setup ethernet, please check network configuration and retry!"),
                         QMessageBox::Ok);
    readdressingSession = false;
    if (std::exchange(lostWhileReaddressing, false))
        onConnectionLost();
}

void Mainform::Pimpl::showManualFind()
{
    manualSearchWindow->showWindow();
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    manualSearchWindow->move(origin.x() + window->width() / 2 - manualSearchWindow->width() / 2,
                             origin.y() + window->height() / 2 - manualSearchWindow->height() / 2);
}

void Mainform::Pimpl::manualFindDevice()
{
    frmEthernetDevice::Form* search = manualSearchWindow->form();
    manualSearchWindow->hideWindow();
    setDeviceButtonsEnabled(false);
    clearDeviceDetails();
    deviceGallery()->clearCards();

    const QString address = search->directConnect_ipAddr->addressText();
    const QString port = search->directConnect_ipPort->text();

    DeviceManager* manager = DeviceManager::Instance();
    if (manager->GetDevice()) {
        runDeviceJob(
            manager, &DeviceManager::Signal_DeviceStop, [manager] { manager->Stop(); },
            tr("Disconnect device ...").toStdString());
    }

    const QString host = search->cboxListenIP->currentText();
    const QString netmask = search->cboxListenIP->netmask(search->cboxListenIP->currentIndex());
    auto record = std::make_shared<model::EthernetDevice>();
    record->deviceIpAddress = QHostAddress(address);
    record->portNb = std::to_string(port.toInt());
    record->hostInterfaceIP = QHostAddress(host);
    record->subnetAddress = QHostAddress(netmask);

    DeviceDiscoveryManager* discovery = DeviceDiscoveryManager::Instance();
    const bool found = runDiscoveryJobForResult(
        discovery, &DeviceDiscoveryManager::Signal_ConfigureDeviceFinished,
        [discovery, record] { discovery->FindDevice(record); }, tr("Finding Device...").toStdString());
    if (found) {
        discovery->SetFoundDevice(record);
        rebuildDeviceCards();
        return;
    }
    QMessageBox::warning(window, tr("Warning"), tr("Can not find device!"), QMessageBox::Ok);
    manualSearchWindow->showWindow();
}

} // namespace view

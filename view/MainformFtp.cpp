// Generated protocol headers first: they must not see X11's Success or glibc's major/minor.
#include "model/DeviceManager.h"

#include "view/MainformPimpl.h"

#include "ftp/FrmFTPDownload.h"
#include "model/EthernetDevice.h"

#include "ui_MainWindow.h"

#include <QHostAddress>
#include <QPushButton>

namespace view {

void Mainform::Pimpl::connectFtpWindow()
{
    FrmFTPDownload* ftpWindow = window->m_ftpWindow;
    connect(window, &Mainform::Signal_UpdateTranslation, ftpWindow, &FrmFTPDownload::updateUI);
    connect(ftpWindow, &FrmFTPDownload::Signal_Download, this, &Pimpl::ftpDownloadConfiguration);
    connect(window->form()->btn_ftpDownload, &QPushButton::clicked, this, &Pimpl::openFtpDownload);
}

void Mainform::Pimpl::openFtpDownload()
{
    // Only a reader reached over Ethernet has an FTP server; without one nothing opens.
    const auto device = std::dynamic_pointer_cast<model::EthernetDevice>(model::DeviceManager::Instance()->GetDevice());
    if (!device)
        return;
    FrmFTPDownload* ftpWindow = window->m_ftpWindow;
    ftpWindow->start(device->deviceIpAddress.toString());
    ftpWindow->exec();
}

void Mainform::Pimpl::closeFtpWindow()
{
    window->m_ftpWindow->close();
}

} // namespace view

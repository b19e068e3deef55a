// The main window's maintenance of the connected reader: backing up and restoring its job
// configuration and firmware package as files, and resetting it to factory settings.

// Generated protocol headers first: they must not see X11's Success or glibc's major/minor.
#include "model/DeviceManager.h"

#include "view/MainformPimpl.h"

#include "ftp/FrmFTPDownload.h"
#include "protocol/TransportConfig.h"
#include "view/FileTransfer.h"

#include "ui_MainWindow.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QMessageBox>

#include <functional>

namespace view {

namespace {

using model::DeviceManager;

// One folder setting is shared by configurations and packages.
const char kFirmwareFolderKey[] = "save_firmware_path";

// What tells a configuration transfer from a package transfer.
struct FileKind
{
    // Chooses the package API calls rather than the configuration ones.
    bool package;
    // Default extension added to a saved file name.
    const char* suffix;
    const char* nameFilter;
    const char* downloadText;
    const char* downloadFailed;
    // The captions are marked in the "QObject" context and translated with QObject::tr; the other
    // texts use this part's tr. Each text must be looked up in the context it was marked in, or it
    // stays untranslated.
    const char* saveCaption;
    const char* saveFailed;
    const char* loadCaption;
    const char* defaultFile;
    const char* readFailed;
    const char* uploadText;
    const char* uploadFailed;
};

// Text for configuration transfers; the strings are only marked here and translated where they are
// used.
const FileKind kConfiguration{
    false,
    "config",
    QT_TRANSLATE_NOOP("view::Mainform::Pimpl", "Configuration file (*.config)"),
    QT_TRANSLATE_NOOP("view::Mainform::Pimpl", "Downloading Configurations ..."),
    QT_TRANSLATE_NOOP("view::Mainform::Pimpl", "Failed to download configuration file!"),
    QT_TRANSLATE_NOOP("QObject", "Save Configurations As "),
    QT_TRANSLATE_NOOP("view::Mainform::Pimpl", "Failed to save configuration file, please check again!"),
    QT_TRANSLATE_NOOP("QObject", "Load Configuration File From"),
    QT_TRANSLATE_NOOP("view::Mainform::Pimpl", "BarcodeReader.config"),
    QT_TRANSLATE_NOOP("view::Mainform::Pimpl", "Failed to open configuration file to read!"),
    QT_TRANSLATE_NOOP("view::Mainform::Pimpl", "Updating Configuration file ..."),
    QT_TRANSLATE_NOOP("view::Mainform::Pimpl", "Failed to Update Configuration file, please try again!"),
};

const FileKind kPackage{
    true,
    "package",
    QT_TRANSLATE_NOOP("view::Mainform::Pimpl", "Package file (*.package)"),
    QT_TRANSLATE_NOOP("view::Mainform::Pimpl", "Downloading Package ..."),
    QT_TRANSLATE_NOOP("view::Mainform::Pimpl", "Failed to download firmware!"),
    QT_TRANSLATE_NOOP("QObject", "Save Package As"),
    QT_TRANSLATE_NOOP("view::Mainform::Pimpl", "Failed to save firmware, please check again!"),
    QT_TRANSLATE_NOOP("QObject", "Load Package From"),
    QT_TRANSLATE_NOOP("view::Mainform::Pimpl", "BarcodeReader.package"),
    QT_TRANSLATE_NOOP("view::Mainform::Pimpl", "Failed to open firmware file to read!"),
    QT_TRANSLATE_NOOP("view::Mainform::Pimpl", "Update Package ..."),
    QT_TRANSLATE_NOOP("view::Mainform::Pimpl", "Failed to Update firmware, please try again!"),
};

// A file dialog over the folder last used for configurations and packages.
void prepareFileDialog(QFileDialog& dialog, const QSettings& settings, const FileKind& kind)
{
    const QString folder = settings.value(QLatin1String(kFirmwareFolderKey)).toString();
    // An empty setting opens the dialog in the home folder.
    dialog.setDirectory(folder.isEmpty() ? QDir::homePath() : folder);
    dialog.setNameFilter(Mainform::Pimpl::tr(kind.nameFilter));
}

// The folder of the file the operator chose, wherever the dialog was looking when the name
// was typed.
void rememberFolder(QSettings& settings, const QString& path)
{
    settings.setValue(QLatin1String(kFirmwareFolderKey), QFileInfo(path).absolutePath());
}

// Runs one transfer operation of the connected reader behind the busy dialog.
bool runTransfer(Mainform::Pimpl& window, const QString& busyText,
                 const std::function<void(model::IDeviceCommunicationAPI&)>& operation)
{
    // The manager serves as the communication interface. The job ends when the manager emits
    // Signal_DataTransferFinished, and its success is what is returned.
    DeviceManager* manager = DeviceManager::Instance();
    model::IDeviceCommunicationAPI* api = manager;
    return window.runDeviceJobForResult(
        manager, &DeviceManager::Signal_DataTransferFinished, [api, operation] { operation(*api); },
        busyText.toStdString());
}

} // namespace

bool Mainform::Pimpl::isTransferSignal(void (model::DeviceManager::*finished)(bool))
{
    return finished == &DeviceManager::Signal_DataTransferFinished;
}

void Mainform::Pimpl::connectMaintenanceButtons()
{
    Ui::MainWindow* ui = window->form();
    connect(ui->btn_downloadFirmware, &QPushButton::clicked, this, &Pimpl::downloadPackage);
    connect(ui->btn_uploadFirmware, &QPushButton::clicked, this, &Pimpl::uploadPackage);
    connect(ui->btn_downloadConfig, &QPushButton::clicked, this, &Pimpl::downloadConfiguration);
    connect(ui->btn_uploadConfig, &QPushButton::clicked, this, &Pimpl::uploadConfiguration);
    connect(ui->btn_restore, &QPushButton::clicked, this, &Pimpl::restoreFactorySetting);
}

// The shared buffer stays alive as long as the job lambda holds it. An empty result counts as
// failure, just like a failed run, and both return null.
std::shared_ptr<std::string> Mainform::Pimpl::backupFromDevice(bool package, const char* busyText)
{
    // The job owns the bytes: they are read here only after this run's own success.
    auto bytes = std::make_shared<std::string>();
    const bool ok = runTransfer(*this, tr(busyText), [bytes, package](model::IDeviceCommunicationAPI& api) {
        if (package)
            api.GetDevicePakcage(*bytes);
        else
            api.RetrieveDeviceConfiguration(*bytes);
    });
    if (!ok || bytes->empty())
        return nullptr;
    return bytes;
}

void Mainform::Pimpl::downloadToFile(bool package)
{
    const FileKind& kind = package ? kPackage : kConfiguration;
    // The reader is read before the operator is asked where to save, so a failed read shows its
    // message without a dialog.
    const std::shared_ptr<std::string> bytes = backupFromDevice(package, kind.downloadText);
    if (!bytes) {
        showDeviceFailure(tr(kind.downloadFailed));
        return;
    }

    QFileDialog dialog(window, QObject::tr(kind.saveCaption));
    prepareFileDialog(dialog, settings, kind);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Save dialogs on Linux add no extension of their own.
    dialog.setDefaultSuffix(QLatin1String(kind.suffix));
    // With the default suffix, this name becomes BarcodeReader.config or BarcodeReader.package.
    dialog.selectFile(tr("BarcodeReader"));
    if (dialog.exec() != QDialog::Accepted)
        return;

    const QString path = dialog.selectedFiles().value(0);
    if (!writeWholeFile(path, *bytes)) {
        showWarning(tr(kind.saveFailed));
        return;
    }
    // The folder is remembered only after a successful write.
    rememberFolder(settings, path);
}

void Mainform::Pimpl::uploadFromFile(bool package)
{
    const FileKind& kind = package ? kPackage : kConfiguration;
    QFileDialog dialog(window, QObject::tr(kind.loadCaption));
    prepareFileDialog(dialog, settings, kind);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.selectFile(tr(kind.defaultFile));
    if (dialog.exec() != QDialog::Accepted)
        return;

    const QString path = dialog.selectedFiles().value(0);
    auto bytes = std::make_shared<std::string>();
    bool tooLarge = false;
    // The read is capped at kMaxFileSize bytes. The message shows the cap in whole MiB, rounded
    // down: a cap of 67108864 bytes shows 64.
    if (!readWholeFile(path, *bytes, thrift::kMaxFileSize, &tooLarge)) {
        if (tooLarge)
            showWarning(
                tr("The file is too large: at most %1 MiB can be sent!").arg(thrift::kMaxFileSize / (1024 * 1024)));
        else
            showWarning(tr(kind.readFailed));
        return;
    }

    const bool ok = runTransfer(*this, tr(kind.uploadText), [bytes, package](model::IDeviceCommunicationAPI& api) {
        if (package)
            api.SetDevicePakcage(*bytes);
        else
            api.SendDeviceConfiguration(*bytes);
    });
    // After a successful upload the reader is disconnected. The folder is stored once the file was
    // read, whatever the upload's result.
    if (ok)
        DeviceManager::Instance()->Disconnect();
    else
        showDeviceFailure(tr(kind.uploadFailed));
    rememberFolder(settings, path);
}

void Mainform::Pimpl::downloadConfiguration()
{
    downloadToFile(false);
}

void Mainform::Pimpl::downloadPackage()
{
    downloadToFile(true);
}

void Mainform::Pimpl::uploadConfiguration()
{
    uploadFromFile(false);
}

void Mainform::Pimpl::uploadPackage()
{
    uploadFromFile(true);
}

void Mainform::Pimpl::restoreFactorySetting()
{
    QMessageBox question(QMessageBox::Warning, tr("Reset"), tr("Do you want to Restore Factory Setting?"),
                         QMessageBox::Yes | QMessageBox::No, window);
    question.button(QMessageBox::Yes)->setText(tr("yes"));
    question.button(QMessageBox::No)->setText(tr("no"));
    question.setDefaultButton(QMessageBox::No);
    question.exec();
    // Any answer but Yes, including closing the box, cancels the reset.
    if (question.clickedButton() != question.button(QMessageBox::Yes))
        return;

    // A successful reset disconnects the reader, just like an upload.
    if (runTransfer(*this, tr("Reset ..."), [](model::IDeviceCommunicationAPI& api) { api.Reset(); }))
        DeviceManager::Instance()->Disconnect();
    else
        showDeviceFailure(tr("Failed to Reset, please try again!"));
}

void Mainform::Pimpl::ftpDownloadConfiguration()
{
    // Uses the same read as a file backup, but writes to the FTP dialog's download folder under a
    // fixed name, without asking the operator.
    const std::shared_ptr<std::string> bytes = backupFromDevice(false, kConfiguration.downloadText);
    if (!bytes) {
        showDeviceFailure(tr(kConfiguration.downloadFailed));
        return;
    }
    // Beside the pictures: the dialog's one download folder.
    if (!writeWholeFile(FrmFTPDownload::downloadFolder() + QStringLiteral("/BarcodeReader.config"), *bytes))
        showWarning(tr(kConfiguration.saveFailed));
}

} // namespace view

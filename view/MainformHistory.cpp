// The main window's image saving: the automatic-saving settings, the image view's menu
// (save the current image or the history, load an image into the reader) and the
// decode-message pane's menu.

// Generated protocol headers first: they must not see X11's Success or glibc's major/minor.
#include "model/DeviceManager.h"

#include "view/MainformPimpl.h"

#include "view/FrmImageSave.h"
#include "view/task/SettingGroupManager.h"

#include "ui_MainWindow.h"

#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QUrl>

namespace view {

namespace {

// Holds the folder last used for saving, whether a single image or the history.
const char kSaveFolderKey[] = "save_current_img_path";
// Holds the last file loaded into the reader, not its folder.
const char kLoadFileKey[] = "load_img_path";

// A missing or empty setting falls back to the home folder.
QString startFolder(const QSettings& settings, const char* key)
{
    const QString folder = settings.value(QLatin1String(key)).toString();
    return folder.isEmpty() ? QDir::homePath() : folder;
}

} // namespace

void Mainform::Pimpl::connectHistorySignals()
{
    Ui::MainWindow* ui = window->form();
    connect(ui->btn_imgSave, &QPushButton::clicked, this, &Pimpl::saveImageConfig);
    connect(ui->lbl_imgShow, &QWidget::customContextMenuRequested, this, [this] { showImageMenu(QCursor::pos()); });
    connect(ui->txt_decodeMsg, &QWidget::customContextMenuRequested, this, [this] { showLogMenu(QCursor::pos()); });
    connect(window, &Mainform::Signal_UpdateTranslation, window->m_imageSaveWindow, &FrmImageSave::updateUI);
}

// loadSettings runs before exec so the dialog shows the stored values. A cancel leaves the status
// label untouched.
void Mainform::Pimpl::saveImageConfig()
{
    FrmImageSave* dialog = window->m_imageSaveWindow;
    dialog->loadSettings();
    if (dialog->exec() != QDialog::Accepted)
        return;
    if (dialog->isAutoSaveEnabled())
        showAutoSaveStatus();
    else
        saveStatusLabel->clear();
}

void Mainform::Pimpl::showAutoSaveStatus()
{
    // Whatever failed or was dropped before is told again when it happens again.
    autoSaveFailing = false;
    autoSaveDrops = 0;
    saveStatusLabel->setText(autoSaveStatusText());
}

// Example: a folder D:/img with 3 dropped images gives "Image saving... (Path:D:/img) 3 images not
// saved"; with no drops, the count is left out.
QString Mainform::Pimpl::autoSaveStatusText() const
{
    const QString folder = settings.value(QStringLiteral("save_img_path")).toString();
    if (autoSaveDrops > 0)
        return tr("Image saving... (Path:%1) %2 images not saved").arg(folder).arg(autoSaveDrops);
    return tr("Image saving... (Path:") + folder + QStringLiteral(")");
}

void Mainform::Pimpl::showImageMenu(const QPoint& position)
{
    QMenu menu(window);
    QAction* saveCurrent = menu.addAction(tr("Save Current Image"));
    QAction* saveLast = menu.addAction(tr("Save Last %1 Images").arg(ImageSettingGroup::kMaxHistory));
    QAction* load = nullptr;
    // Loading is offered only in configuration mode. In any other mode load stays null, so no
    // chosen action can match it.
    if (modeFlags & kConfigMode)
        load = menu.addAction(tr("Load Image To Device"));
    QAction* chosen = menu.exec(position);
    if (!chosen)
        return;
    if (chosen == load) {
        loadImageToDevice();
        return;
    }

    // The history is checked only once a save was chosen; the last image of the history is the
    // current one.
    const std::shared_ptr<ImageSettingGroup> group = SettingGroupManager::Instance()->GetSelectedGroup();
    const QList<QImage> history = group ? group->GetHistory() : QList<QImage>();
    if (history.isEmpty()) {
        QMessageBox::warning(window, tr("Current Image is null"), tr("Please grab the image and try again! "),
                             QMessageBox::Ok);
        return;
    }
    if (chosen == saveLast)
        saveHistoryImages(history);
    else if (chosen == saveCurrent)
        saveCurrentImage(history.last());
}

void Mainform::Pimpl::loadImageToDevice()
{
    QFileDialog dialog(window, tr("Load Image From"), settings.value(QLatin1String(kLoadFileKey)).toString(),
                       tr("Images (*.bmp *.png *.jpg)"));
    // The dialog starts at the last loaded file; with none stored it starts in the home folder.
    if (settings.value(QLatin1String(kLoadFileKey)).toString().isEmpty())
        dialog.setDirectory(QDir::homePath());
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    model::DeviceManager::Instance()->SetExtraImage(path, SettingGroupManager::Instance()->CurrentGroupParamId());
    settings.setValue(QLatin1String(kLoadFileKey), path);
}

// Every image is written as stamp_index.bmp, with indexes from 0, so several saves within one run
// do not overwrite each other. A failed file does not stop the rest, and one warning lists all
// failures.
void Mainform::Pimpl::saveHistoryImages(const QList<QImage>& history)
{
    QFileDialog dialog(window, tr("Save Images In"), startFolder(settings, kSaveFolderKey));
    dialog.setFileMode(QFileDialog::Directory);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedUrls().isEmpty())
        return;
    const QString folder = dialog.selectedUrls().first().toLocalFile();
    // The folder last used, however it was chosen (a typed path leaves the dialog's own
    // directory where it started).
    settings.setValue(QLatin1String(kSaveFolderKey), folder);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("MMdd_hhmmss_zzz"));
    QStringList failed;
    for (int i = 0; i < history.size(); ++i) {
        const QString file = QStringLiteral("%1/%2_%3.bmp").arg(folder, stamp).arg(i);
        if (!history.at(i).save(file))
            failed << QDir::toNativeSeparators(file);
    }
    if (!failed.isEmpty())
        QMessageBox::warning(window, tr("Warning"),
                             tr("Cannot save the image to %1").arg(failed.join(QLatin1Char('\n'))), QMessageBox::Ok);
}

// QImage::save picks the format from the file's extension, so a name with no known extension makes
// the save fail and brings up the warning. The folder is stored even when the save fails.
void Mainform::Pimpl::saveCurrentImage(const QImage& image)
{
    QFileDialog dialog(window, tr("Save Image As"), startFolder(settings, kSaveFolderKey),
                       tr("Images (*.bmp *.png *.jpg)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().first();
    settings.setValue(QLatin1String(kSaveFolderKey), QFileInfo(file).absolutePath());
    if (!image.save(file))
        QMessageBox::warning(window, tr("Warning"),
                             tr("Cannot save the image to %1").arg(QDir::toNativeSeparators(file)), QMessageBox::Ok);
}

void Mainform::Pimpl::showLogMenu(const QPoint& position)
{
    QMenu menu(window);
    QAction* clear = menu.addAction(tr("Clear"));
    if (menu.exec(position) == clear)
        window->form()->txt_decodeMsg->clear();
}

} // namespace view

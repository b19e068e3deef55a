/*
 * Connects to an FTP host, logs in, changes into a fixed folder and lists its files. OK then
 * downloads them one at a time into the saved folder. All progress goes through
 * ftpCommandFinished: each finished get calls downloadNextFile, which opens the next local file
 * and queues its get. When no file is left, reportFailedFiles shows the collected failures.
 * m_fileIndex always points past the file being fetched. stopRun and closeFtp drop the client so
 * that its late signals are ignored.
 */
#include "ftp/FrmFTPDownload.h"

#include "ftp/FtpNames.h"
#include "ftp/QFtp.h"

#include "ui_FrmFTPDownload.h"

#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace {

// Stored through QSettings. The text "false", like an empty value, counts as unset in both
// downloadFolder and the folder chooser.
const char kSavePathKey[] = "save_ftp_path";

} // namespace

// Outside any namespace: the resource's init function is a global symbol.
static void initFtpResources()
{
    Q_INIT_RESOURCE(ftp);
}

FrmFTPDownload::FrmFTPDownload(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::FrmFTPDownload)
{
    // The ftp resources are registered before setupUi builds the form.
    initFtpResources();
    ui->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    connect(ui->btn_selectAutoSaveFolder, &QPushButton::clicked, this,
            &FrmFTPDownload::onBtnSelectAutoSaveFolderClicked);
    connect(ui->btn_cancel, &QPushButton::clicked, this, &FrmFTPDownload::onBtnCancelClicked);
    connect(ui->btn_ok, &QPushButton::clicked, this, &FrmFTPDownload::onBtnOkClicked);
    ui->lbl_autoSaveFolderPath->setReadOnly(true);
}

FrmFTPDownload::~FrmFTPDownload()
{
    closeFtp();
    delete ui;
}

// The setting is read afresh on each call, and downloadNextFile calls this for every file. A
// folder changed during a run therefore applies to the files that follow.
QString FrmFTPDownload::downloadFolder()
{
    const QString stored = QSettings().value(QLatin1String(kSavePathKey)).toString();
    if (stored.isEmpty() || stored == QLatin1String("false"))
        return QDir::homePath();
    return stored;
}

// The buttons stay disabled until ConnectToHost succeeds. The file and failure lists are cleared
// here, but m_fileIndex is reset only by OK.
void FrmFTPDownload::start(const QString& host)
{
    ui->lbl_autoSaveFolderPath->setText(downloadFolder());
    ui->progressBar->setValue(0);
    ui->progressBar->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setButtonsEnabled(false);
    m_files.clear();
    m_skippedNames.clear();
    m_failedFiles.clear();
    m_failureReasons.clear();
    m_commandFailureShown = false;
    m_host = host;
    connectToFtp();
}

void FrmFTPDownload::connectToFtp()
{
    // The old client is closed first, so none of its signals reach the new run.
    closeFtp();
    m_ftp = new QFtp(this);
    m_finishedConnection = connect(m_ftp.data(), &QFtp::commandFinished, this, &FrmFTPDownload::ftpCommandFinished);
    m_listConnection = connect(m_ftp.data(), &QFtp::listInfo, this, &FrmFTPDownload::addToList);
    // The login is queued right behind the connect and runs once the connect has finished. The
    // port is fixed at 21.
    m_ftp->connectToHost(m_host, 21);
    m_ftp->login(QStringLiteral("root"), QStringLiteral("QuillomarBeck"));
}

void FrmFTPDownload::updateUI()
{
    ui->retranslateUi(this);
}

// Called once for each listed entry. Folders are ignored. Names that downloadName turns into a
// null string are kept aside and reported by reportFailedFiles.
void FrmFTPDownload::addToList(const QUrlInfo& urlInfo)
{
    if (urlInfo.isDir())
        return;
    const QString name = urlInfo.name();
    if (ftpnames::downloadName(name).isNull()) {
        qWarning() << "FTP: skipped a listed name that cannot be a file in the download folder:" << name;
        m_skippedNames.append(name);
        return;
    }
    m_files.append(name);
}

void FrmFTPDownload::ftpCommandFinished(int, bool error)
{
    // The copy is a QPointer because each message box below runs a nested event loop. Cancel or
    // closing during that loop can clear m_ftp or delete the client, so m_ftp is compared with
    // `client` again after the boxes.
    const QPointer<QFtp> client = m_ftp;
    if (!client || sender() != client)
        return;

    switch (client->currentCommand()) {
    case QFtp::ConnectToHost:
        if (!error) {
            setButtonsEnabled(true);
            break;
        }
        QMessageBox::information(
            this, tr("FTP"),
            tr("Unable to connect to the FTP server at %1. Please check that the host name is correct.").arg(m_host));
        if (m_ftp == client)
            closeFtp();
        break;
    case QFtp::Login:
        // A failed login still queues the folder changes and the list. reportCommandFailure makes
        // sure only the first failure is shown.
        if (error)
            reportCommandFailure(client->errorString());
        if (m_ftp != client)
            return;
        // A failed cd does not stop the list, which then lists whatever folder the client is in.
        client->cd(QStringLiteral("lost+found"));
        client->cd(QStringLiteral("picture"));
        client->list(QString());
        break;
    case QFtp::Cd:
        if (error)
            reportCommandFailure(client->errorString());
        break;
    case QFtp::List:
        if (error)
            reportCommandFailure(client->errorString());
        // Skipped names do not count here: a folder with only unusable names also reports empty.
        if (m_ftp == client && m_files.isEmpty())
            QMessageBox::information(this, tr("Picture"), tr("Picture is empty!"));
        break;
    case QFtp::Get: {
        bool failed = error;
        QString reason;
        // A local flush failure counts as a failure too, even when the server reported success.
        if (!failed && m_file && !m_file->flush()) {
            failed = true;
            reason = m_file->errorString();
        } else if (failed) {
            reason = client->errorString();
        }
        if (failed) {
            fileFailed(reason);
            // A lost connection ends the run with one message instead of one failure per file.
            if (client->state() == QFtp::Unconnected) {
                restNotDownloaded(reason);
                m_fileIndex = m_files.size();
            }
        } else {
            // m_fileIndex has already moved past the finished file, so this is files done out of
            // the total: 3 of 8 gives 37 after truncation. It reaches 100 only after the last
            // file.
            const int progress = static_cast<int>(m_fileIndex * 100.0 / m_files.size());
            ui->progressBar->setValue(progress);
            if (m_file)
                m_file->close();
            if (progress == 100)
                setButtonsEnabled(true);
        }
        // The next file is queued after a failure too. Only when none is left are the failures
        // shown.
        if (!downloadNextFile())
            reportFailedFiles();
        break;
    }
    default:
        break;
    }
}

// downloadNextFile advances m_fileIndex right after queueing, so the file that failed is at
// m_fileIndex - 1. Its partial local copy is removed.
void FrmFTPDownload::fileFailed(const QString& reason)
{
    if (m_file) {
        m_file->close();
        m_file->remove();
    }
    if (m_fileIndex > 0 && m_fileIndex <= m_files.size())
        notDownloaded(m_files.at(m_fileIndex - 1), reason);
    qWarning() << "FTP: a picture was not downloaded:" << reason;
}

void FrmFTPDownload::notDownloaded(const QString& listedName, const QString& reason)
{
    // Each name is recorded, but each reason only once, so a reason shared by many files appears
    // once.
    m_failedFiles.append(ftpnames::displayName(listedName));
    if (!m_failureReasons.contains(reason))
        m_failureReasons.append(reason);
}

void FrmFTPDownload::restNotDownloaded(const QString& reason)
{
    // Starts at m_fileIndex, so it takes the files not yet queued. Callers in downloadNextFile did
    // not advance the index, so the current file is included there.
    for (int i = m_fileIndex; i < m_files.size(); ++i)
        notDownloaded(m_files.at(i), reason);
}

// The failure lists are copied and then cleared, but the skipped names stay, so each later report
// in the same start repeats them.
void FrmFTPDownload::reportFailedFiles()
{
    // A stopped run (Cancel, the window closed) reports nothing.
    if (!m_ftp)
        return;
    QStringList names = m_failedFiles;
    QStringList reasons = m_failureReasons;
    if (!m_skippedNames.isEmpty()) {
        QStringList skipped;
        for (const QString& name : qAsConst(m_skippedNames))
            skipped << ftpnames::displayName(name);
        names << skipped;
        reasons << tr("These names cannot be file names in the download folder: %1")
                       .arg(skipped.join(QStringLiteral(", ")));
    }
    m_failedFiles.clear();
    m_failureReasons.clear();
    if (names.isEmpty())
        return;
    const QString text = tr("These pictures were not downloaded:\n%1").arg(names.join(QLatin1Char('\n')))
                         + QStringLiteral("\n\n") + reasons.join(QStringLiteral("\n\n"));
    QMessageBox::information(this, tr("FTP"), text);
}

void FrmFTPDownload::reportCommandFailure(const QString& text)
{
    // A failed login also fails the folder changes queued behind it: tell once per start.
    if (m_commandFailureShown)
        return;
    m_commandFailureShown = true;
    QMessageBox::information(this, tr("FTP"), text);
}

// Returns false when the run was stopped or no file is left. An existing local file or one that
// cannot be opened ends the whole run: that file and all files after it are marked not downloaded.
bool FrmFTPDownload::downloadNextFile()
{
    if (!m_ftp || m_fileIndex >= m_files.size())
        return false;
    const QString remoteName = m_files.at(m_fileIndex);
    const QString path = downloadFolder() + QLatin1Char('/') + ftpnames::downloadName(remoteName);
    if (QFile::exists(path)) {
        const QString text = tr("There already exists a file called %1 in the current directory.").arg(path);
        QMessageBox::information(this, tr("FTP"), text);
        restNotDownloaded(text);
        return false;
    }
    // The shared pointer keeps the QFile alive while the get writes into it, until the next file
    // replaces it or stopRun drops it.
    m_file = std::make_shared<QFile>(path);
    if (!m_file->open(QIODevice::WriteOnly)) {
        const QString text = tr("Unable to save the file %1: %2.").arg(path, m_file->errorString());
        m_file.reset();
        QMessageBox::information(this, tr("FTP"), text);
        restNotDownloaded(text);
        return false;
    }
    m_ftp->get(remoteName, m_file.get(), QFtp::Binary);
    ++m_fileIndex;
    return true;
}

void FrmFTPDownload::onBtnOkClicked()
{
    const QDir folder(downloadFolder());
    // Any entry at all, a file or a folder, blocks the download until the folder is emptied.
    const QStringList entries = folder.entryList(QDir::Files | QDir::Dirs | QDir::Drives | QDir::NoDotAndDotDot);
    if (!entries.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, tr("Download"), tr("Please empty the download folder first!"),
                        QMessageBox::Yes, this);
        box.button(QMessageBox::Yes)->setText(tr("yes"));
        box.setDefaultButton(QMessageBox::Yes);
        box.exec();
        return;
    }
    m_fileIndex = 0;
    m_failedFiles.clear();
    m_failureReasons.clear();
    ui->btn_ok->setEnabled(false);
    const bool started = downloadNextFile();
    // The signal is sent even when no file could be started.
    emit Signal_Download();
    // With no files at all and no skipped names, nothing is shown.
    if (!started)
        reportFailedFiles();
}

void FrmFTPDownload::onBtnSelectAutoSaveFolderClicked()
{
    QFileDialog chooser(this, QObject::tr("Save Images In"));
    // This reads the member m_settings, while downloadFolder uses a fresh QSettings under the same
    // key.
    const QString stored = m_settings.value(QLatin1String(kSavePathKey)).toString();
    chooser.setDirectory(stored.isEmpty() || stored == QLatin1String("false") ? QDir::homePath() : stored);
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly, true);
    if (chooser.exec() != QDialog::Accepted || chooser.selectedUrls().isEmpty())
        return;
    ui->lbl_autoSaveFolderPath->setText(chooser.selectedUrls().first().toLocalFile());
    // The path stored is the text now shown in the label.
    m_settings.setValue(QLatin1String(kSavePathKey), ui->lbl_autoSaveFolderPath->toPlainText());
}

void FrmFTPDownload::stopRun()
{
    // Whatever the client is doing (connecting, listing, downloading) ends here, so nothing
    // reaches a hidden dialog or a file that is about to be deleted.
    m_fileIndex = m_files.size();
    m_failedFiles.clear();
    m_failureReasons.clear();
    closeFtp();
    if (m_file) {
        // Only a file still open for writing is a partial download, so only such a file is
        // deleted.
        if (m_file->isOpen() && (m_file->openMode() & QIODevice::WriteOnly)) {
            m_file->close();
            m_file->remove();
        }
        m_file.reset();
    }
}

void FrmFTPDownload::onBtnCancelClicked()
{
    stopRun();
    // The buttons are re-enabled before hiding, so they are ready when the dialog opens again.
    setButtonsEnabled(true);
    reject();
}

void FrmFTPDownload::closeEvent(QCloseEvent* event)
{
    stopRun();
    event->accept();
}

void FrmFTPDownload::closeFtp()
{
    if (!m_ftp)
        return;
    QFtp* client = m_ftp.data();
    // m_ftp is cleared before stop(), so anything that runs during the stop finds no client.
    // deleteLater is used because this may run inside one of the client's own signals.
    m_ftp.clear();
    disconnect(m_finishedConnection);
    disconnect(m_listConnection);
    client->stop();
    client->deleteLater();
}

void FrmFTPDownload::setButtonsEnabled(bool enabled)
{
    ui->btn_ok->setEnabled(enabled);
    ui->btn_cancel->setEnabled(enabled);
}

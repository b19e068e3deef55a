#pragma once

#include "ftp/QUrlInfo.h"

#include <QDialog>
#include <QMetaObject>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>

class QCloseEvent;
class QFile;
class QFtp;

namespace Ui {
class FrmFTPDownload;
}

// The modal dialog that copies the pictures stored on the connected reader into a folder
// on the PC over FTP.
class FrmFTPDownload : public QDialog
{
    Q_OBJECT

public:
    explicit FrmFTPDownload(QWidget* parent = nullptr);
    ~FrmFTPDownload() override;

    // Prepares a run for the reader at `host` and starts connecting; the caller then runs
    // the dialog modally.
    void start(const QString& host);

    // The one folder the pictures and the configuration backup go to: the setting
    // "save_ftp_path", or the home folder when it is empty or "false".
    static QString downloadFolder();

signals:
    void Signal_Download();

public slots:
    void updateUI();
    void ftpCommandFinished(int commandId, bool error);
    void addToList(const QUrlInfo& urlInfo);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void connectToFtp();
    // False when no download was queued (the run is over).
    bool downloadNextFile();
    void onBtnOkClicked();
    void onBtnSelectAutoSaveFolderClicked();
    void onBtnCancelClicked();
    void stopRun();
    void closeFtp();
    void setButtonsEnabled(bool enabled);
    void fileFailed(const QString& reason);
    void notDownloaded(const QString& listedName, const QString& reason);
    // The pictures from the file index on were never requested.
    void restNotDownloaded(const QString& reason);
    void reportFailedFiles();
    void reportCommandFailure(const QString& text);

    Ui::FrmFTPDownload* ui;
    QMetaObject::Connection m_finishedConnection;
    QMetaObject::Connection m_listConnection;
    QSettings m_settings;
    // The dialog is the client's only owner (as its Qt parent); released clients are
    // deleted later, never while they are still reporting.
    QPointer<QFtp> m_ftp;
    std::shared_ptr<QFile> m_file;
    QStringList m_files;
    int m_fileIndex = 0;
    QString m_host;
    // Listed names that cannot be local file names; reported at the end of every run.
    QStringList m_skippedNames;
    QStringList m_failedFiles;
    QStringList m_failureReasons;
    bool m_commandFailureShown = false;
};

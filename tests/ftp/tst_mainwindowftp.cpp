// The main window's FTP lines: the FTP button opens the download dialog for the connected
// reader, starting a download backs up the reader's configuration into the same folder, and a
// lost heartbeat closes the dialog mid-file. The reader emulator and pyftpdlib both
// stand at the reader's address, 127.0.0.1, inside the test's own network namespace.

#include "tests/support/ReaderEmulator.h" // first: generated protocol headers

#include "ftp/FrmFTPDownload.h"
#include "ftp/QFtp.h"
#include "model/DeviceDiscoveryManager.h"
#include "model/DeviceManager.h"
#include "model/EthernetDevice.h"
#include "view/Mainform.h"
#include "view/MainformPimpl.h"

#include "ui_MainWindow.h"

#include "MainWindowProbe.h"
#include "MessageBoxAnswerer.h"
#include "NetLab.h"
#include "PyFtpServer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>
#include "Slack.h"

#include <functional>
#include <memory>

using test::MessageBoxAnswerer;
using model::DeviceManager;
using test::Fault;
using test::ReaderEmulator;

namespace {

constexpr int kRpcPort = 8848;

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestMainWindowFtp : public QObject
{
    Q_OBJECT

public:
    TestMainWindowFtp(bool isolated, const QString& reason)
        : m_isolated(isolated)
        , m_reason(reason)
    {
    }

private:
    // Runs `step` every 20 ms while the modal dialog runs; a step returns true when it is done.
    void whileOpen(std::function<bool()> step)
    {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [timer, step] {
            if (step())
                timer->deleteLater();
        });
        timer->start(20);
    }

    FrmFTPDownload* dialog() const { return m_window->findChild<FrmFTPDownload*>(); }

    // Download is enabled once connected; the pictures are known once the listing has run.
    bool listed() const
    {
        const QFtp* ftp = dialog()->findChild<QFtp*>();
        return dialog()->isVisible() && ftp && ftp->currentCommand() == QFtp::None
               && dialog()->findChild<QPushButton*>(QStringLiteral("btn_ok"))->isEnabled();
    }

    bool connectReader()
    {
        auto record = std::make_shared<model::EthernetDevice>();
        record->SetDeviceAddress("127.0.0.1", kRpcPort);
        record->hostInterfaceIP = QHostAddress(QStringLiteral("127.0.0.1"));
        record->subnetAddress = QHostAddress(QStringLiteral("255.0.0.0"));
        return m_window->privatePart()->startDeviceSession(record);
    }

private slots:
    void initTestCase()
    {
        if (!m_isolated)
            QSKIP(qPrintable(m_reason));
        // Short searches: losing the reader starts one, and the dialog's run ends after it.
        model::DeviceDiscoveryManager::Instance()->SetTimings(test::shortDiscoveryTimings());
        DeviceManager* manager = DeviceManager::Instance();
        manager->SetJobPeriod(model::kHeartBeatJob, 300);
        manager->SetHeartBeatLossPause(50);
        m_emulator = std::make_unique<ReaderEmulator>();
        m_emulator->start(kRpcPort);
        QVERIFY(m_emulator->isListening());
    }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        m_save = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(m_root->path()).mkpath(QStringLiteral("lost+found/picture")));
        QSettings().setValue(QStringLiteral("save_ftp_path"), m_save->path());
        m_emulator->clearFaults();
        m_boxes = std::make_unique<MessageBoxAnswerer>();
        QSignalSpy searches(model::DeviceDiscoveryManager::Instance(),
                            &model::DeviceDiscoveryManager::Signal_FindDevicesFinished);
        m_window = std::make_unique<view::Mainform>();
        m_window->init();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), test::waitMs(5000)));
        // The first search after start-up finds nothing here; let it end first.
        // On a slow machine the search has already run inside the wait for the window.
        QVERIFY(!searches.isEmpty() || searches.wait(test::waitMs(10000)));
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }

    void cleanup()
    {
        if (m_window)
            m_window->close();
        m_window.reset();
        m_boxes.reset();
        m_server.stop();
        if (DeviceManager::Instance()->GetDevice())
            DeviceManager::Instance()->Stop();
        QSettings().clear();
    }

    void buttonOpensTheDialogForTheConnectedReader()
    {
        QVERIFY(dialog());
        QVERIFY(!dialog()->isVisible());
        // Without a reader nothing opens.
        m_window->form()->btn_ftpDownload->click();
        QVERIFY(!dialog()->isVisible());

        QVERIFY(writeFile(m_root->path() + QStringLiteral("/lost+found/picture/a.bmp"), "picture"));
        QVERIFY(m_server.start(m_root->path()));
        QVERIFY(connectReader());

        bool sawReady = false;
        whileOpen([&] {
            FrmFTPDownload* d = dialog();
            if (!listed())
                return false;
            auto* ok = d->findChild<QPushButton*>(QStringLiteral("btn_ok"));
            sawReady = d->findChild<QTextEdit*>(QStringLiteral("lbl_autoSaveFolderPath"))->toPlainText()
                       == m_save->path();
            ok->click();
            return true;
        });
        whileOpen([&] {
            if (dialog()->findChild<QProgressBar*>()->value() != 100)
                return false;
            dialog()->findChild<QPushButton*>(QStringLiteral("btn_cancel"))->click();
            return true;
        });
        m_window->form()->btn_ftpDownload->click(); // returns when the modal run ends
        QVERIFY(sawReady);
        QVERIFY(!dialog()->isVisible());
        QFile saved(m_save->path() + QStringLiteral("/a.bmp"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("picture"));
        // Starting the download also backed up the reader's job configuration beside it.
        QFile configuration(m_save->path() + QStringLiteral("/BarcodeReader.config"));
        QVERIFY(configuration.open(QIODevice::ReadOnly));
        QCOMPARE(configuration.readAll(), QByteArray::fromStdString(m_emulator->configuration()));
    }

    void lostHeartbeatClosesTheDialogMidFile()
    {
        QVERIFY(writeFile(m_root->path() + QStringLiteral("/lost+found/picture/big.bmp"), QByteArray(4000000, 'b')));
        QVERIFY(m_server.start(m_root->path(), {QStringLiteral("--throttle"), QStringLiteral("200000")}));
        QVERIFY(connectReader());
        const QString partial = m_save->path() + QStringLiteral("/big.bmp");
        bool lost = false;
        whileOpen([&] {
            auto* ok = dialog()->findChild<QPushButton*>(QStringLiteral("btn_ok"));
            if (listed())
                ok->click();
            if (QFileInfo(partial).size() == 0)
                return false;
            m_emulator->setFault("GetJobTemplateVersion", Fault::Drop);
            lost = true;
            return true;
        });
        m_window->form()->btn_ftpDownload->click();
        QVERIFY(lost);
        QVERIFY(!dialog()->isVisible());
        QVERIFY(!QFile::exists(partial));
        QTRY_VERIFY(!dialog()->findChild<QFtp*>());
        QTRY_VERIFY_WITH_TIMEOUT(!DeviceManager::Instance()->GetDevice(), test::waitMs(10000));
        QVERIFY(!QFile::exists(partial));
    }

private:
    bool m_isolated;
    QString m_reason;
    std::unique_ptr<ReaderEmulator> m_emulator;
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<QTemporaryDir> m_save;
    std::unique_ptr<MessageBoxAnswerer> m_boxes;
    std::unique_ptr<view::Mainform> m_window;
    PyFtpServer m_server;
};

int main(int argc, char** argv)
{
    QString reason;
    const bool isolated = test::EnterPrivateNetworkNamespace(&reason);
    QApplication app(argc, argv);
    TestMainWindowFtp test(isolated, reason);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindowftp.moc"

// Backing up, restoring and resetting a reader from the main window, against the reader
// emulator on 127.0.0.1. The window searches by broadcast on its own, so the test runs in a
// network namespace of its own with only loopback up.

#include "tests/support/ReaderEmulator.h" // first: generated protocol headers

#include "model/DeviceDiscoveryManager.h"
#include "model/DeviceManager.h"
#include "model/TaskRunner.h"
#include "protocol/TransportConfig.h"
#include "view/Mainform.h"
#include "view/MainformPimpl.h"

#include "ui_MainWindow.h"

#include "FileDialogAnswerer.h"
#include "MainWindowProbe.h"
#include "MessageBoxAnswerer.h"
#include "NetLab.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include "Slack.h"

#include <sys/resource.h>

#include <csignal>
#include <memory>
#include <random>

using model::DeviceDiscoveryManager;
using model::DeviceManager;
using test::Fault;
using test::FileDialogAnswerer;
using test::MessageBoxAnswerer;
using test::ReaderEmulator;
using view::Mainform;

namespace {

using test::waitMs;

// Fills `size` bytes from a generator seeded with the size itself, so a given size yields the same
// bytes on every run and a failing row can be reproduced. Each byte keeps only the low eight bits
// of a 32-bit draw.
QByteArray randomBytes(int size)
{
    std::mt19937 generator(size);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(generator());
    return bytes;
}

// Converts to the std::string the emulator works with; the conversion copies the array's full
// size, so embedded zero bytes survive.
std::string bytesOf(const QByteArray& bytes)
{
    return bytes.toStdString();
}

// Returns the text "<missing>" when the file cannot be opened, so that comparisons tell an absent
// file apart from an empty one.
QByteArray fileContent(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// True only when the file opened and every byte went out. An empty array writes zero of zero bytes
// and still counts as written.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Files larger than this cannot be written while it holds; restored when it goes.
class FileSizeLimit
{
public:
    // Lowers only the soft limit and leaves the hard limit as it was. Because SIGXFSZ is ignored
    // in initTestCase, a write past the limit returns a short count instead of killing the
    // process.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit lowered = m_old;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // Puts back both limits saved by the constructor. The scope in transfer ends right after the
    // click, before any check reads the disk.
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }

private:
    // Filled by getrlimit in the constructor and used again by the destructor.
    rlimit m_old{};
};

// Bytes this process has read through read(2) and its kin so far, or -1 when unknown.
qint64 bytesReadSoFar()
{
    // Reads the Linux per-process counter, which covers every thread of the process, including the
    // emulator's. Reading this file also adds to the count.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    // "rchar:" is six characters long, so the number starts at offset six.
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    // No rchar line was found; uploadSizeLimit skips its read check when the value is negative.
    return -1;
}

// The exact texts the window shows. They are compared whole against the message boxes.
const QString kSucceeded = QStringLiteral("Succeed to update.");
// Expected when an upload is refused because of its size alone; see the limit rows in
// uploadSizeLimit_data.
const QString kTooLarge = QStringLiteral("The file is too large: at most 64 MiB can be sent!");
// Expected when the reader does not come back after an update or reset.
const QString kRebootDevice = QStringLiteral("Succeed to update, Please reboot device!");

} // namespace

// One window and one emulator last for the whole run; each test gets fresh answerers for boxes and
// file dialogs and its own temporary folder.
class TestMaintenance : public QObject
{
    Q_OBJECT

public:
    // Both values come from main. When the process could not isolate itself, initTestCase skips
    // every test and gives the reason.
    TestMaintenance(bool isolated, QString reason)
        : m_isolated(isolated)
        , m_reason(std::move(reason))
    {
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void transfer_data();
    void transfer();
    void afterUpdate_data();
    void afterUpdate();
    void reset_data();
    void reset();
    void ftpBackup_data();
    void ftpBackup();
    void uploadSizeLimit_data();
    void uploadSizeLimit();

private:
    // The window's private part, through which tests start sessions, change the busy time-out and
    // call actions that have no button.
    Mainform::Pimpl* d() const { return m_window->privatePart(); }
    // Idle means no modal widget is open, so nothing is left waiting for an answer.
    bool idle() const { return !QApplication::activeModalWidget(); }

    bool m_isolated;
    QString m_reason;
    // Kept for the whole run, so init clears its faults, queued replies and record before each
    // test.
    std::unique_ptr<ReaderEmulator> m_emulator;
    std::unique_ptr<Mainform> m_window;
    // Recreated in init and destroyed in cleanup; reset deliberately drops it so its own timer
    // handles the boxes.
    std::unique_ptr<MessageBoxAnswerer> m_boxes;
    std::unique_ptr<FileDialogAnswerer> m_files;
    // Replacing the pointer in init deletes the previous test's folder along with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// The order matters: names before any QSettings use, emulator before the window, and timings
// before the window's own first search.
void TestMaintenance::initTestCase()
{
    if (!m_isolated)
        QSKIP(qPrintable("needs a network namespace of its own: " + m_reason));
    // These names decide where QSettings stores values; init clears that store before every test.
    QCoreApplication::setOrganizationName(QStringLiteral("QuillomarBeck"));
    QCoreApplication::setApplicationName(QStringLiteral("Barcode Reader"));
    // Without this, closing the last dialog could quit the application in the middle of a test.
    QApplication::setQuitOnLastWindowClosed(false);
    // A write beyond the file size limit then fails with EFBIG instead of ending the test.
    std::signal(SIGXFSZ, SIG_IGN);

    // Started without a port; init later reads the port from the emulator to start sessions.
    m_emulator = std::make_unique<ReaderEmulator>();
    m_emulator->start();

    model::DiscoveryTimings timings;
    // Searches end after 100 ms, so the waits for idle in init and cleanup stay short.
    timings.searchWindowMs = 100;
    timings.retryWindowMs = 100;
    DeviceDiscoveryManager::Instance()->SetTimings(timings);
    DeviceManager* manager = DeviceManager::Instance();
    // A heartbeat once an hour never fires during a run, so the emulator's call counts hold only
    // the calls a test causes.
    manager->SetJobPeriod(model::kHeartBeatJob, 3600 * 1000);
    // A 64 MiB file goes to the emulator in this same process; on a loaded machine its
    // thread may read nothing for longer than the usual send time-out.
    DeviceManager::Timeouts timeouts;
    // The 30 s send time-out also passes through waitMs, like every other wait in these tests.
    timeouts.sendMs = waitMs(30000);
    manager->SetTimeouts(timeouts);
    DeviceManager::ReconnectTiming reconnect;
    // Reconnection is kept short: a 100 ms delay, 50 ms between attempts, and at most 20 failures.
    reconnect.delayMs = 100;
    reconnect.intervalMs = 50;
    reconnect.maxFailures = 20;
    manager->SetReconnectTiming(reconnect);

    // The spy exists before the window does, so a first search that ends during the wait for
    // exposure is still counted.
    QSignalSpy searches(DeviceDiscoveryManager::Instance(), &DeviceDiscoveryManager::Signal_FindDevicesFinished);
    m_window = std::make_unique<Mainform>();
    m_window->init();
    m_window->resize(1195, 900);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), waitMs(5000)));
    // The window's own first search would end a session started before it. On a slow
    // machine it has already run inside the wait for the window.
    QVERIFY(!searches.isEmpty() || searches.wait(waitMs(5000)));
}

// Each test starts from cleared settings, a clean emulator and, where the previous test ended it,
// a new session with the emulator.
void TestMaintenance::init()
{
    // Clears remembered folders such as save_firmware_path, which transfer expects to be empty
    // unless the test itself stored one.
    QSettings().clear();
    m_emulator->clearFaults();
    m_emulator->clearReplies();
    m_emulator->clearRecord();
    m_boxes = std::make_unique<MessageBoxAnswerer>();
    m_files = std::make_unique<FileDialogAnswerer>();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Searches and reconnections of the previous test are over.
    QTRY_VERIFY_WITH_TIMEOUT(idle(), waitMs(10000));
    // afterUpdate and a successful reset end the session, so a new session is opened only when
    // none is left.
    if (!DeviceManager::Instance()->GetDevice()) {
        QVERIFY(d()->startDeviceSession(test::emulatorRecord(m_emulator->port())));
    }
    // An enabled download button shows that the window treats the session as open.
    QVERIFY(m_window->form()->btn_downloadConfig->isEnabled());
    // Erased again so the calls made while opening the session do not count in the test's
    // callCount checks.
    m_emulator->clearRecord();
    m_boxes->boxes.clear();
}

void TestMaintenance::cleanup()
{
    // The delay rows shorten the busy time-out to 300 ms; this puts it back for the tests that
    // follow.
    d()->busyRunner.setTimeout(view::ProgressDialogEx::kDefaultTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(idle(), waitMs(10000));
    // Fails the test for any file dialog the answerer counted as unexpected; checked only after
    // the window is idle.
    QCOMPARE(m_files->unexpected, 0);
    m_files.reset();
    m_boxes.reset();
}

// The window goes before the emulator stops and before the shared worker stops.
void TestMaintenance::cleanupTestCase()
{
    m_window.reset();
    if (m_emulator)
        m_emulator->stop();
    TaskRunner::Instance()->StopWorker();
}

void TestMaintenance::transfer_data()
{
    QTest::addColumn<bool>("upload");
    QTest::addColumn<bool>("package");
    QTest::addColumn<QByteArray>("bytes"); // the reader's on a download, the file's on an upload
    QTest::addColumn<QString>("setup");    // "", "no result", "delay", "short write", "corrupted"
    QTest::addColumn<QString>("target");   // "file", "cancel", "missing folder", "deleted", "proc", "oversize", "none"
    QTest::addColumn<QString>("box");      // the one box expected, if any

    // Zero bytes, 0xff and CR LF show whether any text-mode translation or truncation at a zero
    // byte took place.
    static const char awkwardBytes[] = "\x00\xff\r\n\x00"
                                       "CR LF\r\n\xff";
    // sizeof minus one drops the literal's closing zero but keeps the embedded ones; building the
    // array from a plain char pointer would stop at the first zero.
    const QByteArray awkward(awkwardBytes, sizeof awkwardBytes - 1);
    // 5 × 1024 × 1024 + 7 = 5,242,887 bytes, an odd size far beyond the 64 KiB file limit of the
    // short write row.
    const QByteArray large = randomBytes(5 * 1024 * 1024 + 7);

    QTest::newRow("configuration kept byte for byte") << false << false << awkward << ""
                                                      << "file"
                                                      << "";
    QTest::newRow("package of several MiB") << false << true << large << ""
                                            << "file"
                                            << "";
    // An empty configuration on the reader fails before any save dialog opens, hence the target
    // "none".
    QTest::newRow("zero bytes") << false << false << QByteArray() << ""
                                << "none"
                                << "Failed to download configuration file!";
    QTest::newRow("reply without result") << false << true << awkward << "no result"
                                          << "none"
                                          << "Failed to download firmware!";
    QTest::newRow("save cancelled") << false << false << awkward << ""
                                    << "cancel"
                                    << "";
    QTest::newRow("folder missing") << false << false << awkward << ""
                                    << "missing folder"
                                    << "Failed to save configuration file, please check again!";
    // The 5 MiB package meets the 64 KiB file size limit, so the write stops short.
    QTest::newRow("short write") << false << true << large << "short write"
                                 << "file"
                                 << "Failed to save firmware, please check again!";
    // The reply comes after 1200 ms while the busy time-out is 300 ms; the file must still be
    // saved and no box shown.
    QTest::newRow("slow download outlives the busy time-out") << false << true << awkward << "delay"
                                                              << "file"
                                                              << "";

    QTest::newRow("configuration sent byte for byte") << true << false << awkward << ""
                                                      << "file" << kSucceeded;
    QTest::newRow("package of several MiB sent") << true << true << large << ""
                                                 << "file" << kSucceeded;
    QTest::newRow("open cancelled") << true << false << awkward << ""
                                    << "cancel"
                                    << "";
    QTest::newRow("file deleted after selection") << true << false << awkward << ""
                                                  << "deleted"
                                                  << "Failed to open configuration file to read!";
    // /proc/self/status reports a size of zero although reading it returns text.
    QTest::newRow("file whose size says nothing") << true << true << QByteArray() << ""
                                                  << "proc"
                                                  << "Failed to open firmware file to read!";
    // A sparse file one byte over thrift::kMaxFileSize.
    QTest::newRow("file over the message limit") << true << true << QByteArray() << ""
                                                 << "oversize" << kTooLarge;
    QTest::newRow("reader refuses the file") << true << false << awkward << "corrupted"
                                             << "file"
                                             << "Failed to Update Configuration file, please try again!";
    QTest::newRow("slow upload outlives the busy time-out") << true << false << awkward << "delay"
                                                            << "file" << kSucceeded;
}

// Prepares the reader's content and the file dialog's answer, clicks one of the four transfer
// buttons, then checks the dialog, the boxes, the reader, the disk and the remembered folder.
void TestMaintenance::transfer()
{
    QFETCH(bool, upload);
    QFETCH(bool, package);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, setup);
    QFETCH(QString, target);
    QFETCH(QString, box);

    Ui::MainWindow* ui = m_window->form();
    const QString suffix = package ? QStringLiteral("package") : QStringLiteral("config");
    const std::string download = package ? "BackupPackage" : "BackupJobConfiguration";
    const std::string send = package ? "UploadPackage" : "UploadJobConfiguration";
    const std::string operation = upload ? send : download;
    const QString folder = m_dir->path();
    // Both contents start as "BEFORE", so an upload that fails can be seen to leave the reader
    // unchanged.
    const std::string before = "BEFORE";
    m_emulator->setPackage(before);
    m_emulator->setConfiguration(before);
    if (!upload) {
        if (package)
            m_emulator->setPackage(bytesOf(bytes));
        else
            m_emulator->setConfiguration(bytesOf(bytes));
    }

    // The answer to the file dialog.
    QString path = folder + "/saved";
    // On a download the dialog answer has no suffix, and the window is expected to save under the
    // name with "." and the suffix added. On an upload the chosen file and the checked file are
    // the same.
    QString written = path + "." + suffix;
    if (upload) {
        path = written = folder + "/chosen." + suffix;
        QVERIFY(writeFile(path, bytes));
    }
    if (target == "file") {
        m_files->answer(path);
    } else if (target == "cancel") {
        m_files->answer(QString());
    } else if (target == "missing folder") {
        m_files->answer(folder + "/missing/saved");
    } else if (target == "deleted") {
        // The callback removes the file, so the window is handed a name that no longer exists.
        m_files->answer(path, [path] { QFile::remove(path); });
    } else if (target == "proc") {
        // Precondition for the "proc" row: the file's reported size must really be zero.
        QVERIFY(QFile(QStringLiteral("/proc/self/status")).size() == 0);
        m_files->answer(QStringLiteral("/proc/self/status"));
    } else if (target == "oversize") {
        QFile huge(path);
        // resize creates the oversized file without writing any data.
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(thrift::kMaxFileSize) + 1));
        m_files->answer(path);
    }

    if (setup == "no result")
        m_emulator->queueReply(download, thrift::PackageType());
    if (setup == "corrupted")
        m_emulator->queueReply(send, thrift::CorruptedFile);
    if (setup == "delay") {
        // 300 ms against the 1200 ms delay below, so the busy dialog's time-out runs out well
        // before the reply comes.
        d()->busyRunner.setTimeout(300);
        m_emulator->failNext(operation, Fault::Delay, 1200);
    }

    QPushButton* button = upload ? (package ? ui->btn_uploadFirmware : ui->btn_uploadConfig)
                                 : (package ? ui->btn_downloadFirmware : ui->btn_downloadConfig);
    {
        // The limit lives only for the click; the scope ends before the checks open the saved
        // file.
        std::unique_ptr<FileSizeLimit> limit;
        if (setup == "short write")
            limit = std::make_unique<FileSizeLimit>(64 * 1024);
        button->click();
    }

    // What the dialog offered.
    const bool dialogExpected = target != "none";
    QCOMPARE(m_files->dialogs.size(), dialogExpected ? 1 : 0);
    if (dialogExpected) {
        const FileDialogAnswerer::Dialog& dialog = m_files->dialogs.first();
        QCOMPARE(dialog.caption, upload ? (package ? "Load Package From" : "Load Configuration File From")
                                        : (package ? "Save Package As" : "Save Configurations As "));
        // The settings were cleared in init, so the dialog opens in the home folder.
        QCOMPARE(dialog.directory, QDir::homePath());
        QCOMPARE(dialog.nameFilters,
                 QStringList(package ? "Package file (*.package)" : "Configuration file (*.config)"));
        QCOMPARE(dialog.preselected, upload ? "BarcodeReader." + suffix : QStringLiteral("BarcodeReader"));
        QCOMPARE(dialog.acceptMode, upload ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        QCOMPARE(dialog.fileMode, upload ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    }

    // What the operator was told, and that no busy dialog gave up.
    if (box == kSucceeded)
        QTRY_VERIFY2_WITH_TIMEOUT(m_boxes->texts().contains(box), qPrintable(m_boxes->texts().join(" | ")),
                                  waitMs(10000));
    // Joining with " | " makes an empty expected text mean that no box was shown at all, and
    // catches extra boxes.
    QCOMPARE(m_boxes->texts().join(" | "), box);
    // Every failure is reported in a box titled "Warning" with the warning icon.
    if (!box.isEmpty() && box != kSucceeded) {
        QCOMPARE(m_boxes->boxes.first().title, QStringLiteral("Warning"));
        QCOMPARE(m_boxes->boxes.first().icon, QMessageBox::Warning);
    }

    // What reached the reader or the disk, and the folder remembered.
    const bool readable = target == "file";
    // Success requires a readable file and either no box or the success box.
    const bool succeeded = readable && (box.isEmpty() || box == kSucceeded);
    // One key serves both configuration files and packages.
    const QString stored = QSettings().value(QStringLiteral("save_firmware_path")).toString();
    if (upload) {
        QCOMPARE(m_emulator->callCount(send), readable ? 1 : 0);
        if (readable)
            QCOMPARE(m_emulator->lastCall(send).arg<thrift::PackageType>().pack, bytesOf(bytes));
        // The reader's content changes only when the upload succeeded; otherwise it is still
        // "BEFORE".
        QCOMPARE(package ? m_emulator->package() : m_emulator->configuration(), succeeded ? bytesOf(bytes) : before);
        // The folder is remembered whatever the reader answered, but not for an unreadable file.
        QCOMPARE(stored, readable ? folder : QString());
        if (setup == "corrupted")
            QVERIFY2(DeviceManager::Instance()->GetDevice(), "a refused upload keeps the session");
    } else {
        // The download call happens once even when saving later fails or the save dialog is
        // cancelled.
        QCOMPARE(m_emulator->callCount(download), 1);
        QCOMPARE(m_emulator->callCount(send), 0);
        QCOMPARE(fileContent(written), succeeded ? bytes : QByteArray("<missing>"));
        QCOMPARE(stored, succeeded ? folder : QString());
        // Hidden files are listed too, so a leftover partial or temporary file would make this
        // check fail.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 succeeded ? QStringList("saved." + suffix) : QStringList());
    }
}

void TestMaintenance::afterUpdate_data()
{
    QTest::addColumn<bool>("reset");
    QTest::addColumn<bool>("readerStaysAway");
    QTest::addColumn<QString>("info");

    QTest::newRow("upload, reader back") << false << false << kSucceeded;
    QTest::newRow("upload, reader stays away") << false << true << kRebootDevice;
    QTest::newRow("reset, reader back") << true << false << kSucceeded;
    QTest::newRow("reset, reader stays away") << true << true << kRebootDevice;
}

// The reader reboots after an upload or reset. Either way the window must give the result, go back
// to the device list and search again.
void TestMaintenance::afterUpdate()
{
    QFETCH(bool, reset);
    QFETCH(bool, readerStaysAway);
    QFETCH(QString, info);

    Ui::MainWindow* ui = m_window->form();
    QSignalSpy searches(DeviceDiscoveryManager::Instance(), &DeviceDiscoveryManager::Signal_FindDevicesFinished);
    // The reader reboots after the update: every connection drops, new ones are refused meanwhile.
    m_emulator->setRebootAfterUpdate(50, readerStaysAway ? 60000 : 300);
    if (reset) {
        // The reset row must first answer the confirmation question with Yes.
        m_boxes->answerWith(QStringLiteral("Do you want to Restore Factory Setting?"), QMessageBox::Yes);
        ui->btn_restore->click();
    } else {
        const QString path = m_dir->path() + "/job.config";
        QVERIFY(writeFile(path, "job"));
        m_files->answer(path);
        ui->btn_uploadConfig->click();
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_boxes->texts().contains(info), waitMs(10000));
    // The result always comes last and as an information box, never as a warning.
    const MessageBoxAnswerer::Box last = m_boxes->boxes.last();
    QCOMPARE(last.title, QStringLiteral("Info"));
    QCOMPARE(last.icon, QMessageBox::Information);
    QCOMPARE(last.text, info);
    // The answer returns the window to the device list and searches again.
    QTRY_VERIFY_WITH_TIMEOUT(searches.count() >= 1, waitMs(10000));
    QTRY_VERIFY_WITH_TIMEOUT(idle(), waitMs(10000));
    // Page zero of the stack is the device list; with no session left, the transfer buttons are
    // disabled.
    QCOMPARE(ui->stackedWidget_deviceSelection_deviceDetail->currentIndex(), 0);
    QVERIFY(!ui->btn_downloadConfig->isEnabled());
    QVERIFY(!DeviceManager::Instance()->GetDevice());
    // Reboots and faults are undone, and the emulator must listen again before the next test's
    // init opens a new session.
    m_emulator->setRebootAfterUpdate(-1, 0);
    m_emulator->clearFaults();
    QVERIFY(m_emulator->waitFor([this] { return m_emulator->isListening(); }, waitMs(5000)));
}

// Escape closes the question without Yes or No; only Yes sends the reset.
void TestMaintenance::reset_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("sent");

    QTest::newRow("no") << int(QMessageBox::No) << false << false;
    QTest::newRow("closed") << int(QMessageBox::Escape) << false << false;
    QTest::newRow("yes") << int(QMessageBox::Yes) << false << true;
    QTest::newRow("yes, reader refuses") << int(QMessageBox::Yes) << true << true;
}

// Watches the boxes with its own timer, so it can read the question before answering it, and
// answers every later box with Ok.
void TestMaintenance::reset()
{
    QFETCH(int, answer);
    QFETCH(bool, refused);
    QFETCH(bool, sent);

    // The reader answers the reset with ActionNotAllowed.
    if (refused)
        m_emulator->queueReply("SetDeviceEnvironment", thrift::ActionNotAllowed);
    // The question is looked at before it is answered; the boxes after it are answered Ok.
    QStringList question;
    QStringList later;
    QTimer look;
    // Runs every 10 ms. The first visible modal box is recorded and answered; each box after it is
    // only noted and closed.
    connect(&look, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        if (!question.isEmpty()) {
            later << box->text();
            box->done(QMessageBox::Ok);
            return;
        }
        // Records the title, the text, both button texts and whether No is the default button.
        question << box->windowTitle() << box->text() << box->button(QMessageBox::Yes)->text()
                 << box->button(QMessageBox::No)->text()
                 << (box->defaultButton() == box->button(QMessageBox::No) ? "default no" : "default other");
        if (answer == QMessageBox::Escape)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->button(QMessageBox::StandardButton(answer))->click();
    });
    look.start(10);
    // The shared answerer is dropped so that only this timer answers boxes.
    m_boxes.reset();
    m_window->form()->btn_restore->click();

    // The button texts are lower-case and No is the default, so Enter on its own does not reset
    // the reader.
    QCOMPARE(question, QStringList({"Reset", "Do you want to Restore Factory Setting?", "yes", "no", "default no"}));
    QCOMPARE(m_emulator->callCount("SetDeviceEnvironment"), sent ? 1 : 0);
    if (sent) {
        // A default-built DeviceNetEnvironment with only returnType set to Success: every other
        // field has to keep its default.
        thrift::DeviceNetEnvironment expected;
        expected.returnType = thrift::Success;
        QVERIFY(m_emulator->lastCall("SetDeviceEnvironment").arg<thrift::DeviceNetEnvironment>() == expected);
    }
    if (refused) {
        // A refused reset shows only the failure box and keeps the session.
        QCOMPARE(later, QStringList("Failed to Reset, please try again!"));
        QVERIFY(DeviceManager::Instance()->GetDevice());
    } else if (sent) {
        QTRY_VERIFY_WITH_TIMEOUT(later.contains(kSucceeded), waitMs(10000));
    } else {
        QVERIFY(later.isEmpty());
        QVERIFY(DeviceManager::Instance()->GetDevice());
    }
    // The timer keeps answering boxes until the window is idle and is stopped only then.
    QTRY_VERIFY_WITH_TIMEOUT(idle(), waitMs(10000));
    look.stop();
}

void TestMaintenance::ftpBackup_data()
{
    QTest::addColumn<QString>("folder"); // "temp", "" (none chosen) or "missing"
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("box");

    // Seven bytes with an embedded zero, so the length is given explicitly.
    const QByteArray awkward("\x00\xff\r\nJOB", 7);
    QTest::newRow("into the download folder") << "temp" << awkward << "";
    QTest::newRow("no folder chosen: home") << "" << awkward << "";
    QTest::newRow("folder missing") << "missing" << awkward << "Failed to save configuration file, please check again!";
    QTest::newRow("zero bytes") << "temp" << QByteArray() << "Failed to download configuration file!";
}

// Calls the backup action directly. It opens no file dialog and saves under a fixed name in the
// folder stored as save_ftp_path, or in the home folder when none is stored.
void TestMaintenance::ftpBackup()
{
    QFETCH(QString, folder);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, box);

    QString dir = QDir::homePath();
    if (folder == "temp")
        dir = m_dir->path();
    else if (folder == "missing")
        dir = m_dir->path() + "/missing";
    // The "no folder chosen" row stores nothing, so the home folder is used.
    if (!folder.isEmpty())
        QSettings().setValue(QStringLiteral("save_ftp_path"), dir);
    const QString path = dir + "/BarcodeReader.config";
    // Removed before and after the test, so a stale file, notably in the home folder, can neither
    // pass the check nor be left behind.
    QFile::remove(path);
    m_emulator->setConfiguration(bytesOf(bytes));

    d()->ftpDownloadConfiguration();

    QCOMPARE(m_boxes->texts(), box.isEmpty() ? QStringList() : QStringList(box));
    QCOMPARE(m_files->dialogs.size(), 0);
    // The reader is asked once, even when saving fails or the content is empty.
    QCOMPARE(m_emulator->callCount("BackupJobConfiguration"), 1);
    QCOMPARE(fileContent(path), box.isEmpty() ? bytes : QByteArray("<missing>"));
    QFile::remove(path);
}

void TestMaintenance::uploadSizeLimit_data()
{
    QTest::addColumn<bool>("package");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<QString>("box");

    // The limit is inclusive: exactly kMaxFileSize bytes are sent, and one byte more is refused.
    const qint64 limit = thrift::kMaxFileSize;
    QTest::newRow("package at the limit is sent") << true << limit << false << kSucceeded;
    QTest::newRow("configuration at the limit is sent") << false << limit << false << kSucceeded;
    QTest::newRow("package one byte over") << true << limit + 1 << false << kTooLarge;
    QTest::newRow("configuration one byte over") << false << limit + 1 << false << kTooLarge;
    // The same refusal in the Chinese interface expects the translated text.
    QTest::newRow("one byte over, in Chinese")
        << true << limit + 1 << true << QStringLiteral("文件过大：最多只能发送 64 MiB！");
}

// Uploads sparse files at and just over the size limit and checks that a refusal is decided
// without reading the file's content.
void TestMaintenance::uploadSizeLimit()
{
    QFETCH(bool, package);
    QFETCH(qint64, size);
    QFETCH(bool, chinese);
    QFETCH(QString, box);

    Ui::MainWindow* ui = m_window->form();
    const std::string send = package ? "UploadPackage" : "UploadJobConfiguration";
    const QString path = m_dir->path() + (package ? "/big.package" : "/big.config");
    {
        QFile file(path);
        // A sparse file occupies almost no disk space and reads back as zero bytes.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(size)); // sparse: nothing written
    }
    m_files->answer(path);
    if (chinese)
        d()->switchToChinese();
    // Switches back to English even when a check ends the test early.
    auto english = qScopeGuard([this, chinese] {
        if (chinese)
            d()->switchToEnglish();
    });

    // The process's read counter before and after the click measures what the click read.
    const qint64 readBefore = bytesReadSoFar();
    (package ? ui->btn_uploadFirmware : ui->btn_uploadConfig)->click();
    const qint64 readDuring = bytesReadSoFar() - readBefore;

    // Success may take up to 30 s, because the whole file must reach the emulator.
    if (box == kSucceeded)
        QTRY_VERIFY2_WITH_TIMEOUT(m_boxes->texts().contains(box), qPrintable(m_boxes->texts().join(" | ")),
                                  waitMs(30000));
    QCOMPARE(m_boxes->texts().join(" | "), box);
    const bool sent = box == kSucceeded;
    QCOMPARE(m_emulator->callCount(send), sent ? 1 : 0);
    if (sent) {
        // A sparse file reads as zeros, so the sent content must be size zero bytes.
        QVERIFY(m_emulator->lastCall(send).arg<thrift::PackageType>().pack == std::string(size_t(size), '\0'));
    } else if (readBefore >= 0) {
        // The size alone decides; the file's content is never loaded.
        QVERIFY2(readDuring < size / 2, qPrintable(QString::number(readDuring)));
    }
}

// The network namespace is entered before QApplication is created, and the tests then run inside
// it.
int main(int argc, char** argv)
{
    // Before anything else: no thread may start outside the private namespace.
    QString reason;
    // When this fails, the reason is passed on and initTestCase skips all tests.
    const bool isolated = test::EnterPrivateNetworkNamespace(&reason);
    QApplication app(argc, argv);
    TestMaintenance test(isolated, reason);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_maintenance.moc"

// The picture download dialog against Debian's pyftpdlib on 127.0.0.1:21 (and the scripted
// server for names a real server would not serve), in a network namespace of its own.

#include "ftp/FrmFTPDownload.h"
#include "ftp/QFtp.h"

#include "FakeFtpServer.h"
#include "MessageBoxAnswerer.h"
#include "NetLab.h"
#include "PyFtpServer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTextEdit>
#include <QTranslator>
#include <QtTest>
#include "Slack.h"

#include <memory>

using test::MessageBoxAnswerer;
namespace {

// Builds deterministic contents: byte i is (i * 13 + seed) & 0xff, so seed 1 gives 1, 14, 27, and
// so on. Files of different sizes or seeds never share contents, so a mixed-up download fails the
// byte comparison.
QByteArray pattern(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 13 + seed) & 0xff);
    return bytes;
}

// True only if the file opened and every byte was written. A short write counts as failure even
// when the file now exists.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as the marker text "<missing>" rather than as empty bytes, so
// an absent file does not compare equal to an empty one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// Each test builds its own FTP root, download folder and dialog in init() and drops them in
// cleanup(). The tests drive the dialog only through its child widgets, its signals and the
// message boxes it raises.
class TestFtpDownload : public QObject
{
    Q_OBJECT

public:
    // The isolation result and its reason come from main(). Without isolation, init() skips every
    // test instead of touching the host's port 21.
    TestFtpDownload(bool isolated, const QString& reason)
        : m_isolated(isolated)
        , m_reason(reason)
    {
    }

private:
    // The pictures folder sits under the server root at lost+found/picture. Tests that expect
    // downloads put their files there.
    QString pictures() const { return m_root->path() + QStringLiteral("/lost+found/picture"); }

    // Picture i is named p<i>.bmp and holds size * i bytes seeded with i. With count 3 and size
    // 70000 the files are 70000, 140000 and 210000 bytes, so each one differs in length and
    // content.
    void addPictures(int count, int size = 5000)
    {
        for (int i = 1; i <= count; ++i)
            QVERIFY(writeFile(pictures() + QStringLiteral("/p%1.bmp").arg(i), pattern(size * i, i)));
    }

    // The extra arguments go to the real server. Tests use them to refuse or cut one named file,
    // or to throttle sending.
    bool startServer(const QStringList& extra = {}) { return m_server.start(m_root->path(), extra); }

    // Looks a widget up by its object name in the dialog's tree. A renamed widget gives nullptr,
    // and the caller then crashes on first use.
    template <class T>
    T* child(const char* name) const
    {
        return m_dialog->findChild<T*>(QLatin1String(name));
    }

    QPushButton* ok() const { return child<QPushButton>("btn_ok"); }
    QPushButton* cancel() const { return child<QPushButton>("btn_cancel"); }
    QProgressBar* bar() const { return child<QProgressBar>("progressBar"); }

    // The dialog may hold more than one client while an old one is being torn down, so the last
    // one found is used. An empty result means no client exists, which several tests wait for
    // after a stop or a refused connection.
    QFtp* client() const
    {
        const auto clients = m_dialog->findChildren<QFtp*>();
        return clients.isEmpty() ? nullptr : clients.last();
    }

    // Starts the dialog and waits until the listing has run.
    bool startAndList()
    {
        // The client only exists after start(), so it is looked up, and the spy attached, after
        // this call. A spy made earlier would have nothing to watch.
        m_dialog->start(QStringLiteral("127.0.0.1"));
        QFtp* ftp = client();
        if (!ftp)
            return false;
        QSignalSpy done(ftp, &QFtp::done);
        // QFtp::done fires once the queued login, directory change and listing have finished,
        // whether or not they succeeded. A true result only means the listing stage is over.
        return done.wait(test::waitMs(15000));
    }

    // Hidden files are included, so a test can see leftovers that the dialog's own emptiness check
    // ignores.
    QStringList saved() const { return QDir(m_save->path()).entryList(QDir::Files | QDir::Hidden); }

private slots:
    // The download folder is stored in the settings before the dialog is built. Tests that want
    // another folder change the setting before calling start().
    void init()
    {
        if (!m_isolated)
            QSKIP(qPrintable(m_reason));
        m_root = std::make_unique<QTemporaryDir>();
        m_save = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(m_root->path()).mkpath(QStringLiteral("lost+found/picture")));
        QSettings().setValue(QStringLiteral("save_ftp_path"), m_save->path());
        m_dialog = std::make_unique<FrmFTPDownload>();
        m_dialog->show();
    }

    void cleanup()
    {
        // The dialog goes first, so its client disconnects before the server it talks to is
        // stopped. Clearing the settings keeps one test's folder from leaking into the next.
        m_dialog.reset();
        m_server.stop();
        QSettings().clear();
    }

    void threeFilesFillTheBarInThirds()
    {
        // Three pictures give progress steps of 100 * 1 / 3 = 33 and 100 * 2 / 3 = 66 (truncated),
        // then 100.
        addPictures(3, 70000);
        QVERIFY(startServer());
        MessageBoxAnswerer boxes;
        QVERIFY(startAndList());
        QVERIFY(ok()->isEnabled() && cancel()->isEnabled());
        QCOMPARE(m_dialog->findChild<QTextEdit*>("lbl_autoSaveFolderPath")->toPlainText(), m_save->path());

        QList<QVariantList> steps;
        // The connection is made only after the listing, so only the download's steps are
        // recorded. Each step also records the button states at that moment.
        connect(bar(), &QProgressBar::valueChanged, this, [&](int value) {
            steps << QVariantList{value, ok()->isEnabled(), cancel()->isEnabled()};
        });
        QSignalSpy download(m_dialog.get(), &FrmFTPDownload::Signal_Download);
        ok()->click();
        // The signal is counted straight after the click with no waiting, so it must be emitted
        // synchronously.
        QCOMPARE(download.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(bar()->value(), 100, test::waitMs(15000));
        QTRY_VERIFY(ok()->isEnabled());
        // While files arrive, OK stays disabled and Cancel stays enabled. OK comes back only after
        // the last step.
        QCOMPARE(steps, (QList<QVariantList>{{33, false, true}, {66, false, true}, {100, false, true}}));
        QVERIFY(cancel()->isEnabled());
        for (int i = 1; i <= 3; ++i) {
            const QString name = QStringLiteral("/p%1.bmp").arg(i);
            QCOMPARE(readFile(m_save->path() + name), readFile(pictures() + name));
        }
        QVERIFY(boxes.boxes.isEmpty());
    }

    void onlyDirectoriesAndLinksAreNoPictures()
    {
        // The server shows only a directory and a symlink to it. Neither is a picture, so the
        // listing yields nothing to download.
        QVERIFY(QDir(pictures()).mkpath(QStringLiteral("sub")));
        QVERIFY(QFile::link(pictures() + QStringLiteral("/sub"), pictures() + QStringLiteral("/link")));
        QVERIFY(startServer());
        MessageBoxAnswerer boxes;
        QVERIFY(startAndList());
        QTRY_COMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().title, QStringLiteral("Picture"));
        QCOMPARE(boxes.boxes.first().text, QStringLiteral("Picture is empty!"));

        QSignalSpy download(m_dialog.get(), &FrmFTPDownload::Signal_Download);
        ok()->click();
        // The click still emits the download signal even with an empty list, but no file appears
        // and OK stays disabled.
        QCOMPARE(download.size(), 1);
        QVERIFY(!ok()->isEnabled());
        QVERIFY(saved().isEmpty());
    }

    void downloadFolderMustBeEmpty_data()
    {
        QTest::addColumn<QString>("present");
        QTest::addColumn<bool>("refused");
        // A hidden file does not make the folder count as non-empty. A visible file or a subfolder
        // does.
        QTest::newRow("hidden file only") << ".hidden" << false;
        QTest::newRow("a file") << "old.bmp" << true;
        QTest::newRow("a folder") << "old/" << true;
    }

    void downloadFolderMustBeEmpty()
    {
        QFETCH(QString, present);
        QFETCH(bool, refused);
        addPictures(1);
        QVERIFY(startServer());
        // A trailing slash in the data means a folder is made. Otherwise a one-byte file is
        // written. Both happen before listing, so the folder is already occupied when OK is
        // pressed.
        if (present.endsWith('/'))
            QVERIFY(QDir(m_save->path()).mkpath(present));
        else
            QVERIFY(writeFile(m_save->path() + '/' + present, "x"));
        QVERIFY(startAndList());

        MessageBoxAnswerer boxes(QMessageBox::Yes);
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QString buttonText;
        QTimer peek;
        // The answerer clicks Yes by itself. This timer polls every 5 ms to catch the visible box
        // first and record its Yes button text and its default button.
        connect(&peek, &QTimer::timeout, this, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(w);
                    box && box->isVisible() && box->button(QMessageBox::Yes)) {
                    buttonText = box->button(QMessageBox::Yes)->text();
                    defaultButton = box->standardButton(box->defaultButton());
                }
            }
        });
        peek.start(5);
        QSignalSpy download(m_dialog.get(), &FrmFTPDownload::Signal_Download);
        ok()->click();
        // A refused run emits no download signal. The hidden-file case emits it once and p1.bmp
        // arrives.
        QCOMPARE(download.size(), refused ? 0 : 1);
        if (refused) {
            QCOMPARE(boxes.boxes.size(), 1);
            QCOMPARE(boxes.boxes.first().title, QStringLiteral("Download"));
            QCOMPARE(boxes.boxes.first().text, QStringLiteral("Please empty the download folder first!"));
            QCOMPARE(boxes.boxes.first().icon, QMessageBox::Warning);
            QCOMPARE(buttonText, QStringLiteral("yes"));
            QCOMPARE(defaultButton, QMessageBox::Yes);
            QVERIFY(!QFile::exists(m_save->path() + QStringLiteral("/p1.bmp")));
        } else {
            QTRY_VERIFY(QFile::exists(m_save->path() + QStringLiteral("/p1.bmp")));
        }
    }

    void emptySettingMeansTheHomeFolder()
    {
        // The setting is removed after the dialog was built but before start(). The folder is
        // therefore read at start or at listing time, not at construction.
        QSettings().remove(QStringLiteral("save_ftp_path"));
        addPictures(1);
        QVERIFY(startServer());
        QVERIFY(startAndList());
        QCOMPARE(m_dialog->findChild<QTextEdit*>("lbl_autoSaveFolderPath")->toPlainText(), QDir::homePath());
        QCOMPARE(FrmFTPDownload::downloadFolder(), QDir::homePath());
        // The home folder holds the settings store, so it is the folder checked (not the
        // current folder, not "/").
        QVERIFY(!QDir::home().entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
        // The home folder is not empty, as checked above, so pressing OK must be refused with the
        // usual warning.
        MessageBoxAnswerer boxes(QMessageBox::Yes);
        ok()->click();
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().text, QStringLiteral("Please empty the download folder first!"));
        // Nothing may be written to the file-system root either.
        QVERIFY(!QFile::exists(QStringLiteral("/p1.bmp")));
    }

    void existingSecondFileEndsTheRun()
    {
        addPictures(3);
        QVERIFY(startServer());
        QVERIFY(startAndList());
        // The bar reaches 33 once p1.bmp is stored. Writing p2.bmp into the download folder at
        // that moment makes the client find it already present when it tries to save.
        connect(bar(), &QProgressBar::valueChanged, this, [this](int value) {
            if (value == 33)
                writeFile(m_save->path() + QStringLiteral("/p2.bmp"), "mine");
        });
        MessageBoxAnswerer boxes;
        ok()->click();
        // Two boxes follow: the report that the file exists, then the summary. The summary names
        // the existing file and every picture after it, joined by newlines, then the reason.
        QTRY_COMPARE(boxes.boxes.size(), 2);
        QCOMPARE(boxes.boxes.first().title, QStringLiteral("FTP"));
        const QString exists = QStringLiteral("There already exists a file called %1 in the current directory.")
                                   .arg(m_save->path() + QStringLiteral("/p2.bmp"));
        QCOMPARE(boxes.boxes.first().text, exists);
        // The run ends: the pictures from the existing one on are not downloaded.
        QCOMPARE(boxes.boxes.last().title, QStringLiteral("FTP"));
        QCOMPARE(boxes.boxes.last().text,
                 QStringLiteral("These pictures were not downloaded:\np2.bmp\np3.bmp\n\n") + exists);
        QCOMPARE(readFile(m_save->path() + QStringLiteral("/p1.bmp")),
                 readFile(pictures() + QStringLiteral("/p1.bmp")));
        // The planted file keeps its own contents, so it is not overwritten. p3.bmp is never
        // fetched, so the bar stays at 33 and OK stays disabled.
        QCOMPARE(readFile(m_save->path() + QStringLiteral("/p2.bmp")), QByteArray("mine"));
        QCOMPARE(saved().size(), 2);
        QCOMPARE(bar()->value(), 33);
        QVERIFY(!ok()->isEnabled());
    }

    void folderThatCannotHoldFiles()
    {
        // The download folder points at a subfolder that does not exist.
        const QString missing = m_save->path() + QStringLiteral("/not-there");
        QSettings().setValue(QStringLiteral("save_ftp_path"), missing);
        addPictures(2);
        QVERIFY(startServer());
        QVERIFY(startAndList());
        MessageBoxAnswerer boxes;
        ok()->click();
        // Both boxes are counted right after the click with no waiting, so they are raised before
        // click() returns. The first is the save error for p1.bmp; the second is the summary that
        // repeats it.
        QCOMPARE(boxes.boxes.size(), 2);
        QVERIFY2(
            boxes.boxes.first().text.startsWith(QStringLiteral("Unable to save the file %1/p1.bmp: ").arg(missing)),
            qPrintable(boxes.boxes.first().text));
        QCOMPARE(boxes.boxes.last().text,
                 QStringLiteral("These pictures were not downloaded:\np1.bmp\np2.bmp\n\n") + boxes.boxes.first().text);
        // The dialog does not create the missing folder.
        QVERIFY(!QDir(missing).exists());
    }

    void refusedConnectionIsTold()
    {
        // No server is started, so the connection to port 21 is refused.
        MessageBoxAnswerer boxes;
        m_dialog->start(QStringLiteral("127.0.0.1"));
        QTRY_COMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().title, QStringLiteral("FTP"));
        QCOMPARE(boxes.boxes.first().text,
                 QStringLiteral("Unable to connect to the FTP server at 127.0.0.1. Please check that the host name "
                                "is correct."));
        // After the refusal the client is removed and both buttons stay disabled.
        QTRY_VERIFY(!client());
        QVERIFY(!ok()->isEnabled() && !cancel()->isEnabled());
    }

    void failedFilesAreSkippedAndTold_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<bool>("buttonsBack");
        // Refusing p2 shows no step for it. p3 then lands at 100, which still counts the failed
        // file, so a failure appears only as a missing step.
        QTest::newRow("second of three") << "--refuse"
                                         << "p2.bmp" << QList<int>{33, 100} << true;
        // When the last picture fails, no final step happens and OK stays disabled.
        QTest::newRow("last of three") << "--refuse"
                                       << "p3.bmp" << QList<int>{33, 66} << false;
        // The cut file's failure must not fail the next one.
        QTest::newRow("first of three cut short") << "--cut"
                                                  << "p1.bmp" << QList<int>{66, 100} << true;
    }

    void failedFilesAreSkippedAndTold()
    {
        QFETCH(QString, fault);
        QFETCH(QString, refused);
        QFETCH(QList<int>, steps);
        QFETCH(bool, buttonsBack);
        addPictures(3);
        // The fault flag and the file it targets are passed together to the server, for example
        // "--refuse p2.bmp".
        QVERIFY(startServer({fault, refused}));
        QVERIFY(startAndList());
        QList<int> seen;
        connect(bar(), &QProgressBar::valueChanged, this, [&seen](int value) { seen << value; });
        MessageBoxAnswerer boxes;
        ok()->click();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, test::waitMs(15000));
        QCOMPARE(boxes.boxes.first().title, QStringLiteral("FTP"));
        QVERIFY2(boxes.boxes.first().text.startsWith(
                     QStringLiteral("These pictures were not downloaded:\n%1\n\n").arg(refused)),
                 qPrintable(boxes.boxes.first().text));
        // Exactly two files are saved in every row, and the failed one leaves no file behind.
        QCOMPARE(seen, steps);
        QVERIFY(!QFile::exists(m_save->path() + '/' + refused));
        QCOMPARE(saved().size(), 2);
        QCOMPARE(ok()->isEnabled(), buttonsBack);
    }

    void stoppingMidFileDeletesOnlyThatFile_data()
    {
        QTest::addColumn<bool>("viaClose");
        QTest::newRow("Cancel") << false;
        QTest::newRow("close(), as on a lost heartbeat") << true;
    }

    // Stopping during a download removes only the file being written. Files already done stay, and
    // no box is raised.
    void stoppingMidFileDeletesOnlyThatFile()
    {
        QFETCH(bool, viaClose);
        QVERIFY(writeFile(pictures() + QStringLiteral("/p1.bmp"), pattern(1000, 1)));
        // The middle picture is 3000000 bytes and the server is throttled, so p2.bmp is still
        // arriving when the test stops the run.
        QVERIFY(writeFile(pictures() + QStringLiteral("/p2.bmp"), pattern(3000000, 2)));
        QVERIFY(writeFile(pictures() + QStringLiteral("/p3.bmp"), pattern(1000, 3)));
        QVERIFY(startServer({QStringLiteral("--throttle"), QStringLiteral("300000")}));
        QVERIFY(startAndList());
        MessageBoxAnswerer boxes;
        ok()->click();
        const QString partial = m_save->path() + QStringLiteral("/p2.bmp");
        // Waiting for a non-empty partial file guarantees the stop falls inside p2.bmp and not
        // between files.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(partial).size() > 0, test::waitMs(15000));
        if (viaClose)
            m_dialog->close();
        else
            cancel()->click();
        // Both ways hide the dialog synchronously and delete the partial file before returning.
        QVERIFY(!m_dialog->isVisible());
        QVERIFY(!QFile::exists(partial));
        QCOMPARE(saved(), QStringList{"p1.bmp"});
        QTRY_VERIFY(!client());
        // The client is gone, but a late write could still be pending. The second listing after
        // the wait must be unchanged.
        QTest::qWait(100); // a late write into the closed file would recreate nothing, but must not crash
        QCOMPARE(saved(), QStringList{"p1.bmp"});
        QVERIFY(boxes.boxes.isEmpty());
    }

    void cancelAfterARunDeletesNothing()
    {
        addPictures(2);
        QVERIFY(startServer());
        QVERIFY(startAndList());
        ok()->click();
        QTRY_COMPARE(bar()->value(), 100);
        // Cancel after a finished run only closes; the two completed files stay.
        cancel()->click();
        QCOMPARE(saved(), QStringList({"p1.bmp", "p2.bmp"}));
    }

    void closingWhileABoxFromTheClientIsOpen()
    {
        // With no pictures, the listing raises "Picture is empty!". This test closes the dialog
        // while that box, started from the client's report, is still open.
        QVERIFY(startServer()); // no pictures: "Picture is empty!" opens from the List report
        bool closed = false;
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                // The flag makes the close happen once even though the timer keeps firing. The
                // close comes before accept(), so the dialog goes away beneath a still-open box.
                if (box && box->isVisible() && !closed) {
                    closed = true;
                    m_dialog->close();
                    box->accept();
                }
            }
        });
        closer.start(10);
        m_dialog->start(QStringLiteral("127.0.0.1"));
        QTRY_VERIFY_WITH_TIMEOUT(closed, test::waitMs(15000));
        // The client must still be removed, and the dialog hidden, after its box returns.
        QTRY_VERIFY(!client());
        QVERIFY(!m_dialog->isVisible());
    }

    void secondStartReplacesTheClient()
    {
        addPictures(3);
        QVERIFY(startServer());
        // The first start's client is held in a QPointer, which becomes null when that client is
        // deleted.
        m_dialog->start(QStringLiteral("127.0.0.1"));
        QPointer<QFtp> first = client();
        // startAndList() calls start() again, so a second client runs the listing and the first
        // one must be deleted.
        QVERIFY(startAndList());
        QTRY_VERIFY(!first);
        MessageBoxAnswerer boxes;
        ok()->click();
        QTRY_COMPARE(bar()->value(), 100);
        // All three files are saved through the new client with no error box.
        QCOMPARE(saved().size(), 3);
        QVERIFY(boxes.boxes.isEmpty());
    }

    void namesThatCannotBeLocalFilesAreSkippedAndTold()
    {
        // The scripted server takes port 21, so names can be listed that a real server would not
        // serve.
        FakeFtpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 21));
        // utf8Name holds the UTF-8 bytes of "café" one per QChar. The fake server's files are
        // keyed and its received lines compared in this form, so the RETR check below shows the
        // name went out as UTF-8.
        const QString utf8Name = QString::fromLatin1("caf\xc3\xa9.bmp");
        // The entries are a parent-folder escape, a name with a slash, a UTF-8 name, and a name
        // carrying a control character, in Unix format. A last entry in DOS format has no line
        // end.
        server.listing = "-rw-r--r-- 1 root root 3 Jan 01  2025 ../escape.bmp\r\n"
                         "-rw-r--r-- 1 root root 3 Jan 01  2025 a/b.bmp\r\n"
                         "-rw-r--r-- 1 root root 3 Jan 01  2025 caf\xc3\xa9.bmp\r\n"
                         "-rw-r--r-- 1 root root 3 Jan 01  2025 next\xc2\x85line.bmp\r\n"
                         "01-02-25  10:15AM 3 ok.bmp";
        server.files.insert(QStringLiteral("../escape.bmp"), "bad");
        server.files.insert(QStringLiteral("a/b.bmp"), "bad");
        server.files.insert(utf8Name, "utf");
        server.files.insert(QString::fromLatin1("next\xc2\x85line.bmp"), "bad");
        server.files.insert(QStringLiteral("ok.bmp"), "yes");
        MessageBoxAnswerer boxes;
        QVERIFY(startAndList());
        ok()->click();
        QTRY_COMPARE(bar()->value(), 100);
        // Only the two names that can be local files arrive. The UTF-8 name is stored decoded as
        // café.bmp.
        QCOMPARE(saved(), QStringList({QStringLiteral("caf\u00e9.bmp"), "ok.bmp"}));
        QCOMPARE(readFile(m_save->path() + QStringLiteral("/caf\u00e9.bmp")), QByteArray("utf"));
        // Nothing lands next to the download folder by way of "../".
        QVERIFY(!QFile::exists(QFileInfo(m_save->path()).path() + QStringLiteral("/escape.bmp")));
        QVERIFY(server.received.contains(QStringLiteral("RETR ") + utf8Name));
        // Only two RETR commands are sent, so skipped names are never requested. The first two
        // commands show the login that is used.
        QCOMPARE(server.received.filter(QStringLiteral("RETR")).size(), 2);
        QCOMPARE(server.received.mid(0, 2), QStringList({"USER root", "PASS QuillomarBeck"}));
        // The run ends with the skipped names, a control character shown as such.
        QTRY_COMPARE(boxes.boxes.size(), 1);
        // The summary lists the skipped names one per line, the control character shown as U+FFFD.
        // It then repeats them in the reason joined by ", ".
        const QString skipped = QStringLiteral("../escape.bmp\na/b.bmp\nnext\ufffdline.bmp");
        QCOMPARE(boxes.boxes.first().text,
                 QStringLiteral("These pictures were not downloaded:\n%1\n\n"
                                "These names cannot be file names in the download folder: %2")
                     .arg(skipped, QString(skipped).replace('\n', QStringLiteral(", "))));
        // Skipping names does not block the run's end: OK comes back.
        QVERIFY(ok()->isEnabled());
    }

    // Names whose UTF-8 bytes include 0x80-0x9F, from a real server.
    void utf8NamesAreDownloaded()
    {
        // "voilà" has no extension yet is still downloaded, so every listed plain file is fetched
        // whatever its name.
        const QStringList names{QStringLiteral("图片_001.jpg"), QStringLiteral("图片_002.jpg"),
                                QStringLiteral("图片_003.jpg"), QStringLiteral("Straße.jpg"),
                                QStringLiteral("Äpfel.jpg"),    QStringLiteral("Émile.jpg"),
                                QStringLiteral("图.jpg"),       QStringLiteral("ä é ü.jpg"),
                                QStringLiteral("voilà"),        QStringLiteral("p.bmp")};
        for (int i = 0; i < names.size(); ++i)
            QVERIFY(writeFile(pictures() + '/' + names.at(i), pattern(3000 + i, i)));
        QVERIFY(startServer());
        MessageBoxAnswerer boxes;
        QVERIFY(startAndList());
        ok()->click();
        QTRY_COMPARE_WITH_TIMEOUT(bar()->value(), 100, test::waitMs(15000));
        // Both lists are sorted because the folder listing order need not match the creation
        // order.
        QStringList expected = names;
        expected.sort();
        QStringList got = saved();
        got.sort();
        QCOMPARE(got, expected);
        for (const QString& name : names)
            QCOMPARE(readFile(m_save->path() + '/' + name), readFile(pictures() + '/' + name));
        QTest::qWait(100); // no box may follow
        QVERIFY(boxes.boxes.isEmpty());
    }

    void failedLoginIsTold()
    {
        FakeFtpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 21));
        // The failed PASS is answered with 530. CWD is also made to fail, in case the client
        // queues it anyway.
        server.on(QStringLiteral("PASS"), "530 Login incorrect.\r\n");
        server.on(QStringLiteral("CWD"), "530 Please login with USER and PASS.\r\n");
        MessageBoxAnswerer boxes;
        QVERIFY(startAndList());
        QTRY_COMPARE(boxes.boxes.size(), 1);
        // The box shows the server's text after the 530 code, and LIST is never sent after a
        // failed login.
        QCOMPARE(boxes.boxes.first().text, QStringLiteral("Login failed:\nLogin incorrect."));
        QVERIFY(!server.received.contains(QStringLiteral("LIST")));
    }

    // A lost connection ends the run; the box names the picture it cut and every one after
    // it, which were never requested.
    void lostConnectionEndsTheRunWithOneMessage_data()
    {
        QTest::addColumn<QString>("cut");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QString>("named");
        QTest::newRow("during the first") << "a.bmp" << QStringList() << "a.bmp\nb.bmp\nc.bmp";
        QTest::newRow("during the second") << "b.bmp" << QStringList{"a.bmp"} << "b.bmp\nc.bmp";
    }

    void lostConnectionEndsTheRunWithOneMessage()
    {
        QFETCH(QString, cut);
        QFETCH(QStringList, kept);
        QFETCH(QString, named);
        FakeFtpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 21));
        // Three 4000-byte files, each filled with its own first letter.
        server.listing = "-rw-r--r-- 1 root root 3 Jan 01  2025 a.bmp\r\n"
                         "-rw-r--r-- 1 root root 3 Jan 01  2025 b.bmp\r\n"
                         "-rw-r--r-- 1 root root 3 Jan 01  2025 c.bmp\r\n";
        for (const char* name : {"a.bmp", "b.bmp", "c.bmp"})
            server.files.insert(QLatin1String(name), QByteArray(4000, name[0]));
        // Only the RETR of the chosen file is scripted. line.mid(5) drops "RETR ", so "RETR b.bmp"
        // looks up "b.bmp". The control connection is then closed partway through sending the
        // data.
        server.on(QStringLiteral("RETR ") + cut, [](FakeFtpServer& s, const QString& line) {
            FakeFtpServer::DataPlan plan;
            plan.bytes = s.files.value(line.mid(5));
            plan.closeControlMidway = true;
            s.sendData(plan);
        });
        QVERIFY(startAndList());
        MessageBoxAnswerer boxes;
        ok()->click();
        QTRY_COMPARE(boxes.boxes.size(), 1);
        // The summary names the cut file and every later one, followed by the download failure.
        QVERIFY2(boxes.boxes.first().text.startsWith(
                     QStringLiteral("These pictures were not downloaded:\n%1\n\nDownloading file failed:\n").arg(named)),
                 qPrintable(boxes.boxes.first().text));
        QTest::qWait(100); // no second box may follow
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(saved(), kept);
        // One RETR is sent per kept file plus the cut one. Files after the cut are never
        // requested.
        QCOMPARE(server.received.filter(QStringLiteral("RETR")).size(), kept.size() + 1);
    }

    // The same against a real server that goes away while the second of three pictures
    // comes in.
    void serverGoneMidRunNamesTheRest()
    {
        QVERIFY(writeFile(pictures() + QStringLiteral("/p1.bmp"), pattern(1000, 1)));
        // The same throttled layout as the stop test, so the server can be stopped while p2.bmp is
        // arriving.
        QVERIFY(writeFile(pictures() + QStringLiteral("/p2.bmp"), pattern(3000000, 2)));
        QVERIFY(writeFile(pictures() + QStringLiteral("/p3.bmp"), pattern(1000, 3)));
        QVERIFY(startServer({QStringLiteral("--throttle"), QStringLiteral("300000")}));
        QVERIFY(startAndList());
        MessageBoxAnswerer boxes;
        ok()->click();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_save->path() + QStringLiteral("/p2.bmp")).size() > 0, test::waitMs(15000));
        // Stopping the real server cuts the connection mid-file. The partial p2.bmp is removed and
        // the bar stays at 33, the step from p1.bmp.
        m_server.stop();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), 1, test::waitMs(15000));
        QVERIFY2(boxes.boxes.first().text.startsWith(QStringLiteral("These pictures were not downloaded:\np2.bmp\np3.bmp\n\n")),
                 qPrintable(boxes.boxes.first().text));
        QCOMPARE(saved(), QStringList{"p1.bmp"});
        QCOMPARE(bar()->value(), 33);
    }

    void cancelledChooserChangesNothing()
    {
        bool rejected = false;
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&] {
            // The chooser is modal, so this timer finds it as the active modal widget. It checks
            // the title and the folders-only mode, then rejects it.
            if (auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                QCOMPARE(chooser->windowTitle(), QStringLiteral("Save Images In"));
                QCOMPARE(chooser->fileMode(), QFileDialog::Directory);
                QVERIFY(chooser->testOption(QFileDialog::ShowDirsOnly));
                rejected = true;
                chooser->reject();
            }
        });
        closer.start(10);
        // No server runs, so this start only raises the refused-connection box, which the answerer
        // below handles.
        m_dialog->start(QStringLiteral("127.0.0.1"));
        MessageBoxAnswerer boxes; // the refused connection's box
        child<QPushButton>("btn_selectAutoSaveFolder")->click();
        // click() returns only after the modal chooser is closed, so the flag is already set here.
        QVERIFY(rejected);
        // A rejected chooser leaves both the shown path and the stored setting unchanged.
        QCOMPARE(m_dialog->findChild<QTextEdit*>("lbl_autoSaveFolderPath")->toPlainText(), m_save->path());
        QCOMPARE(QSettings().value(QStringLiteral("save_ftp_path")).toString(), m_save->path());
    }

    void textsInChinese()
    {
        QTranslator translator;
        // TRANSLATION_QM is the path of the compiled translation, supplied at build time.
        QVERIFY(translator.load(QStringLiteral(TRANSLATION_QM)));
        QCoreApplication::installTranslator(&translator);
        // updateUI() re-applies the texts. Installing a translator alone does not change widgets
        // that are already built.
        m_dialog->updateUI();
        QCOMPARE(m_dialog->windowTitle(), QStringLiteral("FTP 下载"));
        QCOMPARE(ok()->text(), QStringLiteral("下载"));
        QCOMPARE(cancel()->text(), QStringLiteral("取消"));
        QCOMPARE(child<QLabel>("label")->text(), QStringLiteral("路径"));
        QVERIFY(startServer());
        MessageBoxAnswerer boxes;
        QVERIFY(startAndList());
        QTRY_COMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().title, QStringLiteral("图片"));
        QCOMPARE(boxes.boxes.first().text, QStringLiteral("图片为空"));
        // Texts from the FTP client and the name-skipping message are checked through tr()
        // directly, without running those paths.
        QCOMPARE(QFtp::tr("Connection refused for data connection"), QStringLiteral("数据连接被拒绝"));
        QCOMPARE(FrmFTPDownload::tr("These names cannot be file names in the download folder: %1"),
                 QStringLiteral("这些名称不能用作下载文件夹中的文件名: %1"));
        QCoreApplication::removeTranslator(&translator);
        // After the translator is removed, updateUI() brings the English texts back.
        m_dialog->updateUI();
        QCOMPARE(ok()->text(), QStringLiteral("Download"));
    }

private:
    // False when the private network namespace could not be entered; each test then skips with
    // m_reason.
    bool m_isolated;
    QString m_reason;
    // The FTP root served by the real server; pictures live in its lost+found/picture subfolder.
    std::unique_ptr<QTemporaryDir> m_root;
    // The folder the dialog saves into, written to the save_ftp_path setting in init().
    std::unique_ptr<QTemporaryDir> m_save;
    std::unique_ptr<FrmFTPDownload> m_dialog;
    // The real FTP server, started per test by startServer() and stopped in cleanup().
    PyFtpServer m_server;
};

int main(int argc, char** argv)
{
    QString reason;
    // The namespace is entered before QApplication exists and before any socket opens. Its result
    // is only recorded, so a failure skips the tests instead of ending the program.
    const bool isolated = test::EnterPrivateNetworkNamespace(&reason);
    // As the program does: local file names are UTF-8 whatever the locale.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("utf-8"));
    // The test object gets the isolation result so each test can skip itself with the recorded
    // reason.
    QApplication app(argc, argv);
    TestFtpDownload test(isolated, reason);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ftpdownload.moc"

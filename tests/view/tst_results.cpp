// Results and acquisition in the main window against a reader emulator on 127.0.0.1: the
// drawn outlines and the decode-message pane, automatic saving, single start, and the image
// cycle by poll and by push, with failing handshakes and a reader that dies.

#include "tests/model/ReaderFixture.h" // first: generated protocol headers

#include "model/DeviceDiscoveryManager.h"
#include "model/ResultConversion.h"
#include "model/TaskRunner.h"
#include "view/FrmImageSave.h"
#include "view/ImageSaveQueue.h"
#include "view/Mainform.h"
#include "view/MainformPimpl.h"
#include "view/ProgressDialogEx.h"
#include "view/ScrollImageWidget.h"
#include "view/imageview/GraphicsViewEx.h"

#include "ui_MainWindow.h"

#include "FixtureSettingsBuilder.h"
#include "MessageBoxAnswerer.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QtTest>
#include "Slack.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

using model::DeviceManager;
using test::Fault;
using test::ReaderEmulator;
using test::FixtureGroup;
using test::FixtureSettingsBuilder;
using view::Mainform;
using view::SettingGroupManager;

// Test-support helpers may live in namespace test.
namespace test {
}
using namespace test;

namespace {

// Parameter group the emulator serves under by default; results are stored, shown and drawn under
// it unless a test names another.
constexpr int kGroup = ReaderEmulator::kDefaultGroup;
// A second group, added to the fixture's settings builder in init(), so results for it find a
// group just as kGroup's do.
constexpr int kSecondGroup = 1220000;
// Outline colour expected around a code whose content matched, as checked in paneAndOutlines.
const QColor kMatched(50, 205, 50);
// Outline colour expected around a code whose content did not match.
const QColor kUnmatched(165, 42, 42);
// Twenty-five dashes: the line that closes each result's block in the decode-message pane.
const QString kSeparator(25, QLatin1Char('-'));

// A 300 x 200 grey picture (value 128) with one QR outline at (20, 20), 100 wide.
thrift::ImageDecodingResult entry(bool matched, int timeMs, thrift::DecodeStatus status, const std::string& content)
{
    // Grey value 128 everywhere lets the checks tell the untouched picture, QColor(128, 128, 128),
    // from drawn outlines.
    thrift::Image image = ReaderEmulator::grayImage(300, 200);
    std::fill(image.rawData.begin(), image.rawData.end(), char(128));
    // The outline square spans x and y 20 to 120, so (70, 20) lies on its top edge and (20, 70) on
    // its left edge, while (250, 150) lies outside it.
    thrift::BarcodeResult code = ReaderEmulator::code(thrift::QR, content, 20, 20, 100);
    code.__set_contentMatched(matched);
    code.__set_decodingTimeMs(timeMs);
    // The tests expect this 12 back as the pane's "Total Time Cost : 12 ms" line, apart from each
    // code's own time.
    return ReaderEmulator::decodedEntry(image, {code}, status, 12);
}

// The same with every pixel of the picture at `value`.
thrift::ImageDecodingResult entryOfValue(int value)
{
    // Each value gives a picture that a saved file can be matched to; the values used, 0 to 39 and
    // 10 to 20, fit in a char.
    thrift::ImageDecodingResult result = entry(true, 5, thrift::kDecodeSuccess, "V");
    std::fill(result.image.rawData.begin(), result.image.rawData.end(), char(value));
    return result;
}

// Whole plain text of the decode-message pane; the tests compare it as one string, newlines
// included.
QString paneText(Mainform* window)
{
    return window->form()->txt_decodeMsg->toPlainText();
}

// Automatic saving on, every result as BMP into `folder`.
void saveEveryResultAsBmpIn(const QString& folder)
{
    // init() clears these settings before every test, so each test that calls this sets them
    // afresh before openPage.
    QSettings settings;
    settings.setValue("save_img_enable", true);
    settings.setValue("save_img_fmt_text", "BMP");
    settings.setValue("save_img_path", folder);
}

} // namespace

// Qt Test runs initTestCase once, then init, one test slot and cleanup for each test and each data
// row, and cleanupTestCase at the end.
class TestResults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    // Each *_data slot adds the columns and rows that QFETCH reads in the test slot of the same
    // name.
    void paneAndOutlines_data();
    void paneAndOutlines();
    void notDecodedAddsNothingToThePane();
    void paneKeepsTheNewestHundredLines();
    void resultShownOnceHoweverOftenAnnounced();
    void autoSave_data();
    void autoSave();
    void autoSaveFailureIsShownOnce();
    void autoSaveFailureToldAgainAfterTheLabelIsSet_data();
    void autoSaveFailureToldAgainAfterTheLabelIsSet();
    void autoSaveKeepsTheOrderOfResults();
    void saveQueueIsBounded();
    void saveQueueWritesPicturesQueuedAfterAPause();
    void unshownResultIsToldAsNotSaved();
    void twoGroupsOfOnePollKeepBothFiles();
    void singleStartWithinPauseStartsOnce();
    void failingSingleStartIsReported();
    void cycle_data();
    void cycle();
    void failingStartHandshakeEndsIdle();
    void failingStopHandshakeEndsIdle();
    void dyingReaderStopsTheCycleWithOneBox();
    void clickWhileStoppingIsIgnored();
    void cycleButtonBeforeThePageDoesNothing();
    void statisticsPane();
    void lostConnectionClosesTheImageSaveDialog();

private:
    // Creates and shows the window, waits for its own first device search, starts a session with
    // the emulator and opens the config page; true only if every step succeeded.
    bool openPage();
    // The window's private part, through which the tests reach state and slots that the public
    // window does not expose.
    Mainform::Pimpl* d() const { return m_window->privatePart(); }
    Ui::MainWindow* ui() const { return m_window->form(); }
    // Makes every later poll or push of the emulator reply with `result` under `group`.
    void serve(const thrift::ImageDecodingResult& result, int group = kGroup);
    // Stores a result as the device manager does and shows it.
    void show(const thrift::ImageDecodingResult& result, int paramId = kGroup, bool autoSave = true);
    // Counts the recorded message boxes whose text equals `text` exactly.
    int boxesWith(const QString& text) const;
    // Waits until every queued picture is written and its report has reached the window.
    void waitForSaves();

    // Lives for the whole test case: started in initTestCase and stopped in cleanupTestCase, with
    // faults and replies cleared in init.
    std::unique_ptr<ReaderEmulator> m_emulator;
    // Shared with the task manager once openPage registers it; cleanup unregisters it before
    // dropping the fixture's reference.
    std::shared_ptr<FixtureSettingsBuilder> m_builder;
    // One window per test, created by openPage or by the test itself and destroyed in cleanup.
    std::unique_ptr<Mainform> m_window;
    // Recreated in init, so the boxes a test counts are only those raised during that test.
    std::unique_ptr<MessageBoxAnswerer> m_boxes;
};

void TestResults::initTestCase()
{
    // These names choose where QSettings stores its values for every test in this file.
    QCoreApplication::setOrganizationName(QStringLiteral("QuillomarBeck"));
    QCoreApplication::setApplicationName(QStringLiteral("Barcode Reader"));
    // Keeps the application alive when a test's window is closed in cleanup.
    QApplication::setQuitOnLastWindowClosed(false);
    m_emulator = std::make_unique<ReaderEmulator>();
    m_emulator->start();
    model::DiscoveryTimings timings;
    // Short search and retry windows keep openPage's wait for the window's first device search
    // brief.
    timings.searchWindowMs = 100;
    timings.retryWindowMs = 100;
    model::DeviceDiscoveryManager::Instance()->SetTimings(timings);
    // The heartbeat job is set to run once an hour, far longer than any test here.
    DeviceManager::Instance()->SetJobPeriod(model::kHeartBeatJob, 3600 * 1000);
}

void TestResults::init()
{
    // Each test starts from default settings, and saving settings left by an earlier test cannot
    // leak in.
    QSettings().clear();
    m_emulator->clearFaults();
    m_emulator->clearReplies();
    // Poll mode by default; cycle and failingStopHandshakeEndsIdle switch to push before opening
    // the page.
    m_emulator->setPushMode(false);
    // Default reply for every poll: one matched QR code "A", decoded successfully.
    serve(entry(true, 5, thrift::kDecodeSuccess, "A"));
    m_boxes = std::make_unique<MessageBoxAnswerer>();
    m_builder = std::make_shared<FixtureSettingsBuilder>();
    // Registers kSecondGroup, which autoSaveKeepsTheOrderOfResults and
    // twoGroupsOfOnePollKeepBothFiles show results under.
    m_builder->groups.push_back({kSecondGroup, true, QRect(0, 0, 300, 200), QRect(2591, 1943, 2592, 1944)});
}

void TestResults::cleanup()
{
    // The window is closed before it is destroyed, and only if a test created one.
    if (m_window)
        m_window->close();
    m_window.reset();
    // The session is stopped only if one was started, since some tests fail before openPage gets
    // that far.
    if (DeviceManager::Instance()->GetDevice())
        DeviceManager::Instance()->Stop();
    // The group manager is a singleton, so groups and stored results would otherwise carry over
    // into the next test.
    SettingGroupManager::Instance()->Clear();
    // Unregistered before m_builder is reset, so the task manager is left holding no fixture
    // builder.
    model::TaskManager::Instance()->SetSettingsBuilder(nullptr);
    m_builder.reset();
    m_boxes.reset();
}

void TestResults::cleanupTestCase()
{
    m_emulator->stop();
    // The task runner's worker is stopped once, after the last test.
    TaskRunner::Instance()->StopWorker();
}

void TestResults::serve(const thrift::ImageDecodingResult& result, int group)
{
    // The lambda holds its own copy of `result` and `group` and ignores its argument, so every
    // request gets the same reply.
    m_emulator->setImageResultGenerator([result, group](int) { return ReaderEmulator::collector({{group, result}}); });
}

void TestResults::show(const thrift::ImageDecodingResult& result, int paramId, bool autoSave)
{
    model::ImageResult converted;
    // Converts the reply just as a received result would be, under `paramId`.
    model::ToImageResult(result, paramId, converted);
    // Stored without announcing it; the next line shows it directly instead of through
    // Signal_ImageReady.
    SettingGroupManager::Instance()->AddImageResult(converted, false);
    // Shown synchronously, so tests may check the pane and the drawn picture as soon as this
    // returns; `autoSave` false leaves the picture out of automatic saving.
    d()->showDecodeResult(paramId, autoSave, false, true);
}

void TestResults::waitForSaves()
{
    // Blocks until the queue has written all it holds; the reports still arrive as queued events.
    d()->saveQueue->flush();
    // Delivers those queued reports, so the save status label and log are up to date afterwards.
    QCoreApplication::processEvents();
}

int TestResults::boxesWith(const QString& text) const
{
    int n = 0;
    // Exact comparison: a box whose text only contains `text` is not counted.
    for (const MessageBoxAnswerer::Box& box : m_boxes->boxes)
        n += box.text == text ? 1 : 0;
    return n;
}

bool TestResults::openPage()
{
    // Set up before the window exists, so a search that ends during init or during the wait for
    // exposure is still recorded.
    QSignalSpy searched(model::DeviceDiscoveryManager::Instance(),
                        &model::DeviceDiscoveryManager::Signal_FindDevicesFinished);
    m_window = std::make_unique<Mainform>();
    m_window->init();
    // The window registers the settings editor's builder; the fixture's replaces it.
    model::TaskManager::Instance()->SetSettingsBuilder(m_builder);
    m_window->resize(1195, 900);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get(), test::waitMs(5000)))
        return false;
    // The window's own first search would end the session that follows.
    // On a slow machine it has already run inside the wait for the window.
    if (searched.isEmpty() && !searched.wait(test::waitMs(5000)))
        return false;
    // Starts a session with a device pointing at the emulator's port; a failure here fails the
    // calling test.
    if (!d()->startDeviceSession(fixture::makeDevice(m_emulator->port())))
        return false;
    // Opening the config page is what sets modeFlags to kConfigMode, checked in the next line.
    ui()->btn_openDeviceConfig->click();
    return d()->modeFlags == Mainform::Pimpl::kConfigMode;
}

void TestResults::paneAndOutlines_data()
{
    QTest::addColumn<bool>("matched");
    QTest::addColumn<int>("timeMs");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("codeLine");
    QTest::addColumn<QColor>("outline");
    // With 0 ms the " | 0 ms" part is left out, leaving a trailing space; a failed decode still
    // lists its code and time, and the outline colour follows contentMatched, not the status.
    QTest::newRow("matched, 5 ms") << true << 5 << int(thrift::kDecodeSuccess) << "<QR #1> A  | 5 ms" << kMatched;
    QTest::newRow("unmatched, 0 ms") << false << 0 << int(thrift::kDecodeSuccess) << "<QR #1> A " << kUnmatched;
    QTest::newRow("matched code, failed decode")
        << true << 7 << int(thrift::kDecodeFailure) << "<QR #1> A  | 7 ms" << kMatched;
}

void TestResults::paneAndOutlines()
{
    QFETCH(bool, matched);
    QFETCH(int, timeMs);
    QFETCH(int, status);
    QFETCH(QString, codeLine);
    QFETCH(QColor, outline);

    // Served before openPage, so the first poll after the page opens already gets this row's
    // result.
    serve(entry(matched, timeMs, thrift::DecodeStatus(status), "A"));
    QVERIFY(openPage());
    // A single start issues one poll; the result arrives through the event loop, hence the wait
    // below.
    ui()->btn_startStop->click();
    QTRY_VERIFY(!paneText(m_window.get()).isEmpty());

    // One result makes three lines: the time line, the code line and the separator.
    QCOMPARE(paneText(m_window.get()), "Total Time Cost : 12 ms\n" + codeLine + "\n" + kSeparator + "\n");
    // Exactly one highlight, yellow, covering the code line and nothing more.
    const QList<QTextEdit::ExtraSelection> marks = ui()->txt_decodeMsg->extraSelections();
    QCOMPARE(marks.size(), 1);
    QCOMPARE(marks[0].cursor.selectedText(), codeLine);
    QCOMPARE(marks[0].format.background().color(), QColor(Qt::yellow));

    // The group's pixmap is the picture with outlines drawn on it, at the picture's own 300 x 200
    // size.
    const QImage drawn = SettingGroupManager::Instance()->FindGroup(kGroup)->GetPixmap().toImage();
    QCOMPARE(drawn.size(), QSize(300, 200));
    // Both points lie on the outline's edges; the third check is a point outside it that stays
    // untouched grey.
    QCOMPARE(drawn.pixelColor(70, 20), outline);
    QCOMPARE(drawn.pixelColor(20, 70), outline);
    QCOMPARE(drawn.pixelColor(250, 150), QColor(128, 128, 128));
    // The label box in the outline's middle is tinted green.
    const QColor label = drawn.pixelColor(70, 70);
    QVERIFY2(label.green() > label.red(), qPrintable(label.name()));

    // The strip shows the clean picture, newest on top.
    auto* strip = ui()->widget_historyImages;
    // The newest thumbnail, at position 0, shows the picture without outlines and carries index 1
    // in its "_index_" property.
    QCOMPARE(strip->thumbnail(0)->image().pixelColor(70, 20), QColor(128, 128, 128));
    QCOMPARE(strip->thumbnail(0)->property("_index_").toInt(), 1);
}

void TestResults::notDecodedAddsNothingToThePane()
{
    QVERIFY(openPage());
    // A result that was not decoded adds no lines and draws no outline, leaving the top edge point
    // grey.
    show(entry(true, 5, thrift::kDecodeNone, "A"));
    QCOMPARE(paneText(m_window.get()), QString());
    const QImage drawn = SettingGroupManager::Instance()->FindGroup(kGroup)->GetPixmap().toImage();
    QCOMPARE(drawn.pixelColor(70, 20), QColor(128, 128, 128));

    // Decoded, no codes: the time line and the separator only.
    thrift::ImageDecodingResult none = entry(true, 5, thrift::kDecodeFailure, "A");
    // Removing every code keeps the time line and separator but drops all code lines.
    none.imageResult.clear();
    show(none);
    QCOMPARE(paneText(m_window.get()), "Total Time Cost : 12 ms\n" + kSeparator + "\n");
}

void TestResults::paneKeepsTheNewestHundredLines()
{
    QVERIFY(openPage());
    // Parameter ids up to the group's id + 9999 belong to that group.
    for (int i = 0; i < 34; ++i)
        show(entry(true, 5, thrift::kDecodeSuccess, "N" + std::to_string(i)), kGroup + 9999);
    QTextDocument* pane = ui()->txt_decodeMsg->document();
    // Newest result on top: 34 results of three lines each make 102 lines, trimmed to 100 from the
    // bottom.
    QCOMPARE(pane->blockCount(), 100);
    QCOMPARE(pane->firstBlock().text(), QString("Total Time Cost : 12 ms"));
    QCOMPARE(pane->findBlockByNumber(1).text(), QString("<QR #1> N33  | 5 ms"));
    // 34 blocks of three lines: the oldest result's code line and separator went.
    QCOMPARE(pane->lastBlock().text(), QString("Total Time Cost : 12 ms"));
    // The trailing space keeps "N1 " from matching "N10" to "N19", so these checks see only the
    // oldest and second oldest codes.
    QVERIFY(!pane->toPlainText().contains("N0 "));
    QVERIFY(pane->toPlainText().contains("N1 "));
    // The cursor stays at the top of the pane, where the newest result is.
    QCOMPARE(ui()->txt_decodeMsg->textCursor().position(), 0);
    // Nothing of the trimmed lines is kept for undoing: that record grew with every result.
    QCOMPARE(pane->availableUndoSteps(), 0);
    QVERIFY(!ui()->txt_decodeMsg->isUndoRedoEnabled());
}

void TestResults::resultShownOnceHoweverOftenAnnounced()
{
    QVERIFY(openPage());
    model::ImageResult converted;
    model::ToImageResult(entry(true, 5, thrift::kDecodeSuccess, "X"), kGroup, converted);
    // Stored once; the loop below announces it three times.
    SettingGroupManager::Instance()->AddImageResult(converted, false);
    // The reader outpaced the window: three announcements of the one stored result.
    for (int i = 0; i < 3; ++i)
        emit DeviceManager::Instance()->Signal_ImageReady(kGroup, false, true);
    QTRY_VERIFY(!paneText(m_window.get()).isEmpty());
    // Gives any late announcement time to be handled before the count, so a second display would
    // show up as a second time line.
    QTest::qWait(50);
    QCOMPARE(paneText(m_window.get()).count("Total Time Cost"), 1);
}

void TestResults::autoSave_data()
{
    QTest::addColumn<bool>("enabled");
    // Save condition: the rows show 0 saves every result, 1 only successful ones, 2 only failed
    // ones, and 3 none.
    QTest::addColumn<int>("condition");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("saved"); // expected file suffix; empty: nothing saved
    QTest::newRow("off") << false << 0 << int(thrift::kDecodeSuccess) << "BMP"
                         << "";
    QTest::newRow("all, ok, BMP") << true << 0 << int(thrift::kDecodeSuccess) << "BMP"
                                  << "bmp";
    QTest::newRow("all, not decoded, PNG") << true << 0 << int(thrift::kDecodeNone) << "PNG"
                                           << "png";
    QTest::newRow("successful, ok") << true << 1 << int(thrift::kDecodeSuccess) << "PNG"
                                    << "png";
    QTest::newRow("successful, failed") << true << 1 << int(thrift::kDecodeFailure) << "PNG"
                                        << "";
    QTest::newRow("failed, ok") << true << 2 << int(thrift::kDecodeSuccess) << "BMP"
                                << "";
    QTest::newRow("failed, failed") << true << 2 << int(thrift::kDecodeFailure) << "BMP"
                                    << "bmp";
    QTest::newRow("unknown condition") << true << 3 << int(thrift::kDecodeFailure) << "BMP"
                                       << "";
}

void TestResults::autoSave()
{
    QFETCH(bool, enabled);
    QFETCH(int, condition);
    QFETCH(int, status);
    QFETCH(QString, format);
    QFETCH(QString, saved);

    // Removed with its files at the end of the test row.
    QTemporaryDir folder;
    QSettings settings;
    settings.setValue("save_img_enable", enabled);
    settings.setValue("save_img_condition", condition);
    settings.setValue("save_img_fmt_text", format);
    settings.setValue("save_img_path", folder.path());
    QVERIFY(openPage());
    // Shown with automatic saving, so this is the one picture the enabled rows may save.
    show(entry(true, 5, thrift::DecodeStatus(status), "A"));
    // Auto-learn results are never saved.
    emit DeviceManager::Instance()->Signal_AutoLearnReady(kGroup);
    // Shown with automatic saving off, so at most one file can appear in the folder.
    show(entry(true, 5, thrift::DecodeStatus(status), "B"), kGroup, false);
    waitForSaves();

    const QStringList files = QDir(folder.path()).entryList(QDir::Files);
    if (saved.isEmpty()) {
        QCOMPARE(files, QStringList());
        return;
    }
    QCOMPARE(files.size(), 1);
    // The file name is "image_", then 4, 6 and 3 digits separated by underscores, then the row's
    // suffix.
    QVERIFY2(QRegularExpression("^image_\\d{4}_\\d{6}_\\d{3}\\." + saved + "$").match(files[0]).hasMatch(),
             qPrintable(files[0]));
    // The clean picture, without outlines, in the chosen format.
    const QImage image(folder.filePath(files[0]), format.toLatin1().constData());
    QCOMPARE(image.size(), QSize(300, 200));
    QCOMPARE(image.pixelColor(70, 20), QColor(128, 128, 128));
}

void TestResults::autoSaveFailureIsShownOnce()
{
    QTemporaryDir folder;
    // The subfolder does not exist yet, so every save fails until it is created below.
    saveEveryResultAsBmpIn(folder.filePath("missing"));
    QVERIFY(openPage());
    // Counts the log lines with a given text from here on.
    fixture::MessageLog log;
    for (int i = 0; i < 3; ++i)
        show(entry(true, 5, thrift::kDecodeSuccess, "F" + std::to_string(i)));
    waitForSaves();
    // Three failing saves, yet only one log line, and the label says saving failed.
    QCOMPARE(log.count("Automatic image saving failed"), 1);
    QVERIFY2(d()->saveStatusLabel->text().startsWith("Image saving failed"), qPrintable(d()->saveStatusLabel->text()));

    // The folder appears: saving goes on and says so.
    QVERIFY(QDir().mkpath(folder.filePath("missing")));
    show(entry(true, 5, thrift::kDecodeSuccess, "G"));
    waitForSaves();
    QCOMPARE(d()->saveStatusLabel->text(), "Image saving... (Path:" + folder.filePath("missing") + ")");
    QCOMPARE(QDir(folder.filePath("missing")).entryList(QDir::Files).size(), 1);
    show(entry(true, 5, thrift::kDecodeSuccess, "H"));
    waitForSaves();
    // A success after a failure logs nothing new: the count is still one.
    QCOMPARE(log.count("Automatic image saving failed"), 1);
}

void TestResults::autoSaveFailureToldAgainAfterTheLabelIsSet_data()
{
    QTest::addColumn<bool>("reopenPage"); // else: the save dialog is accepted
    QTest::newRow("page opened again") << true;
    QTest::newRow("save dialog accepted") << false;
}

void TestResults::autoSaveFailureToldAgainAfterTheLabelIsSet()
{
    QFETCH(bool, reopenPage);
    QTemporaryDir folder;
    const QString missing = folder.filePath("missing");
    saveEveryResultAsBmpIn(missing);
    QVERIFY(openPage());
    fixture::MessageLog log;
    show(entry(true, 5, thrift::kDecodeSuccess, "F"));
    waitForSaves();
    QCOMPARE(log.count("Automatic image saving failed"), 1);

    if (reopenPage) {
        // Opening the config page again resets the save status label.
        ui()->btn_openDeviceConfig->click();
    } else {
        auto* dialog = m_window->findChild<FrmImageSave*>();
        // Clicking the save button runs the dialog until it is closed, so the OK click is
        // scheduled first; the timer is tied to the dialog.
        QTimer::singleShot(50, dialog, [dialog] { dialog->findChild<QPushButton*>("btn_ok")->click(); });
        ui()->btn_imgSave->click();
    }
    // Either way, the label is back to its normal text though the folder is still missing.
    QCOMPARE(d()->saveStatusLabel->text(), "Image saving... (Path:" + missing + ")");

    // Saving still fails: the label and the log say so again, each time the label was reset.
    for (int round = 2; round <= 3; ++round) {
        show(entry(true, 5, thrift::kDecodeSuccess, "G" + std::to_string(round)));
        waitForSaves();
        QVERIFY2(d()->saveStatusLabel->text().startsWith("Image saving failed"),
                 qPrintable(d()->saveStatusLabel->text()));
        QCOMPARE(log.count("Automatic image saving failed"), 2);
    }
}

void TestResults::autoSaveKeepsTheOrderOfResults()
{
    QTemporaryDir folder;
    saveEveryResultAsBmpIn(folder.path());
    QVERIFY(openPage());
    constexpr int kResults = 40;
    // Result i has grey value i and alternates between the two groups, so group order cannot hide
    // a reordering.
    for (int i = 0; i < kResults; ++i)
        show(entryOfValue(i), i % 2 ? kSecondGroup : kGroup);
    waitForSaves();

    // In name order (a number after the time stamp for names taken twice in one millisecond)
    // the files hold the results in the order they were shown.
    const QRegularExpression name("^image_(\\d{4}_\\d{6}_\\d{3})(?:_(\\d+))?\\.bmp$");
    QList<std::pair<QString, int>> keys;
    QStringList files = QDir(folder.path()).entryList(QDir::Files);
    QCOMPARE(files.size(), kResults);
    for (const QString& file : files) {
        const QRegularExpressionMatch match = name.match(file);
        QVERIFY2(match.hasMatch(), qPrintable(file));
        keys.append({match.captured(1), match.captured(2).toInt()});
    }
    std::vector<int> order(size_t(files.size()));
    std::iota(order.begin(), order.end(), 0);
    // Sorts file indices by (time stamp, counter); pairs compare the string first and the number
    // second.
    std::sort(order.begin(), order.end(), [&keys](int a, int b) { return keys[a] < keys[b]; });
    for (int i = 0; i < kResults; ++i) {
        const QImage image(folder.filePath(files[order[size_t(i)]]), "BMP");
        // The file at sorted position i must hold the picture of grey value i.
        QCOMPARE(image.pixelColor(250, 150), QColor(i, i, i));
    }
    // No save failed, so the label keeps its normal text.
    QCOMPARE(d()->saveStatusLabel->text(), "Image saving... (Path:" + folder.path() + ")");
}

void TestResults::saveQueueIsBounded()
{
    QTemporaryDir folder;
    // The queue on its own, without a window, so only its bounds and reports are tested.
    view::ImageSaveQueue queue;
    QStringList reported;
    QObject receiver;
    // The writer waits in each report until this thread takes it, so it holds at most one
    // picture while the queue fills.
    connect(&queue, &view::ImageSaveQueue::saved, &receiver,
            [&reported](const QString& file, bool ok) { reported << (ok ? file : "failed " + file); },
            Qt::BlockingQueuedConnection);
    QImage image(64, 48, QImage::Format_Grayscale8);
    int accepted = 0;
    for (int i = 0; i < view::ImageSaveQueue::kMaxPending + 10; ++i) {
        // Each picture gets its own grey value, and its own name below, 1000 + i.
        image.fill(i);
        // Enqueueing returns false once the queue is full, which ends the loop.
        if (!queue.enqueue(image, folder.filePath(QString::number(1000 + i)), "png", "PNG"))
            break;
        ++accepted;
    }
    // The writer may already hold one picture, so the queue accepts kMaxPending or one more.
    QVERIFY2(accepted >= view::ImageSaveQueue::kMaxPending && accepted <= view::ImageSaveQueue::kMaxPending + 1,
             qPrintable(QString::number(accepted)));
    // Still full, since no report has been taken yet and the writer cannot move on.
    QVERIFY(!queue.enqueue(image, folder.filePath("late"), "png", "PNG"));

    // QTRY runs the event loop, taking the reports one by one and so letting the writer go on.
    QTRY_COMPARE(reported.size(), accepted);
    queue.flush();
    for (int i = 0; i < accepted; ++i)
        QCOMPARE(reported[i], folder.filePath(QString::number(1000 + i)) + ".png");
    // A folder that cannot be written is reported for every picture.
    QVERIFY(queue.enqueue(image, folder.filePath("missing/a"), "png", "PNG"));
    QVERIFY(queue.enqueue(image, folder.filePath("missing/b"), "png", "PNG"));
    QTRY_COMPARE(reported.size(), accepted + 2);
    QCOMPARE(reported.mid(accepted),
             (QStringList{"failed " + folder.filePath("missing/a.png"), "failed " + folder.filePath("missing/b.png")}));
}

void TestResults::saveQueueWritesPicturesQueuedAfterAPause()
{
    // While pictures come, the writer looks for them on its own; after a pause it sleeps and
    // the next picture must wake it.
    QTemporaryDir folder;
    view::ImageSaveQueue queue;
    QImage image(64, 48, QImage::Format_Grayscale8);
    image.fill(7);
    for (const QString name : {"first", "second", "after-pause"}) {
        if (name == "after-pause")
            QTest::qWait(int(view::ImageSaveQueue::kStayAwake.count()) + 200);
        QVERIFY(queue.enqueue(image, folder.filePath(name), "png", "PNG"));
        // Each file must appear before the next picture is queued.
        QTRY_VERIFY(QFileInfo::exists(folder.filePath(name + ".png")));
    }
    queue.flush();
}

void TestResults::unshownResultIsToldAsNotSaved()
{
    QTemporaryDir folder;
    saveEveryResultAsBmpIn(folder.path());
    QVERIFY(openPage());
    // The label already shows the folder when the page opens.
    QCOMPARE(d()->saveStatusLabel->text(), "Image saving... (Path:" + folder.path() + ")");
    fixture::MessageLog log;
    // Two results arrive before the window gets to the first announcement: the first is
    // never shown, so never saved.
    for (int i = 0; i < 2; ++i) {
        model::ImageResult converted;
        model::ToImageResult(entryOfValue(10 + i), kGroup, converted);
        SettingGroupManager::Instance()->AddImageResult(converted, false);
        emit DeviceManager::Instance()->Signal_ImageReady(kGroup, false, true);
    }
    // One time line: only one of the two results was shown.
    QTRY_COMPARE(paneText(m_window.get()).count("Total Time Cost"), 1);
    QTest::qWait(50);
    waitForSaves();
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 1);
    // The result that was never shown is counted in the label as not saved, and logged once.
    QCOMPARE(d()->saveStatusLabel->text(), "Image saving... (Path:" + folder.path() + ") 1 images not saved");
    QCOMPARE(log.count("Automatic image saving cannot keep up"), 1);

    // Saving goes on; the label keeps the count until it is set again.
    show(entryOfValue(20));
    waitForSaves();
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 2);
    // The count stays after a later successful save.
    QCOMPARE(d()->saveStatusLabel->text(), "Image saving... (Path:" + folder.path() + ") 1 images not saved");
    ui()->btn_openDeviceConfig->click();
    // Opening the config page again clears the count from the label.
    QCOMPARE(d()->saveStatusLabel->text(), "Image saving... (Path:" + folder.path() + ")");
}

void TestResults::twoGroupsOfOnePollKeepBothFiles()
{
    QTemporaryDir folder;
    saveEveryResultAsBmpIn(folder.path());
    QVERIFY(openPage());
    // Saved within one millisecond as often as the machine allows: no file replaces another.
    for (int i = 0; i < 5; ++i) {
        show(entry(true, 5, thrift::kDecodeSuccess, "P"), kGroup);
        show(entry(true, 5, thrift::kDecodeSuccess, "Q"), kSecondGroup);
    }
    waitForSaves();
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 10);
}

void TestResults::singleStartWithinPauseStartsOnce()
{
    QVERIFY(openPage());
    // Clears the recorded calls, so only polls from the clicks below are counted.
    m_emulator->clearRecord();
    ui()->btn_startStop->click();
    // The call count is checked right after the clicks, so the first click polls at once and the
    // second one does nothing.
    ui()->btn_startStop->click();
    QCOMPARE(m_emulator->callCount("GetImageAndResult"), 1);
    // The button's signals are blocked for a while after a single start; a click counts again only
    // once they are unblocked.
    QTRY_VERIFY(!ui()->btn_startStop->signalsBlocked());
    ui()->btn_startStop->click();
    QCOMPARE(m_emulator->callCount("GetImageAndResult"), 2);
    // Both polls end up in the pane.
    QTRY_COMPARE(paneText(m_window.get()).count("Total Time Cost"), 2);
}

void TestResults::failingSingleStartIsReported()
{
    QVERIFY(openPage());
    // Only the next poll fails; later calls are answered again.
    m_emulator->failNext("GetImageAndResult", Fault::ExceptionReply);
    ui()->btn_startStop->click();
    // The failure is reported at once, as a single box titled "Warning".
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes[0].title, QString("Warning"));
}

void TestResults::cycle_data()
{
    QTest::addColumn<bool>("push");
    QTest::newRow("poll") << false;
    QTest::newRow("push") << true;
}

void TestResults::cycle()
{
    QFETCH(bool, push);
    // Push mode for the "push" row; the poll row keeps poll mode.
    m_emulator->setPushMode(push, push ? 20 : 0);
    QVERIFY(openPage());
    // Counts every result the device manager announces while the cycle runs.
    QSignalSpy results(DeviceManager::Instance(), &DeviceManager::Signal_ImageReady);

    ui()->btn_startStopCycle->click();
    // While cycling, bit 1 is set on top of kConfigMode and the single start button is disabled.
    QCOMPARE(d()->modeFlags, Mainform::Pimpl::kConfigMode | 1);
    QCOMPARE(ui()->btn_startStopCycle->toolTip(), QString("Cycle Stop"));
    QVERIFY(!ui()->btn_startStop->isEnabled());
    QVERIFY(SettingGroupManager::Instance()->CycleMode());
    QTRY_VERIFY(results.count() >= 3);
    QTRY_VERIFY(paneText(m_window.get()).count("Total Time Cost") >= 3);
    if (push) {
        // In push mode the overlay label appears over the image label and hides again within five
        // seconds.
        QTRY_VERIFY(m_window->overlayLabel->isVisible());
        QCOMPARE(m_window->overlayLabel->parentWidget(), static_cast<QWidget*>(ui()->lbl_imgShow));
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->overlayLabel->isVisible(), test::waitMs(5000));
    }

    ui()->btn_startStopCycle->click();
    // The mode flag drops at once; the button's tooltip changes back only once the stop is done,
    // with the busy dialog shown meanwhile.
    QCOMPARE(d()->modeFlags, Mainform::Pimpl::kConfigMode);
    QVERIFY(d()->busyDialog);
    QCOMPARE(d()->busyDialog->labelText(), QString("Cycle Stop ..."));
    QTRY_COMPARE(ui()->btn_startStopCycle->toolTip(), QString("Cycle Start"));
    QTRY_VERIFY(!d()->busyDialog->isVisible());
    QVERIFY(ui()->btn_startStop->isEnabled());
    QVERIFY(!SettingGroupManager::Instance()->CycleMode());
    // A clean stop raises no message box.
    QCOMPARE(m_boxes->boxes.size(), 0);
}

void TestResults::failingStartHandshakeEndsIdle()
{
    QVERIFY(openPage());
    // The start handshake fails, so the cycle does not start.
    m_emulator->failNext("HandshakeOnSwitchTriggerMode", Fault::ExceptionReply);
    ui()->btn_startStopCycle->click();
    QTRY_COMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes[0].title, QString("Warning"));
    // Both buttons return to their start tooltips and the mode to kConfigMode.
    QTRY_COMPARE(ui()->btn_startStopCycle->toolTip(), QString("Cycle Start"));
    QCOMPARE(ui()->btn_startStop->toolTip(), QString("Single Start"));
    QCOMPARE(d()->modeFlags, Mainform::Pimpl::kConfigMode);
    QTRY_VERIFY(!d()->busyDialog->isVisible());
}

void TestResults::failingStopHandshakeEndsIdle()
{
    m_emulator->setPushMode(true, 20);
    QVERIFY(openPage());
    ui()->btn_startStopCycle->click();
    QTRY_VERIFY(m_window->overlayLabel->isVisible());
    // The start succeeded; only the stop handshake fails.
    m_emulator->failNext("HandshakeOnSwitchTriggerMode", Fault::ExceptionReply);
    ui()->btn_startStopCycle->click();
    QTRY_COMPARE(ui()->btn_startStopCycle->toolTip(), QString("Cycle Start"));
    // Even after a failed stop the cycle ends with the overlay hidden and the busy dialog closed.
    QVERIFY(!m_window->overlayLabel->isVisible());
    QTRY_VERIFY(!d()->busyDialog->isVisible());
}

void TestResults::dyingReaderStopsTheCycleWithOneBox()
{
    QVERIFY(openPage());
    ui()->btn_startStopCycle->click();
    QTRY_VERIFY(paneText(m_window.get()).count("Total Time Cost") >= 1);
    // Unlike failNext, this fault stays, so every later poll fails.
    m_emulator->setFault("GetImageAndResult", Fault::ExceptionReply);
    QTRY_COMPARE(ui()->btn_startStopCycle->toolTip(), QString("Cycle Start"));
    // Waits a little longer, so a second box would be caught before counting.
    QTest::qWait(200);
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes[0].title, QString("Warning"));
    QCOMPARE(d()->modeFlags, Mainform::Pimpl::kConfigMode);
}

void TestResults::clickWhileStoppingIsIgnored()
{
    QVERIFY(openPage());
    ui()->btn_startStopCycle->click();
    // Cleared after the cycle start, so only calls made after the stop clicks are counted.
    m_emulator->clearRecord();
    // The second click comes before the stop is reported.
    ui()->btn_startStopCycle->click();
    // This click comes while the stop is still going on and is ignored: no handshake is recorded
    // and the cycle does not start again.
    ui()->btn_startStopCycle->click();
    QTRY_COMPARE(ui()->btn_startStopCycle->toolTip(), QString("Cycle Start"));
    QTest::qWait(100);
    QCOMPARE(d()->modeFlags, Mainform::Pimpl::kConfigMode);
    QCOMPARE(m_emulator->callCount("HandshakeOnSwitchTriggerMode"), 0);
    QCOMPARE(ui()->btn_startStopCycle->toolTip(), QString("Cycle Start"));
}

void TestResults::cycleButtonBeforeThePageDoesNothing()
{
    // Same start as openPage, but the window is never shown and the config page never opened.
    QSignalSpy searched(model::DeviceDiscoveryManager::Instance(),
                        &model::DeviceDiscoveryManager::Signal_FindDevicesFinished);
    m_window = std::make_unique<Mainform>();
    m_window->init();
    // The window registers the settings editor's builder; the fixture's replaces it.
    model::TaskManager::Instance()->SetSettingsBuilder(m_builder);
    QVERIFY(searched.wait(test::waitMs(5000)));
    QVERIFY(d()->startDeviceSession(fixture::makeDevice(m_emulator->port())));
    m_emulator->clearRecord();
    ui()->btn_startStopCycle->click();
    // Without the config page the cycle button leaves the mode at kNoDevicePage and makes no call
    // to the reader.
    QCOMPARE(d()->modeFlags, Mainform::Pimpl::kNoDevicePage);
    QCOMPARE(m_emulator->callCount("HandshakeOnSwitchTriggerMode"), 0);
    QCOMPARE(ui()->btn_startStopCycle->toolTip(), QString("Cycle Start"));
}

void TestResults::statisticsPane()
{
    QVERIFY(openPage());
    auto* pane = ui()->textBrowser_statistics;
    // HTML statistics are shown as plain text, one line per paragraph.
    emit DeviceManager::Instance()->Signal_StatisticsDiagnosticsReady("<p>Reads: 7</p><p>Good: 7</p>", "diag");
    QTRY_COMPARE(pane->toPlainText(), QString("Reads: 7\nGood: 7"));
    // The pane is sized to its document's height plus 2.
    QCOMPARE(pane->height(), int(pane->document()->size().height() + 2));
    // Empty statistics leave the previous text in place.
    emit DeviceManager::Instance()->Signal_StatisticsDiagnosticsReady("", "diag");
    QTest::qWait(50);
    QCOMPARE(pane->toPlainText(), QString("Reads: 7\nGood: 7"));
}

void TestResults::lostConnectionClosesTheImageSaveDialog()
{
    QVERIFY(openPage());
    // Fires while the save dialog runs, since the click below returns only when the dialog is
    // closed.
    QTimer::singleShot(100, DeviceManager::Instance(), [] { emit DeviceManager::Instance()->Signal_ConnectionLost(); });
    // Returns only once the dialog is closed.
    ui()->btn_imgSave->click();
    QTRY_COMPARE(d()->modeFlags, Mainform::Pimpl::kNoDevicePage);
    // Losing the connection leaves the no-device page with an empty save status label.
    QCOMPARE(d()->saveStatusLabel->text(), QString());
}

// Generates main(), which creates the application and runs every test slot of TestResults.
QTEST_MAIN(TestResults)
#include "tst_results.moc"

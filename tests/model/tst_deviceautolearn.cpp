// The three auto-learns: start arguments, 50 ms progress polls, results into the image
// store, the stop at 100 %, Stop(saveFlag) and applying the learned values.

#include "tests/model/ReaderFixture.h" // first: generated protocol headers

#include "model/ResultConversion.h"
#include "view/task/TaskWidget.h"

#include <QtTest>
#include "Slack.h"

using fixture::Reader;
using fixture::Store;
using test::Fault;
using test::ReaderEmulator;

namespace {

// Drives the image, code and smart auto-learns of model::DeviceManager against the reader
// emulator, and checks what each one sends, shows and stores. The Kind enum indexes four parallel
// tables, so one data-driven test can name the start, poll and stop calls and the registry job of
// each learn. start() and stop() dispatch to the matching manager method. Most tests build a
// Reader and a Store, connect, clear the emulator record and the signal log, and then start a
// learn. Learned values reach the widgets only after saveResult has flushed the setting group
// manager's queued calls.
class RecordingWidget : public view::TaskWidget
{
public:
    // Records every text the store sets, in order, so a test can see which learned values reached
    // the widget registered for a parameter.
    void setValue(QString text) override { values << text; }
    QStringList values;
};

// These values index startCall, pollCall, stopCall and job, so all four tables must keep this
// order.
enum Kind { Image, Code, Smart };

// Operation names as the emulator records them, one per Kind. They are spelled AutoLearn, while
// the manager's methods are spelled Autolearn.
const char* const startCall[] = {"StartImageAutoLearn", "StartCodeAutoLearnWithImage", "StartSmartAutoLearn"};
const char* const pollCall[] = {"GetImageAutoLearnResult", "GetCodeAutoLearnResult", "GetSmartAutoLearnResult"};
const char* const stopCall[] = {"StopImageAutoLearn", "StopCodeAutoLearn", "StopSmartAutoLearn"};
// The registry job that runs each learn's progress polls; tests check it with IsRunning.
const int job[] = {model::kImageAutoLearnJob, model::kCodeAutoLearnJob, model::kSmartAutoLearnJob};

// A flat 50 × 40 grey picture. The code learn is expected to send all of it as 8-bit grey, which
// is 50 · 40 = 2000 bytes.
QImage learnPicture()
{
    QImage image(50, 40, QImage::Format_RGB32);
    image.fill(QColor(90, 90, 90));
    return image;
}

// Only the code learn takes the picture, and the image learn ignores both include flags. Any kind
// other than Image or Code falls through to the smart learn.
void start(model::DeviceManager& manager, int kind, int paramId, bool include1D, bool include2D)
{
    QImage picture = learnPicture();
    switch (kind) {
    case Image:
        manager.StartImageAutolearn(paramId);
        break;
    case Code:
        manager.StartCodeAutolearn(paramId, include1D, include2D, picture);
        break;
    default:
        manager.StartSmartAutolearn(paramId, include1D, include2D);
    }
}

// The learned values travel queued to the store, which shows them in the widgets.
void saveResult(model::DeviceManager& manager)
{
    manager.SaveResult();
    // Delivers the pending queued slot calls to that one object right away, so the checks that
    // follow see the widget values without running an event loop.
    QCoreApplication::sendPostedEvents(view::SettingGroupManager::Instance(), QEvent::MetaCall);
}

// As in start(), any kind other than Image or Code stops the smart learn; saveFlag is passed
// through unchanged.
void stop(model::DeviceManager& manager, int kind, bool saveFlag)
{
    switch (kind) {
    case Image:
        manager.StopImageAutolearn(saveFlag);
        break;
    case Code:
        manager.StopCodeAutolearn(saveFlag);
        break;
    default:
        manager.StopSmartAutolearn(saveFlag);
    }
}

// A picture in the selected group's history, as the code auto-learn needs.
void giveSelectedGroupAPicture()
{
    model::ImageResult result;
    // The selected group is the emulator's default group. The 30 × 20 picture size is what the
    // code learn's result is later expected to carry.
    result.paramId = ReaderEmulator::kDefaultGroup;
    result.raw = ReaderEmulator::grayImage(30, 20, 5);
    // On failure, QVERIFY returns only from this void helper. The failure is still recorded, but
    // the calling test carries on.
    QVERIFY(model::ToQImage(result.raw, result.image));
    view::SettingGroupManager::Instance()->AddImageResult(result, false);
}

} // namespace

class tst_DeviceAutoLearn : public QObject
{
    Q_OBJECT

private slots:
    // Creates the TaskManager singleton once, before any test runs.
    void initTestCase() { model::TaskManager::Instance(); }

    void runsToCompletion_data();
    void runsToCompletion();
    void replyAfterStopIsDropped();
    void codeResultWithoutPicture();
    void failedResultCarriesPercent();
    void startFailureStartsNoJob();
    void pollFailureKeepsPolling();
};

// The rows cover each kind, each include flag on its own and both together, and both values of
// saveFlag.
void tst_DeviceAutoLearn::runsToCompletion_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("include1D");
    QTest::addColumn<bool>("include2D");
    QTest::addColumn<bool>("saveFlag");
    QTest::newRow("image") << int(Image) << false << false << true;
    QTest::newRow("code, 1D") << int(Code) << true << false << true;
    QTest::newRow("code, 2D") << int(Code) << false << true << false;
    QTest::newRow("smart, 1D") << int(Smart) << true << false << true;
    QTest::newRow("smart, both") << int(Smart) << true << true << false;
}

void tst_DeviceAutoLearn::runsToCompletion()
{
    QFETCH(int, kind);
    QFETCH(bool, include1D);
    QFETCH(bool, include2D);
    QFETCH(bool, saveFlag);

    Reader reader;
    Store store;
    giveSelectedGroupAPicture();
    RecordingWidget widget;
    QWidget notASetting;
    // Parameter 101 gets a recording widget and 102 gets a plain QWidget, while 999 has no widget.
    // The one value expected later, "5", shows that only 101 is set.
    view::SettingGroupManager::Instance()->RegisterParamWidget("101", &widget);
    view::SettingGroupManager::Instance()->RegisterParamWidget("102", &notASetting);
    reader.emulator.setLearnedParameters({{101, "5"}, {102, "6"}, {999, "7"}});
    QVERIFY(reader.connect());
    // Clearing the record and the log here means the operations, polls and percents checked below
    // belong to the learn alone.
    reader.emulator.clearRecord();
    reader.log().clear();

    // The group id 25010 is expected to reach the reader as arrIndex 20000 for every kind.
    start(*reader.manager, kind, 25010, include1D, include2D);
    // Before the start call, statistics and diagnostics are read and then reset, so the start call
    // is the fifth operation.
    QCOMPARE(reader.operations().mid(0, 5),
             (QStringList{"GetStatistics", "GetDiagnostics", "ResetStatistics", "ResetDiagnostics", startCall[kind]}));
    // Kept for its arguments and for its receive time, which the poll pacing check below measures
    // from.
    const test::ReceivedCall started = reader.emulator.lastCall(startCall[kind]);
    if (kind == Image) {
        const auto& p = started.arg<thrift::StartImageAutolearnParameters>();
        QVERIFY(p.__isset.arrIndex);
        QCOMPARE(p.arrIndex, 20000);
        // The image learn and the smart learn leave the exposure limit unset, and the code learn
        // leaves the quadrilateral unset.
        QVERIFY(!p.__isset.maxExposureTimeUs);
    } else if (kind == Code) {
        const auto& p = started.arg<thrift::StartCodeAutoLearnParameters>();
        QVERIFY(p.__isset.arrIndex && p.__isset.image && p.__isset.include1D && p.__isset.include2D);
        QVERIFY(!p.__isset.quadrilateral);
        QCOMPARE(p.arrIndex, 20000);
        QCOMPARE(p.include1D, include1D);
        QCOMPARE(p.include2D, include2D);
        // The whole picture, packed as 8-bit grey.
        QCOMPARE(QSize(p.image.width, p.image.height), QSize(50, 40));
        QCOMPARE(int(p.image.format), int(thrift::Grayscale8));
        QCOMPARE(p.image.rawData.size(), size_t(50 * 40));
    } else {
        const auto& p = started.arg<thrift::StartSmartAutoLearnParameters>();
        QVERIFY(p.__isset.arrIndex && p.__isset.include1D && p.__isset.include2D);
        QVERIFY(!p.__isset.maxExposureTimeUs);
        QCOMPARE(p.arrIndex, 20000);
        QCOMPARE(p.include1D, include1D);
        QCOMPARE(p.include2D, include2D);
    }
    // The polling job is already running when the start call returns.
    QVERIFY(reader.registry->IsRunning(job[kind]));

    // The poll at 100 % stops the job itself and is still shown.
    QTRY_VERIFY(reader.log().count("Percent(100,1)") == 1);
    QTRY_VERIFY(!reader.registry->IsRunning(job[kind]));
    // The emulator's default run steps through 25, 50, 75 and 100 %, one step per poll, so there
    // are exactly four polls.
    QCOMPARE(reader.log().only("Percent"),
             (QStringList{"Percent(25,1)", "Percent(50,1)", "Percent(75,1)", "Percent(100,1)"}));
    const std::vector<test::ReceivedCall> polls = reader.emulator.calls(pollCall[kind]);
    QCOMPARE(int(polls.size()), 4);
    // Paced by the 50 ms timer that starts after the start call: no poll comes before its
    // turn, the fourth not before four periods (less the timer's early margin). A loaded
    // machine only makes polls late, and owed ones then follow each other at once, so the
    // gaps between polls say nothing.
    QVERIFY(polls.back().time - started.time >= std::chrono::milliseconds(3 * 50));
    // 120 ms is more than two poll periods; still only four polls afterwards shows that polling
    // ended at 100 %.
    QTest::qWait(120);
    QCOMPARE(int(reader.emulator.calls(pollCall[kind]).size()), 4);

    if (kind == Code) {
        // Only the last step carries codes: shown on the selected group's picture.
        QCOMPARE(reader.log().only("AutoLearnReady"), QStringList{"AutoLearnReady(1210000)"});
        // The code result is stored in the default group that giveSelectedGroupAPicture filled,
        // not in group 20000.
        const auto result = Store::group(ReaderEmulator::kDefaultGroup)->GetResult();
        QVERIFY(result->decoded && result->decodeOk);
        QCOMPARE(result->codes.value(0).content, QString("EMU-LEARN"));
        QCOMPARE(result->image.size(), QSize(30, 20));
    } else {
        // The image and smart learns report every step under group 20000, so there is one ready
        // signal and one history entry per poll.
        QCOMPARE(reader.log().only("AutoLearnReady"),
                 QStringList(QVector<QString>(4, "AutoLearnReady(20000)").toList()));
        QCOMPARE(Store::group(20000)->GetHistory().size(), 4);
        const auto result = Store::group(20000)->GetResult();
        QVERIFY(result->decoded);
        QCOMPARE(result->paramId, 20000);
        // Only the smart learn decodes successfully and carries one code; the image learn's result
        // is decoded but has no codes.
        QCOMPARE(result->decodeOk, kind == Smart);
        QCOMPARE(result->codes.size(), kind == Smart ? 1 : 0);
    }

    stop(*reader.manager, kind, saveFlag);
    // The flag reaches the reader as the stop call's only argument.
    QCOMPARE(reader.emulator.lastCall(stopCall[kind]).arg<bool>(), saveFlag);

    saveResult(*reader.manager);
    // Only parameter 101's value arrives; the plain QWidget and the unregistered id get nothing.
    QCOMPARE(widget.values, QStringList{"5"});
}

void tst_DeviceAutoLearn::replyAfterStopIsDropped()
{
    Reader reader;
    Store store;
    QVERIFY(reader.connect());
    reader.log().clear();
    // Every poll reply is delayed by 300 ms, so the stop below is sent while the first poll is
    // still waiting.
    reader.emulator.setFault("GetSmartAutoLearnResult", Fault::Delay, 300);
    reader.manager->StartSmartAutolearn(10000, true, true);
    // Waits until the emulator has received the first poll.
    QVERIFY(reader.emulator.waitForCall("GetSmartAutoLearnResult"));

    // Stopped while a poll waits for its reply: the reply is not shown.
    reader.manager->StopSmartAutolearn(false);
    QVERIFY(reader.emulator.waitForCall("StopSmartAutoLearn"));
    QTest::qWait(100);
    QCOMPARE(reader.log().only("Percent"), QStringList());
    QCOMPARE(reader.log().only("AutoLearnReady"), QStringList());
    // Exactly one poll was ever made, so the stop also ended the polling timer.
    QCOMPARE(reader.emulator.callCount("GetSmartAutoLearnResult"), 1);
}

void tst_DeviceAutoLearn::codeResultWithoutPicture()
{
    Reader reader;
    Store store;
    fixture::MessageLog messages;
    RecordingWidget widget;
    view::SettingGroupManager::Instance()->RegisterParamWidget("101", &widget);
    // A single step straight to 100 %. No history picture was given, so the code learn has no
    // picture to show its result on.
    reader.emulator.setAutoLearnSteps({100});
    reader.emulator.setLearnedParameters({{101, "9"}});
    QVERIFY(reader.connect());
    reader.log().clear();

    QImage picture = learnPicture();
    reader.manager->StartCodeAutolearn(ReaderEmulator::kDefaultGroup, true, true, picture);
    QTRY_COMPARE(reader.log().only("Percent"), QStringList{"Percent(100,1)"});
    QCOMPARE(reader.log().only("AutoLearnReady"), QStringList());
    // Nothing is stored in the selected group, but the learned values below are still saved to the
    // widget.
    QVERIFY(!Store::group(ReaderEmulator::kDefaultGroup)->GetResult());
    reader.manager->StopCodeAutolearn(true);
    saveResult(*reader.manager);
    QCOMPARE(widget.values, QStringList{"9"});

    // No selected group at all.
    view::SettingGroupManager::Instance()->Clear();
    reader.manager->StartCodeAutolearn(ReaderEmulator::kDefaultGroup, true, true, picture);
    QTRY_COMPARE(reader.log().only("Percent").size(), 2);
    QCOMPARE(reader.log().only("AutoLearnReady"), QStringList());
}

void tst_DeviceAutoLearn::failedResultCarriesPercent()
{
    Reader reader;
    Store store;
    giveSelectedGroupAPicture();
    fixture::MessageLog messages;
    RecordingWidget widget;
    view::SettingGroupManager::Instance()->RegisterParamWidget("101", &widget);
    QVERIFY(reader.connect());
    reader.log().clear();

    thrift::CodeAutoLearnResult failed;
    // A failure reply that still carries 100 %, a code and a learned value. Its progress is shown
    // with 0 as the second field, an error is logged, and neither the code nor the value is used.
    failed.returnType = thrift::CodeAutolearnFailure;
    failed.__set_percent(100);
    failed.__set_decodeResult({ReaderEmulator::code(thrift::QR, "X")});
    failed.__set_paramResult({{101, "1"}});
    reader.emulator.queueReply("GetCodeAutoLearnResult", failed);
    QImage picture = learnPicture();
    reader.manager->StartCodeAutolearn(10000, false, true, picture);
    QTRY_COMPARE(reader.log().only("Percent"), QStringList{"Percent(100,0)"});
    QVERIFY(messages.contains("Failed to get CodeAutoLearnResult from server"));
    QCOMPARE(reader.log().only("AutoLearnReady"), QStringList());
    saveResult(*reader.manager);
    QCOMPARE(widget.values, QStringList());

    // A successful code reply without codes shows only its progress.
    thrift::CodeAutoLearnResult empty;
    empty.returnType = thrift::Success;
    empty.__set_percent(100);
    empty.__set_paramResult({{101, "2"}});
    reader.emulator.queueReply("GetCodeAutoLearnResult", empty);
    reader.manager->StartCodeAutolearn(10000, false, true, picture);
    // A success reply shows 1 as the second field. This reply has no codes, so there is no ready
    // signal.
    QTRY_COMPARE(reader.log().only("Percent"), (QStringList{"Percent(100,0)", "Percent(100,1)"}));
    QCOMPARE(reader.log().only("AutoLearnReady"), QStringList());
    saveResult(*reader.manager);
    // The value "2" from this reply does not reach the widget either.
    QCOMPARE(widget.values, QStringList());
}

void tst_DeviceAutoLearn::startFailureStartsNoJob()
{
    Reader reader;
    fixture::MessageLog messages;
    QVERIFY(reader.connect());
    // The start call alone gets an exception reply; the job is never started, and the error is
    // logged with this prefix.
    reader.emulator.failNext("StartSmartAutoLearn", Fault::ExceptionReply);
    reader.manager->StartSmartAutolearn(10000, true, false);
    QVERIFY(!reader.registry->IsRunning(model::kSmartAutoLearnJob));
    QVERIFY(messages.contains("StartSmartAutolearn failed : "));

    // Without a reader nothing is sent and nothing throws.
    reader.manager->Stop();
    // After Stop there is no device, so both calls only log the empty-device message, and no job
    // starts.
    reader.manager->StartImageAutolearn(10000);
    reader.manager->StopImageAutolearn(true);
    QVERIFY(messages.contains("StartImageAutolearn failed : invalid workflow, empty device"));
    QVERIFY(messages.contains("StopImageAutolearn failed : invalid workflow, empty device"));
    QVERIFY(!reader.registry->IsRunning(model::kImageAutoLearnJob));
}

void tst_DeviceAutoLearn::pollFailureKeepsPolling()
{
    Reader reader;
    Store store;
    fixture::MessageLog messages;
    QVERIFY(reader.connect());
    reader.log().clear();
    // Only the first poll gets an exception reply. Polling goes on after it, so there are 1 failed
    // poll plus 4 polls from 25 to 100 %, which is 5 calls in all.
    reader.emulator.failNext("GetImageAutoLearnResult", Fault::ExceptionReply);
    reader.manager->StartImageAutolearn(20000);
    QTRY_COMPARE(reader.log().count("Percent(100,1)"), 1);
    QVERIFY(messages.contains("GetImageAutoLearnResult failed : "));
    QCOMPARE(reader.emulator.callCount("GetImageAutoLearnResult"), 5);
}

QTEST_MAIN(tst_DeviceAutoLearn)
#include "tst_deviceautolearn.moc"

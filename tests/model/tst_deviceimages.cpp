// Images and results from the reader: the polled and the pushed image cycle, single
// acquisitions and fetches, pictures sent for decoding, statistics and diagnostics.

#include "tests/model/ReaderFixture.h" // first: generated protocol headers

#include "model/ThreadStart.h"

#include <QAbstractEventDispatcher>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include "Slack.h"

#include <cstring>

using fixture::Reader;
using fixture::Store;
using test::Fault;
using test::ReaderEmulator;

namespace {

// Builds the reply used on every poll: two entries listed with key 20000 first, each a 32x24 grey
// picture, with the second entry built from sequence + 1 and only key 10000 carrying a QR code
// "A". Tests that use it expect ImageReady for 10000 before 20000, so the listing order here is
// what shows that results come out in ascending key order.
thrift::ResultCollector twoGroups(int sequence)
{
    return ReaderEmulator::collector(
        {{20000, ReaderEmulator::decodedEntry(ReaderEmulator::grayImage(32, 24, sequence), {})},
         {10000, ReaderEmulator::decodedEntry(ReaderEmulator::grayImage(32, 24, sequence + 1),
                                              {ReaderEmulator::code(thrift::QR, "A")})}});
}

// A picture whose grey value tells where a pixel came from.
QImage gradient(int width, int height)
{
    // Format_Grayscale8 holds one byte per pixel, so scanLine(y)[x] is pixel x of row y. The
    // modulo keeps each value within a byte, and the factor 7 on y makes rows differ. For example,
    // pixel (18, 16) gets (18 + 112) % 251 = 130.
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.scanLine(y)[x] = uchar((x + 7 * y) % 251);
    return image;
}

// The picture and protocol image of a stored result against the entry the reader sent.
bool sameAsSent(const model::ImageResult& result, const thrift::ImageDecodingResult& sent)
{
    // Checks the cheap properties first: protocol image equality, picture size, 8-bit grey format
    // and code count. Any mismatch ends the check before pixels are compared.
    const thrift::Image& image = sent.image;
    if (!(result.raw == image) || result.image.size() != QSize(image.width, image.height)
        || result.image.format() != QImage::Format_Grayscale8 || result.codes.size() != int(sent.imageResult.size()))
        return false;
    // Compares row by row, not as one block: QImage aligns each scan line to 4 bytes, while
    // rawData packs width bytes per row. A 641-wide picture has 644-byte scan lines, but its rows
    // start 641 bytes apart in rawData, so only the first width bytes of each line are compared.
    for (int y = 0; y < image.height; ++y)
        if (std::memcmp(result.image.constScanLine(y), image.rawData.data() + size_t(y) * size_t(image.width),
                        size_t(image.width))
            != 0)
            return false;
    // Codes must match the sent entry one for one, in the same order.
    for (int i = 0; i < result.codes.size(); ++i)
        if (result.codes[i].content.toStdString() != sent.imageResult[size_t(i)].codeContent)
            return false;
    return true;
}

uchar pixelOf(const thrift::Image& image, int x, int y)
{
    // Reads from tightly packed row-major data. The size_t casts keep y * width from overflowing
    // int on large pictures.
    return uchar(image.rawData[size_t(y) * size_t(image.width) + size_t(x)]);
}

} // namespace

// Each test slot builds its own Reader, and where needed a Store, so no connection, emulator state
// or stored result carries over from one slot to the next.
class tst_DeviceImages : public QObject
{
    Q_OBJECT

private slots:
    // Creates the TaskManager singleton before the first test function runs.
    void initTestCase() { model::TaskManager::Instance(); }

    void pollCycle();
    void pollFailureSkipsStatistics();
    void pollNotReadyStoresNothing();
    void singleFetch();
    void heldResultsSurviveLaterPolls_data();
    void heldResultsSurviveLaterPolls();

    void pushCycle();
    void pushStopFinishesWhenHandshakeFails();
    void failedHandshakeAtStart();

    void acquireImage_data();
    void acquireImage();
    void acquireImageWithoutGroups();
    void workerCallRunsNoOtherQueuedWork_data();
    void workerCallRunsNoOtherQueuedWork();

    void extraImageCrop_data();
    void extraImageCrop();
    void extraImageFromFile();
    void unreadableFileSendsEmptyImage();

    void statisticsFailureKeepsWhatWasRead();
    void resetsWithoutDeviceDoNotThrow();
};

void tst_DeviceImages::pollCycle()
{
    Reader reader;
    Store store;
    reader.emulator.setImageResultGenerator(twoGroups);
    reader.emulator.setReply("GetStatistics", std::string("S"));
    reader.emulator.setReply("GetDiagnostics", std::string("D"));
    QVERIFY(reader.connect());
    // The record and the log are cleared after connecting, so the checks below see only what the
    // cycle itself did.
    reader.emulator.clearRecord();
    reader.log().clear();

    reader.manager->StartImageRecordCycle();
    QVERIFY(reader.registry->IsRunning(model::kImageResultsJob));
    // In the polled cycle, statistics come from the image job after each poll, so the separate
    // statistics job must stay off.
    QVERIFY(!reader.registry->IsRunning(model::kStatisticsDiagnosticsJob));
    QVERIFY(reader.emulator.waitForCall("GetImageAndResult", 5));
    reader.manager->StopImageRecordCycle();
    // Stopping only requests the end of the job. QTRY waits until the job reports jobStopped(0)
    // before the record is read.
    QTRY_COMPARE(reader.log().count("jobStopped(0)"), 1);

    // Start: last statistics read and reset, then the handshake.
    const QStringList operations = reader.operations();
    // Five operations are expected before the first poll, and the handshake comes after the reset.
    QCOMPARE(operations.mid(0, 5), (QStringList{"GetStatistics", "GetDiagnostics", "ResetStatistics",
                                                "ResetDiagnostics", "HandshakeOnSwitchTriggerMode"}));
    QCOMPARE(reader.emulator.lastCall("HandshakeOnSwitchTriggerMode").arg<bool>(), true);
    // Every poll: results with attIndex 0, then statistics and diagnostics.
    const int polls = reader.emulator.callCount("GetImageAndResult");
    // Each poll takes three operations starting at index 5. With 6 polls, the triples start at 5,
    // 8, … 20, and the stop sequence begins at index 23.
    for (int i = 5; i < 5 + 3 * polls; i += 3)
        QCOMPARE(operations.mid(i, 3), (QStringList{"GetImageAndResult", "GetStatistics", "GetDiagnostics"}));
    for (const test::ReceivedCall& call : reader.emulator.calls("GetImageAndResult"))
        QCOMPARE(call.arg<int32_t>(), 0);
    // Stop: the last statistics once more, then the reset.
    QCOMPARE(operations.mid(5 + 3 * polls),
             (QStringList{"GetStatistics", "GetDiagnostics", "ResetStatistics", "ResetDiagnostics"}));

    // Results in ascending key order, each announced after it was stored.
    const QStringList ready = reader.log().only("ImageReady");
    // Two ImageReady per poll, one for each group in twoGroups. Key 10000 always comes before key
    // 20000, although twoGroups lists 20000 first.
    QCOMPARE(ready.size(), 2 * polls);
    for (int i = 0; i < ready.size(); i += 2)
        QCOMPARE(ready.mid(i, 2), (QStringList{"ImageReady(10000,0,1)", "ImageReady(20000,0,1)"}));
    // One report per poll plus one each from the start and stop reads. The first one carries the S
    // and D replies set above.
    QCOMPARE(reader.log().only("StatisticsDiagnosticsReady").size(), polls + 2);
    QCOMPARE(reader.log().only("StatisticsDiagnosticsReady").first(), QString("StatisticsDiagnosticsReady(S,D)"));
    // History grows with each poll but is capped at kMaxHistory.
    QCOMPARE(Store::group(10000)->GetHistory().size(), std::min(polls, ImageSettingGroup::kMaxHistory));
    QVERIFY(Store::group(10000)->GetResult()->decodeOk);
    QCOMPARE(Store::group(10000)->GetResult()->codes.size(), 1);
    QVERIFY(Store::group(20000)->GetResult());

    // After the stop, no more polls may happen. A 100 ms wait gives a stray poll the chance to
    // show up in the count.
    const int after = reader.emulator.callCount("GetImageAndResult");
    QTest::qWait(100);
    QCOMPARE(reader.emulator.callCount("GetImageAndResult"), after);
}

void tst_DeviceImages::pollFailureSkipsStatistics()
{
    Reader reader;
    Store store;
    QVERIFY(reader.connect());
    reader.emulator.clearRecord();
    // The fault is armed after clearRecord, so the first recorded GetImageAndResult is the one
    // that fails.
    reader.emulator.failNext("GetImageAndResult", Fault::Drop);
    reader.manager->StartImageRecordCycle();
    QVERIFY(reader.emulator.waitForCall("GetImageAndResult", 3));
    reader.manager->StopImageRecordCycle();
    QTRY_COMPARE(reader.log().count("jobStopped(0)"), 1);

    QCOMPARE(reader.log().count("UnexpectedBehavior(Get Image And Result Failed!)"), 1);
    const QStringList operations = reader.operations();
    // A dropped poll is reported once, and the job moves straight on to the next poll without
    // reading statistics. Statistics follow only the poll that succeeds.
    const int failed = operations.indexOf("GetImageAndResult");
    QCOMPARE(operations.at(failed + 1), QString("GetImageAndResult"));
    QCOMPARE(operations.at(failed + 2), QString("GetStatistics"));
}

void tst_DeviceImages::pollNotReadyStoresNothing()
{
    Reader reader;
    Store store;
    fixture::MessageLog messages;
    QVERIFY(reader.connect());
    reader.log().clear();
    // An empty collector marked NewResultNotReady. The fetch runs synchronously, so everything can
    // be checked right after the call.
    reader.emulator.queueReply("GetImageAndResult", ReaderEmulator::collector({}, thrift::NewResultNotReady));
    reader.manager->GetImageAndResult(10000);
    QVERIFY(messages.contains("Failed to get image from server"));
    QCOMPARE(reader.log().only("ImageReady").size(), 0);
    // Even with nothing stored, statistics are read twice, the same count as the singleFetch
    // sequence.
    QCOMPARE(reader.log().only("StatisticsDiagnosticsReady").size(), 2);
    QVERIFY(!Store::group(10000)->GetResult());
}

void tst_DeviceImages::singleFetch()
{
    Reader reader;
    Store store;
    reader.emulator.setImageResultGenerator(twoGroups);
    QVERIFY(reader.connect());
    reader.emulator.clearRecord();
    reader.log().clear();

    // The group passed in is not forwarded. The request carries attIndex 0, and the stored groups
    // come from the reply's keys rather than from 30000.
    reader.manager->GetImageAndResult(30000);
    QCOMPARE(reader.emulator.lastCall("GetImageAndResult").arg<int32_t>(), 0);
    // A single fetch reads statistics after the results and again before resetting them, so each
    // pair appears twice.
    QCOMPARE(reader.operations(), (QStringList{"GetImageAndResult", "GetStatistics", "GetDiagnostics", "GetStatistics",
                                               "GetDiagnostics", "ResetStatistics", "ResetDiagnostics"}));
    QCOMPARE(reader.log().only("ImageReady"), (QStringList{"ImageReady(10000,0,1)", "ImageReady(20000,0,1)"}));
}

void tst_DeviceImages::heldResultsSurviveLaterPolls_data()
{
    QTest::addColumn<QList<QSize>>("sizes");
    QTest::addColumn<QList<int>>("codeCounts");
    QTest::addColumn<bool>("holdAll");

    // Pictures shrink after larger ones, so a buffer left from a big picture may be reused for a
    // smaller one. Code counts vary from 0 to 3 across the polls.
    const QList<QSize> shrinking{{640, 480}, {320, 240}, {640, 480}, {300, 220}, {640, 480}};
    // Odd widths give the pictures padded scan lines; the protocol rows have none.
    const QList<QSize> odd{{641, 401}, {640, 480}, {333, 250}, {641, 401}, {17, 5}};
    // With holdAll false, only the results of even-numbered polls are kept alive.
    QTest::newRow("smaller after larger, all held") << shrinking << QList<int>{2, 0, 1, 3, 0} << true;
    QTest::newRow("smaller after larger, every other let go") << shrinking << QList<int>{0, 3, 0, 1, 2} << false;
    QTest::newRow("odd widths, all held") << odd << QList<int>{1, 1, 0, 2, 0} << true;
    QTest::newRow("odd widths, every other let go") << odd << QList<int>{3, 0, 2, 0, 1} << false;
}

void tst_DeviceImages::heldResultsSurviveLaterPolls()
{
    QFETCH(QList<QSize>, sizes);
    QFETCH(QList<int>, codeCounts);
    QFETCH(bool, holdAll);

    Reader reader;
    Store store;
    QVERIFY(reader.connect());
    std::vector<thrift::ImageDecodingResult> sent;
    std::vector<std::shared_ptr<const model::ImageResult>> held;
    // Each pass queues one reply holding only group 10000 and fetches it synchronously. The stored
    // result is checked before the next poll can touch any buffer.
    for (int i = 0; i < sizes.size(); ++i) {
        std::vector<thrift::BarcodeResult> codes;
        for (int c = 0; c < codeCounts[i]; ++c)
            codes.push_back(ReaderEmulator::code(thrift::QR, "P" + std::to_string(i) + "C" + std::to_string(c)));
        sent.push_back(
            ReaderEmulator::decodedEntry(ReaderEmulator::grayImage(sizes[i].width(), sizes[i].height(), i + 1), codes));
        reader.emulator.queueReply("GetImageAndResult", ReaderEmulator::collector({{10000, sent.back()}}));
        reader.manager->GetImageAndResult(10000);

        std::shared_ptr<const model::ImageResult> result = Store::group(10000)->GetResult();
        QVERIFY(result);
        QVERIFY2(sameAsSent(*result, sent.back()), qPrintable(QString("poll %1").arg(i)));
        // A result let go returns its buffers, which the next polls read into.
        held.push_back(holdAll || i % 2 == 0 ? result : nullptr);
    }

    // After all polls, every result still held must match what was sent for its poll, however
    // later polls reused memory.
    for (size_t i = 0; i < held.size(); ++i)
        if (held[i])
            QVERIFY2(sameAsSent(*held[i], sent[i]), qPrintable(QString("held result %1").arg(i)));
    const QList<QImage> history = Store::group(10000)->GetHistory();
    // One history picture per poll in this test, in poll order, so history[i] pairs with sent[i].
    QCOMPARE(history.size(), sizes.size());
    for (int i = 0; i < history.size(); ++i) {
        // Wraps the history picture in an ImageResult, with raw data and codes copied from the
        // sent entry. sameAsSent then fails only if the picture's pixels, size or format differ.
        model::ImageResult shown;
        shown.image = history[i];
        shown.raw = sent[size_t(i)].image;
        shown.codes.resize(int(sent[size_t(i)].imageResult.size()));
        for (int c = 0; c < shown.codes.size(); ++c)
            shown.codes[c].content = QString::fromStdString(sent[size_t(i)].imageResult[size_t(c)].codeContent);
        QVERIFY2(sameAsSent(shown, sent[size_t(i)]), qPrintable(QString("history picture %1").arg(i)));
    }
}

void tst_DeviceImages::pushCycle()
{
    Reader reader;
    Store store;
    reader.emulator.setPushMode(true);
    // The period is set before connecting, so the statistics job polls every 50 ms while the
    // reader pushes.
    reader.manager->SetJobPeriod(model::kStatisticsDiagnosticsJob, 50);
    QVERIFY(reader.connect());
    reader.emulator.clearRecord();
    reader.log().clear();

    reader.manager->StartImageRecordCycle();
    // Starting in push mode switches the trigger mode and runs the statistics job in place of the
    // image job.
    QCOMPARE(reader.log().only("SwitchTriggerMode"), QStringList{"SwitchTriggerMode(1)"});
    QVERIFY(!reader.registry->IsRunning(model::kImageResultsJob));
    QVERIFY(reader.registry->IsRunning(model::kStatisticsDiagnosticsJob));
    // Job 1 reads the statistics while the reader pushes.
    QVERIFY(reader.emulator.waitForCall("GetStatistics", 3));

    const thrift::ResultCollector pushed = ReaderEmulator::collector(
        {{30000, ReaderEmulator::decodedEntry(ReaderEmulator::grayImage(16, 12, 3), {})},
         {10000, ReaderEmulator::decodedEntry(ReaderEmulator::grayImage(16, 12, 4),
                                              {ReaderEmulator::code(thrift::QR, "P")})}});
    const test::PushOutcome outcome = reader.emulator.pushImageResult(pushed);
    QVERIFY2(outcome.delivered, outcome.error.c_str());
    QVERIFY(outcome.answer);
    // Pushed results arrive asynchronously. As with polling, key 10000 is announced before 30000,
    // although the push lists 30000 first.
    QTRY_COMPARE(reader.log().only("ImageReady"), (QStringList{"ImageReady(10000,0,1)", "ImageReady(30000,0,1)"}));
    QCOMPARE(Store::group(10000)->GetResult()->codes.value(0).content, QString("P"));
    QCOMPARE(Store::group(30000)->GetHistory().size(), 1);
    // In push mode the model never polls for results.
    QCOMPARE(reader.emulator.callCount("GetImageAndResult"), 0);

    // The record is cleared first, so front() is the handshake sent by the stop.
    reader.emulator.clearRecord();
    reader.manager->StopImageRecordCycle();
    QCOMPARE(reader.emulator.calls("HandshakeOnSwitchTriggerMode").front().arg<bool>(), false);
    QVERIFY(!reader.registry->IsRunning(model::kStatisticsDiagnosticsJob));
    QCOMPARE(reader.log().only("SwitchTriggerMode"), (QStringList{"SwitchTriggerMode(1)", "SwitchTriggerMode(0)"}));
    QTRY_COMPARE(reader.log().count("jobStopped(0)"), 1);
    // The reset after a push stop may arrive later, so the test waits for it.
    QVERIFY(reader.emulator.waitForCall("ResetDiagnostics"));

    // Outside push mode a push is answered and dropped.
    fixture::MessageLog messages;
    const test::PushOutcome late = reader.emulator.pushImageResult(pushed);
    QVERIFY(late.delivered && late.answer);
    QVERIFY(messages.contains("[model::DeviceCallback::SendImageAndResult] callback is not set"));
    // Gives any handling still queued for the late push time to run, before checking that nothing
    // more was stored or announced.
    QTest::qWait(50);
    QCOMPARE(reader.log().only("ImageReady").size(), 2);
    QCOMPARE(Store::group(30000)->GetHistory().size(), 1);
}

void tst_DeviceImages::pushStopFinishesWhenHandshakeFails()
{
    Reader reader;
    reader.emulator.setPushMode(true);
    QVERIFY(reader.connect());
    reader.manager->StartImageRecordCycle();
    QVERIFY(reader.registry->IsRunning(model::kStatisticsDiagnosticsJob));

    // The handshake fails on the way out. The stop must still end the statistics job, switch the
    // trigger mode back and report jobStopped.
    reader.emulator.failNext("HandshakeOnSwitchTriggerMode", Fault::ExceptionReply);
    reader.manager->StopImageRecordCycle();
    QVERIFY(!reader.registry->IsRunning(model::kStatisticsDiagnosticsJob));
    QCOMPARE(reader.log().only("SwitchTriggerMode"), (QStringList{"SwitchTriggerMode(1)", "SwitchTriggerMode(0)"}));
    QTRY_COMPARE(reader.log().count("jobStopped(0)"), 1);

    // The next cycle starts normally.
    reader.emulator.setPushMode(false);
    // A later start in poll mode runs the image job, so the failed stop left nothing behind that
    // blocks the next cycle.
    reader.manager->StartImageRecordCycle();
    QVERIFY(reader.registry->IsRunning(model::kImageResultsJob));
}

void tst_DeviceImages::failedHandshakeAtStart()
{
    Reader reader;
    QVERIFY(reader.connect());
    reader.log().clear();
    reader.emulator.failNext("HandshakeOnSwitchTriggerMode", Fault::ExceptionReply);
    reader.manager->StartImageRecordCycle();
    // A handshake fault at start leaves no job running among types 0 to 6.
    for (int type = 0; type < 7; ++type)
        QVERIFY(!reader.registry->IsRunning(type));
    // Reported once the caller is back in its event loop.
    QCOMPARE(reader.log().only("UnexpectedBehavior").size(), 0);
    QTRY_COMPARE(reader.log().only("UnexpectedBehavior"),
                 QStringList{"UnexpectedBehavior(Get Image And Result Failed!)"});

    // Stopping the cycle that never ran still ends it.
    reader.manager->StopImageRecordCycle();
    QTRY_COMPARE(reader.log().count("jobStopped(0)"), 1);
}

void tst_DeviceImages::acquireImage_data()
{
    QTest::addColumn<int>("returnType");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("message");
    // Only a Success reply with a valid format stores the picture. ActionNotAllowed fails on the
    // return type, and the Invalid format fails when the client builds the picture. Each failure
    // has its own logged message.
    QTest::newRow("picture") << int(thrift::Success) << int(thrift::Grayscale8) << true << "";
    QTest::newRow("not allowed") << int(thrift::ActionNotAllowed) << int(thrift::Grayscale8) << false
                                 << "Failed to get image from server";
    QTest::newRow("no format") << int(thrift::Success) << int(thrift::Invalid) << false
                               << "(Client) failed to create image to hold device data";
}

void tst_DeviceImages::acquireImage()
{
    QFETCH(int, returnType);
    QFETCH(int, format);
    QFETCH(bool, stored);
    QFETCH(QString, message);

    Reader reader;
    Store store;
    fixture::MessageLog messages;
    QVERIFY(reader.connect());
    reader.emulator.clearRecord();
    reader.log().clear();

    thrift::AcquireImageResult reply;
    reply.returnType = thrift::ReturnType(returnType);
    thrift::Image image = ReaderEmulator::grayImage(40, 30, 9);
    image.format = thrift::ImageFormat(format);
    // __set_image also marks the optional image field as present, so the reply carries the picture
    // in every row.
    reply.__set_image(image);
    reader.emulator.queueReply("AcquireImage", reply);

    reader.manager->AcquireImage(20000);
    // Acquiring sends only AcquireImage, with no statistics read or reset, and passes the group
    // number through unchanged.
    QCOMPARE(reader.operations(), QStringList{"AcquireImage"});
    QCOMPARE(reader.emulator.lastCall("AcquireImage").arg<int32_t>(), 20000);
    const auto selected = view::SettingGroupManager::Instance()->GetSelectedGroup();
    if (stored) {
        QCOMPARE(reader.log().all(), QStringList{"ImageReady(20000,0,0)"});
        const auto result = Store::group(20000)->GetResult();
        QVERIFY(result);
        QCOMPARE(result->image.size(), QSize(40, 30));
        // An acquired picture is stored undecoded, yet it still adds one history entry.
        QVERIFY(!result->decoded);
        QCOMPARE(Store::group(20000)->GetHistory().size(), 1);
        // The selected group keeps the picture as its protocol image.
        QCOMPARE(selected->GetImage().rawData, image.rawData);
    } else {
        QCOMPARE(reader.log().all(), QStringList());
        QVERIFY(!Store::group(20000)->GetResult());
        // On failure, neither the group store nor the selected group receives the picture.
        QVERIFY(selected->GetImage().rawData.empty());
        QVERIFY(messages.contains(message));
    }
}

void tst_DeviceImages::acquireImageWithoutGroups()
{
    Reader reader;
    // Runs with every setting group cleared and no Store fixture. Acquiring must still announce
    // the picture.
    view::SettingGroupManager::Instance()->Clear();
    QVERIFY(reader.connect());
    reader.log().clear();
    reader.manager->AcquireImage(20000);
    QCOMPARE(reader.log().all(), QStringList{"ImageReady(20000,0,0)"});
}

void tst_DeviceImages::workerCallRunsNoOtherQueuedWork_data()
{
    // Each row runs a different worker-thread call. The test fails if the call runs the event loop
    // and so executes other work queued on the same thread.
    QTest::addColumn<bool>("task");
    QTest::newRow("AcquireImage") << false;
    QTest::newRow("DoTask capturing and decoding") << true;
}

void tst_DeviceImages::workerCallRunsNoOtherQueuedWork()
{
    QFETCH(bool, task);
    Reader reader;
    Store store;
    QVERIFY(reader.connect());
    struct Worker : QThread
    {
        // Quits and joins the thread, so it stops before the locals its lambdas capture by
        // reference go away.
        ~Worker() override
        {
            quit();
            wait();
        }
    } worker;
    // instance(&worker) returns null for a thread with no event dispatcher, so the worker must
    // have one before the invokeMethod below.
    model::StartWithEventDispatcher(worker);

    QMutex mutex;
    QStringList order;
    auto note = [&](const QString& step) {
        QMutexLocker lock(&mutex);
        order << step;
    };
    // BlockingQueuedConnection runs the lambda on the worker and blocks this thread until the
    // lambda returns.
    QMetaObject::invokeMethod(
        QAbstractEventDispatcher::instance(&worker),
        [&] {
            // Queued behind this call in the same thread, as a busy-dialog job would be.
            QMetaObject::invokeMethod(
                QAbstractEventDispatcher::instance(), [&] { note("queued"); }, Qt::QueuedConnection);
            if (task) {
                model::TaskFunc send = [](const std::string&) {};
                std::string content = "<x/>";
                reader.manager->DoTask(send, content, true, true);
            } else {
                reader.manager->AcquireImage(ReaderEmulator::kDefaultGroup);
            }
            note("call");
        },
        Qt::BlockingQueuedConnection);
    // "queued" runs on the worker after the blocking call returns, so the list is read under the
    // mutex and retried until both steps appear.
    QTRY_COMPARE(([&] {
                     QMutexLocker lock(&mutex);
                     return order;
                 }()),
                 (QStringList{"call", "queued"}));
    // In both rows the reader's AcquireImage is reached, so the ordering was checked around a real
    // device call.
    QVERIFY(reader.emulator.callCount("AcquireImage") > 0);
}

void tst_DeviceImages::extraImageCrop_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QRect>("sent");
    // The picture is centred-cropped to the store's 640x480. For 1280x960 the crop starts at
    // ((1280 − 640) / 2, (960 − 480) / 2) = (320, 240). A picture that is smaller in one dimension
    // keeps its full extent there: 1281x400 gives x = 641 / 2 = 320, y = 0 and height 400.
    QTest::newRow("larger both ways") << QSize(1280, 960) << QRect(320, 240, 640, 480);
    QTest::newRow("smaller") << QSize(600, 400) << QRect(0, 0, 600, 400);
    QTest::newRow("wider only") << QSize(1281, 400) << QRect(320, 0, 640, 400);
}

void tst_DeviceImages::extraImageCrop()
{
    QFETCH(QSize, picture);
    QFETCH(QRect, sent);

    Reader reader;
    // The store is set up with the default group and group 20000, using a 640x480 size, which the
    // extra picture is cropped to.
    Store store({ReaderEmulator::kDefaultGroup, 20000}, QSize(640, 480));
    QVERIFY(reader.connect());
    reader.emulator.clearRecord();
    reader.log().clear();

    reader.manager->SetExtraImage(gradient(picture.width(), picture.height()), 20012);
    // An extra picture is sent, decoded on the reader, and then followed by the same statistics
    // read and reset sequence as a single fetch.
    QCOMPARE(reader.operations(), (QStringList{"SetExtraImage", "GetResultOnExtraImage", "GetStatistics",
                                               "GetDiagnostics", "ResetStatistics", "ResetDiagnostics"}));
    const thrift::Image image = reader.emulator.lastCall("SetExtraImage").arg<thrift::Image>();
    QCOMPARE(image.width, sent.width());
    QCOMPARE(image.height, sent.height());
    QCOMPARE(int(image.format), int(thrift::Grayscale8));
    // Eight-bit grey, packed with no row padding.
    QCOMPARE(image.rawData.size(), size_t(sent.width() * sent.height()));
    const QImage source = gradient(picture.width(), picture.height());
    // QRect::bottomRight is (x + width − 1, y + height − 1), so the two checks cover both corners
    // of the crop. For the first row, (320, 240) maps to (320 + 1680) % 251 = 243.
    QCOMPARE(pixelOf(image, 0, 0), source.pixelColor(sent.topLeft()).red());
    QCOMPARE(pixelOf(image, sent.width() - 1, sent.height() - 1), source.pixelColor(sent.bottomRight()).red());
    QCOMPARE(reader.emulator.lastCall("GetResultOnExtraImage").arg<int32_t>(), 20012);

    // A picture from the history strip is not added to the history again.
    QCOMPARE(reader.log().only("ImageReady"), QStringList{"ImageReady(20012,1,1)"});
    // The result is stored in group 20000, although 20012 was passed in.
    QVERIFY(Store::group(20000)->GetResult());
    QCOMPARE(Store::group(20000)->GetHistory().size(), 0);
    // Sending the extra picture leaves the selected area at its full 640x480.
    QCOMPARE(view::SettingGroupManager::Instance()->SelectedRect(), QRect(0, 0, 640, 480));
}

void tst_DeviceImages::extraImageFromFile()
{
    Reader reader;
    Store store({ReaderEmulator::kDefaultGroup, 20000}, QSize(64, 48));
    QTemporaryDir dir;
    // The format comes from the contents, not from the name.
    const QString path = dir.filePath("picture.dat");
    // Saved as PNG under a .dat name.
    QVERIFY(gradient(100, 80).save(path, "PNG"));
    QVERIFY(reader.connect());
    reader.log().clear();

    reader.manager->SetExtraImage(path, 20000);
    const thrift::Image image = reader.emulator.lastCall("SetExtraImage").arg<thrift::Image>();
    // Cropping the 100x80 file to 64x48 starts at ((100 − 64) / 2, (80 − 48) / 2) = (18, 16). Its
    // first pixel is therefore gradient value (18 + 112) % 251 = 130.
    QCOMPARE(QSize(image.width, image.height), QSize(64, 48));
    QCOMPARE(pixelOf(image, 0, 0), uchar((18 + 7 * 16) % 251));
    QCOMPARE(reader.log().only("ImageReady"), QStringList{"ImageReady(20000,0,1)"});
    // Unlike a history picture, a file adds one history entry.
    QCOMPARE(Store::group(20000)->GetHistory().size(), 1);
}

void tst_DeviceImages::unreadableFileSendsEmptyImage()
{
    Reader reader;
    Store store;
    QVERIFY(reader.connect());
    // A file that cannot be read is still sent, as a 0x0 picture with format 0 and no data.
    reader.manager->SetExtraImage(QStringLiteral("/nonexistent/picture.png"), 20000);
    const thrift::Image image = reader.emulator.lastCall("SetExtraImage").arg<thrift::Image>();
    QCOMPARE(image.width, 0);
    QCOMPARE(image.height, 0);
    QCOMPARE(int(image.format), 0);
    QVERIFY(image.rawData.empty());
}

void tst_DeviceImages::statisticsFailureKeepsWhatWasRead()
{
    Reader reader;
    QVERIFY(reader.connect());
    reader.log().clear();
    reader.emulator.setReply("GetStatistics", std::string("S"));
    // Statistics succeed and diagnostics fail. The failure is reported once, and the report keeps
    // the statistics already read with empty diagnostics.
    reader.emulator.failNext("GetDiagnostics", Fault::ExceptionReply);
    reader.manager->GetImageAndResult(0);
    QCOMPARE(reader.log().only("UnexpectedBehavior"),
             QStringList{"UnexpectedBehavior(Acquire Statistics And Diagnostics Failed!)"});
    QCOMPARE(reader.log().only("StatisticsDiagnosticsReady").first(), QString("StatisticsDiagnosticsReady(S,)"));
}

void tst_DeviceImages::resetsWithoutDeviceDoNotThrow()
{
    // Never connected: none of these calls may throw, and each one logs or reports instead.
    Reader reader;
    fixture::MessageLog messages;
    reader.manager->ResetStatistics();
    reader.manager->ResetDiagnostics();
    QVERIFY(messages.contains("ResetStatistics failed : invalid workflow, empty device"));
    QVERIFY(messages.contains("ResetDiagnostics failed : invalid workflow, empty device"));
    // Only AcquireImage raises UnexpectedBehavior. Stopping and fetching without a device log
    // messages and report nothing.
    reader.manager->AcquireImage(0);
    reader.manager->StopImageRecordCycle();
    reader.manager->GetImageAndResult(0);
    QVERIFY(messages.contains("PollImageResult invalid operation"));
    QCOMPARE(reader.log().only("UnexpectedBehavior"), QStringList{"UnexpectedBehavior(Acquire Image Failed!)"});
    // None of these calls opens a connection to the emulator.
    QCOMPARE(reader.emulator.acceptedConnections(), 0);
}

// The class is declared in this .cpp file, so its Q_OBJECT meta code comes from including the
// generated moc file here.
QTEST_MAIN(tst_DeviceImages)
#include "tst_deviceimages.moc"

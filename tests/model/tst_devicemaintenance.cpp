// Parameters and maintenance: one setting as an XML fragment, the setting commit with
// capture and decode (DoTask), backups, uploads, factory reset and restart.

#include "tests/model/ReaderFixture.h" // first: generated protocol headers

#include "model/InvokeInThread.h"
#include "tests/model/QueuedSignalSpy.h"
#include "tests/support/ThriftTestUtil.h"

#include <QtTest>
#include "Slack.h"

#include <functional>

using fixture::Reader;
using fixture::Store;
using test::Fault;
using test::ReaderEmulator;

namespace {

// Picks which pair of DeviceManager calls backup and upload make; the data columns hold it as an
// int, so the helpers take int and treat any value other than Package as Configuration.
enum Transfer { Package, Configuration };

// Runs the reading direction of a transfer and fills out with what the reader sent back.
void backup(model::DeviceManager& manager, int kind, std::string& out)
{
    if (kind == Package)
        manager.GetDevicePakcage(out);
    else
        manager.RetrieveDeviceConfiguration(out);
}

// Runs the writing direction of a transfer and sends bytes to the reader.
void upload(model::DeviceManager& manager, int kind, std::string& bytes)
{
    if (kind == Package)
        manager.SetDevicePakcage(bytes);
    else
        manager.SendDeviceConfiguration(bytes);
}

// Builds the emulator's reply to a backup request. A result of 1 sets the optional result field to
// true and 0 sets it to false; any negative value leaves it unset, so packageReply(bytes, -1)
// yields a reply whose __isset.result stays false.
thrift::PackageType packageReply(const std::string& bytes, int result)
{
    thrift::PackageType reply;
    reply.pack = bytes;
    if (result >= 0)
        reply.__set_result(result == 1);
    return reply;
}

} // namespace

class tst_DeviceMaintenance : public QObject
{
    Q_OBJECT

private slots:
    // Creates the TaskManager singleton once, before the first test, so doTask can post work to
    // its workerThread.
    void initTestCase() { model::TaskManager::Instance(); }

    void setValueByXml_data();
    void setValueByXml();
    void setValueFailure();

    void backups_data();
    void backups();
    void uploads_data();
    void uploads();
    void factoryReset();
    void restart();
    void withoutReader_data();
    void withoutReader();

    void doTask_data();
    void doTask();
    void doTaskSignalsOnceWhateverHappens();
};

void tst_DeviceMaintenance::setValueByXml_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("length");
    // contengLength must be the UTF-8 byte count; here 57 ASCII characters give 57.
    QTest::newRow("57 bytes") << R"(<Exposure paramId="1210101"><value>150</value></Exposure>)" << 57;
    // Each of the two characters is three bytes in UTF-8.
    QTest::newRow("UTF-8") << QString::fromUtf8("<Name paramId=\"5\"><value>条码</value></Name>") << 46;
}

// Checks that SetValueByXML forwards the fragment unchanged with its byte length, and that a
// WrongParameterValue reply does not become a log entry.
void tst_DeviceMaintenance::setValueByXml()
{
    QFETCH(QString, content);
    QFETCH(int, length);

    Reader reader;
    fixture::MessageLog messages;
    QVERIFY(reader.connect());
    // Cleared after connecting so that entries from the connection itself do not count against the
    // empty-log check at the end.
    reader.log().clear();
    // A rejected value is not reported.
    reader.emulator.queueReply("SetParameterByXML", thrift::WrongParameterValue);

    // toStdString converts to UTF-8, so in the second row the sent string is 46 bytes although the
    // QString holds 42 characters (40 ASCII plus two three-byte ones).
    reader.manager->SetValueByXML(content.toStdString());
    const auto sent = reader.emulator.lastCall("SetParameterByXML").arg<test::ParameterXml>();
    QCOMPARE(sent.content, content.toStdString());
    QCOMPARE(sent.contengLength, length);
    // Ties the length field to the string actually sent, not only to the expected number.
    QCOMPARE(int(sent.content.size()), length);
    QVERIFY(messages.contains("thrift::DeviceServiceIf::SetParameterByXML"));
    QCOMPARE(reader.log().all(), QStringList());
}

// A dropped connection during a set logs one UnexpectedBehavior entry and a debug line; the set
// after it must work again without adding an entry.
void tst_DeviceMaintenance::setValueFailure()
{
    Reader reader;
    fixture::MessageLog messages;
    QVERIFY(reader.connect());
    reader.log().clear();
    // failNext affects only the next SetParameterByXML, so the second set below meets a normal
    // emulator.
    reader.emulator.failNext("SetParameterByXML", Fault::Drop);
    reader.manager->SetValueByXML("<a/>");
    QCOMPARE(reader.log().all(), QStringList{"UnexpectedBehavior(Set Value Failed!)"});
    QVERIFY(messages.contains("Unexpected behavior : "));
    // The next value goes through on a new connection.
    reader.manager->SetValueByXML("<b/>");
    // Still one entry, because the successful second set logs nothing.
    QCOMPARE(reader.log().all().size(), 1);
    QCOMPARE(reader.emulator.lastCall("SetParameterByXML").arg<test::ParameterXml>().content, std::string("<b/>"));
}

void tst_DeviceMaintenance::backups_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("result"); // -1: the reply does not carry it
    QTest::addColumn<bool>("success");
    // Three rows per kind. Success is true whenever the reply carries a result, whether that
    // result is true or false, and false only when the field is absent.
    for (int kind : {Package, Configuration}) {
        const char* name = kind == Package ? "package" : "configuration";
        QTest::addRow("%s, result true", name) << kind << 1 << true;
        QTest::addRow("%s, result false", name) << kind << 0 << true;
        QTest::addRow("%s, no result", name) << kind << -1 << false;
    }
}

void tst_DeviceMaintenance::backups()
{
    QFETCH(int, kind);
    QFETCH(int, result);
    QFETCH(bool, success);

    Reader reader;
    QVERIFY(reader.connect());
    reader.log().clear();
    // The explicit length keeps the bytes after the leading NUL, which the C-string constructor
    // would drop.
    const std::string bytes("\x00\x01\xff backup", 10);
    reader.emulator.queueReply(kind == Package ? "BackupPackage" : "BackupJobConfiguration",
                               packageReply(bytes, result));

    // Starts with a known value so the test can see that a failed backup leaves out untouched.
    std::string out = "previous";
    backup(*reader.manager, kind, out);
    // The bool argument prints as 1 or 0, giving for example "DataTransferFinished(1)" on success.
    QCOMPARE(reader.log().all(), QStringList{QStringLiteral("DataTransferFinished(%1)").arg(success)});
    QCOMPARE(out, success ? bytes : std::string("previous"));

    // A broken connection is a failure, too.
    reader.log().clear();
    // Drops the connection on the next backup call of the same kind.
    reader.emulator.failNext(kind == Package ? "BackupPackage" : "BackupJobConfiguration", Fault::Drop);
    backup(*reader.manager, kind, out);
    QCOMPARE(reader.log().all(), QStringList{"DataTransferFinished(0)"});
}

// answer is the ReturnType the reader replies with and fault is a test::Fault stored as an int;
// only Success without a fault counts as success.
void tst_DeviceMaintenance::uploads_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("success");
    for (int kind : {Package, Configuration}) {
        const char* name = kind == Package ? "package" : "configuration";
        QTest::addRow("%s accepted", name) << kind << int(thrift::Success) << int(Fault::None) << true;
        QTest::addRow("%s corrupted", name) << kind << int(thrift::CorruptedFile) << int(Fault::None) << false;
        QTest::addRow("%s, connection dropped", name) << kind << int(thrift::Success) << int(Fault::Drop) << false;
    }
}

void tst_DeviceMaintenance::uploads()
{
    QFETCH(int, kind);
    QFETCH(int, answer);
    QFETCH(int, fault);
    QFETCH(bool, success);

    Reader reader;
    QVERIFY(reader.connect());
    reader.log().clear();
    const char* operation = kind == Package ? "UploadPackage" : "UploadJobConfiguration";
    reader.emulator.queueReply(operation, thrift::ReturnType(answer));
    // When a fault is queued as well, the expected result is failure even though the queued answer
    // is Success, so the drop takes precedence.
    if (Fault(fault) != Fault::None)
        reader.emulator.failNext(operation, Fault(fault));

    // Each of the 300000 bytes holds i*31 truncated to char. Because 31 is odd, every block of 256
    // bytes holds each byte value once: index 9 gives 279, stored as 23, and index 0 gives a NUL.
    // A truncated or text-handled send would therefore not compare equal.
    std::string bytes(300000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 31);
    upload(*reader.manager, kind, bytes);
    QCOMPARE(reader.log().all(), QStringList{QStringLiteral("DataTransferFinished(%1)").arg(success)});
    // The outgoing PackageType must carry the whole payload and leave its result field unset.
    const auto sent = reader.emulator.lastCall(operation).arg<thrift::PackageType>();
    QVERIFY(sent.pack == bytes);
    QVERIFY(!sent.__isset.result);
}

// Reset sends SetDeviceEnvironment and reports the reader's answer through DataTransferFinished.
void tst_DeviceMaintenance::factoryReset()
{
    Reader reader;
    QVERIFY(reader.connect());
    reader.log().clear();
    reader.manager->Reset();
    QCOMPARE(reader.log().all(), QStringList{"DataTransferFinished(1)"});
    // returnType Success and nothing else.
    const auto sent = reader.emulator.lastCall("SetDeviceEnvironment").arg<thrift::DeviceNetEnvironment>();
    // Compares the serialized struct byte for byte, so any extra field the call set would change
    // the encoding and fail the check.
    QCOMPARE(test::encode(sent), test::wire("08 0001 00000000 00"));

    reader.log().clear();
    // A refusal from the reader turns the same call into a failure report.
    reader.emulator.queueReply("SetDeviceEnvironment", thrift::ActionNotAllowed);
    reader.manager->Reset();
    QCOMPARE(reader.log().all(), QStringList{"DataTransferFinished(0)"});
}

// RestartDevice is reported as finished without any answer from the reader.
void tst_DeviceMaintenance::restart()
{
    Reader reader;
    QVERIFY(reader.connect());
    reader.log().clear();
    // One-way: nothing is waited for.
    reader.emulator.setFault("RestartDevice", Fault::Silent);
    reader.manager->RestartDevice();
    // Success is logged even though the Silent fault means no reply ever comes.
    QCOMPARE(reader.log().all(), QStringList{"DataTransferFinished(1)"});
    // Confirms the request still reached the emulator; waitForCall allows for it arriving after
    // the log entry was made.
    QVERIFY(reader.emulator.waitForCall("RestartDevice"));
}

// One row per lambda in withoutReader's operations array, so the count of 7 has to follow that
// array.
void tst_DeviceMaintenance::withoutReader_data()
{
    QTest::addColumn<int>("operation");
    for (int i = 0; i < 7; ++i)
        QTest::addRow("operation %d", i) << i;
}

// Without connect, each DeviceManager operation only logs "invalid operation". There is no
// DataTransferFinished entry, no change to bytes and no connection attempt to the emulator.
void tst_DeviceMaintenance::withoutReader()
{
    QFETCH(int, operation);
    Reader reader;
    fixture::MessageLog messages;
    std::string bytes = "x";
    model::DeviceManager& m = *reader.manager;
    // The lambdas capture by reference, so bytes shows whether a read or a write would have
    // touched it.
    const std::function<void()> operations[] = {[&] { m.GetDevicePakcage(bytes); },
                                                [&] { m.SetDevicePakcage(bytes); },
                                                [&] { m.RetrieveDeviceConfiguration(bytes); },
                                                [&] { m.SendDeviceConfiguration(bytes); },
                                                [&] { m.Reset(); },
                                                [&] { m.RestartDevice(); },
                                                [&] { m.SetValueByXML("<a/>"); }};
    operations[operation]();
    QVERIFY(messages.contains("invalid operation"));
    QCOMPARE(reader.log().all(), QStringList());
    QCOMPARE(bytes, std::string("x"));
    QCOMPARE(reader.emulator.acceptedConnections(), 0);
}

// calls is the exact order of operations the emulator records for one DoTask.
void tst_DeviceMaintenance::doTask_data()
{
    QTest::addColumn<bool>("isCapture");
    QTest::addColumn<bool>("isDecode");
    QTest::addColumn<bool>("withHistory");
    QTest::addColumn<QStringList>("calls");
    // The six decode calls follow the acquisition, if there is one, in this fixed order.
    const QStringList decode{"SetExtraImage",  "GetResultOnExtraImage", "GetStatistics",
                             "GetDiagnostics", "ResetStatistics",       "ResetDiagnostics"};
    QTest::newRow("value only") << false << false << false << QStringList{"SetParameterByXML"};
    QTest::newRow("capture") << true << false << false << QStringList{"SetParameterByXML", "AcquireImage"};
    // With decode but no stored image, an image is acquired first; with a stored image, as in the
    // next row, none is.
    QTest::newRow("decode, empty history")
        << false << true << false << QStringList{"SetParameterByXML", "AcquireImage"} + decode;
    QTest::newRow("decode") << false << true << true << QStringList{"SetParameterByXML"} + decode;
    // Capture and decode together still acquire only once.
    QTest::newRow("capture and decode") << true << true << false
                                        << QStringList{"SetParameterByXML", "AcquireImage"} + decode;
}

// Runs DoTask on the TaskManager worker thread against group 20000. It checks the calls and their
// arguments, and that Signal_DoTask comes exactly once.
void tst_DeviceMaintenance::doTask()
{
    QFETCH(bool, isCapture);
    QFETCH(bool, isDecode);
    QFETCH(bool, withHistory);
    QFETCH(QStringList, calls);

    Reader reader;
    Store store;
    // AcquireImage and GetResultOnExtraImage are checked below to carry this group id, 20000.
    view::SettingGroupManager::Instance()->SelectGroup(20000);
    if (withHistory) {
        // An 8 by 6 grey image filled with 7 is kept both as a QImage and in the emulator's raw
        // form, so SetExtraImage can be compared with what the group stores.
        model::ImageResult stored;
        stored.paramId = 20000;
        stored.image = QImage(8, 6, QImage::Format_Grayscale8);
        stored.image.fill(7);
        stored.raw = ReaderEmulator::grayImage(8, 6, 7);
        view::SettingGroupManager::Instance()->AddImageResult(stored, false);
    }
    QVERIFY(reader.connect());
    // Cleared after connecting so that operations() lists only what DoTask causes.
    reader.emulator.clearRecord();
    reader.log().clear();

    // As the settings commit runs it: on the job-template manager's thread.
    model::DeviceManager* manager = reader.manager.get();
    // The sink forwards to SetValueByXML, which is why every row starts with SetParameterByXML.
    model::TaskFunc sink = [manager](const std::string& text) { manager->SetValueByXML(text); };
    std::string content = "<Exposure paramId=\"20101\"><value>7</value></Exposure>";
    // Signal_DoTask is emitted on the worker thread, hence the queued spy.
    QueuedSignalSpy done(manager, &model::DeviceManager::Signal_DoTask);
    helper::InvokeInThread(&model::TaskManager::Instance()->workerThread,
                           [&] { manager->DoTask(sink, content, isCapture, isDecode); });
    // Waits for the first emission, for up to the scaled ten seconds.
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, test::waitMs(10000));

    QCOMPARE(reader.operations(), calls);
    QCOMPARE(reader.emulator.lastCall("SetParameterByXML").arg<test::ParameterXml>().content, content);
    // An image is acquired on capture, or on decode when the group had no stored image.
    if (isCapture || (isDecode && !withHistory))
        QCOMPARE(reader.emulator.lastCall("AcquireImage").arg<int32_t>(), 20000);
    if (isDecode) {
        QCOMPARE(reader.emulator.lastCall("GetResultOnExtraImage").arg<int32_t>(), 20000);
        // The group's stored picture is decoded, without a new history entry.
        const auto sent = reader.emulator.lastCall("SetExtraImage").arg<thrift::Image>();
        // The picture sent for decoding is the group's current image, whether it was stored
        // beforehand or just acquired.
        QCOMPARE(sent.rawData, Store::group(20000)->GetImage().rawData);
        // The entry may arrive after Signal_DoTask, so it is polled, and it must appear exactly
        // once.
        QTRY_VERIFY(reader.log().count("ImageReady(20000,1,0)") == 1);
        QCOMPARE(Store::group(20000)->GetHistory().size(), 1);
    }
    // A short extra wait gives a second emission time to show up.
    QTest::qWait(50);
    QCOMPARE(done.count(), 1);
}

// Calls DoTask directly on the test thread, so each signal is counted at once. A throwing sink, an
// empty TaskFunc and a missing settings group must each still emit exactly once.
void tst_DeviceMaintenance::doTaskSignalsOnceWhateverHappens()
{
    Reader reader;
    QVERIFY(reader.connect());
    QSignalSpy done(reader.manager.get(), &model::DeviceManager::Signal_DoTask);
    std::string content = "<a/>";

    model::TaskFunc throwing = [](const std::string&) { throw std::runtime_error("sink failed"); };
    // The exception must not leave DoTask, or the test would abort at this line.
    reader.manager->DoTask(throwing, content, true, true);
    QCOMPARE(done.count(), 1);

    model::TaskFunc empty;
    // An empty TaskFunc still ends the task with one signal.
    reader.manager->DoTask(empty, content, false, false);
    QCOMPARE(done.count(), 2);

    // No image-settings group to decode for.
    view::SettingGroupManager::Instance()->Clear();
    // The sink does nothing here, so the cleared groups are all that set this call apart from a
    // normal one.
    model::TaskFunc sink = [](const std::string&) {};
    reader.manager->DoTask(sink, content, false, true);
    QCOMPARE(done.count(), 3);
}

QTEST_MAIN(tst_DeviceMaintenance)
#include "tst_devicemaintenance.moc"

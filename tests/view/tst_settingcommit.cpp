/*
 * Checks how single setting widgets made by CreateTaskWidget commit their values to the reader
 * emulator. It covers the exact fragment bytes and length sent, and that values pushed in are not
 * sent back. Capture and decode jobs must run behind a modal busy dialog that closes however the
 * job ends. A refused value must be put back before the refusal is told, and a teardown asked for
 * during a commit must wait for it. DialogWatch inspects the busy dialog from inside its modal
 * loop with polling timers. The emulator and device connection live for the whole run, while each
 * test gets a fresh fixture::Store and a cleared emulator record.
 */
#include "tests/model/ReaderFixture.h" // first: generated protocol headers

#include "SettingTestSupport.h"

#include "view/ProgressDialogEx.h"
#include "view/task/RangeSlider.h"
#include "view/task/SettingsActivity.h"
#include "view/task/TaskCheckBox.h"
#include "view/task/TaskFactory.h"
#include "view/task/TaskRangeSlider.h"
#include "view/task/TaskSlider.h"
#include "view/task/TaskTextBox.h"
#include "Slack.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <functional>

using settingtest::Element;

namespace {

model::TaskFunc readerSink()
{
    // Sends straight to the device manager, so widgets built with it reach the emulator as
    // SetParameterByXML calls.
    return [](const std::string& fragment) { model::DeviceManager::Instance()->SetValueByXML(fragment); };
}

std::string fragmentOf(const QString& setting, const QString& value)
{
    // The exact text expected on the wire: Job, Settings, the tag and its value, with two-space
    // indents and a closing newline, encoded as UTF-8.
    return QString("<Job>\n  <Settings>\n    <%1>\n      <value>%2</value>\n    </%1>\n  </Settings>\n</Job>\n")
        .arg(setting, value)
        .toUtf8()
        .toStdString();
}

QString setting(const QString& tag, const QString& attributes, const QString& values)
{
    // Every setting here shares paramId 1211001; tag names the element, and attributes choose the
    // widget and datatype.
    return QStringLiteral("<%1 paramId=\"1211001\" enable=\"true\" name=\"Caption\" cname=\"标题\" %2>%3</%1>")
        .arg(tag, attributes, values);
}

template <class T>
std::unique_ptr<T> make(const QString& xml)
{
    const Element element(xml);
    // Built with no list types, so list settings go through the full call used by the data-driven
    // tests instead.
    QObject* made = CreateTaskWidget("/Job/Settings/" + element.element.tagName(), element.element, nullptr, 300,
                                     readerSink());
    auto* typed = qobject_cast<T*>(made);
    // A widget of another kind is deleted and a null pointer returned, which callers check with
    // QVERIFY.
    if (!typed)
        delete made;
    return std::unique_ptr<T>(typed);
}

// Watches the busy dialog of a device job from inside its modal loop.
struct DialogWatch
{
    // A QPointer, so the test can see that the dialog is gone after the job.
    QPointer<view::ProgressDialogEx> dialog;
    bool frameless = false;
    QSize size;
    QString label;
    // True when pressing Escape did not close the dialog.
    bool visibleAfterEscape = false;
    // True when no timer under the dialog is running after setTimeout(1).
    bool timerIdle = false;
    // Set when the watchdog had to reject a dialog left open.
    bool forcedClosed = false;
    // Parent of the watch's timers: a dialog that never shows must not leave them running
    // into the next test, pointing at a watch that is gone.
    QObject timers;

    // Looks at the dialog once it shows; `act` runs then. A dialog still open after the
    // watchdog is closed so a fault fails the test instead of hanging it.
    void arm(std::function<void(view::ProgressDialogEx*)> act = {})
    {
        // Polls every 10 ms, because the commit holds the test inside the dialog's modal loop,
        // where only timers and events run.
        auto* poll = new QTimer(&timers);
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, act] {
            auto* shown = qobject_cast<view::ProgressDialogEx*>(QApplication::activeModalWidget());
            if (!shown)
                return;
            // Only the first dialog shown is looked at; stopping and deleting the poll leaves
            // later dialogs unseen.
            poll->stop();
            poll->deleteLater();
            dialog = shown;
            frameless = shown->windowFlags().testFlag(Qt::FramelessWindowHint);
            size = shown->size();
            if (auto* text = shown->findChild<QLabel*>())
                label = text->text();
            QTest::keyClick(shown, Qt::Key_Escape);
            visibleAfterEscape = shown->isVisible();
            // Shortened time-outs reach a dialog that was never given one.
            shown->setTimeout(1);
            timerIdle = true;
            for (QTimer* timer : shown->findChildren<QTimer*>())
                timerIdle = timerIdle && !timer->isActive();
            if (act)
                act(shown);
        });
        poll->start(10);
        // After 8 s a busy dialog still open is rejected. Both timers are children of timers,
        // which is declared last and so destroyed first when the watch goes, before the fields the
        // lambdas write.
        QTimer::singleShot(8000, &timers, [this] {
            if (auto* open = qobject_cast<view::ProgressDialogEx*>(QApplication::activeModalWidget())) {
                forcedClosed = true;
                open->reject();
            }
        });
    }
};

using Edit = std::function<void(QWidget*)>;
// What a widget shows, as text.
using Shown = std::function<QString(QWidget*)>;

} // namespace

// Registered so the lambda types can be QTest data columns.
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(Shown)

class TestSettingCommit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void commitSendsTheFragmentBytes_data();
    void commitSendsTheFragmentBytes();
    void pushedValuesAreNotSent();
    void captureRunsBehindTheBusyDialog();
    void busyDialogClosesHoweverTheJobEnds_data();
    void busyDialogClosesHoweverTheJobEnds();
    void refusedValueIsPutBackThenTold_data();
    void refusedValueIsPutBackThenTold();
    void mismatchedKindIsNotSent();
    void teardownQueuedInsideCommitWaitsForIt();

private:
    test::ReaderEmulator m_emulator;
    std::unique_ptr<fixture::Store> m_store;
};

void TestSettingCommit::initTestCase()
{
    // The task manager is created before the device connection is brought up.
    model::TaskManager::Instance();
    m_emulator.start();
    model::DeviceManager* manager = model::DeviceManager::Instance();
    manager->SetJobPeriod(model::kHeartBeatJob, 3600 * 1000);
    QVERIFY(manager->Init(fixture::makeDevice(m_emulator.port())));
}

void TestSettingCommit::init()
{
    // A fresh store for each test, replacing the previous test's one.
    m_store = std::make_unique<fixture::Store>();
    m_emulator.clearFaults();
    m_emulator.clearRecord();
}

void TestSettingCommit::cleanupTestCase()
{
    // The store goes before the reader disconnects.
    m_store.reset();
    model::DeviceManager::Instance()->Disconnect();
    m_emulator.stop();
}

// Each row edits one widget once and gives the exact fragment the reader must receive.
void TestSettingCommit::commitSendsTheFragmentBytes_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("expected");

    QTest::newRow("boolean") << setting("Flag", "widget=\"checkbox\" datatype=\"boolean\"", "<value>0</value>")
                             << Edit([](QWidget* w) { static_cast<view::TaskCheckBox*>(w)->checkBox->click(); })
                             << QString::fromStdString(fragmentOf("Flag", "1"));
    // stepUp moves the integer from 10 by its step of 10 to 20.
    QTest::newRow("integer") << setting(
        "Level", "widget=\"slider\" datatype=\"integer\" min=\"0\" max=\"90\" step=\"10\"", "<value>10</value>")
                             << Edit([](QWidget* w) { static_cast<view::TaskSlider*>(w)->spinBox->stepUp(); })
                             << QString::fromStdString(fragmentOf("Level", "20"));
    QTest::newRow("list") << setting("Mode", "widget=\"combobox\" datatype=\"list\"", "<value>0</value>")
                          << Edit([](QWidget* w) { w->findChild<QComboBox*>()->setCurrentIndex(2); })
                          << QString::fromStdString(fragmentOf("Mode", "2"));
    // XML special characters in a string must arrive escaped as entities.
    QTest::newRow("escaped string") << setting(
        "Name", "widget=\"textbox\" datatype=\"string\"",
        "<value>x</value>") << Edit([](QWidget* w) {
        auto* box = static_cast<view::TaskTextBox*>(w);
        box->lineEdit->setText("Line <3> & \"Co\"");
        emit box->lineEdit->editingFinished();
    }) << QString::fromStdString(fragmentOf("Name", "Line &lt;3&gt; &amp; &quot;Co&quot;"));
    // Typed as input, so the byte check covers text that takes more UTF-8 bytes than characters.
    QTest::newRow("chinese typed") << setting("Name", "widget=\"textbox\" datatype=\"string\"", "<value></value>")
                                   << Edit([](QWidget* w) {
                                          auto* box = static_cast<view::TaskTextBox*>(w);
                                          settingtest::typeText(box->lineEdit, QString::fromUtf8("读码器"));
                                          emit box->lineEdit->editingFinished();
                                      })
                                   << QString::fromStdString(fragmentOf("Name", QString::fromUtf8("读码器")));
}

void TestSettingCommit::commitSendsTheFragmentBytes()
{
    QFETCH(QString, xml);
    QFETCH(Edit, edit);
    QFETCH(QString, expected);
    const Element element(xml);
    view::ListTypes types;
    // Mode's list type gives the combo box the entries 0 to 2, so setCurrentIndex(2) has an entry
    // to pick.
    settingtest::addListType(types, "Mode", {{0, "Off"}, {1, "On"}, {2, "Auto"}});
    std::unique_ptr<QObject> made(
        CreateTaskWidget("/Job/Settings/" + element.element.tagName(), element.element, &types, 300, readerSink()));
    auto* widget = qobject_cast<QWidget*>(made.get());
    QVERIFY(widget);

    edit(widget);

    QCOMPARE(m_emulator.callCount("SetParameterByXML"), 1);
    const test::ReceivedCall call = m_emulator.lastCall("SetParameterByXML");
    const auto& sent = call.arg<test::ParameterXml>();
    // contengLength is compared with the byte count of the UTF-8 text, not its character count.
    const QByteArray bytes = expected.toUtf8();
    QCOMPARE(QByteArray::fromStdString(sent.content), bytes);
    QCOMPARE(sent.contengLength, bytes.size());
}

// Values set by setValue are pushed from the reader and must not go back; finishing the text box
// after its push still sends nothing.
void TestSettingCommit::pushedValuesAreNotSent()
{
    auto box = make<view::TaskCheckBox>(
        setting("Flag", "widget=\"checkbox\" datatype=\"boolean\"", "<value>0</value>"));
    auto slider = make<view::TaskSlider>(setting(
        "Level", "widget=\"slider\" datatype=\"integer\" min=\"0\" max=\"90\" step=\"10\"", "<value>10</value>"));
    auto text = make<view::TaskTextBox>(setting("Name", "widget=\"textbox\" datatype=\"string\"", "<value>x</value>"));
    QVERIFY(box && slider && text);

    box->setValue("1");
    slider->setValue("50");
    text->setValue("pushed");
    emit text->lineEdit->editingFinished();

    QCOMPARE(box->checkBox->isChecked(), true);
    QCOMPARE(slider->spinBox->value(), 50);
    QCOMPARE(m_emulator.callCount("SetParameterByXML"), 0);
}

// A capture setting sends its value behind a modal busy dialog, then asks for an image.
void TestSettingCommit::captureRunsBehindTheBusyDialog()
{
    auto spin = make<view::TaskSpinBox>(
        setting("Gain", "widget=\"spinbox\" datatype=\"integer\" min=\"0\" max=\"32\" step=\"1\" capture=\"true\"",
                "<value>8</value>"));
    QVERIFY(spin);
    // Long enough for the dialog to be looked at while the reader works.
    m_emulator.setFault("SetParameterByXML", test::Fault::Delay, 300);
    DialogWatch watch;
    watch.arm();

    spin->spinBox->setValue(9);
    // editingFinished returns only once the job and its dialog are done, so everything the watch
    // saw is ready below.
    emit spin->spinBox->editingFinished();

    QVERIFY(!watch.forcedClosed);
    QVERIFY(watch.frameless);
    // The dialog is a frameless 400×100 box with the label configure ..., Escape does not close
    // it, and its timers stay idle after setTimeout(1).
    QCOMPARE(watch.size, QSize(400, 100));
    QCOMPARE(watch.label, QString("configure ..."));
    QVERIFY(watch.visibleAfterEscape);
    QVERIFY(watch.timerIdle);
    // The dialog is destroyed once the job ends.
    QVERIFY(watch.dialog.isNull());
    QStringList order;
    for (const test::ReceivedCall& call : m_emulator.calls())
        if (call.operation == "SetParameterByXML" || call.operation == "AcquireImage")
            order << QString::fromStdString(call.operation);
    // The value is set before the image is acquired.
    QCOMPARE(order, (QStringList{"SetParameterByXML", "AcquireImage"}));
    QCOMPARE(QByteArray::fromStdString(m_emulator.lastCall("SetParameterByXML").arg<test::ParameterXml>().content),
             QByteArray::fromStdString(fragmentOf("Gain", "9")));
}

// Three ways the job can end early: no connected reader, no selected image group, or a stopped
// worker thread.
void TestSettingCommit::busyDialogClosesHoweverTheJobEnds_data()
{
    QTest::addColumn<QString>("ending");
    QTest::newRow("no reader") << "no reader";
    QTest::newRow("no selected group") << "no group";
    QTest::newRow("worker stopped") << "worker stopped";
}

void TestSettingCommit::busyDialogClosesHoweverTheJobEnds()
{
    QFETCH(QString, ending);
    model::DeviceManager* manager = model::DeviceManager::Instance();
    // The task manager's worker thread; the stopped row quits it and waits up to 5 s for it to
    // end.
    QThread& worker = model::TaskManager::Instance()->workerThread;
    if (ending == "no reader")
        manager->Disconnect();
    if (ending == "no group")
        view::SettingGroupManager::Instance()->Clear();
    if (ending == "worker stopped") {
        worker.quit();
        QVERIFY(worker.wait(test::waitMs(5000)));
    }
    auto spin = make<view::TaskSpinBox>(
        setting("Gain", "widget=\"spinbox\" datatype=\"integer\" min=\"0\" max=\"32\" step=\"1\" decode=\"true\"",
                "<value>8</value>"));
    QVERIFY(spin);
    DialogWatch watch;
    watch.arm();

    spin->spinBox->setValue(9);
    emit spin->spinBox->editingFinished();

    QVERIFY(!watch.forcedClosed);
    // No modal dialog may remain, however the job ended.
    QVERIFY(QApplication::activeModalWidget() == nullptr);

    // Restarts what the row stopped, so later rows and tests find a running worker and a connected
    // reader; the event dispatcher exists once the thread runs.
    if (ending == "worker stopped") {
        worker.start();
        QTRY_VERIFY(QAbstractEventDispatcher::instance(&worker));
    }
    if (ending == "no reader")
        QVERIFY(manager->Init(fixture::makeDevice(m_emulator.port())));
}

// Rows cover each widget kind: edit changes the value once, and shown reads what the widget
// displays as text.
void TestSettingCommit::refusedValueIsPutBackThenTold_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<Shown>("shown");

    const auto finish = [](QLineEdit* line, const QString& text) {
        line->setText(text);
        emit line->editingFinished();
    };
    QTest::newRow("check box") << setting("Flag", "widget=\"checkbox\" datatype=\"boolean\"", "<value>0</value>")
                               << Edit([](QWidget* w) { w->findChild<QCheckBox*>()->click(); })
                               << Shown([](QWidget* w) { return QString::number(w->findChild<QCheckBox*>()->isChecked()); });
    // Two of three boxes start checked; clicking the second toggles one member of the list.
    QTest::newRow("check box list")
        << setting("Mode", "widget=\"checkbox\" datatype=\"list\"", "<value>0</value><value>2</value>")
        << Edit([](QWidget* w) { w->findChildren<QCheckBox*>().at(1)->click(); }) << Shown([](QWidget* w) {
               QStringList checked;
               for (QCheckBox* box : w->findChildren<QCheckBox*>())
                   checked << QString::number(box->isChecked());
               return checked.join(',');
           });
    QTest::newRow("combo box") << setting("Mode", "widget=\"combobox\" datatype=\"list\"", "<value>1</value>")
                               << Edit([](QWidget* w) { w->findChild<QComboBox*>()->setCurrentIndex(2); })
                               << Shown([](QWidget* w) { return w->findChild<QComboBox*>()->currentText(); });
    QTest::newRow("radio list") << setting("Mode", "widget=\"radiobutton\" datatype=\"list\"", "<value>1</value>")
                                << Edit([](QWidget* w) { w->findChildren<QRadioButton*>().at(0)->click(); })
                                << Shown([](QWidget* w) {
                                       QStringList checked;
                                       for (QRadioButton* button : w->findChildren<QRadioButton*>())
                                           checked << QString::number(button->isChecked());
                                       return checked.join(',');
                                   });
    // Reads the first spin box under the widget.
    const Shown spinValue = [](QWidget* w) { return QString::number(w->findChild<QSpinBox*>()->value()); };
    QTest::newRow("slider") << setting("Level",
                                       "widget=\"slider\" datatype=\"integer\" min=\"0\" max=\"90\" step=\"10\"",
                                       "<value>10</value>")
                            << Edit([](QWidget* w) { static_cast<view::TaskSlider*>(w)->spinBox->stepUp(); })
                            << Shown([](QWidget* w) {
                                   auto* slider = static_cast<view::TaskSlider*>(w);
                                   return QStringLiteral("%1/%2").arg(slider->slider->value()).arg(
                                       slider->spinBox->value());
                               });
    QTest::newRow("spin box, captures")
        << setting("Gain", "widget=\"spinbox\" datatype=\"integer\" min=\"0\" max=\"32\" step=\"1\" capture=\"true\"",
                   "<value>8</value>")
        << Edit([](QWidget* w) {
               w->findChild<QSpinBox*>()->setValue(9);
               emit w->findChild<QSpinBox*>()->editingFinished();
           })
        << spinValue;
    QTest::newRow("integer text box")
        << setting("Timeout", "widget=\"textbox\" datatype=\"integer\" min=\"10\" max=\"5000\" step=\"1\"",
                   "<value>300</value>")
        << Edit([finish](QWidget* w) { finish(static_cast<view::TaskTextBox*>(w)->lineEdit, "400"); })
        << Shown([](QWidget* w) { return static_cast<view::TaskTextBox*>(w)->lineEdit->text(); });
    // A pair setting with lower 4 and upper 64; the upper edit is finished at 70.
    QTest::newRow("range slider, decodes")
        << QStringLiteral("<Len paramId=\"1211001\" enable=\"true\" widget=\"rangeslider\" datatype=\"pair\" min=\"1\" "
                          "max=\"100\" decode=\"true\" name=\"Caption\" cname=\"标题\"><lower><value>4</value></lower>"
                          "<upper><value>64</value></upper></Len>")
        << Edit([finish](QWidget* w) { finish(static_cast<view::TaskRangeSlider*>(w)->maxEdit, "70"); })
        << Shown([](QWidget* w) {
               auto* range = static_cast<view::TaskRangeSlider*>(w);
               return QStringLiteral("%1-%2 %3-%4")
                   .arg(range->rangeSlider->minimumPosition())
                   .arg(range->rangeSlider->maximumPosition())
                   .arg(range->minEdit->text(), range->maxEdit->text());
           });
}

void TestSettingCommit::refusedValueIsPutBackThenTold()
{
    QFETCH(QString, xml);
    QFETCH(Edit, edit);
    QFETCH(Shown, shown);
    const Element element(xml);
    view::ListTypes types;
    settingtest::addListType(types, "Mode", {{0, "Off"}, {1, "On"}, {2, "Auto"}});
    // Assigned after creation, because the refusing sink's callback reads it later.
    QWidget* widget = nullptr;
    QStringList told;
    int sent = 0;
    // Refuses as the reader sink does, from whichever thread sends.
    const model::TaskFunc refusing = [&](const std::string&) {
        ++sent;
        // Told from the event loop, as the reader sink's box is.
        throw view::SettingRefused("Set Value Failed!", [&] {
            // Records what the widget shows at the moment it is told, proving the old value was
            // already back by then.
            QTimer::singleShot(0, widget, [&] { told << shown(widget); });
        });
    };
    std::unique_ptr<QObject> made(
        CreateTaskWidget("/Job/Settings/" + element.element.tagName(), element.element, &types, 300, refusing));
    widget = qobject_cast<QWidget*>(made.get());
    QVERIFY(widget);
    auto* task = dynamic_cast<view::TaskBase*>(widget);
    // The model value before the edit, which a refusal must keep.
    const QVariant held = task->config.value->toVariant();
    const QString before = shown(widget);
    DialogWatch watch;
    watch.arm();

    edit(widget);

    QCOMPARE(sent, 1);
    QVERIFY(!watch.forcedClosed);
    // The telling happens once, with the widget already showing the old value.
    QTRY_COMPARE(told, QStringList{before});
    QCOMPARE(shown(widget), before);
    QCOMPARE(task->config.value->toVariant(), held);
    // A refused capture or decode must not go on to image calls.
    QCOMPARE(m_emulator.callCount("AcquireImage"), 0);
    QCOMPARE(m_emulator.callCount("SetExtraImage"), 0);

    // Shown as the reader holds it, the same edit is a change again.
    edit(widget);
    QCOMPARE(sent, 2);
}

void TestSettingCommit::mismatchedKindIsNotSent()
{
    // A text box over a float setting: nothing to send, the model value kept.
    auto text = make<view::TaskTextBox>(
        setting("Ratio", "widget=\"textbox\" datatype=\"float\"", "<value>1.5</value>"));
    QVERIFY(text);
    text->lineEdit->setText("2");
    // ignoreMessage both hides the warning and fails the test if the warning never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("has no value to send"));
    emit text->lineEdit->editingFinished();
    QCOMPARE(m_emulator.callCount("SetParameterByXML"), 0);
    // The model value stays 1.5.
    QCOMPARE(text->config.value->toVariant().toFloat(), 1.5f);
}

// A teardown asked for while a commit runs must wait until the commit is no longer busy.
void TestSettingCommit::teardownQueuedInsideCommitWaitsForIt()
{
    std::unique_ptr<view::TaskCheckBox> owned = make<view::TaskCheckBox>(
        setting("Flag", "widget=\"checkbox\" datatype=\"boolean\"", "<value>0</value>"));
    // Ownership is released because the teardown deletes the box; the QPointer shows when it is
    // gone.
    QPointer<view::TaskCheckBox> box = owned.release();
    // Starts true, so the last check fails unless the teardown ran and found the commit no longer
    // busy.
    bool busyWhenTornDown = true;
    // Runs inside the commit's event processing, as a lost connection's teardown would.
    QTimer::singleShot(0, [&] {
        view::SettingsActivity::RequestTeardown([&] {
            busyWhenTornDown = view::SettingsActivity::Busy();
            delete box.data();
        });
    });

    // The click commits the value and sends it once.
    box->checkBox->click();

    QCOMPARE(m_emulator.callCount("SetParameterByXML"), 1);
    // The box goes once the commit is over.
    QTRY_VERIFY(box.isNull());
    QVERIFY(!busyWhenTornDown);
}

QTEST_MAIN(TestSettingCommit)
#include "tst_settingcommit.moc"

// The auto-learn buttons of the settings pages, end to end: the window connects to a reader
// emulator serving the full job template, builds its pages with the program's own builder,
// and the buttons run their dialogs against the emulator.

#include "tests/support/ReaderEmulator.h" // first: generated protocol headers

#include "model/DeviceDiscoveryManager.h"
#include "model/DeviceManager.h"
#include "model/TaskManager.h"
#include "model/TaskRunner.h"
#include "model/ThreadManager.h"
#include "view/Mainform.h"
#include "view/MainformPimpl.h"
#include "view/autolearn/AutoLearnDialogs.h"
#include "view/autolearn/LearnButtons.h"
#include "view/task/SettingGroupManager.h"
#include "view/task/RangeSlider.h"
#include "view/task/TaskRangeSlider.h"
#include "view/task/TaskRoiBox.h"
#include "view/task/TaskTextComposers.h"

#include "ui_MainWindow.h"

#include "MainWindowProbe.h"
#include "MessageBoxAnswerer.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>
#include "Slack.h"

#include <functional>
#include <memory>

using model::DeviceManager;
using test::MessageBoxAnswerer;
using view::Mainform;

namespace {

const char kSaveQuestion[] = "Do you want to save current result?";

QWidget* paramWidget(int paramId)
{
    return view::SettingGroupManager::Instance()->ParamWidget(QString::number(paramId));
}

int barValue(QDialog* dialog)
{
    return dialog->findChild<QProgressBar*>("progressBar")->value();
}

QPushButton* dialogButton(QDialog* dialog, const char* name)
{
    return dialog->findChild<QPushButton*>(name);
}

// Clicks a learn button and runs `whileOpen` with its dialog once it shows. The dialog runs
// modally, so `whileOpen` is called from inside its event loop; a dialog still open after
// it is closed, so a fault fails the test instead of hanging it. False when no dialog showed.
bool runLearnButton(QPushButton* button, const std::function<void(AutoLearnDialog*)>& whileOpen)
{
    bool shown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<AutoLearnDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll.stop();
        shown = true;
        whileOpen(dialog);
        if (dialog->isVisible())
            dialog->done(QDialog::Rejected);
    });
    poll.start(10);
    QTimer::singleShot(20000, &poll, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->done(QDialog::Rejected);
    });
    button->click();
    return shown;
}

} // namespace

class TestLearnButtons : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void buttonsStandInTheirRows();
    void smartRunShowsLearnedValuesAndSendsNothingBack();
    void progressAfterClosingDoesNotReachTheDialog();
    void paramIdThatIsNoNumberStartsWithZero();

private:
    Mainform::Pimpl* d() const { return m_window->privatePart(); }
    QPushButton* learnButton(const QString& caption) const;

    std::unique_ptr<test::ReaderEmulator> m_emulator;
    std::unique_ptr<Mainform> m_window;
};

void TestLearnButtons::initTestCase()
{
    QSettings().clear();
    QFile file(QFINDTESTDATA("../data/job_template.xml"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    m_emulator = std::make_unique<test::ReaderEmulator>();
    m_emulator->setTemplate(file.readAll().toStdString());
    // Pair, region, composer (base64 of 02 03 0D), a radio list and an id without a widget.
    m_emulator->setLearnedParameters(
        {{1212003, "10,50"}, {1213001, "8,16,320,240"}, {1330001, "AgMN"}, {1211003, "0"}, {4242, "7"}});
    m_emulator->start();
    QVERIFY(m_emulator->isListening());

    model::DeviceDiscoveryManager::Instance()->SetTimings(test::shortDiscoveryTimings());
    DeviceManager::Instance()->SetJobPeriod(model::kHeartBeatJob, 3600 * 1000);

    QSignalSpy searched(model::DeviceDiscoveryManager::Instance(),
                        &model::DeviceDiscoveryManager::Signal_FindDevicesFinished);
    m_window = std::make_unique<Mainform>();
    m_window->init();
    m_window->resize(1400, 900);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), test::waitMs(5000)));
    // The window's own first search would end the session that follows.
    QVERIFY(test::waitForFirstSearch(searched));
    QVERIFY(d()->startDeviceSession(test::emulatorRecord(m_emulator->port())));
    m_window->form()->btn_openDeviceConfig->click();
    QTRY_VERIFY(paramWidget(1212003) != nullptr);
}

void TestLearnButtons::cleanupTestCase()
{
    m_window->close();
    m_window.reset();
    if (DeviceManager::Instance()->GetDevice())
        DeviceManager::Instance()->Stop();
    view::SettingGroupManager::Instance()->Clear();
    m_emulator->stop();
    TaskRunner::Instance()->StopWorker();
}

QPushButton* TestLearnButtons::learnButton(const QString& caption) const
{
    const QList<QPushButton*> buttons = m_window->findChildren<QPushButton*>();
    for (QPushButton* button : buttons)
        if (button->text() == caption)
            return button;
    return nullptr;
}

void TestLearnButtons::buttonsStandInTheirRows()
{
    // One button per learn setting, each owning a dialog of its kind.
    QPushButton* image = learnButton("ImageAutoLearn");
    QPushButton* code = learnButton("CodeAutoLearn");
    QPushButton* smart = learnButton("SmartAutoLearn");
    QVERIFY(image && code && smart);
    QCOMPARE(image->findChildren<FrmImageAutoLearn*>().size(), 1);
    QCOMPARE(code->findChildren<FrmCodeAutoLearn*>().size(), 1);
    QCOMPARE(smart->findChildren<FrmSmartAutoLearn*>().size(), 1);
}

void TestLearnButtons::smartRunShowsLearnedValuesAndSendsNothingBack()
{
    MessageBoxAnswerer boxes(QMessageBox::No, MessageBoxAnswerer::Mode::Strict);
    boxes.expect(kSaveQuestion);
    boxes.answerWith(kSaveQuestion, QMessageBox::Yes);
    QPushButton* smart = learnButton("SmartAutoLearn");
    QVERIFY(smart);
    auto* pair = qobject_cast<view::TaskRangeSlider*>(paramWidget(1212003));
    auto* region = qobject_cast<view::TaskRoiBox*>(paramWidget(1213001));
    auto* prefix = qobject_cast<view::TaskAsciiTextBox*>(paramWidget(1330001));
    QVERIFY(pair && region && prefix);
    QRadioButton* flash = nullptr;
    for (QRadioButton* radio : m_window->findChildren<QRadioButton*>())
        if (radio->text() == QLatin1String("Flash"))
            flash = radio;
    QVERIFY(flash && flash->isChecked());
    const int sentBefore = m_emulator->callCount("SetParameterByXML");

    int barAtOpen = -1;
    QPoint openedAt;
    QVERIFY(runLearnButton(smart, [&](AutoLearnDialog* dialog) {
        barAtOpen = barValue(dialog);
        openedAt = dialog->pos();
        dialogButton(dialog, "pushButtonStart")->click();
        // The run ends at 100 % with the save question, answered Yes.
        QVERIFY(QTest::qWaitFor([&] { return !dialog->isRunning() && barValue(dialog) == 100; }, test::waitMs(10000)));
        QVERIFY(
            QTest::qWaitFor([&] { return dialogButton(dialog, "pushButtonClose")->isEnabled(); }, test::waitMs(5000)));
        dialogButton(dialog, "pushButtonClose")->click();
    }));
    QCOMPARE(barAtOpen, 0);
    QCOMPARE(openedAt, m_window->settingsPanelAnchor());
    QCOMPARE(boxes.texts(), QStringList{kSaveQuestion});
    const test::ReceivedCall started = m_emulator->lastCall("StartSmartAutoLearn");
    QCOMPARE(started.arg<thrift::StartSmartAutoLearnParameters>().arrIndex, 1210000);
    QCOMPARE(m_emulator->lastCall("StopSmartAutoLearn").arg<bool>(), true);

    // The learned values show in their widgets.
    QTRY_COMPARE(pair->minEdit->text(), QStringLiteral("10"));
    QCOMPARE(pair->maxEdit->text(), QStringLiteral("50"));
    QCOMPARE(pair->rangeSlider->minimumPosition(), 10);
    QCOMPARE(pair->rangeSlider->maximumPosition(), 50);
    QStringList fields;
    for (QLineEdit* edit : region->edits)
        fields << edit->text();
    QCOMPARE(fields, (QStringList{"8", "16", "320", "240"}));
    QCOMPARE(prefix->textEdit->property("_last_value_").toString(), QStringLiteral("\x02\x03\r"));
    // A radio-button list is not among the widgets learned values reach.
    QVERIFY(flash->isChecked());
    // Nothing goes back to the reader, not even after the edits are left.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(prefix->textEdit, &out);
    QTest::qWait(300);
    QCOMPARE(m_emulator->callCount("SetParameterByXML"), sentBefore);

    // Opened again, the dialog starts from 0 and keeps its place.
    barAtOpen = -1;
    QVERIFY(runLearnButton(smart, [&](AutoLearnDialog* dialog) {
        barAtOpen = barValue(dialog);
        dialogButton(dialog, "pushButtonClose")->click();
    }));
    QCOMPARE(barAtOpen, 0);
}

void TestLearnButtons::progressAfterClosingDoesNotReachTheDialog()
{
    // The dialog goes in the middle of a run (as when the window takes it down); the
    // reader's run goes on to 100 %. Its reports must not reach the hidden dialog: it would
    // ask to save from nowhere.
    MessageBoxAnswerer boxes(QMessageBox::No, MessageBoxAnswerer::Mode::Strict);
    QPushButton* image = learnButton("ImageAutoLearn");
    QVERIFY(image);
    AutoLearnDialog* dialog = image->findChild<FrmImageAutoLearn*>();
    const int polls = m_emulator->callCount("GetImageAutoLearnResult");
    m_emulator->setAutoLearnSteps({10, 20, 100});

    QVERIFY(runLearnButton(image, [&](AutoLearnDialog* open) {
        dialogButton(open, "pushButtonStart")->click();
        QTest::keyClick(open, Qt::Key_Escape);
        QVERIFY(open->isVisible());
        open->done(QDialog::Rejected);
    }));
    QVERIFY(!dialog->isVisible());
    QTRY_VERIFY(!DeviceManager::Instance()->getThreadManager()->IsRunning(model::kImageAutoLearnJob));
    QVERIFY(m_emulator->callCount("GetImageAutoLearnResult") >= polls + 3);
    // A report after the dialog closed reaches nobody either.
    emit DeviceManager::Instance()->Signal_Percent(100, true);
    QTest::qWait(100);
    QCOMPARE(barValue(dialog), 0);
    QVERIFY(boxes.boxes.isEmpty());
    m_emulator->setAutoLearnSteps({25, 50, 75, 100});
    // The dialog still takes its run for running; Stop ends it.
    QVERIFY(runLearnButton(image, [&](AutoLearnDialog* open) {
        dialogButton(open, "pushButtonStop")->click();
        dialogButton(open, "pushButtonClose")->click();
    }));
    QVERIFY(!dialog->isRunning());
}

void TestLearnButtons::paramIdThatIsNoNumberStartsWithZero()
{
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    QPushButton* smart = view::BuildSmartLearnButton(*model::TaskManager::Instance(), layout, "12x4");
    QCOMPARE(layout->count(), 1);
    QCOMPARE(smart->text(), QStringLiteral("SmartAutoLearn"));
    const int starts = m_emulator->callCount("StartSmartAutoLearn");

    QVERIFY(runLearnButton(smart, [&](AutoLearnDialog* dialog) {
        dialogButton(dialog, "pushButtonStart")->click();
        QVERIFY(
            QTest::qWaitFor([&] { return m_emulator->callCount("StartSmartAutoLearn") > starts; }, test::waitMs(5000)));
        dialogButton(dialog, "pushButtonStop")->click();
        dialogButton(dialog, "pushButtonClose")->click();
    }));
    QCOMPARE(m_emulator->lastCall("StartSmartAutoLearn").arg<thrift::StartSmartAutoLearnParameters>().arrIndex, 0);
}

QTEST_MAIN(TestLearnButtons)
#include "tst_learnbuttons.moc"

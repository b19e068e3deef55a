// The code, smart and image auto-learn dialogs against a reader emulator: a run from Start
// to the question at 100 %, the failure box, refused starts and the 1D/2D choices.

#include "tests/model/ReaderFixture.h" // first: generated protocol headers

#include "model/ResultConversion.h"
#include "view/autolearn/AutoLearnDialogs.h"

#include "MessageBoxAnswerer.h"

#include <QCheckBox>
#include <QPointer>
#include <QTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>
#include "Slack.h"

#include <memory>

using fixture::Reader;
using fixture::Store;
using test::Fault;
using test::ReaderEmulator;

// Test-support helpers may live in namespace test.
namespace test {
}
using namespace test;

namespace {

// The Kind values index the per-kind tables below, so the order of the enum must match the order
// of their entries.
enum Kind { Code, Smart, Image };

// These are the emulator call names the tests count and wait for, one per kind and in Kind order:
// start, progress poll and stop.
const char* const startCall[] = {"StartCodeAutoLearnWithImage", "StartSmartAutoLearn", "StartImageAutoLearn"};
const char* const pollCall[] = {"GetCodeAutoLearnResult", "GetSmartAutoLearnResult", "GetImageAutoLearnResult"};
const char* const stopCall[] = {"StopCodeAutoLearn", "StopSmartAutoLearn", "StopImageAutoLearn"};
// These are the title and text that the failure box must show for each kind, in Kind order.
const char* const failureTitle[] = {"Code Auto Learn", "Smart Auto Learn", "Image Auto Learn"};
const char* const failureText[] = {"Code Auto Learn Failed!", "Smart Auto Learn Failed!", "Image Auto Learn Failed!"};
// Every dialog built in this file gets the same constructor argument.
constexpr int kParam = 1210105;

// Code and Smart get their own dialogs, and any other value gets the image dialog. Connecting
// Signal_Percent to updateUI lets the emulator's progress reports reach the bar the same way they
// do in the application.
std::unique_ptr<AutoLearnDialog> makeDialog(int kind, model::DeviceManager* manager)
{
    std::unique_ptr<AutoLearnDialog> dialog;
    if (kind == Code)
        dialog = std::make_unique<FrmCodeAutoLearn>(kParam);
    else if (kind == Smart)
        dialog = std::make_unique<FrmSmartAutoLearn>(kParam);
    else
        dialog = std::make_unique<FrmImageAutoLearn>(kParam);
    dialog->setDeviceManager(manager);
    // As the settings pages wire a run.
    QObject::connect(manager, &model::DeviceManager::Signal_Percent, dialog.get(), &AutoLearnDialog::updateUI);
    return dialog;
}

QPushButton* button(QDialog* dialog, const char* name)
{
    return dialog->findChild<QPushButton*>(name);
}

// Idle means Start and Close are enabled and Stop is disabled. A running dialog is expected to
// have all three the other way round.
bool isIdle(QDialog* dialog)
{
    return button(dialog, "pushButtonStart")->isEnabled() && button(dialog, "pushButtonClose")->isEnabled()
           && !button(dialog, "pushButtonStop")->isEnabled();
}

// Adds a 40×30 gray image to the default group's results, because the code dialog refuses to start
// without one. If the conversion fails, QVERIFY records the failure but returns only from this
// helper.
void givePicture()
{
    model::ImageResult result;
    result.paramId = ReaderEmulator::kDefaultGroup;
    result.raw = ReaderEmulator::grayImage(40, 30, 3);
    QVERIFY(model::ToQImage(result.raw, result.image));
    view::SettingGroupManager::Instance()->AddImageResult(result, false);
}

int barValue(QDialog* dialog)
{
    return dialog->findChild<QProgressBar*>("progressBar")->value();
}

} // namespace

class tst_AutoLearnDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Clears the stored settings before each test function, so checkbox keys from one test or row
    // cannot leak into the next.
    void init() { QSettings().clear(); }

    void runEndsWithTheSaveQuestion_data();
    void runEndsWithTheSaveQuestion();
    void failureAtHundred_data();
    void failureAtHundred();
    void belowHundredOnlyMovesTheBar();
    void refusedStartGoesIdle_data();
    void refusedStartGoesIdle();
    void codeLearnNeedsAPicture();
    void choicesKeepOneCodeKind_data();
    void choicesKeepOneCodeKind();
    void dialogTornDownWhileAsking();
};

// Each row gives the dialog kind, the button that answers the save question (NoButton stands for
// closing the box without a choice) and the flag the stop call must carry.
void tst_AutoLearnDialogs::runEndsWithTheSaveQuestion_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saved");
    QTest::newRow("code, yes") << int(Code) << int(QMessageBox::Yes) << true;
    QTest::newRow("code, no") << int(Code) << int(QMessageBox::No) << false;
    QTest::newRow("code, closed") << int(Code) << int(QMessageBox::NoButton) << false;
    QTest::newRow("smart, yes") << int(Smart) << int(QMessageBox::Yes) << true;
    QTest::newRow("image, no") << int(Image) << int(QMessageBox::No) << false;
}

void tst_AutoLearnDialogs::runEndsWithTheSaveQuestion()
{
    QFETCH(int, kind);
    QFETCH(int, answer);
    QFETCH(bool, saved);

    Reader reader;
    Store store;
    if (kind == Code)
        givePicture();
    QVERIFY(reader.connect());
    auto dialog = makeDialog(kind, reader.manager.get());
    dialog->show();

    // Records every value the bar takes, so the exact sequence of steps can be compared later.
    QList<int> bar;
    connect(dialog->findChild<QProgressBar*>("progressBar"), &QProgressBar::valueChanged, this,
            [&bar](int value) { bar << value; });
    // The value stays -1 if Signal_SaveResult never fires. Otherwise it holds the number of stop
    // calls made at the moment the signal fired.
    int stopsWhenSaving = -1;
    connect(dialog.get(), &AutoLearnDialog::Signal_SaveResult, this,
            [&] { stopsWhenSaving = reader.emulator.callCount(stopCall[kind]); });

    // The answerer is set up before Start because the save question opens from inside the run,
    // where the test cannot reach it directly.
    MessageBoxAnswerer answerer{QMessageBox::StandardButton(answer)};
    button(dialog.get(), "pushButtonStart")->click();
    QCOMPARE(reader.emulator.callCount(startCall[kind]), 1);
    QVERIFY(!isIdle(dialog.get()));
    QVERIFY(button(dialog.get(), "pushButtonStop")->isEnabled());
    // Close is disabled while the run goes on, and Escape does not get round it.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    QVERIFY(dialog->isVisible());

    // A stop call means the run reached 100 and the question was answered, so every later check
    // sees the finished state.
    QVERIFY(reader.emulator.waitForCall(stopCall[kind]));
    // The emulator's default run reports 25, 50, 75 and 100, and each report is expected to reach
    // the bar exactly once.
    QCOMPARE(bar, (QList<int>{25, 50, 75, 100}));
    QCOMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.boxes[0].title, QString("Save Result"));
    QCOMPARE(answerer.boxes[0].text, QString("Do you want to save current result?"));
    // Answering Yes must keep the result (the stop call carries true). Answering No or closing the
    // box must not.
    QCOMPARE(reader.emulator.lastCall(stopCall[kind]).arg<bool>(), saved);
    // The learned values are taken before the reader is told to end the run.
    QCOMPARE(stopsWhenSaving, saved ? 0 : -1);
    QVERIFY(isIdle(dialog.get()));

    // A late report of the ended run changes nothing.
    dialog->updateUI(100, true);
    // One box and one stop call mean the late 100 % report neither asked again nor stopped again.
    QCOMPARE(answerer.boxes.size(), 1);
    QCOMPARE(reader.emulator.callCount(stopCall[kind]), 1);
}

// There is one row per kind, and refusedStartGoesIdle reuses these rows.
void tst_AutoLearnDialogs::failureAtHundred_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("code") << int(Code);
    QTest::newRow("smart") << int(Smart);
    QTest::newRow("image") << int(Image);
}

void tst_AutoLearnDialogs::failureAtHundred()
{
    QFETCH(int, kind);

    Reader reader;
    Store store;
    // The picture is given to every kind, although only the code dialog needs it, so the rows
    // differ only in kind.
    givePicture();
    QVERIFY(reader.connect());
    // Each kind has its own result type, so each branch queues the same reply, a failure at 100 %,
    // for that kind's poll call.
    if (kind == Code) {
        thrift::CodeAutoLearnResult failed;
        failed.returnType = thrift::CodeAutolearnFailure;
        failed.__set_percent(100);
        reader.emulator.queueReply(pollCall[kind], failed);
    } else if (kind == Smart) {
        thrift::SmartAutoLearnResult failed;
        failed.returnType = thrift::CodeAutolearnFailure;
        failed.__set_percent(100);
        reader.emulator.queueReply(pollCall[kind], failed);
    } else {
        thrift::ImageAutoLearnResult failed;
        failed.returnType = thrift::CodeAutolearnFailure;
        failed.__set_percent(100);
        reader.emulator.queueReply(pollCall[kind], failed);
    }
    auto dialog = makeDialog(kind, reader.manager.get());
    QSignalSpy saves(dialog.get(), &AutoLearnDialog::Signal_SaveResult);
    MessageBoxAnswerer answerer;
    button(dialog.get(), "pushButtonStart")->click();

    QVERIFY(reader.emulator.waitForCall(stopCall[kind]));
    QCOMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.boxes[0].title, QString(failureTitle[kind]));
    QCOMPARE(answerer.boxes[0].text, QString(failureText[kind]));
    // A failure at 100 % shows a warning instead of the save question, tells the reader not to
    // keep the result, emits no save signal and leaves the bar full.
    QCOMPARE(answerer.boxes[0].icon, QMessageBox::Warning);
    QCOMPARE(reader.emulator.lastCall(stopCall[kind]).arg<bool>(), false);
    QCOMPARE(saves.count(), 0);
    QCOMPARE(barValue(dialog.get()), 100);
    QVERIFY(isIdle(dialog.get()));
}

void tst_AutoLearnDialogs::belowHundredOnlyMovesTheBar()
{
    Reader reader;
    Store store;
    // The emulator reports 40 %, so the run sits below 100 and the test can drive updateUI by
    // hand.
    reader.emulator.setAutoLearnSteps({40});
    QVERIFY(reader.connect());
    auto dialog = makeDialog(Smart, reader.manager.get());
    MessageBoxAnswerer answerer;
    button(dialog.get(), "pushButtonStart")->click();
    QTRY_COMPARE(barValue(dialog.get()), 40);

    // A report below 100 only moves the bar. After 100 ms of event processing there must still be
    // no box, no stop call and no return to idle.
    dialog->updateUI(99, false);
    QCOMPARE(barValue(dialog.get()), 99);
    QTest::qWait(100);
    QCOMPARE(answerer.boxes.size(), 0);
    QCOMPARE(reader.emulator.callCount("StopSmartAutoLearn"), 0);
    QVERIFY(!isIdle(dialog.get()));

    // Stop ends the run without keeping its result, and the next run starts from 0.
    button(dialog.get(), "pushButtonStop")->click();
    QCOMPARE(reader.emulator.lastCall("StopSmartAutoLearn").arg<bool>(), false);
    QVERIFY(isIdle(dialog.get()));
    // The bar keeps its last value after Stop until resetAutoLearnProgress sets it back to 0.
    dialog->resetAutoLearnProgress();
    QCOMPARE(barValue(dialog.get()), 0);
}

void tst_AutoLearnDialogs::refusedStartGoesIdle_data()
{
    failureAtHundred_data();
}

void tst_AutoLearnDialogs::refusedStartGoesIdle()
{
    QFETCH(int, kind);

    Reader reader;
    Store store;
    givePicture();
    QVERIFY(reader.connect());
    // The start call fails, so the dialog must show the kind's failure text and go idle without
    // ever polling.
    reader.emulator.failNext(startCall[kind], Fault::ExceptionReply);
    auto dialog = makeDialog(kind, reader.manager.get());
    MessageBoxAnswerer answerer;
    button(dialog.get(), "pushButtonStart")->click();

    QCOMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.boxes[0].text, QString(failureText[kind]));
    QVERIFY(isIdle(dialog.get()));
    // Not running: a stray report asks nothing.
    dialog->updateUI(100, true);
    QCOMPARE(answerer.boxes.size(), 1);
    // No poll calls means the refused run never began, even though updateUI reported 100.
    QCOMPARE(reader.emulator.callCount(pollCall[kind]), 0);

    // A second try goes through.
    answerer.boxes.clear();
    button(dialog.get(), "pushButtonStart")->click();
    QVERIFY(reader.emulator.waitForCall(stopCall[kind]));
    QCOMPARE(answerer.boxes.value(0).title, QString("Save Result"));
}

// With no image results, Start shows the null-image box and never calls the reader. After Clear
// leaves no group selected, a second Start must still refuse, adding a second box.
void tst_AutoLearnDialogs::codeLearnNeedsAPicture()
{
    Reader reader;
    Store store;
    QVERIFY(reader.connect());
    MessageBoxAnswerer answerer;
    auto code = makeDialog(Code, reader.manager.get());
    button(code.get(), "pushButtonStart")->click();
    QCOMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.boxes[0].title, QString("Current Image is null"));
    QCOMPARE(answerer.boxes[0].text, QString("Please load the image or grab the image and try again! "));
    QCOMPARE(reader.emulator.callCount(startCall[Code]), 0);
    QVERIFY(isIdle(code.get()));

    // No group selected at all.
    view::SettingGroupManager::Instance()->Clear();
    button(code.get(), "pushButtonStart")->click();
    QCOMPARE(answerer.boxes.size(), 2);
    QCOMPARE(reader.emulator.callCount(startCall[Code]), 0);
}

void tst_AutoLearnDialogs::choicesKeepOneCodeKind_data()
{
    // Each state string has two box marks, a bar, then two stored-key marks. "1" or "2" means
    // checked or true, "-" means unchecked or false, and "?" means the key is absent. For example,
    // "-2|?2" means only 2D is checked, checkbox_1d is absent and checkbox_2d is true.
    QTest::addColumn<QVariant>("stored1D");
    QTest::addColumn<QVariant>("stored2D");
    QTest::addColumn<QString>("clicks");
    // Checked boxes and stored keys after the dialog opened and after each click.
    QTest::addColumn<QStringList>("states");
    // Opening with both keys absent or both false checks 2D alone. In "only 1D", unchecking 1D
    // checks 2D, so at least one box always stays checked.
    QTest::newRow("absent keys") << QVariant() << QVariant() << "1D,2D" << QStringList{"-2|?2", "12|12", "1-|1-"};
    QTest::newRow("only 1D") << QVariant(true) << QVariant(false) << "1D" << QStringList{"1-|1-", "-2|-2"};
    QTest::newRow("both") << QVariant(true) << QVariant(true) << "2D,1D" << QStringList{"12|12", "1-|1-", "-2|-2"};
    QTest::newRow("both false") << QVariant(false) << QVariant(false) << "" << QStringList{"-2|-2"};
}

void tst_AutoLearnDialogs::choicesKeepOneCodeKind()
{
    QFETCH(QVariant, stored1D);
    QFETCH(QVariant, stored2D);
    QFETCH(QString, clicks);
    QFETCH(QStringList, states);

    QSettings settings;
    // Both dialogs must behave alike. The keys are rewritten on each pass because the first dialog
    // changed them.
    for (int kind : {Code, Smart}) {
        if (stored1D.isValid())
            settings.setValue("checkbox_1d", stored1D);
        else
            settings.remove("checkbox_1d");
        if (stored2D.isValid())
            settings.setValue("checkbox_2d", stored2D);
        else
            settings.remove("checkbox_2d");

        auto dialog = kind == Code ? std::unique_ptr<QDialog>(new FrmCodeAutoLearn(kParam))
                                   : std::unique_ptr<QDialog>(new FrmSmartAutoLearn(kParam));
        auto* box1D = dialog->findChild<QCheckBox*>("checkBox1D");
        auto* box2D = dialog->findChild<QCheckBox*>("checkBox2D");
        // Syncing first makes the stored keys reflect what the dialog has just written.
        const auto state = [&] {
            settings.sync();
            const auto key = [&](const char* name, const char* mark) {
                const QVariant value = settings.value(name);
                return QString(!value.isValid() ? "?" : value.toBool() ? mark : "-");
            };
            return QString(box1D->isChecked() ? "1" : "-") + (box2D->isChecked() ? "2" : "-") + "|"
                   + key("checkbox_1d", "1") + key("checkbox_2d", "2");
        };
        QStringList seen{state()};
        // SkipEmptyParts turns an empty clicks string into no clicks, so the "both false" row
        // checks only the state right after opening.
        for (const QString& click : clicks.split(',', Qt::SkipEmptyParts)) {
            (click == "1D" ? box1D : box2D)->click();
            seen << state();
        }
        QCOMPARE(seen, states);
    }
}

// The dialog is a child of learnButton. The timer deletes learnButton once a message box is the
// active modal widget, which here is the save question at the end of the run. The dialog must then
// disappear without the reader being told to stop.
void tst_AutoLearnDialogs::dialogTornDownWhileAsking()
{
    Reader reader;
    Store store;
    QVERIFY(reader.connect());
    // The learn button owns its dialog; a lost connection deletes the settings pages.
    auto* learnButton = new QWidget;
    auto* dialog = new FrmSmartAutoLearn(kParam, learnButton);
    dialog->setDeviceManager(reader.manager.get());
    connect(reader.manager.get(), &model::DeviceManager::Signal_Percent, dialog, &AutoLearnDialog::updateUI);
    QPointer<AutoLearnDialog> watched(dialog);
    QTimer teardown;
    // learnButton is captured by reference so that setting it to null keeps later ticks from
    // deleting it twice.
    connect(&teardown, &QTimer::timeout, this, [&learnButton] {
        if (learnButton && qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            delete learnButton;
            learnButton = nullptr;
        }
    });
    teardown.start(20);
    button(dialog, "pushButtonStart")->click();
    // The QPointer becomes null once deleting the parent has destroyed the dialog.
    QTRY_VERIFY(!watched);
    // The extra wait gives any queued stop call time to appear before the count is checked.
    QTest::qWait(100);
    QCOMPARE(reader.emulator.callCount("StopSmartAutoLearn"), 0);
}

QTEST_MAIN(tst_AutoLearnDialogs)
#include "tst_autolearndialogs.moc"

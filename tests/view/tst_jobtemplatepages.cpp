// One pass over the settings pages the window builds from the fixture job template, against
// a reader emulator on 127.0.0.1: a setting that captures or decodes commits behind exactly
// one busy dialog, every other one without any, and each commit sends one fragment.

#include "tests/model/ReaderFixture.h" // first: generated protocol headers

#include "model/DeviceDiscoveryManager.h"
#include "view/Mainform.h"
#include "view/MainformPimpl.h"
#include "view/ProgressDialogEx.h"
#include "view/task/RangeSlider.h"
#include "view/task/SettingGroupManager.h"
#include "view/task/TaskRadioButtonList.h"
#include "view/task/TaskRangeSlider.h"
#include "view/task/TaskRoiBox.h"
#include "view/task/TaskSlider.h"
#include "view/task/TaskTextBox.h"
#include "view/task/TaskWidget.h"

#include "ui_MainWindow.h"

#include "MainWindowProbe.h"
#include "MessageBoxAnswerer.h"

#include <QCheckBox>
#include <QDomDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include "Slack.h"

#include <functional>
#include <memory>

using view::Mainform;
using view::SettingGroupManager;

namespace {

// Counts the busy dialogs that show anywhere in the program. One left open longer than any
// reader answer takes is closed, so a fault fails the test instead of hanging it.
class BusyDialogCounter : public QObject
{
public:
    // How many busy dialogs showed, their label texts in showing order, and whether one had to be
    // closed by the 20-second timer.
    int shown = 0;
    QStringList labels;
    bool forcedClosed = false;

    // Installed on the application, so it sees the Show event of every object.
    BusyDialogCounter() { qApp->installEventFilter(this); }
    ~BusyDialogCounter() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto* dialog = qobject_cast<view::ProgressDialogEx*>(watched)) {
                ++shown;
                if (auto* label = dialog->findChild<QLabel*>())
                    labels << label->text();
                // The QPointer lets the timer skip a dialog already deleted; because the timer's
                // context is this counter, the check is dropped if the counter goes first.
                QPointer<view::ProgressDialogEx> open = dialog;
                QTimer::singleShot(20000, this, [this, open] {
                    if (open && open->isVisible()) {
                        forcedClosed = true;
                        open->reject();
                    }
                });
            }
        }
        // Returns false so the dialog is still shown normally: it only watches.
        return false;
    }
};

// Runs `onShow` whenever a message box shows anywhere in the program.
class BoxShowWatcher : public QObject
{
public:
    explicit BoxShowWatcher(std::function<void()> onShow)
        : m_onShow(std::move(onShow))
    {
        qApp->installEventFilter(this);
    }
    ~BoxShowWatcher() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Runs the callback on every message box's Show, so a test can read a widget's state at
        // the moment the box appears.
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched))
            m_onShow();
        return false;
    }

private:
    std::function<void()> m_onShow;
};

// The value texts below the element at `path` (tag names from the root's children down),
// or "<missing>" when the fragment has no such element.
QStringList valuesAt(const std::string& fragment, const QString& path)
{
    QDomDocument document;
    // An unparsable fragment gives "<not xml>", so a comparison fails with a readable value.
    if (!document.setContent(QByteArray::fromStdString(fragment)))
        return {"<not xml>"};
    QDomElement element = document.documentElement();
    // Each tag selects the first child of that name; the first one absent returns "<missing>".
    for (const QString& tag : path.split('/')) {
        element = element.firstChildElement(tag);
        if (element.isNull())
            return {"<missing>"};
    }
    QStringList values;
    // Collects every "value" element under the final element at any depth, in document order; none
    // gives an empty list.
    const QDomNodeList nodes = element.elementsByTagName("value");
    for (int i = 0; i < nodes.size(); ++i)
        values << nodes.at(i).toElement().text();
    return values;
}

void typeAndReturn(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    // Selecting all makes the typed text replace the old one, and Return commits it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// The centre of the slider handle drawn at `position`, as the style lays a handle out.
QPoint handleCentre(const QSlider& slider, int position)
{
    // The option mirrors the slider's own settings, but horizontal and left-to-right are forced,
    // so the centre is right only for such sliders.
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = position;
    // Position and value are both set, so the style lays the handle out at that position and not
    // at the slider's current one.
    option.sliderValue = position;
    option.upsideDown = slider.invertedAppearance();
    option.direction = Qt::LeftToRight;
    option.state |= QStyle::State_Horizontal;
    return slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider).center();
}

// Mouse events as a real drag delivers them: the moves carry the held button.
void sendMouse(QWidget* target, QEvent::Type type, const QPoint& at)
{
    // A press or release names LeftButton as its button; a move names none but carries LeftButton
    // as held, except on release.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

using Action = std::function<void(QWidget*)>;
// What a setting's widget shows, as text.
using Shown = std::function<QString(QWidget*)>;

} // namespace

// Declared so the lambdas can travel through QTest data columns.
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(Shown)

class TestJobTemplatePages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void commitShowsOneBusyDialogOnlyWhereItCapturesOrDecodes_data();
    void commitShowsOneBusyDialogOnlyWhereItCapturesOrDecodes();
    void codeLengthDragCommitsOnlyAtRelease();
    void settingTheReaderDidNotTakeIsToldAndPutBack_data();
    void settingTheReaderDidNotTakeIsToldAndPutBack();
    void optionChildrenShownAreThoseOfTheOptionShown_data();
    void optionChildrenShownAreThoseOfTheOptionShown();
    // Ends the session: last.
    void readerLostDuringACaptureEndsInTheOneDeviceLostPath();

private:
    void showPage(int paramId);
    // The content of the most recent SetParameterByXML call the emulator recorded.
    std::string sentFragment() const
    {
        return m_emulator->lastCall("SetParameterByXML").arg<test::ParameterXml>().content;
    }
    // The settings widget of a parameter, registered or not (radio lists are not).
    view::TaskWidget* settingWidget(int paramId) const
    {
        for (view::TaskWidget* widget : m_window->findChildren<view::TaskWidget*>()) {
            const auto* task = dynamic_cast<const view::TaskBase*>(widget);
            if (task && task->config.paramId == paramId)
                return widget;
        }
        return nullptr;
    }
    // The widget of a setting or container of the page, by parameter.
    QWidget* taskWidget(int paramId) const
    {
        for (QWidget* widget : m_window->findChildren<QWidget*>()) {
            const auto* task = dynamic_cast<const view::TaskBase*>(widget);
            if (task && task->config.paramId == paramId)
                return widget;
        }
        return nullptr;
    }
    Mainform::Pimpl* d() const { return m_window->privatePart(); }
    Ui::MainWindow* ui() const { return m_window->form(); }

    // One emulator, window and answerer serve the whole session; cleanupTestCase releases the
    // window before it stops the emulator.
    std::unique_ptr<test::ReaderEmulator> m_emulator;
    std::unique_ptr<Mainform> m_window;
    std::unique_ptr<test::MessageBoxAnswerer> m_boxes;
};

void TestJobTemplatePages::initTestCase()
{
    // Clears stored settings, so preferences kept from earlier runs do not change how the window
    // starts.
    QSettings().clear();
    m_emulator = std::make_unique<test::ReaderEmulator>();
    QFile templateFile(QString::fromStdString(test::ReaderEmulator::defaultTemplatePath()));
    QVERIFY(templateFile.open(QIODevice::ReadOnly));
    // The template is given to the emulator before it starts listening.
    m_emulator->setTemplate(templateFile.readAll().toStdString());
    m_emulator->start();
    QVERIFY(m_emulator->isListening());
    // The window searches once when it starts; the session must begin after that search.
    model::DiscoveryTimings quickSearch;
    // Both search windows are cut to 300 ms, so the search at start ends quickly.
    quickSearch.searchWindowMs = quickSearch.retryWindowMs = 300;
    model::DeviceDiscoveryManager::Instance()->SetTimings(quickSearch);
    // Created before the window, so every box from startup on is answered and recorded.
    m_boxes = std::make_unique<test::MessageBoxAnswerer>();

    // The spy exists before the window is built, so the finish of its first search cannot be
    // missed.
    QSignalSpy searched(model::DeviceDiscoveryManager::Instance(),
                        &model::DeviceDiscoveryManager::Signal_FindDevicesFinished);
    m_window = std::make_unique<Mainform>();
    m_window->init();
    m_window->resize(1600, 1000);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), test::waitMs(5000)));
    // The busy dialog of the first search takes the activation while it is open.
    QVERIFY(test::waitForFirstSearch(searched));
    QApplication::setActiveWindow(m_window.get());
    QVERIFY(QTest::qWaitForWindowActive(m_window.get(), test::waitMs(5000)));
    // The session starts directly against the emulator's port, without picking a device in the
    // search list.
    QVERIFY(d()->startDeviceSession(fixture::makeDevice(m_emulator->port())));

    ui()->btn_openDeviceConfig->click();
    // Opening the device configuration must put the window in config mode with no message box
    // shown.
    QCOMPARE(d()->modeFlags, Mainform::Pimpl::kConfigMode);
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestJobTemplatePages::init()
{
    // Each test starts with no modal window left open and an empty call record, so callCount
    // counts only its own calls.
    QVERIFY(!QApplication::activeModalWidget());
    m_emulator->clearRecord();
}

void TestJobTemplatePages::cleanupTestCase()
{
    // Window first, then the device if the last test left one, then the group store, the answerer
    // and the emulator last.
    if (m_window)
        m_window->close();
    m_window.reset();
    if (model::DeviceManager::Instance()->GetDevice())
        model::DeviceManager::Instance()->Stop();
    SettingGroupManager::Instance()->Clear();
    m_boxes.reset();
    m_emulator->stop();
}

// Opens the page of a navigation item the way the operator does: a click on it.
void TestJobTemplatePages::showPage(int paramId)
{
    QTreeWidget* tree = ui()->treeWidgetXmlRoot;
    QTreeWidgetItem* item = nullptr;
    // Finds the item whose kParamIdRole data equals the id written as text.
    for (QTreeWidgetItemIterator it(tree); *it && !item; ++it) {
        if ((*it)->data(0, Mainform::Pimpl::kParamIdRole).toString() == QString::number(paramId))
            item = *it;
    }
    QVERIFY2(item, qPrintable(QString("no navigation item %1").arg(paramId)));
    // Ancestors are expanded and the item scrolled into view, so visualItemRect gives an on-screen
    // point for the click.
    for (QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent())
        parent->setExpanded(true);
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    // The click must make it the window's current item, just as an operator's click does.
    QCOMPARE(d()->currentItem, item);
}

void TestJobTemplatePages::commitShowsOneBusyDialogOnlyWhereItCapturesOrDecodes_data()
{
    // Columns: page to open, parameter edited, action on its widget, busy dialogs expected,
    // element path in the sent fragment, and the values expected there.
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("paramId");
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("dialogs");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("values");

    const QString group1 = "Settings/CodeSettings/ImageSettingsGroup1/";
    const QString group2 = "Settings/CodeSettings/ImageSettingsGroup2/";
    const Action sliderKey = [](QWidget* w) {
        auto* slider = static_cast<view::TaskSlider*>(w)->slider;
        slider->setFocus();
        // One Right key moves the slider by one step and commits.
        QTest::keyClick(slider, Qt::Key_Right);
    };
    const Action spinUp = [](QWidget* w) {
        auto* spin = w->findChild<QSpinBox*>();
        spin->setFocus();
        QTest::keyClick(spin, Qt::Key_Up);
        QTest::keyClick(spin, Qt::Key_Return);
    };
    // Clicks only the box whose _list_index_ is "1"; the symbologies row then expects 0, 1 and 3,
    // so entry 1 joins the entries already set.
    const Action checkSecondEntry = [](QWidget* w) {
        for (QCheckBox* box : w->findChildren<QCheckBox*>())
            if (box->property("_list_index_").toString() == "1")
                box->click();
    };
    const Action upperEdit = [](QWidget* w) { typeAndReturn(static_cast<view::TaskRangeSlider*>(w)->maxEdit, "70"); };
    const Action textBox = [](QWidget* w) { typeAndReturn(static_cast<view::TaskTextBox*>(w)->lineEdit, "400"); };
    // Wraps a field index (0 x, 1 y, 2 width, 3 height) and the text to type into it.
    const auto roiField = [](int field, const QString& text) {
        return Action([field, text](QWidget* w) {
            typeAndReturn(static_cast<view::TaskRoiBox*>(w)->edits.at(size_t(field)), text);
        });
    };
    const QString quality1 = group1 + "ImageQuality/";
    const QString decoding1 = group1 + "DecodingMethod/";
    const QString roi1 = group1 + "CodeLocalizationBox/RoiBox";

    // The first eight rows capture or decode and expect one busy dialog; the last three expect
    // none.
    QTest::newRow("exposure, slider key")
        << 1211000 << 1211001 << sliderKey << 1 << quality1 + "Exposure" << QStringList{"510"};
    QTest::newRow("gain, spin box") << 1211000 << 1211002 << spinUp << 1 << quality1 + "Gain" << QStringList{"5"};
    QTest::newRow("symbologies, check box")
        << 1212000 << 1212001 << checkSecondEntry << 1 << decoding1 + "Symbologies" << QStringList{"0", "1", "3"};
    QTest::newRow("code length, upper edit")
        << 1212000 << 1212003 << upperEdit << 1 << decoding1 + "CodeLength" << QStringList{"4", "70"};
    // The right edge stays where it was.
    QTest::newRow("region of interest, x")
        << 1213000 << 1213001 << roiField(0, "324") << 1 << roi1 << QStringList{"324", "256", "636", "512"};
    QTest::newRow("group 2 exposure") << 1221000 << 1221001 << sliderKey << 1 << group2 + "ImageQuality/Exposure"
                                      << QStringList{"1010"};
    QTest::newRow("group 2 gain") << 1221000 << 1221002 << spinUp << 1 << group2 + "ImageQuality/Gain"
                                  << QStringList{"9"};
    QTest::newRow("group 2 region of interest, width")
        << 1223000 << 1223001 << roiField(2, "640") << 1 << group2 + "CodeLocalizationBox/RoiBox"
        << QStringList{"0", "0", "640", "1024"};

    // Decode timeout, flash duration and the cropping box commit without a busy dialog.
    QTest::newRow("decode timeout, text box")
        << 1212000 << 1212002 << textBox << 0 << decoding1 + "DecodeTimeout" << QStringList{"400"};
    QTest::newRow("flash duration, spin box")
        << 1211000 << 1211007 << spinUp << 0 << quality1 + "LightMode/FlashSetting/FlashDuration" << QStringList{"210"};
    QTest::newRow("cropping box, height")
        << 1110000 << 1110001 << roiField(3, "512") << 0 << "Settings/BasicSetting/CroppingRegion/CropBox"
        << QStringList{"0", "0", "1280", "512"};
}

void TestJobTemplatePages::commitShowsOneBusyDialogOnlyWhereItCapturesOrDecodes()
{
    QFETCH(int, page);
    QFETCH(int, paramId);
    QFETCH(Action, action);
    QFETCH(int, dialogs);
    QFETCH(QString, path);
    QFETCH(QStringList, values);

    showPage(page);
    // Looked up by the id as text, and the widget must be visible inside the window once the page
    // is open.
    QWidget* widget = SettingGroupManager::Instance()->ParamWidget(QString::number(paramId));
    QVERIFY(widget);
    QVERIFY(widget->isVisibleTo(m_window.get()));
    // Created after the page opens, so only the commit's dialogs are counted.
    BusyDialogCounter counter;

    action(widget);

    // A forced close would mean the dialog outlived every reader answer.
    QVERIFY(!counter.forcedClosed);
    QCOMPARE(counter.shown, dialogs);
    QVERIFY(!QApplication::activeModalWidget());
    // Exactly one fragment per commit, whatever the number of dialogs.
    QCOMPARE(m_emulator->callCount("SetParameterByXML"), 1);
    QCOMPARE(valuesAt(sentFragment(), path), values);
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestJobTemplatePages::codeLengthDragCommitsOnlyAtRelease()
{
    showPage(1212000);
    auto* setting = qobject_cast<view::TaskRangeSlider*>(SettingGroupManager::Instance()->ParamWidget("1212003"));
    QVERIFY(setting);
    view::detail::RangeSlider* slider = setting->rangeSlider;
    QVERIFY(slider->isVisibleTo(m_window.get()));
    const int start = slider->minimumPosition();
    const int upper = slider->maximumPosition();
    // Enough room for five moves of 4 that stay below the upper handle.
    QVERIFY(upper - start > 20);
    const QString path = "Settings/CodeSettings/ImageSettingsGroup1/DecodingMethod/CodeLength";
    BusyDialogCounter counter;

    sendMouse(slider, QEvent::MouseButtonPress, handleCentre(*slider, start));
    QVERIFY(slider->isSliderDown());
    // During the drag the lower edit follows the handle, while nothing is sent and no dialog
    // shows.
    for (int to = start + 4; to <= start + 20; to += 4) {
        sendMouse(slider, QEvent::MouseMove, handleCentre(*slider, to));
        QCOMPARE(setting->minEdit->text(), QString::number(slider->minimumPosition()));
    }
    const int dropped = slider->minimumPosition();
    QVERIFY(dropped > start);
    QCOMPARE(counter.shown, 0);
    QCOMPARE(m_emulator->callCount("SetParameterByXML"), 0);

    sendMouse(slider, QEvent::MouseButtonRelease, handleCentre(*slider, dropped));
    QVERIFY(!counter.forcedClosed);
    QCOMPARE(counter.shown, 1);
    QCOMPARE(m_emulator->callCount("SetParameterByXML"), 1);
    // The release sends the dropped lower value with the unchanged upper one.
    QCOMPARE(valuesAt(sentFragment(), path), (QStringList{QString::number(dropped), QString::number(upper)}));

    // Away and back again before the release: nothing to send.
    sendMouse(slider, QEvent::MouseButtonPress, handleCentre(*slider, dropped));
    // Moves away by 5 and 10, then back; the value at release equals the one already sent, so the
    // counts stay as they were.
    for (int to : {dropped + 5, dropped + 10, dropped})
        sendMouse(slider, QEvent::MouseMove, handleCentre(*slider, to));
    QCOMPARE(slider->minimumPosition(), dropped);
    sendMouse(slider, QEvent::MouseButtonRelease, handleCentre(*slider, dropped));
    QCOMPARE(counter.shown, 1);
    QCOMPARE(m_emulator->callCount("SetParameterByXML"), 1);
}

void TestJobTemplatePages::settingTheReaderDidNotTakeIsToldAndPutBack_data()
{
    // Columns: page, parameter, action, how the widget's value reads as text, busy dialogs
    // expected, and whether the window is switched to Chinese.
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("paramId");
    QTest::addColumn<Action>("action");
    QTest::addColumn<Shown>("shown");
    QTest::addColumn<int>("dialogs");
    QTest::addColumn<bool>("chinese");

    const Action spinUp = [](QWidget* w) {
        auto* spin = w->findChild<QSpinBox*>();
        spin->setFocus();
        QTest::keyClick(spin, Qt::Key_Up);
        QTest::keyClick(spin, Qt::Key_Return);
    };
    const Shown spinValue = [](QWidget* w) { return QString::number(w->findChild<QSpinBox*>()->value()); };
    const Action click = [](QWidget* w) { w->findChild<QCheckBox*>()->click(); };
    const Shown checked = [](QWidget* w) { return QString::number(w->findChild<QCheckBox*>()->isChecked()); };
    // Clicks the option whose _list_index_ is "0".
    const Action firstOption = [](QWidget* w) {
        for (QRadioButton* button : w->findChildren<QRadioButton*>())
            if (button->property("_list_index_").toString() == "0")
                button->click();
    };
    // The _list_index_ of each checked option, joined with commas.
    const Shown option = [](QWidget* w) {
        QStringList ids;
        for (QRadioButton* button : w->findChildren<QRadioButton*>())
            if (button->isChecked())
                ids << button->property("_list_index_").toString();
        return ids.join(',');
    };
    const Action roiX = [](QWidget* w) { typeAndReturn(static_cast<view::TaskRoiBox*>(w)->edits.at(0), "328"); };
    const Shown roiTexts = [](QWidget* w) {
        QStringList texts;
        for (QLineEdit* edit : static_cast<view::TaskRoiBox*>(w)->edits)
            texts << edit->text();
        return texts.join(',');
    };

    // Sent from the GUI thread, and from the worker behind the busy dialog.
    QTest::newRow("flash duration") << 1211000 << 1211007 << spinUp << spinValue << 0 << false;
    QTest::newRow("gain, captures") << 1211000 << 1211002 << spinUp << spinValue << 1 << false;
    QTest::newRow("mirror, check box") << 1120000 << 1120001 << click << checked << 0 << false;
    QTest::newRow("light mode, radio list") << 1211000 << 1211003 << firstOption << option << 0 << false;
    QTest::newRow("region of interest, decodes") << 1213000 << 1213001 << roiX << roiTexts << 1 << false;
    QTest::newRow("gain, Chinese window") << 1211000 << 1211002 << spinUp << spinValue << 1 << true;
}

void TestJobTemplatePages::settingTheReaderDidNotTakeIsToldAndPutBack()
{
    QFETCH(int, page);
    QFETCH(int, paramId);
    QFETCH(Action, action);
    QFETCH(Shown, shown);
    QFETCH(int, dialogs);
    QFETCH(bool, chinese);
    // Switched back at the end of the row, so later rows expect English texts.
    if (chinese)
        d()->switchToChinese();
    showPage(page);
    view::TaskWidget* widget = settingWidget(paramId);
    QVERIFY(widget);
    const QString before = shown(widget);
    // Only the next SetParameterByXML is refused with an exception reply; later calls are answered
    // normally.
    m_emulator->failNext("SetParameterByXML", test::Fault::ExceptionReply);
    BusyDialogCounter counter;
    QString shownWhenTold;
    // Reads the widget at the moment the warning shows.
    BoxShowWatcher told([&] { shownWhenTold = shown(widget); });

    action(widget);

    QCOMPARE(counter.shown, dialogs);
    if (chinese) {
        // Polled, since the warning may come after the worker behind the busy dialog finishes.
        QTRY_COMPARE(m_boxes->texts(), QStringList{QStringLiteral("设置值失败！")});
        QCOMPARE(m_boxes->boxes.first().title, QStringLiteral("警告"));
        d()->switchToEnglish();
    } else {
        QTRY_COMPARE(m_boxes->texts(), QStringList{"Set Value Failed!"});
        QCOMPARE(m_boxes->boxes.first().title, QStringLiteral("Warning"));
    }
    QCOMPARE(m_emulator->callCount("SetParameterByXML"), 1);
    // The widget shows what the reader still holds, and a refused capture takes no image.
    QCOMPARE(shown(widget), before);
    // Told beside the value put back, not before it.
    QCOMPARE(shownWhenTold, before);
    QCOMPARE(m_emulator->callCount("AcquireImage"), 0);
    m_boxes->boxes.clear();

    // The same edit again is a change again, and goes through.
    const std::string refused = sentFragment();
    action(widget);
    QCOMPARE(m_emulator->callCount("SetParameterByXML"), 2);
    // The second attempt sends the same fragment as the refused one and is taken this time, so the
    // widget moves away from its old value.
    QCOMPARE(sentFragment(), refused);
    QVERIFY(shown(widget) != before);
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestJobTemplatePages::optionChildrenShownAreThoseOfTheOptionShown_data()
{
    // Columns: page, radio list parameter, path of the list in the fragment, the child of each
    // option, the option to start from, the option to click, and whether the reader refuses the
    // change.
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("paramId");
    QTest::addColumn<QString>("path");
    // The child setting of each option, in the options' order (0 for none).
    QTest::addColumn<QList<int>>("children");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("refused");

    // Light Mode: "Off" has no child (its child is disabled), "Always On" a setting, "Flash" a group.
    const auto lightMode = [](const char* name, const QString& from, const QString& to, bool refused) {
        // Options in order "0", "1", "2" with children none, 1211005 and 1211006.
        QTest::newRow(name) << 1211000 << 1211003
                            << QString("Settings/CodeSettings/ImageSettingsGroup1/ImageQuality/LightMode")
                            << QList<int>{0, 1211005, 1211006} << from << to << refused;
    };
    lightMode("light mode refused, group to setting", "2", "1", true);
    lightMode("light mode refused, setting to group", "1", "2", true);
    lightMode("light mode refused, group to none", "2", "0", true);
    lightMode("light mode taken, group to setting", "2", "1", false);
    lightMode("light mode taken, setting to group", "1", "2", false);
}

void TestJobTemplatePages::optionChildrenShownAreThoseOfTheOptionShown()
{
    QFETCH(int, page);
    QFETCH(int, paramId);
    QFETCH(QString, path);
    QFETCH(QList<int>, children);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, refused);
    showPage(page);
    auto* list = qobject_cast<view::TaskRadioButtonList*>(settingWidget(paramId));
    QVERIFY(list);
    const QList<QRadioButton*> buttons = list->groupBox->findChildren<QRadioButton*>();
    QCOMPARE(buttons.size(), children.size());
    // Finds an option by _list_index_, or nullptr when none has it.
    const auto button = [&](const QString& id) {
        for (QRadioButton* option : buttons)
            if (option->property("_list_index_").toString() == id)
                return option;
        return static_cast<QRadioButton*>(nullptr);
    };
    // The option checked, and the children shown (and usable) beside it.
    const auto shown = [&] {
        QStringList checked;
        QStringList visible;
        for (int k = 0; k < buttons.size(); ++k) {
            if (buttons[k]->isChecked())
                checked << buttons[k]->property("_list_index_").toString();
            QWidget* child = children[k] ? taskWidget(children[k]) : nullptr;
            if (child && child->isVisible())
                visible << QString::number(children[k]) + (child->isEnabled() ? "" : " disabled");
        }
        return checked.join(',') + ": " + visible.join(',');
    };
    // The string shown() must give when only this option is checked and just its own child shows,
    // e.g. "1: 1211005", or "0: " for the option without one.
    const auto shownWith = [&](const QString& id) {
        const int k = buttons.indexOf(button(id));
        return id + ": " + (children[k] ? QString::number(children[k]) : QString());
    };
    QVERIFY(button(from) && button(to));
    // Reaching the start option may itself send a fragment, so the record is cleared after it.
    if (!button(from)->isChecked())
        button(from)->click();
    QCOMPARE(shown(), shownWith(from));
    m_emulator->clearRecord();
    if (refused)
        m_emulator->failNext("SetParameterByXML", test::Fault::ExceptionReply);
    QString shownWhenTold;
    BoxShowWatcher told([&] { shownWhenTold = shown(); });

    button(to)->click();

    // A refusal must show the start option again with its children; an accepted change shows the
    // clicked option's.
    const QString expected = shownWith(refused ? from : to);
    if (refused) {
        QTRY_COMPARE(m_boxes->texts(), QStringList{"Set Value Failed!"});
        QTRY_VERIFY(!QApplication::activeModalWidget());
        // Told beside the option put back and its own children only.
        QCOMPARE(shownWhenTold, expected);
        m_boxes->boxes.clear();
    }
    // Lets queued visibility changes settle before the final comparison.
    QCoreApplication::processEvents();
    QCOMPARE(shown(), expected);
    QCOMPARE(m_emulator->callCount("SetParameterByXML"), 1);
    // The fragment carries the clicked option even when the reader refused it.
    QCOMPARE(valuesAt(sentFragment(), path), QStringList{to});
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestJobTemplatePages::readerLostDuringACaptureEndsInTheOneDeviceLostPath()
{
    model::DeviceManager* manager = model::DeviceManager::Instance();
    // A 50 ms loss pause and a 300 ms heartbeat job make the loss show up quickly.
    manager->SetHeartBeatLossPause(50);
    manager->SetJobPeriod(model::kHeartBeatJob, 300);
    showPage(1211000);
    auto* spin = SettingGroupManager::Instance()->ParamWidget("1211002")->findChild<QSpinBox*>();
    QVERIFY(spin);
    // Any box at all fails the test: the loss has its own notice, the busy dialog.
    m_boxes.reset();
    test::MessageBoxAnswerer strict(QMessageBox::Ok, test::MessageBoxAnswerer::Mode::Strict);
    BusyDialogCounter counter;
    // The reader holds the setting, and while it does it stops answering its heartbeat.
    m_emulator->setFault("SetParameterByXML", test::Fault::Silent);
    QTimer loseHeartbeat;
    // Every 10 ms checks whether the setting arrived; once it has, the heartbeat call is dropped
    // and the timer stops itself.
    connect(&loseHeartbeat, &QTimer::timeout, this, [&] {
        if (m_emulator->callCount("SetParameterByXML") == 0)
            return;
        m_emulator->setFault("GetJobTemplateVersion", test::Fault::Drop);
        loseHeartbeat.stop();
    });
    loseHeartbeat.start(10);

    spin->setFocus();
    QTest::keyClick(spin, Qt::Key_Up);
    QTest::keyClick(spin, Qt::Key_Return);

    // The window must end on the device selection page in no-device mode, with no device left in
    // the manager.
    QTRY_COMPARE(ui()->stackedWidget_deviceSelection_deviceDetail->currentIndex(), 0);
    QTRY_COMPARE(d()->modeFlags, Mainform::Pimpl::kNoDevicePage);
    QVERIFY(!manager->GetDevice());
    // The search after the loss ends as well; nothing is left open behind it.
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(!counter.forcedClosed);
    // The commit's dialog comes first, then exactly one device-lost dialog, and no message box at
    // all.
    QCOMPARE(counter.labels.mid(0, 2), (QStringList{"configure ...", "Device lost ..."}));
    QCOMPARE(counter.labels.count("Device lost ..."), 1);
    QVERIFY(strict.boxes.isEmpty());
    QCOMPARE(m_emulator->callCount("AcquireImage"), 0);
    // Faults are cleared so the emulator stops cleanly in cleanupTestCase.
    m_emulator->clearFaults();
}

QTEST_MAIN(TestJobTemplatePages)
#include "tst_jobtemplatepages.moc"

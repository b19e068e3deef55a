/*
 * Tests the main window without a reader. Each test builds a Mainform, either bare through its
 * constructor or initialised through makeWindow, then checks the form's widgets, texts, resources
 * and translations, the geometry helpers, the splitter collapse rules, the wheel filter, the close
 * sequence, and the busy dialog and job runners of the private part. The tests share process-wide
 * state: QSettings, the TaskRunner and device manager instances, and the discovery timings set
 * once in initTestCase. So init clears the settings before every test, and startLanguage stores
 * English again before it ends. The helpers below drive splitter handles with synthetic mouse
 * events and count the wheel events that get past the window's filter.
 */
#include "model/DeviceManager.h" // first: generated protocol headers

#include "view/FrmAbout.h"
#include "view/Mainform.h"
#include "view/MainformPimpl.h"
#include "view/ProgressDialogEx.h"
#include "view/WindowGeometry.h"
#include "view/task/LineEditEx.h"
#include "view/widgets/ListWidgetItemEx.h"
#include "view/widgets/SplitterHandleEx.h"
#include "model/DeviceDiscoveryManager.h"
#include "tools/AutoSearchComboBox.h"
#include "model/TaskManager.h"
#include "model/TaskRunner.h"
#include "platform/FramelessHelper.h"

#include "ui_MainWindow.h"

#include "HideWatcher.h"
#include "MessageBoxAnswerer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QTranslator>
#include <QBitmap>
#include <QTreeWidget>
#include <QWindow>
#include <QtTest>
#include "Slack.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>

namespace {

using view::Mainform;
using Pimpl = view::Mainform::Pimpl;

// Only a sender of signals: runnersUseWorkThread hands one to the job runners as the object whose
// signal ends a job, and emits that signal from inside the job.
class Worker : public QObject
{
    Q_OBJECT

signals:
    void finished();
    // The runners that report a result are expected to return the bool emitted here: true from
    // runDeviceJobForResult, false from runDiscoveryJobForResult.
    void finishedWith(bool ok);
};

// Receives the URLs the window hands to the desktop.
class UrlCatcher : public QObject
{
    Q_OBJECT

public slots:
    // The slot's name must match the "open" passed to QDesktopServices::setUrlHandler, which
    // invokes it by name with the URL to open.
    void open(const QUrl& url) { urls.append(url); }

public:
    // URLs in arrival order; userGuide expects exactly one per triggered action.
    QList<QUrl> urls;
};

// Counts the events that got past the filters installed before it.
class EventRecorder : public QObject
{
public:
    // Returns false so every event still reaches the widget. Installed before the window's filter,
    // it runs after it, so a count of zero means the window's filter swallowed the wheel.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Wheel)
            ++wheels;
        return false;
    }
    int wheels = 0;
};

// Construction alone leaves the form as designed, and init is what turns it to the device list.
// With show, the window gets the form's 1195 x 900 size and null comes back if it is not exposed
// in time, so callers that show it QVERIFY the pointer.
std::unique_ptr<Mainform> makeWindow(bool show = false)
{
    auto window = std::make_unique<Mainform>();
    window->init();
    if (show) {
        window->resize(1195, 900);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get(), test::waitMs(5000)))
            return nullptr;
    }
    return window;
}

// The basic configuration page on screen, laid out at the form's size.
void showBasicPage(Mainform* window)
{
    // Index 1 of the outer stack is the device page, which the bare form opens on. Index 0 of the
    // config stack is the basic page, the one list row 0 selects.
    window->form()->stackedWidget_deviceSelection_deviceDetail->setCurrentIndex(1);
    window->form()->stackedWidget_config->setCurrentIndex(0);
    // Flushes the pending layout requests so that widths read right after this call belong to the
    // new page, not to the hidden one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
}

// Drags a splitter handle by `delta` pixels along the splitter, as the mouse would.
void dragHandle(QSplitter* splitter, int index, int delta)
{
    // The press goes to the handle's centre in local coordinates, and the move and release go to
    // the same point shifted by delta along the splitter. The events are sent straight to the
    // handle, so the real cursor never moves.
    QSplitterHandle* handle = splitter->handle(index);
    const QPoint local = handle->rect().center();
    const QPoint from = handle->mapToGlobal(local);
    const QPoint to = splitter->orientation() == Qt::Horizontal ? from + QPoint(delta, 0) : from + QPoint(0, delta);
    QMouseEvent press(QEvent::MouseButtonPress, local, from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    // The move carries no changed button but LeftButton in the held buttons, as a drag does; the
    // handle follows only moves made with the button down.
    QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(to), to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, handle->mapFromGlobal(to), to, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
}

// Splitter sizes come out of integer division and layout rounding, so exact comparisons would fail
// by a pixel or two.
bool near(int actual, int expected, int tolerance = 2)
{
    return qAbs(actual - expected) <= tolerance;
}

} // namespace

class TestMainform : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void formWidgets_data();
    void formWidgets();
    void formTexts_data();
    void formTexts();
    void initialState();
    void helpMenu();
    void pictures_data();
    void pictures();
    void translation();

    void geometry_data();
    void geometry();
    void sizeForScreen_data();
    void sizeForScreen();
    void screenFallsBackToPrimary();

    void startLanguage_data();
    void startLanguage();
    void languageSwitchAndRestart();
    void userGuide_data();
    void userGuide();

    void wheelFilter_data();
    void wheelFilter();

    void closePath_data();
    void closePath();

    void settingsPanelStartsCollapsed();
    void collapseButtons_data();
    void collapseButtons();
    void imagePaneGuard_data();
    void imagePaneGuard();
    void narrowScreenRule();

    void sharedBusyDialog();
    void runnersUseWorkThread();
    void cycleIdle();
    void smallHandlers();
};

void TestMainform::initTestCase()
{
    // The window's hidden tool window lists serial ports: none of this machine's.
    AutoSearchComboBox::setPortSource([] { return QStringList(); });
    // These two names select the QSettings store that the window and every test read and write,
    // and that init clears.
    QCoreApplication::setOrganizationName(QStringLiteral("QuillomarBeck"));
    QCoreApplication::setApplicationName(QStringLiteral("Barcode Reader"));
    // Otherwise closing the last visible test window, as closePath does, would quit the
    // application between tests.
    QApplication::setQuitOnLastWindowClosed(false);
    // Every window searches once by itself; here there is nothing but loopback to search.
    model::DiscoveryTimings timings;
    // Each window starts one search on its own. With 50 ms windows that search ends quickly
    // instead of outlasting the test.
    timings.searchWindowMs = 50;
    timings.retryWindowMs = 50;
    model::DeviceDiscoveryManager::Instance()->SetTimings(timings);
}

void TestMainform::init()
{
    // Qt Test calls init before every test function, so each test starts with no stored language;
    // the "absent" row of startLanguage relies on this.
    QSettings().clear();
}

void TestMainform::cleanupTestCase()
{
    // The TaskRunner instance outlives every window built here, so its worker is stopped once,
    // after the last test.
    TaskRunner::Instance()->StopWorker();
}

void TestMainform::formWidgets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<int>("width");  // fixed width, or -1
    QTest::addColumn<int>("height"); // fixed height, or -1

    // The widget name doubles as the row tag; the -1 defaults leave that dimension unchecked.
    const auto row = [](const char* name, const char* cls, int width = -1, int height = -1) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(cls) << width << height;
    };
    row("frame_top", "QFrame", -1, 70);
    row("btn_gettingStarted", "PushButtonEx", 200);
    row("label_home1", "QLabel", 200);
    row("label_home2", "QLabel", 90);
    row("label", "QLabel", 280, 80);
    row("btn_minimize", "QToolButton");
    row("btn_maximize", "QToolButton");
    row("btn_close", "QToolButton");
    row("groupBox_LeftMenu", "QGroupBox", 64);
    row("btn_findDevices", "PushButtonEx", 64, 64);
    row("btn_manualFindDevice", "PushButtonEx", 64, 64);
    row("btn_tool", "PushButtonEx", 64, 64);
    row("btn_help", "PushButtonEx", 64, 64);
    row("splitterStartPage", "QSplitter");
    row("box_deviceList", "ControlDeviceCardGallery");
    row("widget_deviceDetail", "QWidget");
    row("btn_openDeviceConfig", "QPushButton");
    row("btn_restore", "QPushButton");
    row("listWidget_configLeftMenu", "ListWidgetEx");
    row("btn_basicPageLeft", "QPushButton", 32);
    row("btn_basicPageRight", "QPushButton", 32);
    row("splitterBasicPage", "QSplitter");
    row("treeWidgetXmlRoot", "QTreeWidget");
    row("btn_imgTop", "QPushButton", -1, 32);
    row("btn_imgBottom", "QPushButton", -1, 32);
    row("splitterShowImg", "QSplitter");
    row("widget_historyImages", "ScrollImageWidget");
    row("lbl_imgShow", "GraphicsViewEx");
    row("txt_decodeMsg", "QTextEdit");
    row("scrollArea_control", "QScrollArea");
    row("tab_control_content", "QWidget");
    row("scrollArea_Advanced", "QScrollArea");
    row("statusbar", "QStatusBar");
}

void TestMainform::formWidgets()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(int, width);
    QFETCH(int, height);

    Mainform window;
    auto* widget = window.findChild<QWidget*>(name);
    QVERIFY(widget);
    // Compares the exact class name from the meta-object rather than using inherits(), so a plain
    // QPushButton where PushButtonEx is listed fails the row.
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    // A fixed size shows up as equal minimum and maximum; e.g. btn_findDevices must be 64 in both
    // directions.
    if (width >= 0) {
        QCOMPARE(widget->minimumWidth(), width);
        QCOMPARE(widget->maximumWidth(), width);
    }
    if (height >= 0) {
        QCOMPARE(widget->minimumHeight(), height);
        QCOMPARE(widget->maximumHeight(), height);
    }
}

void TestMainform::formTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("text");

    const auto row = [](const char* name, const char* property, const char* text) {
        // Tags rows as "name.property", e.g. "actionAbout.toolTip", so that two rows on the same
        // object stay distinct.
        QTest::newRow(qPrintable(QStringLiteral("%1.%2").arg(QLatin1String(name), QLatin1String(property))))
            << QString::fromLatin1(name) << QByteArray(property) << QString::fromLatin1(text);
    };
    row("actionEnglish", "text", "English");
    row("actionChinese", "toolTip", "Chinese");
    row("actionUser_Guide", "text", "User Guide");
    row("actionAbout", "toolTip", "About");
    row("btn_close", "text", "...");
    row("groupBox", "title", "Device Selection");
    row("box_deviceList", "title", "Online Devices");
    row("label_selectDeviceDetail", "text", "    Selected Device Detail");
    row("label_taskList", "text", "    Task List");
    row("btn_openDeviceConfig", "text", "  Open Device Configuration");
    row("btn_monitorDevice", "text", "  Monitor Device");
    row("btn_downloadConfig", "text", "  Download Configuration To PC");
    row("btn_uploadConfig", "text", "  Update Configuration To Device");
    row("btn_restore", "text", "Restore factory settings");
    row("btn_downloadFirmware", "text", "  Download Firmware To PC");
    row("btn_uploadFirmware", "text", "  Update Firmware To Device");
    row("lbl_statistics_title", "text", "Decode Statistics Data");
    row("lbl_decodeMsg_title", "text", "Received Decode Message");
    // Rows with empty text pin down widgets that show only an icon or an untitled frame.
    row("btn_findDevices", "text", "");
    row("groupBoxOnline", "title", "");
}

void TestMainform::formTexts()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, property);
    QFETCH(QString, text);

    Mainform window;
    QObject* object = window.findChild<QObject*>(name);
    QVERIFY(object);
    QCOMPARE(object->property(property.constData()).toString(), text);
    // Checked in every row; languageSwitchAndRestart shows that a retranslation also empties a
    // title set in between.
    QVERIFY(window.windowTitle().isEmpty());
}

void TestMainform::initialState()
{
    {
        // The form alone opens on the device page; initialisation turns to the device list.
        Mainform bare;
        // Without init the stack stays on the designer's page 1; only initialisation switches to
        // the list on page 0.
        QCOMPARE(bare.form()->stackedWidget_deviceSelection_deviceDetail->currentIndex(), 1);
        QCOMPARE(bare.objectName(), QStringLiteral("MainDialog"));
    }
    auto window = makeWindow();
    Ui::MainWindow* ui = window->form();
    Pimpl* d = window->privatePart();

    QCOMPARE(ui->stackedWidget_deviceSelection_deviceDetail->currentIndex(), 0);
    QCOMPARE(ui->stackedWidget_config->currentIndex(), 0);
    // 4096 is the starting value of modeFlags; sharedBusyDialog expects it back after leaving
    // monitor mode.
    QCOMPARE(d->modeFlags, 4096);
    // The job runners move their work onto this thread, as runnersUseWorkThread checks.
    QVERIFY(d->workThread.isRunning());
    QCOMPARE(d->workThread.objectName(), QStringLiteral("workThread"));
    QCOMPARE(d->itemBrush.color(), QColor(0, 200, 50, 80));

    // All seven device action buttons start disabled; QVERIFY2 names the button that fails.
    for (QPushButton* button :
         {ui->btn_monitorDevice, ui->btn_openDeviceConfig, ui->btn_downloadConfig, ui->btn_uploadConfig,
          ui->btn_downloadFirmware, ui->btn_uploadFirmware, ui->btn_restore})
        QVERIFY2(!button->isEnabled(), qPrintable(button->objectName()));
    QVERIFY(ui->btn_monitorDevice->isHidden());
    QVERIFY(ui->btn_gettingStarted->isHidden());
    for (QPushButton* button :
         {ui->btn_startPageLeft, ui->btn_startPageRight, ui->btn_basicPageLeft, ui->btn_imgTop, ui->btn_imgBottom})
        QVERIFY2(button->isHidden(), qPrintable(button->objectName()));
    QVERIFY(!ui->btn_basicPageRight->isHidden());
    // setCycleIdle(true) writes this same property value in cycleIdle, so a fresh window starts in
    // the idle cycle state.
    QCOMPARE(ui->btn_startStopCycle->property("_last_value_"), QVariant(true));

    QWindow* handle = window->windowHandle();
    QVERIFY(handle->flags() & Qt::FramelessWindowHint);
    const QList<QObject*> ignored{ui->btn_maximize, ui->btn_minimize, ui->btn_close, ui->btn_gettingStarted};
    // The list is compared in order: the three window buttons, then the getting-started button.
    QCOMPARE(platform::titleBarIgnoredObjects(handle), ignored);

    QCOMPARE(d->deviceLabel->parentWidget(), ui->statusbar);
    QCOMPARE(d->saveStatusLabel->parentWidget(), ui->statusbar);
    QCOMPARE(d->positionLabel->parentWidget(), ui->statusbar);
    QVERIFY(window->overlayLabel->isHidden());
    QCOMPARE(window->overlayLabel->text(), QStringLiteral("TRIGGER MODE"));
    QCOMPARE(window->overlayLabel->font().pointSizeF(), 40.0);
    // Parented to the private part, so the timer is destroyed with it and not only with the
    // window.
    QCOMPARE(window->overlayTimer->parent(), d);

    QCOMPARE(ui->listWidget_configLeftMenu->count(), 2);
    QCOMPARE(d->basicItem->button()->toolTip(), QStringLiteral("Basic Config"));
    QCOMPARE(d->advancedItem->button()->toolTip(), QStringLiteral("Advanced Config"));
    QVERIFY(ui->treeWidgetXmlRoot->isHeaderHidden());
    QVERIFY(!ui->treeWidgetXmlRoot->rootIsDecorated());
    QCOMPARE(ui->btn_findDevices->toolTip(), QStringLiteral("Auto Find Device"));
    QCOMPARE(ui->widget_deviceDetail->layout()->objectName(), QStringLiteral("gridLayout_2"));

    QCOMPARE(window->styleSheet(), QStringLiteral("QWidget#centralwidget { background: rgb(220, 220, 220);}"));
    QCOMPARE(ui->banner->styleSheet(), QStringLiteral("QFrame#banner{background-color: rgb(0, 85, 255);border: 0px;}"));
    QCOMPARE(ui->label_taskList->styleSheet(),
             QStringLiteral("QLabel {background-color: rgb(57, 57, 57)}QLabel {color: rgb(255, 255, 255)}"));
    // The gradient in the middle of the style sheet is not pinned down; only its start and its two
    // text-alignment rules at the end are.
    QVERIFY(ui->btn_restore->styleSheet().startsWith(QStringLiteral("QPushButton{background-color: qlineargradient(")));
    QVERIFY(ui->btn_restore->styleSheet().endsWith(
        QStringLiteral("QPushButton{    text-align: left;}QPushButton{    padding-left: 20px;    text-align: left;}")));
    QVERIFY(!ui->btn_close->icon().isNull());
    QVERIFY(!ui->btn_help->icon().isNull());
}

void TestMainform::helpMenu()
{
    auto window = makeWindow();
    Ui::MainWindow* ui = window->form();
    Pimpl* d = window->privatePart();

    const QList<QAction*> actions = d->helpMenu->actions();
    // Expected in order: the language submenu, a separator, About, User Guide.
    QCOMPARE(actions.size(), 4);
    QCOMPARE(actions.at(0), d->languageMenu->menuAction());
    QVERIFY(actions.at(1)->isSeparator());
    QCOMPARE(actions.at(2), ui->actionAbout);
    QCOMPARE(actions.at(3), ui->actionUser_Guide);
    QCOMPARE(d->languageMenu->actions(), (QList<QAction*>{ui->actionEnglish, ui->actionChinese}));
    QCOMPARE(d->languageMenu->title(), QStringLiteral("Change Language"));
    QVERIFY(ui->actionEnglish->isCheckable() && ui->actionChinese->isCheckable());

    // The help button pops the menu up.
    ui->btn_help->click();
    // QTRY keeps the event loop running until the popup shows.
    QTRY_VERIFY(d->helpMenu->isVisible());
    d->helpMenu->hide();

    // About runs the About box modally.
    auto* about = window->findChild<FrmAbout*>();
    QVERIFY(about);
    // A zero timer fires only once control is back in an event loop, here the About box's modal
    // loop. It rejects the box, so trigger returns and the box is hidden by the next check.
    QTimer::singleShot(0, about, [about] {
        QVERIFY(about->isModal() || about->isVisible());
        about->reject();
    });
    ui->actionAbout->trigger();
    QVERIFY(!about->isVisible());
}

void TestMainform::pictures_data()
{
    QTest::addColumn<QString>("path");
    const char* const paths[] = {
        ":/img/icon.ico",
        ":/img/banner.png",
        ":/DeviceButton/logo.png",
        ":/img/window-minimize.svg",
        ":/img/window-maximize.svg",
        ":/img/window-close.svg",
        ":/img/camera-edit.svg",
        ":/img/desktop.svg",
        ":/img/zoomIn.svg",
        ":/img/zoomOrg.svg",
        ":/img/zoomOut.svg",
        ":/DeviceButton/right.svg",
        ":/DeviceButton/left.svg",
        ":/DeviceButton/top.svg",
        ":/DeviceButton/bottom.svg",
        ":/DeviceButton/file-download.svg",
        ":/DeviceButton/file-upload.svg",
        ":/DeviceButton/reset.svg",
        ":/DeviceButton/download.svg",
        ":/DeviceButton/upload.svg",
        ":/DeviceButton/imageSave.svg",
        ":/DeviceButton/ftpDownLoad.svg",
        ":/DeviceButton/play.svg",
        ":/DeviceButton/playcycle2.svg",
        ":/DeviceButton/playcyclestop2.svg",
        ":/DeviceButton/home_w.svg",
        ":/DeviceButton/home_r.svg",
        ":/DeviceButton/auto_w.svg",
        ":/DeviceButton/manual_w.svg",
        ":/DeviceButton/tool_w.svg",
        ":/DeviceButton/help_w.svg",
        ":/DeviceButton/basic_w.svg",
        ":/DeviceButton/advanced_r.svg",
    };
    for (const char* path : paths)
        QTest::newRow(path) << QString::fromLatin1(path);
}

void TestMainform::pictures()
{
    QFETCH(QString, path);
    Mainform window; // registers the window's resources
    QPixmap pixmap(path);
    QVERIFY(!pixmap.isNull());
    if (path.endsWith(QLatin1String(".ico"))) {
        // As main sets the window icon.
        pixmap.setMask(pixmap.createHeuristicMask(true));
        QVERIFY(!QIcon(pixmap).isNull());
    }
}

void TestMainform::translation()
{
    Mainform window;
    QTranslator translator;
    // The lookups name the contexts where the texts are translated: the form's class for designer
    // texts, the namespace-qualified class name for tr() inside view classes, and QObject and main
    // for texts outside them.
    QVERIFY(translator.load(QStringLiteral(":/trans/translation_cn.qm")));
    QCOMPARE(translator.translate("MainWindow", "    Task List"), QStringLiteral("    任务列表"));
    QCOMPARE(translator.translate("view::Mainform::Pimpl", "Change Language"), QStringLiteral("切换语言"));
    QCOMPARE(translator.translate("view::ProgressDialogEx", "Processing(%1) failed try again!  \r\n"),
             QStringLiteral("处理(%1)失败，请重试！  \r\n"));
    QCOMPARE(translator.translate("QObject", "Application is already started!"), QStringLiteral("程序已经启动！"));
    QCOMPARE(translator.translate("main", "enable log functionality."), QStringLiteral("启用日志功能。"));
}

void TestMainform::geometry_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("expected");

    // The form size fits, so it is only centred: x = (1920 - 1195) / 2 = 362 after truncation, y =
    // (1040 - 900) / 2 = 70.
    QTest::newRow("fits: centred") << QRect(0, 0, 1920, 1040) << QRect(362, 70, 1195, 900);
    // Too tall: the row expects height 680 x 0.8 = 544, width scaled by the same 544/900, so 1195
    // x 544 / 900 gives 722, centred at (1280 - 722) / 2 = 279 and (680 - 544) / 2 = 68.
    QTest::newRow("height decides") << QRect(0, 0, 1280, 680) << QRect(279, 68, 722, 544);
    // Too wide: width 1024 x 0.8 gives 819, height 900 x 819 / 1195 gives 616, centred at 102 and
    // 56.
    QTest::newRow("width decides") << QRect(0, 0, 1024, 728) << QRect(102, 56, 819, 616);
    // The same centring as the first row, offset by the screen's left edge: 1920 + 362 = 2282.
    QTest::newRow("second screen") << QRect(1920, 0, 1920, 1040) << QRect(2282, 70, 1195, 900);
    // An equal height counts as not fitting: 900 x 0.8 = 720 and 1195 x 0.8 = 956, centred at
    // (1920 - 956) / 2 = 482 and (900 - 720) / 2 = 90.
    QTest::newRow("same height does not fit") << QRect(0, 0, 1920, 900) << QRect(482, 90, 956, 720);
}

void TestMainform::geometry()
{
    QFETCH(QRect, available);
    QFETCH(QRect, expected);
    QCOMPARE(view::initialWindowGeometry(QSize(1195, 900), available), expected);
}

void TestMainform::sizeForScreen_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QSize>("expected");

    // Unlike the geometry rows, each side is scaled on its own: 1024 x 0.8 gives 819 and 728 x 0.8
    // gives 582, so the aspect ratio is not kept.
    QTest::newRow("smaller screen") << QSize(1195, 900) << QSize(1024, 728) << QSize(819, 582);
    // Only the height is short, yet both sides become 80 % of the screen: 1920 x 0.8 = 1536 and
    // 800 x 0.8 = 640.
    QTest::newRow("only lower") << QSize(1195, 900) << QSize(1920, 800) << QSize(1536, 640);
    QTest::newRow("larger screen") << QSize(1195, 900) << QSize(1920, 1040) << QSize(1195, 900);
}

void TestMainform::sizeForScreen()
{
    QFETCH(QSize, window);
    QFETCH(QSize, available);
    QFETCH(QSize, expected);
    QCOMPARE(view::sizeForScreen(window, available), expected);
}

void TestMainform::screenFallsBackToPrimary()
{
    // A point far outside every screen yields the primary screen instead of null.
    QCOMPARE(view::screenAtOrPrimary(QPoint(-100000, -100000)), QGuiApplication::primaryScreen());

    // The window follows a move to a screen too small for it.
    auto window = makeWindow(true);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QSize available = screen->availableSize();
    // Makes the window 100 px larger than the available area in both directions, so the screen
    // change must shrink it.
    window->resize(available + QSize(100, 100));
    window->privatePart()->onScreenChanged(screen);
    // 80 % of the screen, as far as the form's minimum size allows.
    const QSize expected(int(available.width() * 0.8), int(available.height() * 0.8));
    QCOMPARE(window->size(), expected.expandedTo(window->minimumSize()));
    const QSize fitting = window->size();
    // A second call with a window that already fits must leave its size alone.
    window->privatePart()->onScreenChanged(screen);
    QCOMPARE(window->size(), fitting);
}

void TestMainform::startLanguage_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("chinese");

    // Only the integer 1 selects Chinese; a missing value, 0, 2 and a text all give English.
    QTest::newRow("absent") << QVariant() << false;
    QTest::newRow("0") << QVariant(0) << false;
    QTest::newRow("1") << QVariant(1) << true;
    QTest::newRow("2") << QVariant(2) << false;
    QTest::newRow("text") << QVariant(QStringLiteral("zh")) << false;
}

void TestMainform::startLanguage()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, chinese);
    if (stored.isValid())
        QSettings().setValue(QStringLiteral("trans_path"), stored);

    auto window = makeWindow();
    Ui::MainWindow* ui = window->form();
    QCOMPARE(ui->groupBox->title(), chinese ? QStringLiteral("设备选择") : QStringLiteral("Device Selection"));
    QCOMPARE(ui->actionChinese->isChecked(), chinese);
    QCOMPARE(ui->actionEnglish->isChecked(), !chinese);
    QCOMPARE(window->privatePart()->languageMenu->title(),
             chinese ? QStringLiteral("切换语言") : QStringLiteral("Change Language"));
    // The stored value afterwards is 1 or 0. The "2" row expects 0, so the window writes back the
    // language it chose.
    QCOMPARE(QSettings().value(QStringLiteral("trans_path")).toInt(), chinese ? 1 : 0);
    window.reset();
    // Leave English behind for the next test.
    makeWindow()->privatePart()->switchToEnglish();
}

void TestMainform::languageSwitchAndRestart()
{
    auto window = makeWindow();
    Ui::MainWindow* ui = window->form();
    Pimpl* d = window->privatePart();
    QSignalSpy translation(window.get(), &Mainform::Signal_UpdateTranslation);
    // A title set by hand shows whether the retranslation below clears it.
    window->setWindowTitle(QStringLiteral("x"));

    ui->actionChinese->trigger();
    QCOMPARE(translation.size(), 1);
    // The signal's argument follows isEnglish: false after switching to Chinese.
    QCOMPARE(translation.first().first(), QVariant(false));
    QCOMPARE(ui->groupBox->title(), QStringLiteral("设备选择"));
    QCOMPARE(ui->btn_openDeviceConfig->text(), QStringLiteral("  打开设备配置"));
    QCOMPARE(ui->label_selectDeviceDetail->text(), QStringLiteral("    选中设备详情"));
    QCOMPARE(ui->actionChinese->text(), QStringLiteral("中文"));
    QVERIFY(window->windowTitle().isEmpty());
    QCOMPARE(ui->btn_findDevices->toolTip(), QStringLiteral("自动查找设备"));
    QCOMPARE(d->basicItem->button()->toolTip(), QStringLiteral("基础配置"));
    QCOMPARE(d->languageMenu->title(), QStringLiteral("切换语言"));
    QVERIFY(ui->actionChinese->isChecked() && !ui->actionEnglish->isChecked());
    QVERIFY(!d->isEnglish);
    QCOMPARE(QSettings().value(QStringLiteral("trans_path")).toInt(), 1);
    // The shared TaskManager font changes with the language: the Chinese family at size 11 here,
    // Times New Roman at 12 after switching back, and the restore button takes the same family.
    const QFont chineseFont = model::TaskManager::Instance()->font;
    QCOMPARE(chineseFont.family(), QStringLiteral("宋体"));
    QCOMPARE(chineseFont.pointSize(), 11);
    QCOMPARE(ui->btn_restore->font().family(), QStringLiteral("宋体"));
    QCOMPARE(window->findChild<FrmAbout*>()->windowTitle(), QStringLiteral("关于"));
    // The posted language change re-applies the same texts.
    QCoreApplication::processEvents();
    QCOMPARE(ui->groupBox->title(), QStringLiteral("设备选择"));

    // A restart keeps the language.
    window.reset();
    window = makeWindow();
    ui = window->form();
    d = window->privatePart();
    QCOMPARE(ui->groupBox->title(), QStringLiteral("设备选择"));
    QVERIFY(ui->actionChinese->isChecked());

    ui->actionEnglish->trigger();
    // Posted events are processed before checking, since the switch above showed that a posted
    // language change follows it.
    QCoreApplication::processEvents();
    QCOMPARE(ui->groupBox->title(), QStringLiteral("Device Selection"));
    QCOMPARE(ui->btn_findDevices->toolTip(), QStringLiteral("Auto Find Device"));
    QCOMPARE(d->languageMenu->title(), QStringLiteral("Change Language"));
    QCOMPARE(QSettings().value(QStringLiteral("trans_path")).toInt(), 0);
    QCOMPARE(model::TaskManager::Instance()->font.family(), QStringLiteral("Times New Roman"));
    QCOMPARE(model::TaskManager::Instance()->font.pointSize(), 12);
    QCOMPARE(window->findChild<FrmAbout*>()->windowTitle(), QStringLiteral("About"));
    // The About box's label must still hold its picture after the retranslation.
    QVERIFY(!window->findChild<FrmAbout*>()
                 ->findChild<QLabel*>(QStringLiteral("label"))
                 ->pixmap(Qt::ReturnByValue)
                 .isNull());

    // A restart after switching back must come up in English, since trans_path now holds 0.
    window.reset();
    window = makeWindow();
    QCOMPARE(window->form()->groupBox->title(), QStringLiteral("Device Selection"));
}

void TestMainform::userGuide_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("file");

    QTest::newRow("English") << 0 << QStringLiteral("doc/USG_EN.pdf");
    QTest::newRow("Chinese") << 1 << QStringLiteral("doc/USG_CN.pdf");
}

void TestMainform::userGuide()
{
    QFETCH(int, language);
    QFETCH(QString, file);

    auto window = makeWindow();
    // Stored directly: the guide follows the setting, not the texts on screen.
    QSettings().setValue(QStringLiteral("trans_path"), language);
    UrlCatcher catcher;
    // File URLs now go to the catcher instead of a PDF viewer; the handler is removed right after,
    // so later tests open nothing.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    window->form()->actionUser_Guide->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    QCOMPARE(catcher.urls.size(), 1);
    const QUrl url = catcher.urls.first();
    QVERIFY(url.isLocalFile());
    QVERIFY(QFileInfo(url.toLocalFile()).isAbsolute());
    // The guide is resolved against the executable's directory, e.g. doc/USG_CN.pdf there for the
    // Chinese row.
    QCOMPARE(url.toLocalFile(), QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(file));
}

void TestMainform::wheelFilter_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<bool>("swallowed");

    // The eight classes whose wheel events the window's filter swallows.
    for (const char* name : {"QComboBox", "QCheckBox", "QSlider", "QSpinBox", "QRadioButton", "QTextEdit", "QLineEdit",
                             "view::LineEditEx"})
        QTest::newRow(name) << QString::fromLatin1(name) << true;
    // These two keep their wheel events; QDoubleSpinBox passes even though QSpinBox is swallowed.
    QTest::newRow("QPushButton") << QStringLiteral("QPushButton") << false;
    QTest::newRow("QDoubleSpinBox") << QStringLiteral("QDoubleSpinBox") << false;
}

void TestMainform::wheelFilter()
{
    QFETCH(QString, className);
    QFETCH(bool, swallowed);

    const std::map<QString, std::function<QWidget*()>> makers{
        {QStringLiteral("QComboBox"), [] { return new QComboBox; }},
        {QStringLiteral("QCheckBox"), [] { return new QCheckBox; }},
        {QStringLiteral("QSlider"), [] { return new QSlider; }},
        {QStringLiteral("QSpinBox"), [] { return new QSpinBox; }},
        {QStringLiteral("QRadioButton"), [] { return new QRadioButton; }},
        {QStringLiteral("QTextEdit"), [] { return new QTextEdit; }},
        {QStringLiteral("QLineEdit"), [] { return new QLineEdit; }},
        {QStringLiteral("view::LineEditEx"), [] { return new view::LineEditEx; }},
        {QStringLiteral("QPushButton"), [] { return new QPushButton; }},
        {QStringLiteral("QDoubleSpinBox"), [] { return new QDoubleSpinBox; }},
    };
    Mainform window;
    // map::at throws on an unknown name, so the keys must match the row names above.
    std::unique_ptr<QWidget> widget(makers.at(className)());
    // Confirms that each maker builds the class its row names.
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    EventRecorder recorder;
    widget->installEventFilter(&recorder);
    widget->installEventFilter(&window); // filters installed later run first

    // A vertical delta of 120 is one standard wheel notch; the event is sent directly, so the
    // widget needs no focus or screen position.
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget.get(), &wheel);
    // The recorder runs after the window's filter, so it sees the wheel only when the window did
    // not swallow it.
    QCOMPARE(recorder.wheels, swallowed ? 0 : 1);

    // Other events always pass.
    QEvent hover(QEvent::HoverEnter);
    // Calls the filter directly: any non-wheel event gets false back, so it goes on to the widget.
    QVERIFY(!window.eventFilter(widget.get(), &hover));
}

void TestMainform::closePath_data()
{
    QTest::addColumn<int>("way");
    // The three ways to close: the title bar's close button, QWidget::close, and a close request
    // through the QWindow as the window system sends it.
    QTest::newRow("close button") << 0;
    QTest::newRow("close()") << 1;
    QTest::newRow("window system") << 2;
}

void TestMainform::closePath()
{
    QFETCH(int, way);

    auto window = makeWindow(true);
    QVERIFY(window);
    // The device manager's Stop ends with Signal_DeviceStop (on workThread); the window must
    // still be on screen then.
    std::atomic<int> stops{0};
    int stopsWhenHidden = -1;
    const QMetaObject::Connection stopped = QObject::connect(
        model::DeviceManager::Instance(), &model::DeviceManager::Signal_DeviceStop, [&stops] { ++stops; });
    // Records how many stops had happened at the moment the window hid.
    test::HideWatcher hides([&] { stopsWhenHidden = stops; });
    window->installEventFilter(&hides);

    switch (way) {
    case 0:
        window->form()->btn_close->click();
        break;
    case 1:
        window->close();
        break;
    case 2:
        window->windowHandle()->close();
        break;
    }
    // QTRY, because closing may finish only after events have been processed.
    QTRY_VERIFY(!window->isVisible());
    QObject::disconnect(stopped);
    // Exactly one stop per close, whichever way was taken, and already done when the window hid.
    QCOMPARE(stops.load(), 1);
    QVERIFY2(stopsWhenHidden == 1, "the connection ends before the window goes");
}

void TestMainform::settingsPanelStartsCollapsed()
{
    auto window = makeWindow(true);
    QVERIFY(window);
    showBasicPage(window.get());
    Ui::MainWindow* ui = window->form();
    // The settings panel starts at width 0; only the right-hand button that opens it shows, and
    // the tree's button stays hidden.
    QCOMPARE(ui->scrollArea_control->width(), 0);
    QVERIFY(ui->btn_basicPageRight->isVisible());
    QVERIFY(!ui->btn_basicPageLeft->isVisible());
}

void TestMainform::collapseButtons_data()
{
    QTest::addColumn<QString>("splitter");
    QTest::addColumn<int>("handle");
    QTest::addColumn<int>("delta");
    QTest::addColumn<QString>("button");
    // Restored widths of the tree and the settings panel (no page built: their minimum
    // widths); the image pane takes the rest.
    QTest::addColumn<QList<int>>("widths");

    // A delta of 2000 is larger than any pane, so each drag shuts one pane fully; the sign chooses
    // the side.
    QTest::newRow("tree") << "splitterBasicPage" << 1 << -2000 << "btn_basicPageLeft" << QList<int>{240, 525};
    QTest::newRow("settings panel") << "splitterBasicPage" << 2 << 2000 << "btn_basicPageRight" << QList<int>{240, 525};
    QTest::newRow("device list") << "splitterStartPage" << 1 << -2000 << "btn_startPageLeft" << QList<int>();
    QTest::newRow("device details") << "splitterStartPage" << 1 << 2000 << "btn_startPageRight" << QList<int>();
    QTest::newRow("statistics") << "splitterShowImg" << 1 << 2000 << "btn_imgBottom" << QList<int>();
    QTest::newRow("image") << "splitterShowImg" << 1 << -2000 << "btn_imgTop" << QList<int>();
}

void TestMainform::collapseButtons()
{
    QFETCH(QString, splitter);
    QFETCH(int, handle);
    QFETCH(int, delta);
    QFETCH(QString, button);
    QFETCH(QList<int>, widths);

    auto window = makeWindow(true);
    QVERIFY(window);
    if (splitter != QLatin1String("splitterStartPage"))
        showBasicPage(window.get());
    auto* split = window->findChild<QSplitter*>(splitter);
    auto* collapse = window->findChild<QPushButton*>(button);
    if (button == QLatin1String("btn_basicPageLeft")) {
        // Open the settings panel first, so that only the tree collapses.
        window->form()->btn_basicPageRight->click();
    }

    dragHandle(split, handle, delta);
    // The drag must have left some pane at zero width before its collapse button can appear.
    QVERIFY(split->sizes().contains(0));
    // QTRY, because the button may be shown only after the splitter's move is handled.
    QTRY_VERIFY(collapse->isVisible());

    collapse->click();
    QVERIFY(!collapse->isVisible());
    // Clicking restores the pane, so no size is zero any more.
    const QList<int> sizes = split->sizes();
    QVERIFY(!sizes.contains(0));
    int total = 0;
    for (int size : sizes)
        total += size;
    // The basic page's three panes restore the row's widths for the tree and the panel, e.g. 240
    // and 525.
    if (split->count() == 3) {
        QCOMPARE(sizes.at(0), widths.at(0));
        QCOMPARE(sizes.at(2), widths.at(1));
    } else if (splitter == QLatin1String("splitterStartPage")) {
        // The start page restores a 1:2 split: for a total of 900, the first pane must be 300
        // within 2 px, tested as 3 x 300 against 900 within 6.
        QVERIFY2(near(sizes.at(0) * 3, total, 6), "start page: 1/3 and 2/3");
    } else {
        // The image area restores 2:1, e.g. 600 and 300, within 4 px.
        QVERIFY2(near(sizes.at(0), 2 * sizes.at(1), 4), "image area: 2/3 and 1/3");
    }
}

void TestMainform::imagePaneGuard_data()
{
    QTest::addColumn<int>("handle");
    QTest::addColumn<int>("imageWidth"); // 0: dragged shut
    QTest::addColumn<bool>("freeDrag");

    // Each handle is tried with the image pane dragged shut and with it wide enough, which decides
    // whether the handle may be dragged freely.
    QTest::newRow("tree handle, image shut") << 1 << 0 << false;
    QTest::newRow("tree handle, wide enough") << 1 << 500 << true;
    QTest::newRow("panel handle, image shut") << 2 << 0 << false;
    QTest::newRow("panel handle, wide enough") << 2 << 450 << true;
}

void TestMainform::imagePaneGuard()
{
    QFETCH(int, handle);
    QFETCH(int, imageWidth);
    QFETCH(bool, freeDrag);

    auto window = makeWindow(true);
    QVERIFY(window);
    showBasicPage(window.get());
    Ui::MainWindow* ui = window->form();
    Pimpl* d = window->privatePart();
    QSplitter* split = ui->splitterBasicPage;
    SplitterHandleEx* frame = handle == 1 ? d->treeImageHandle : d->imageControlHandle;
    // The custom frame lives inside the splitter's own handle at that index.
    QCOMPARE(frame->parentWidget(), split->handle(handle));

    int total = 0;
    for (int size : split->sizes())
        total += size;
    // The rest is split evenly between the outer panes: for a total of 1000 and an image width of
    // 500 the sizes are 250, 500 and 250; with width 0 they are 500, 0 and 500.
    const int side = (total - imageWidth) / 2;
    split->setSizes({side, imageWidth, total - imageWidth - side});
    QCOMPARE(ui->widgetImgShow->width(), imageWidth);
    const int tree = ui->treeWidgetXmlRoot->width();
    const int panel = ui->scrollArea_control->width();

    // An Enter event marks the frame hovered, as a mouse over the handle would, before the move
    // handler runs.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(frame, &enter);
    QVERIFY(frame->hovered);
    // Starts from the opposite of the expected value, so the check afterwards proves that the
    // handler set it.
    frame->freeDrag = !freeDrag;
    // Called directly, as if the splitter had just moved.
    d->onBasicSplitterMoved();

    QCOMPARE(frame->freeDrag, freeDrag);
    if (freeDrag) {
        QCOMPARE(ui->widgetImgShow->width(), imageWidth);
        return;
    }
    // The image pane comes back at least 200 wide (more when its tool bar needs it), and
    // the neighbour on the dragged side gives the width.
    const int image = ui->widgetImgShow->width();
    QVERIFY2(image >= 200, qPrintable(QString::number(image)));
    if (handle == 1)
        QVERIFY(ui->treeWidgetXmlRoot->width() < tree);
    else
        QVERIFY(ui->scrollArea_control->width() < panel);
}

void TestMainform::narrowScreenRule()
{
    auto window = makeWindow(true);
    QVERIFY(window);
    Ui::MainWindow* ui = window->form();
    Pimpl* d = window->privatePart();
    QSplitter* split = ui->splitterStartPage;
    // A start-page split far from even, to see whether the screen-width rule resets it.
    split->setSizes({100, 900});
    QCoreApplication::processEvents();
    const QList<int> before = split->sizes();

    // At a screen width of 1920 the split stays as set; at 1024 it becomes half the window's width
    // each.
    d->initSplitterSizes(1920);
    QCOMPARE(split->sizes(), before);

    d->initSplitterSizes(1024);
    const QList<int> after = split->sizes();
    QVERIFY2(near(after.at(0), after.at(1)), "half the window's width each");
}

void TestMainform::sharedBusyDialog()
{
    auto window = makeWindow(true);
    QVERIFY(window);
    Ui::MainWindow* ui = window->form();
    Pimpl* d = window->privatePart();
    // Strict mode with a single expected text, so any other message box fails the test.
    test::MessageBoxAnswerer answerer(QMessageBox::Ok, test::MessageBoxAnswerer::Mode::Strict);
    answerer.expect(QStringLiteral("Succeed to update."));

    // Emitted directly, as if the task runner had begun a task; the busy dialog is created on the
    // first begin.
    emit TaskRunner::Instance()->TaskBeginSignal(QStringLiteral("Synchronizing..."));
    QTRY_VERIFY(d->busyDialog && d->busyDialog->isVisible());
    QCOMPARE(d->busyDialog->windowModality(), Qt::ApplicationModal);
    QCOMPARE(d->busyDialog->findChild<QLabel*>()->text(), QStringLiteral("Synchronizing..."));
    QCOMPARE(d->busyDialog->findChild<QProgressBar*>(), d->busyBar);

    // Two ends with false for a single begin: the dialog hides and no message box shows, not even
    // for the extra end.
    emit TaskRunner::Instance()->TaskEndSignal(QStringLiteral("Synchronizing OK"), false);
    emit TaskRunner::Instance()->TaskEndSignal(QStringLiteral("Synchronizing OK"), false);
    QTRY_VERIFY(!d->busyDialog->isVisible());
    QCoreApplication::processEvents();
    QVERIFY(answerer.boxes.isEmpty());

    // An end with a message returns to the start page once answered.
    view::ProgressDialogEx* shared = d->busyDialog;
    ui->stackedWidget_deviceSelection_deviceDetail->setCurrentIndex(1);
    ui->btn_gettingStarted->show();
    // Monitor mode on the device page, with the start button shown, so that the return to the
    // start page below is visible.
    d->modeFlags = Pimpl::kMonitorMode;
    emit TaskRunner::Instance()->TaskBeginSignal(QStringLiteral("Device Init..."));
    QTRY_VERIFY(d->busyDialog->isVisible());
    QCOMPARE(d->busyDialog, shared);
    QCOMPARE(d->busyDialog->findChild<QLabel*>()->text(), QStringLiteral("Device Init..."));
    // With true, the end message shows in an "Info" box. Once it is answered, modeFlags goes back
    // to 4096, the outer stack to page 0, and the start button is hidden.
    emit TaskRunner::Instance()->TaskEndSignal(QStringLiteral("Succeed to update."), true);
    QTRY_COMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.boxes.first().title, QStringLiteral("Info"));
    QCOMPARE(answerer.boxes.first().text, QStringLiteral("Succeed to update."));
    // QTRY, because the box is answered from the event loop and the mode resets only afterwards.
    QTRY_COMPARE(d->modeFlags, 4096);
    QCOMPARE(ui->stackedWidget_deviceSelection_deviceDetail->currentIndex(), 0);
    QVERIFY(ui->btn_gettingStarted->isHidden());
    QVERIFY(!d->busyDialog->isVisible());
}

void TestMainform::runnersUseWorkThread()
{
    auto window = makeWindow();
    Pimpl* d = window->privatePart();
    Worker worker;
    // Atomic because the job writes it on workThread and the test reads it here.
    std::atomic<QThread*> ranOn{nullptr};

    // The job runs on workThread; the runner returns the bool the job emits through finishedWith.
    QVERIFY(d->runDeviceJobForResult(
        &worker, &Worker::finishedWith,
        [&] {
            ranOn = QThread::currentThread();
            emit worker.finishedWith(true);
        },
        "Initialzing Devices..."));
    QCOMPARE(ranOn.load(), &d->workThread);

    // The discovery runner passes on a false result the same way.
    QVERIFY(!d->runDiscoveryJobForResult(
        &worker, &Worker::finishedWith, [&] { emit worker.finishedWith(false); }, "Applying Changes ..."));
    // The runners without a result are expected to return true once the job emits finished.
    QVERIFY(d->runDeviceJob(
        &worker, &Worker::finished, [&] { emit worker.finished(); }, "Disconnect device ..."));
    QVERIFY(d->runDiscoveryJob(
        &worker, &Worker::finished, [&] { emit worker.finished(); }, "Finding Devices..."));
}

void TestMainform::cycleIdle()
{
    auto window = makeWindow();
    Ui::MainWindow* ui = window->form();
    Pimpl* d = window->privatePart();

    // While a cycle runs, getting started and image saving point to stopping the cycle first, the
    // cycle button's property flips to false, and start/stop, the control tab and the advanced
    // page are disabled.
    d->setCycleIdle(false);
    QVERIFY(!ui->btn_gettingStarted->isEnabled());
    QCOMPARE(ui->btn_gettingStarted->toolTip(), QStringLiteral("Stop 'Cycle Start' First"));
    QCOMPARE(ui->btn_imgSave->toolTip(), QStringLiteral("Stop 'Cycle Start' First"));
    QCOMPARE(ui->btn_startStopCycle->toolTip(), QStringLiteral("Cycle Stop"));
    QCOMPARE(ui->btn_startStopCycle->property("_last_value_"), QVariant(false));
    QVERIFY(!ui->btn_startStop->isEnabled());
    QVERIFY(!ui->tab_control_content->isEnabled());
    QVERIFY(!d->advancedItem->button()->isEnabled());

    // Back to idle, everything is restored, and the cycle button keeps a 32 x 32 icon.
    d->setCycleIdle(true);
    QVERIFY(ui->btn_gettingStarted->isEnabled());
    QCOMPARE(ui->btn_gettingStarted->toolTip(), QStringLiteral("Go To Start"));
    QCOMPARE(ui->btn_startStopCycle->toolTip(), QStringLiteral("Cycle Start"));
    QCOMPARE(ui->btn_startStopCycle->property("_last_value_"), QVariant(true));
    QCOMPARE(ui->btn_startStopCycle->iconSize(), QSize(32, 32));
    QVERIFY(d->advancedItem->button()->isEnabled());
}

void TestMainform::smallHandlers()
{
    auto window = makeWindow();
    Ui::MainWindow* ui = window->form();

    // Selecting a row of the left menu turns the config stack to the same index.
    ui->listWidget_configLeftMenu->setCurrentRow(1);
    QCOMPARE(ui->stackedWidget_config->currentIndex(), 1);
    ui->listWidget_configLeftMenu->setCurrentRow(0);
    QCOMPARE(ui->stackedWidget_config->currentIndex(), 0);

    window->overlayLabel->show();
    // When the 10 ms timer fires, the overlay hides and the timer is not running again.
    window->overlayTimer->start(10);
    QTRY_VERIFY(window->overlayLabel->isHidden());
    QVERIFY(!window->overlayTimer->isActive());

    const QPoint anchor = window->settingsPanelAnchor();
    // A third of the way down the settings panel's left edge, in global coordinates; the learn
    // dialogs open at this point.
    QCOMPARE(anchor, ui->scrollArea_control->mapToGlobal(QPoint(0, ui->scrollArea_control->height() / 3)));
}

// QTEST_MAIN builds the QApplication and runs the private slots in declaration order, which is why
// startLanguage must leave English stored for languageSwitchAndRestart.
QTEST_MAIN(TestMainform)
#include "tst_mainform.moc"

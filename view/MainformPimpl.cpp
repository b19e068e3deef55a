// Generated protocol headers first: they must not see X11's Success or glibc's major/minor.
#include "model/DeviceManager.h"

#include "view/MainformPimpl.h"
#include "view/task/FrmPickers.h"

#include "model/ImageResult.h"
#include "model/ResultConversion.h"
#include "platform/CrashHandler.h"
#include "model/TaskManager.h"
#include "view/autolearn/LearnButtons.h"
#include "model/TaskRunner.h"
#include "model/ThreadStart.h"
#include "platform/FramelessHelper.h"
#include "view/FrmAbout.h"
#include "view/ImageSaveQueue.h"
#include "view/ProgressDialogEx.h"
#include "view/WindowGeometry.h"
#include "view/frmEthernetDevice.h"
#include "view/cards/ControlDeviceCardGallery.h"
#include "view/task/SettingGroupManager.h"
#include "view/widgets/ListWidgetItemEx.h"

#include "ui_MainWindow.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFont>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLayoutItem>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolTip>
#include <QTranslator>
#include <QTreeWidget>
#include <QUrl>
#include <QWindow>

#include <exception>

namespace view {

namespace {

// Qt resource path of the Chinese translation that switchToChinese loads; English needs no file,
// since switchToEnglish only uninstalls the translator and the source strings show.
const char kTranslationResource[] = ":/trans/translation_cn.qm";
// QSettings key for the language: applyLanguage writes 0 for English and 1 for Chinese, and init
// and userGuidePath treat only 1 as Chinese, so a missing or other value means English.
const char kLanguageKey[] = "trans_path";

// Font put into TaskManager while English is active; connectSignals, the device buttons in
// applyLanguage and the busy dialog take it from there.
QFont englishFont()
{
    return QFont(QStringLiteral("Times New Roman"), 12);
}

// The Chinese counterpart, one point smaller, stored by switchToChinese.
QFont chineseFont()
{
    return QFont(QStringLiteral("宋体"), 11);
}

} // namespace

// workThread is declared before busyRunner, so it is already constructed when busyRunner receives
// its address. The part has no QObject parent; the window owns and deletes it.
Mainform::Pimpl::Pimpl(Mainform* owner)
    : QObject(nullptr)
    , window(owner)
    , translator(nullptr)
    , itemBrush(QColor(0, 200, 50, 80), Qt::SolidPattern)
    , busyRunner(owner, &workThread)
{
    // QThread::started is emitted from the new thread, and the direct connection runs the lambda
    // there, so the crash-report setup applies to workThread itself and not to the GUI thread.
    connect(
        &workThread, &QThread::started, &workThread, [] { platform::prepareThreadForCrashReports(); },
        Qt::DirectConnection);
    workThread.setObjectName(QStringLiteral("workThread"));
    // Runners post into the thread's event loop as soon as the window exists.
    model::StartWithEventDispatcher(workThread);

    // Done in the constructor, before init() makes any of the window's connections.
    model::RegisterResultMetaTypes();
    // Created once and reused for every manual search; the destructor deletes it because it has no
    // parent.
    manualSearchWindow = createManualSearchWindow();

    // Starts as an empty, uninstalled translator, so switchToEnglish can always remove it and
    // switchToChinese can always replace it, with no null checks.
    translator = new QTranslator;
    // Owned by the window until init() hands them to the status bar.
    deviceLabel = new QLabel(window);
    saveStatusLabel = new QLabel(window);
    positionLabel = new QLabel(window);
    // Its saved signal is queued, so onAutoSaved runs later from this thread's event loop, even
    // when the queue emits it from elsewhere.
    saveQueue = std::make_unique<ImageSaveQueue>();
    connect(saveQueue.get(), &ImageSaveQueue::saved, this, &Pimpl::onAutoSaved, Qt::QueuedConnection);
}

// The save queue goes first, then workThread's loop is told to quit and waited for, so no queued
// job still runs when the objects below are deleted.
Mainform::Pimpl::~Pimpl()
{
    saveQueue.reset();
    workThread.quit();
    workThread.wait();
    delete manualSearchWindow;
    // Uninstalls it too, so that a window built later starts from its own language.
    delete translator;
}

// Order matters: the font goes into TaskManager before connectSignals reads it for the tree and
// detail widgets, and the stored language is applied only after initMenus and connectSignals, so
// the Signal_UpdateTranslation it emits reaches every connection.
void Mainform::Pimpl::init()
{
    Ui::MainWindow* ui = window->form();

    // Places the window on the screen under the cursor; with no such screen the designer geometry
    // stays.
    if (QScreen* screen = screenUnderCursor())
        window->setGeometry(initialWindowGeometry(window->size(), screen->availableGeometry()));

    model::TaskManager::Instance()->font = englishFont();
    view::RegisterSettingsTreeBuilder(std::make_shared<view::LearnButtonHooks>());

    initMenus();
    connectSignals();

    // winId() creates the native window, without which windowHandle() returns null and the
    // frameless setup below would have no handle.
    window->winId();
    QWindow* handle = window->windowHandle();
    platform::setFramelessWindow(handle);
    platform::addTitleBarIgnoredObject(handle, ui->btn_maximize);
    platform::addTitleBarIgnoredObject(handle, ui->btn_minimize);
    platform::addTitleBarIgnoredObject(handle, ui->btn_close);
    platform::addTitleBarIgnoredObject(handle, ui->btn_gettingStarted);

    updateTexts();
    setDeviceButtonsEnabled(false);
    initSplitters();
    initStyleSheets();
    initSplitterSizes();

    // Runs switchToChinese or switchToEnglish exactly as the menu would, which also checks the
    // right menu action and rewrites the stored value.
    if (settings.value(QLatin1String(kLanguageKey)).toInt() == 1)
        switchToChinese();
    else
        switchToEnglish();

    ui->btn_monitorDevice->hide();
}

// helpMenu is parented to the window, while languageMenu has no parent and is owned by its
// unique_ptr.
void Mainform::Pimpl::initMenus()
{
    Ui::MainWindow* ui = window->form();

    helpMenu = new QMenu(window);
    languageMenu.reset(new QMenu(tr("Change Language")));
    languageMenu->addAction(ui->actionEnglish);
    languageMenu->addAction(ui->actionChinese);
    helpMenu->addMenu(languageMenu.get());
    helpMenu->addSeparator();
    helpMenu->addAction(ui->actionAbout);
    helpMenu->addAction(ui->actionUser_Guide);

    // Fixed texts: each title is written in its own language.
    QMenu* menu = languageMenu.get();
    // The title is set here in a fixed language and not via tr(), so an operator who cannot read
    // the current language can still find the menu.
    connect(window, &Mainform::Signal_UpdateTranslation, menu, [menu](bool english) {
        menu->setTitle(english ? QStringLiteral("Change Language") : QStringLiteral("切换语言"));
    });

    connect(ui->actionAbout, &QAction::triggered, this, &Pimpl::openAbout);
    connect(ui->actionUser_Guide, &QAction::triggered, this, &Pimpl::openUserGuide);
    connect(ui->actionEnglish, &QAction::triggered, this, &Pimpl::switchToEnglish);
    connect(ui->actionChinese, &QAction::triggered, this, &Pimpl::switchToChinese);
    // Their checked state is managed by applyLanguage, which always checks one action and unchecks
    // the other.
    ui->actionEnglish->setCheckable(true);
    ui->actionChinese->setCheckable(true);

    ui->btn_minimize->setIcon(QIcon(QStringLiteral(":/img/window-minimize.svg")));
    ui->btn_maximize->setIcon(QIcon(QStringLiteral(":/img/window-maximize.svg")));
    ui->btn_close->setIcon(QIcon(QStringLiteral(":/img/window-close.svg")));

    connect(ui->btn_maximize, &QToolButton::clicked, this, &Pimpl::toggleMaximized);
    connect(ui->btn_minimize, &QToolButton::clicked, window, &QWidget::showMinimized);
    // The rest of the close path (ending the connection, the tool window) runs in the
    // window's close event, so that every way of closing takes it.
    connect(ui->btn_close, &QToolButton::clicked, window, &QWidget::close);

    connect(ui->btn_gettingStarted, &QPushButton::clicked, this, &Pimpl::resetToStartPage);
    // Hidden until a device page is opened; resetToStartPage hides it again.
    ui->btn_gettingStarted->hide();

    initDeviceConnection();
}

// Connects the window's buttons and the model singletons, builds the overlay, status bar and
// settings list items, and starts the TaskRunner worker last, after its begin and end signals are
// connected.
void Mainform::Pimpl::connectSignals()
{
    Ui::MainWindow* ui = window->form();

    connect(ui->btn_findDevices, &QPushButton::clicked, this, &Pimpl::findDevices);
    connect(ui->btn_help, &QPushButton::clicked, this, &Pimpl::showHelpMenu);
    connectMaintenanceButtons();
    connectManualSearch();
    connect(ui->btn_tool, &QPushButton::clicked, this, &Pimpl::openTools);
    connectDevicePage();
    connect(window, &Mainform::Signal_UpdateTranslation, window->m_aboutWindow, &FrmAbout::updateUI);
    connectFtpWindow();

    // Called only so that the singleton exists before CreatePickers and the page builders use it.
    view::SettingGroupManager::Instance();
    CreatePickers(window);

    // The property mirrors setCycleIdle's argument: true means no cycle is running.
    ui->btn_startStopCycle->setProperty("_last_value_", true);
    ui->lbl_imgShow->setContextMenuPolicy(Qt::CustomContextMenu);
    ui->txt_decodeMsg->setContextMenuPolicy(Qt::CustomContextMenu);

    // Again ensures windowHandle() is not null; screen changes then resize the window via
    // onScreenChanged.
    window->winId();
    connect(window->windowHandle(), &QWindow::screenChanged, this, &Pimpl::onScreenChanged);

    // The overlay label has no parent; onOverlayTimeout hides it when overlayTimer fires.
    window->overlayLabel = new QLabel;
    window->overlayLabel->hide();
    window->overlayLabel->setText(tr("TRIGGER MODE"));
    QFont overlayFont = QToolTip::font();
    overlayFont.setPointSizeF(40.0);
    window->overlayLabel->setFont(overlayFont);
    window->overlayLabel->setStyleSheet(QStringLiteral("QLabel { background-color: white;}"));
    window->overlayLabel->adjustSize();
    window->overlayTimer = new QTimer(this);
    connect(window->overlayTimer, &QTimer::timeout, this, &Pimpl::onOverlayTimeout);

    resetDeviceView();
    window->statusBar()->addWidget(deviceLabel, 0);
    window->statusBar()->addWidget(saveStatusLabel, 0);
    window->statusBar()->addWidget(positionLabel, 0);
    ui->treeWidgetXmlRoot->setColumnCount(1);
    ui->treeWidgetXmlRoot->setHeaderHidden(true);
    // Queued, so a loss reported from another thread is handled on the GUI thread, from the event
    // loop.
    connect(model::DeviceManager::Instance(), &model::DeviceManager::Signal_ConnectionLost, this,
            &Pimpl::onConnectionLost, Qt::QueuedConnection);

    ui->treeWidgetXmlRoot->setRootIsDecorated(false);
    ui->treeWidgetXmlRoot->setFont(model::TaskManager::Instance()->font);
    ui->treeWidgetXmlRoot->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->treeWidgetXmlRoot->header()->setStretchLastSection(false);
    connect(ui->listWidget_configLeftMenu, &QListWidget::currentRowChanged, this, &Pimpl::onConfigPageChanged);

    // The list items are created here, after updateTexts and setCycleIdle may already test them
    // for null.
    basicItem = new ListWidgetItemEx(ui->listWidget_configLeftMenu);
    basicItem->setIcons(QIcon(QStringLiteral(":/DeviceButton/basic_w.svg")),
                        QIcon(QStringLiteral(":/DeviceButton/basic_r.svg")));
    advancedItem = new ListWidgetItemEx(ui->listWidget_configLeftMenu);
    advancedItem->setIcons(QIcon(QStringLiteral(":/DeviceButton/advanced_w.svg")),
                           QIcon(QStringLiteral(":/DeviceButton/advanced_r.svg")));
    ui->widget_deviceDetail->setFont(model::TaskManager::Instance()->font);
    if (QLayout* detailLayout = ui->widget_deviceDetail->layout())
        detailLayout->setContentsMargins(0, 0, 0, 0);
    scheduleFirstSearch();

    TaskRunner* runner = TaskRunner::Instance();
    connect(runner, &TaskRunner::TaskBeginSignal, this, &Pimpl::onTaskBegin, Qt::QueuedConnection);
    connect(runner, &TaskRunner::TaskEndSignal, this, &Pimpl::onTaskEnd, Qt::QueuedConnection);
    // Started only after both task signals are connected, so no begin or end of an early task is
    // lost.
    runner->StartWorker();
    connectHistorySignals();
    connectResultSignals();
}

// Re-run by applyLanguage after the translator changes, since tool tips set by code are not
// covered by retranslateUi.
void Mainform::Pimpl::updateTexts()
{
    Ui::MainWindow* ui = window->form();
    ui->btn_gettingStarted->setToolTip(tr("Go To Start"));
    ui->btn_findDevices->setToolTip(tr("Auto Find Device"));
    ui->btn_manualFindDevice->setToolTip(tr("Manual Find Device"));
    ui->btn_tool->setToolTip(tr("Tool"));
    ui->btn_help->setToolTip(tr("Help"));
    ui->btn_imgSave->setToolTip(tr("Save Image Config"));
    ui->btn_ftpDownload->setToolTip(tr("FTP Download"));
    ui->btn_startStop->setToolTip(tr("Single Start"));
    ui->btn_startStopCycle->setToolTip(tr("Cycle Start"));
    if (basicItem)
        basicItem->setToolTip(tr("Basic Config"));
    if (advancedItem)
        advancedItem->setToolTip(tr("Advanced Config"));
}

void Mainform::Pimpl::setDeviceButtonsEnabled(bool enabled)
{
    Ui::MainWindow* ui = window->form();
    ui->btn_monitorDevice->setEnabled(enabled);
    ui->btn_openDeviceConfig->setEnabled(enabled);
    ui->btn_downloadConfig->setEnabled(enabled);
    ui->btn_uploadConfig->setEnabled(enabled);
    ui->btn_downloadFirmware->setEnabled(enabled);
    ui->btn_uploadFirmware->setEnabled(enabled);
    ui->btn_restore->setEnabled(enabled);
}

// With idle false the acquisition buttons, the control tab and the advanced page are disabled and
// their tool tips ask to stop the cycle first; true restores them. The button's property records
// the same state.
void Mainform::Pimpl::setCycleIdle(bool idle)
{
    Ui::MainWindow* ui = window->form();
    if (idle) {
        ui->btn_startStopCycle->setToolTip(tr("Cycle Start"));
        ui->btn_startStopCycle->setIcon(QIcon(QStringLiteral(":/DeviceButton/play.svg")));
        ui->btn_imgSave->setEnabled(true);
        ui->btn_ftpDownload->setEnabled(true);
        ui->btn_startStop->setEnabled(true);
        ui->tab_control_content->setEnabled(true);
        ui->btn_gettingStarted->setToolTip(tr("Go To Start"));
        ui->btn_imgSave->setToolTip(tr("Save Image Config"));
        ui->btn_ftpDownload->setToolTip(tr("FTP Download"));
        ui->btn_startStop->setToolTip(tr("Single Start"));
        if (advancedItem)
            advancedItem->setToolTip(tr("Advanced Config"));
    } else {
        ui->btn_startStopCycle->setToolTip(tr("Cycle Stop"));
        ui->btn_startStopCycle->setIcon(QIcon(QStringLiteral(":/DeviceButton/playcyclestop2.svg")));
        ui->btn_imgSave->setEnabled(false);
        ui->btn_ftpDownload->setEnabled(false);
        ui->btn_startStop->setEnabled(false);
        ui->tab_control_content->setEnabled(false);
        const QString stopFirst = tr("Stop 'Cycle Start' First");
        ui->btn_gettingStarted->setToolTip(stopFirst);
        ui->btn_imgSave->setToolTip(stopFirst);
        ui->btn_ftpDownload->setToolTip(stopFirst);
        ui->btn_startStop->setToolTip(stopFirst);
        if (advancedItem)
            advancedItem->setToolTip(stopFirst);
    }
    ui->btn_startStopCycle->setProperty("_last_value_", idle);
    // The icon size is set again after every icon change, to 32 by 32 in both states.
    ui->btn_startStopCycle->setIconSize(QSize(32, 32));
    if (advancedItem && advancedItem->button())
        advancedItem->button()->setEnabled(idle);
    ui->btn_gettingStarted->setDisabled(!idle);
    ui->lbl_imgShow->setRoiEditable(idle);
}

// Empties a layout from the front until takeAt returns null, deleting each widget; a null layout
// is ignored.
void Mainform::Pimpl::clearLayout(QLayout* layout)
{
    if (!layout)
        return;
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            delete widget;
        // A nested layout is its own item.
        if (QLayout* inner = item->layout()) {
            delete inner;
            continue;
        }
        delete item;
    }
}

// Returns to the device search page; when deferTeardown reports a page build or dialog loop still
// running, nothing is torn down now and the teardown is retried later.
void Mainform::Pimpl::resetToStartPage()
{
    if (deferTeardown())
        return;
    Ui::MainWindow* ui = window->form();
    currentExpander = nullptr;
    model::TaskManager::Instance()->ClearWidgetLists();
    view::SettingGroupManager::Instance()->Clear();
    setDeviceButtonsEnabled(false);
    ui->btn_gettingStarted->hide();
    ui->label_home1->show();
    // The cycle's warnings end with the session, however it ended, before the search.
    disconnect(warningConnection);
    resetDeviceView();
    searchAgain();
    // Resets the mode to the no-device-page state and forgets the shown results, so the next
    // session shows its first results again.
    modeFlags = kNoDevicePage;
    cycleStopping = false;
    shownResults.clear();
    setCycleIdle(true);
}

// Empties every view of the connected reader: cards, details, tree, control tab, statistics,
// decode text and the three status labels; buttons get their idle state back.
void Mainform::Pimpl::resetDeviceView()
{
    Ui::MainWindow* ui = window->form();
    ui->stackedWidget_deviceSelection_deviceDetail->setCurrentIndex(0);
    deviceGallery()->clearCards();
    clearDeviceDetails();
    ui->treeWidgetXmlRoot->clear();
    currentItem = nullptr;
    currentItem = nullptr;
    clearLayout(ui->layout_tab_control_content);
    ui->textBrowser_statistics->clear();
    ui->txt_decodeMsg->clear();
    deviceLabel->clear();
    saveStatusLabel->clear();
    positionLabel->clear();
    ui->btn_startStopCycle->setIcon(QIcon(QStringLiteral(":/DeviceButton/play.svg")));
    ui->btn_imgSave->setEnabled(true);
    ui->btn_ftpDownload->setEnabled(true);
}

// A widget accepts only one layout, so the old one is emptied and deleted before the new grid is
// attached to the same widget.
void Mainform::Pimpl::clearDeviceDetails()
{
    Ui::MainWindow* ui = window->form();
    QWidget* details = ui->widget_deviceDetail;
    if (QLayout* old = details->layout()) {
        clearLayout(old);
        delete old;
    }
    auto* grid = new QGridLayout(details);
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    grid->setSpacing(2);
    grid->setContentsMargins(1, 1, 1, 1);
    grid->addWidget(new QLabel, 0, 0);
    // The form's own detail label went with the old layout; the form never touches it again.
    ui->gridLayout_2 = grid;
    ui->label_2 = nullptr;
}

void Mainform::Pimpl::toggleMaximized()
{
    // Full screen also counts as enlarged, so the button returns from either to the normal size.
    if (window->isMaximized() || window->isFullScreen())
        window->showNormal();
    else
        window->showMaximized();
}

void Mainform::Pimpl::showHelpMenu()
{
    helpMenu->popup(QCursor::pos());
}

void Mainform::Pimpl::openAbout()
{
    window->m_aboutWindow->exec();
}

// E.g. stored value 1 gives <program dir>/doc/USG_CN.pdf; 0 or no value gives .../doc/USG_EN.pdf.
QString Mainform::Pimpl::userGuidePath() const
{
    const QString name = settings.value(QLatin1String(kLanguageKey)).toInt() == 1 ? QStringLiteral("doc/USG_CN.pdf")
                                                                                  : QStringLiteral("doc/USG_EN.pdf");
    // Beside the program, wherever it was started from.
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(name);
}

void Mainform::Pimpl::openUserGuide()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(userGuidePath()));
}

// The old translator is uninstalled before it is deleted, and a fresh one is loaded and installed.
// A load failure only logs a warning; the empty translator is still installed, so the texts stay
// English.
void Mainform::Pimpl::switchToChinese()
{
    model::TaskManager::Instance()->font = chineseFont();
    QTranslator* previous = translator;
    QCoreApplication::removeTranslator(previous);
    translator = new QTranslator;
    delete previous;
    if (!translator->load(QLatin1String(kTranslationResource)))
        qWarning() << "Cannot load the translation" << kTranslationResource;
    QCoreApplication::installTranslator(translator);
    window->form()->retranslateUi(window);
    applyLanguage(false);
}

// The translator is only uninstalled, not deleted; switchToChinese or the destructor deletes it
// later.
void Mainform::Pimpl::switchToEnglish()
{
    model::TaskManager::Instance()->font = englishFont();
    QCoreApplication::removeTranslator(translator);
    window->form()->retranslateUi(window);
    applyLanguage(true);
}

// Broadcasts the language first, so connected windows update, then stores it as 0 or 1, syncs the
// menu checks, reapplies tool tips and the TaskManager font to the device buttons, and lastly
// refreshes the device texts.
void Mainform::Pimpl::applyLanguage(bool english)
{
    Ui::MainWindow* ui = window->form();
    emit window->Signal_UpdateTranslation(english);
    settings.setValue(QLatin1String(kLanguageKey), english ? 0 : 1);
    isEnglish = english;
    ui->actionEnglish->setChecked(english);
    ui->actionChinese->setChecked(!english);
    updateTexts();
    const QFont font = model::TaskManager::Instance()->font;
    for (QPushButton* button :
         {ui->btn_openDeviceConfig, ui->btn_monitorDevice, ui->btn_downloadConfig, ui->btn_uploadConfig,
          ui->btn_restore, ui->btn_downloadFirmware, ui->btn_uploadFirmware})
        button->setFont(font);
    refreshDevicesAfterLanguage();
}

// Resizes only when sizeForScreen returns a size different from the current one, so a move between
// screens that fit the window leaves it untouched.
void Mainform::Pimpl::onScreenChanged(QScreen* screen)
{
    if (!screen)
        return;
    const QSize size = sizeForScreen(window->size(), screen->availableSize());
    if (size != window->size())
        window->resize(size);
}

// The timer is stopped as well, so the timeout fires once per start, and the image label is
// repainted.
void Mainform::Pimpl::onOverlayTimeout()
{
    window->overlayLabel->hide();
    window->overlayTimer->stop();
    window->form()->lbl_imgShow->update();
}

// The list row is used directly as the stacked page index, so both must keep the same order;
// switching pages also clears TaskManager's changed flag.
void Mainform::Pimpl::onConfigPageChanged(int row)
{
    window->form()->stackedWidget_config->setCurrentIndex(row);
    model::TaskManager::Instance()->ClearChangedFlag();
}

// The dialog and bar are created on the first task and reused for all later ones; each begin only
// updates text, font and modality.
void Mainform::Pimpl::onTaskBegin(const QString& description)
{
    if (!busyDialog) {
        busyDialog = new ProgressDialogEx(description, window, Qt::FramelessWindowHint);
        busyBar = new QProgressBar;
    }
    const QFont font = model::TaskManager::Instance()->font;
    applyBusyAppearance(busyDialog, description, font, busyBar);
    busyDialog->setWindowModality(Qt::ApplicationModal);
    busyDialog->setAttribute(Qt::WA_ShowModal);
    busyDialog->setFont(font);
    busyDialog->show();
}

// Without okDialog the busy dialog just closes; with it an information box follows, and confirming
// it returns to the start page.
void Mainform::Pimpl::onTaskEnd(const QString& description, bool okDialog)
{
    if (busyDialog)
        busyDialog->accept();
    if (!okDialog)
        return;
    const QMessageBox::StandardButton answer = QMessageBox::information(window, tr("Info"), description,
                                                                        QMessageBox::Ok);
    if (answer == QMessageBox::Ok || answer == QMessageBox::Yes)
        resetToStartPage();
}

// New runs are refused first, so nothing starts while the connection ends; an exception from
// stopConnection is logged and the tool window is still closed, so closing the window goes on.
void Mainform::Pimpl::runClosePath()
{
    busyRunner.refuseNewRuns();
    try {
        stopConnection(true);
    } catch (const std::exception& e) {
        qWarning() << "Ending the connection on close failed:" << e.what();
    }
    closeTools();
}

} // namespace view

#pragma once

// The main window's private part. Not a public header: the window's own sources, the later
// handlers of the window and the tests include it.

#include "view/BusyRunner.h"
#include "view/Mainform.h"
#include "view/ModalLoopWatch.h"

#include <QBrush>
#include <QImage>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QThread>

#include <functional>
#include <map>
#include <memory>
#include <string>

class ControlDeviceCardGallery;
class ListWidgetItemEx;
class QLabel;
class QLayout;
class QMenu;
class QPoint;
class QProgressBar;
class QScreen;
class QTranslator;
class QTreeWidgetItem;
class SplitterHandleEx;
class frmEthernetDevice;

namespace model {
class DeviceManager;
class IDevice;
struct ImageResult;
} // namespace model

namespace view {

class ImageSaveQueue;
class ProgressDialogEx;

class Mainform::Pimpl : public QObject
{
    Q_OBJECT

public:
    explicit Pimpl(Mainform* window);
    ~Pimpl() override;

    Pimpl(const Pimpl&) = delete;
    Pimpl& operator=(const Pimpl&) = delete;

    // Initialisation, called once by Mainform::init.
    void init();
    void initMenus();
    void connectSignals();
    void updateTexts();
    void initSplitters();
    void initStyleSheets();
    void initSplitterSizes();
    // The same with a given available screen width (the narrow-screen rule looks at it).
    void initSplitterSizes(int availableWidth);
    void addSplitterHandle(QWidget* handle, SplitterHandleEx** out);

    // Window state.
    void setDeviceButtonsEnabled(bool enabled);
    void setCycleIdle(bool idle);
    void clearLayout(QLayout* layout);
    void resetToStartPage();
    void resetDeviceView();
    void clearDeviceDetails();
    void toggleMaximized();

    // Help menu and languages.
    void showHelpMenu();
    void openAbout();
    void openUserGuide();
    void switchToEnglish();
    void switchToChinese();
    void applyLanguage(bool english);
    // The user guide for the stored language, as an absolute path beside the program.
    QString userGuidePath() const;

    // Handlers of this window's own rows.
    void onScreenChanged(QScreen* screen);
    void onOverlayTimeout();
    void onConfigPageChanged(int row);

    // Splitters and their collapse buttons.
    void onStartSplitterMoved();
    void onStartPageButton();
    void onBasicSplitterMoved();
    void onBasicPageButton();
    void onImageSplitterMoved();
    void onImagePageButton();
    void resetStartSplitter();
    void resetConfigSplitter();
    void resetImageSplitter();
    // The device page's panes: the tree and the settings column at their page widths, the
    // image pane in between taking the rest; the column collapsed unless `columnOpen`.
    void layoutBasicPanes(bool columnOpen);
    // The window's width changed: crossing the narrow-window limit collapses or opens the
    // settings column as a page built at the new width has it.
    void onWindowWidthChanged(int oldWidth, int newWidth);

    // The shared busy dialog that follows TaskRunner.
    void onTaskBegin(const QString& description);
    void onTaskEnd(const QString& description, bool okDialog);

    // Every way of closing the window runs this from the close event: the reader connection
    // ends first, then the tool window goes.
    void runClosePath();
    void closeTools();
    // A fresh, free-standing tool window in place of the current one.
    void openTools();

    // Steps of the start-up order that concern the device connection and the search.
    // initMenus: first use of the device manager.
    void initDeviceConnection();
    // connectSignals: the one search 500 ms after initialisation (retry off).
    void scheduleFirstSearch();
    // applyLanguage: the connected reader's details and the cards in the new language.
    void refreshDevicesAfterLanguage();
    // resetToStartPage: a new search with retry.
    void searchAgain();

    // Device search, cards and sessions.
    ControlDeviceCardGallery* deviceGallery() const;
    void findDevices(bool retry);
    void rebuildDeviceCards();
    bool startDeviceSession(std::shared_ptr<model::IDevice> device);
    bool initDevice(std::shared_ptr<model::IDevice> device);
    void onCardStop();
    void onConnectionLost();
    void showDeviceDetails(std::shared_ptr<model::IDevice> device);
    void showWarning(const QString& what);
    // A failed call of the connected reader's session. Not shown once the reader is lost:
    // the call failed because of the loss, and the lost-device road tells the operator.
    void showDeviceFailure(const QString& what);
    // Ends the reader connection on workThread, behind any job still running there (a
    // connect that its busy dialog gave up on), so a connection is never torn down under a
    // running Init. With `wait` the call returns once the connection has ended.
    void stopConnection(bool wait);

    // Backing up, restoring and resetting the connected reader.
    void connectMaintenanceButtons();
    void downloadConfiguration();
    void downloadPackage();
    void uploadConfiguration();
    void uploadPackage();
    void restoreFactorySetting();
    void ftpDownloadConfiguration();
    // The reader's configuration or package, or null when the download failed or was empty.
    std::shared_ptr<std::string> backupFromDevice(bool package, const char* busyText);
    void downloadToFile(bool package);
    void uploadFromFile(bool package);

    // A reader's network settings and the manual search.
    static frmEthernetDevice* createManualSearchWindow();
    void connectManualSearch();
    void editDeviceNetwork(std::shared_ptr<model::IDevice> record);
    void showManualFind();
    void manualFindDevice();

    // Image saving and the image view's and decode pane's menus.
    void connectHistorySignals();
    void saveImageConfig();
    void showImageMenu(const QPoint& position);
    void showLogMenu(const QPoint& position);
    void loadImageToDevice();
    void saveHistoryImages(const QList<QImage>& history);
    void saveCurrentImage(const QImage& image);
    // The device page: opening it, building the settings pages, selecting groups, zoom.
    void connectDevicePage();
    void openDeviceConfig();
    void monitorDevice();
    // False when no page was opened, or it was torn down by a lost connection meanwhile.
    bool openDevicePage();
    void buildTaskWidgets();
    void buildAdvancedPage();
    void showGroupPage(const QString& paramId);
    void onRefreshExpander();
    void onTreeItemClicked(QTreeWidgetItem* item, bool keepPage);
    void onResultSucceedItem(QTreeWidgetItem* item);
    void onZoomIn();
    void onZoomOut();
    void onZoomOriginal();
    void onImagePosition(const QString& pos);
    void updateImageShow(bool selectEnableFlag, bool listPreview);
    // True when the pages cannot go yet: while a page build runs (the build's end tears
    // down), or while a dialog of the pages still runs its own loop beneath this (the dialog
    // is closed and the teardown tried again once the loop has returned).
    bool deferTeardown();

    // The FTP picture download window.
    void connectFtpWindow();
    void openFtpDownload();
    void closeFtpWindow();

    // Results, statistics, automatic saving and the acquisition buttons.
    void connectResultSignals();
    void onImageReady(int paramId, bool listPreview, bool treeItemSelect);
    void onAutoLearnReady(int paramId);
    void onPercent(int percent, bool successFlag);
    void onStatisticsDiagnostics(const QString& statData, const QString& diagData);
    void onSwitchTriggerMode(bool on);
    void onJobStopped();
    void showDecodeResult(int paramId, bool allowAutoSave, bool listPreview, bool treeItemSelect);
    void appendResultBlock(const QString& lines, int totalTimeMs);
    void autoSave(const model::ImageResult& result);
    // A picture that automatic saving wanted but could not take.
    void autoSaveDropped();
    void onAutoSaved(const QString& file, bool ok);
    // The status label for running automatic saving; a failure or a drop is told afresh.
    void showAutoSaveStatus();
    QString autoSaveStatusText() const;
    void singleStart();
    void afterSingleStart();
    void toggleCycle();
    void showCycleStopping();
    void cycleWarning(const QString& what);

    // Busy runners: post `job` to workThread and wait in a modal busy dialog for the
    // sender's finished signal (see BusyRunner). `text` is already translated in this
    // class's context.
    template <class Sender, class SignalOwner>
    bool runDiscoveryJob(Sender* sender, void (SignalOwner::*finished)(), std::function<void()> job,
                         const std::string& text)
    {
        return busyRunner.run(sender, finished, std::move(job), QString::fromStdString(text));
    }
    template <class Sender, class SignalOwner>
    bool runDiscoveryJobForResult(Sender* sender, void (SignalOwner::*finished)(bool), std::function<void()> job,
                                  const std::string& text)
    {
        return busyRunner.runForResult(sender, finished, std::move(job), QString::fromStdString(text));
    }
    template <class Sender, class SignalOwner>
    bool runDeviceJob(Sender* sender, void (SignalOwner::*finished)(), std::function<void()> job,
                      const std::string& text)
    {
        return busyRunner.run(sender, finished, std::move(job), QString::fromStdString(text));
    }
    template <class Sender, class SignalOwner>
    bool runDeviceJobForResult(Sender* sender, void (SignalOwner::*finished)(bool), std::function<void()> job,
                               const std::string& text)
    {
        // Transfers may outlast any fixed time-out; their socket time-outs bound them.
        if (isTransferSignal(finished))
            return busyRunner.runTransfer(sender, finished, std::move(job), QString::fromStdString(text));
        return busyRunner.runForResult(sender, finished, std::move(job), QString::fromStdString(text));
    }
    static bool isTransferSignal(void (model::DeviceManager::*finished)(bool));
    template <class Signal>
    static bool isTransferSignal(Signal)
    {
        return false;
    }

    Mainform* window;
    QTranslator* translator;
    QThread workThread;
    QSettings settings;
    QMenu* helpMenu = nullptr;
    std::unique_ptr<QMenu> languageMenu;
    ProgressDialogEx* busyDialog = nullptr;
    QProgressBar* busyBar = nullptr;
    QBrush itemBrush;
    int modeFlags = kNoDevicePage;
    QMetaObject::Connection warningConnection;
    // Parentless and application-modal; deleted with this part.
    frmEthernetDevice* manualSearchWindow = nullptr;
    bool isEnglish = true;
    QLabel* deviceLabel = nullptr;
    QLabel* saveStatusLabel = nullptr;
    QLabel* positionLabel = nullptr;
    SplitterHandleEx* treeImageHandle = nullptr;
    SplitterHandleEx* imageControlHandle = nullptr;
    // Guarded: a lost connection deletes the pages while events are processed.
    QPointer<QWidget> currentExpander;
    QTreeWidgetItem* currentItem = nullptr;
    ListWidgetItemEx* basicItem = nullptr;
    ListWidgetItemEx* advancedItem = nullptr;

    BusyRunner busyRunner;

    // The result each group showed last, so a result is shown once however many
    // signals announced it.
    std::map<int, std::weak_ptr<const model::ImageResult>> shownResults;
    bool cycleStopping = false;
    bool autoSaveFailing = false;
    // Pictures automatic saving could not take since the status label was last set.
    int autoSaveDrops = 0;
    std::unique_ptr<ImageSaveQueue> saveQueue;
    int pageBuildDepth = 0;
    bool teardownPending = false;
    ModalLoopWatch modalLoops;
    // A teardown waits for the loops of the pages' dialogs to return.
    bool teardownWaiting = false;
    // While the connected reader is given new network settings: a reader drops its old
    // address the moment it acknowledges, and the heartbeat to that address fails. A loss
    // in that time waits for the outcome (editDeviceNetwork) instead of being reported, as
    // does one while the operator reads that the settings failed.
    bool readdressingSession = false;
    bool lostWhileReaddressing = false;
    // The widths the last page build gave the navigation tree and the settings column.
    int treePaneWidth = kTreePaneWidth;
    int settingsColumnWidth = kSettingsColumnWidth;

    // Mode flags.
    static constexpr int kNoDevicePage = 0x1000;
    static constexpr int kMonitorMode = 16;
    static constexpr int kConfigMode = 0x100;
    static constexpr int kCycleRunning = 1;

    static constexpr int kMinimumImageWidth = 200;
    static constexpr int kNarrowScreenWidth = 1054;
    static constexpr int kParamIdRole = Qt::UserRole + 1000;
    static constexpr int kTreePaneWidth = 240;
    static constexpr int kTreePaneMargin = 5;
    static constexpr int kSettingsColumnWidth = 525;
    static constexpr int kColumnMargin = 25;

private:
    bool isTreeItem(const QTreeWidgetItem* item) const;
    void selectTreeItem(QTreeWidgetItem* item, bool keepPage);
};

} // namespace view

// The device page: opening it in configuration or monitoring mode, building the settings
// pages into it, selecting a group from the navigation tree or from a result, and the image
// view's zoom buttons and read-out.

#include "view/MainformPimpl.h"

#include "model/DeviceManager.h"
#include "model/IDevice.h"
#include "model/TaskManager.h"
#include "view/ProgressDialogEx.h"
#include "view/imageview/GraphicsViewEx.h"
#include "view/task/ControlCustomExpander.h"
#include "view/task/ITranslatable.h"
#include "view/task/SettingGroupManager.h"

#include "ui_MainWindow.h"

#include <QApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace view {

namespace {

// How often a waiting teardown looks again whether the pages' dialog loops have returned.
constexpr int kTeardownRetryMs = 20;

// Reads the group's parameter id stored on the item under kParamIdRole in column 0. Callers turn
// it into a number with toInt, which gives 0 for text that is not a number.
QString paramIdOf(const QTreeWidgetItem* item)
{
    return item->data(0, Mainform::Pimpl::kParamIdRole).toString();
}

// Adds each page to the layout in the order given and skips null entries. With processEvents set,
// the event loop runs after every page, so a long build of the basic page keeps the window
// painting; the advanced page passes false. A box layout also gets a trailing stretch that keeps
// the pages at the top; any other kind of layout gets none.
void addPages(QLayout* layout, const std::vector<QWidget*>& pages, bool processEvents)
{
    auto* box = qobject_cast<QBoxLayout*>(layout);
    for (QWidget* page : pages) {
        if (!page)
            continue;
        layout->addWidget(page);
        if (processEvents)
            QApplication::processEvents();
    }
    if (box)
        box->addStretch();
}

} // namespace

// Each lambda here captures this, and this part is also the context object, so destroying the part
// disconnects them.
void Mainform::Pimpl::connectDevicePage()
{
    Ui::MainWindow* ui = window->form();
    connect(ui->btn_openDeviceConfig, &QPushButton::clicked, this, &Pimpl::openDeviceConfig);
    connect(ui->btn_monitorDevice, &QPushButton::clicked, this, &Pimpl::monitorDevice);
    connect(model::TaskManager::Instance(), &model::TaskManager::Signal_UpdateImgShow, this, &Pimpl::updateImageShow);
    // Direct, with this part as context so nothing reaches it once it is gone.
    connect(
        ui->btn_zoomIn, &QPushButton::clicked, this, [this] { onZoomIn(); }, Qt::DirectConnection);
    connect(
        ui->btn_zoomOriginal, &QPushButton::clicked, this, [this] { onZoomOriginal(); }, Qt::DirectConnection);
    connect(
        ui->btn_zoomOut, &QPushButton::clicked, this, [this] { onZoomOut(); }, Qt::DirectConnection);
    connect(
        ui->lbl_imgShow, &GraphicsViewEx::Signal_ImgPos, this, [this](const QString& pos) { onImagePosition(pos); },
        Qt::DirectConnection);
    // A click in column 0 switches the shown group page. A click in any other column passes
    // keepPage true: the group is selected and the image refreshed, but the page on screen stays.
    connect(ui->treeWidgetXmlRoot, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int column) { onTreeItemClicked(item, column != 0); });
    connect(SettingGroupManager::Instance(), &SettingGroupManager::Signal_ResultSucceedItem, this,
            &Pimpl::onResultSucceedItem);
    connect(model::TaskManager::Instance(), &model::TaskManager::Signal_RefreshExpander, this,
            &Pimpl::onRefreshExpander, Qt::DirectConnection);
}

// The ROI becomes editable and the pixmap turns black before the page opens. The mode is set only
// when the open succeeds; a refused open leaves modeFlags as it was.
void Mainform::Pimpl::openDeviceConfig()
{
    window->form()->lbl_imgShow->setRoiEditable(true);
    window->m_displayPixmap.fill(Qt::black);
    if (openDevicePage())
        modeFlags = kConfigMode;
}

void Mainform::Pimpl::monitorDevice()
{
    if (!openDevicePage())
        return;
    // click() emits the button's clicked signal, so the cycle starts through the same handler as a
    // click by the operator.
    modeFlags = kMonitorMode;
    // The cycle toggle is the cycle button's own handler.
    window->form()->btn_startStopCycle->click();
}

// Returns false with nothing changed when no device is connected or a build is already running. A
// second request can arrive through the processEvents calls below, and the depth check refuses it.
// Otherwise the page is reset, built and shown, and the result is true unless a teardown was
// requested during the build.
bool Mainform::Pimpl::openDevicePage()
{
    const std::shared_ptr<model::IDevice> device = model::DeviceManager::Instance()->GetDevice();
    if (!device || pageBuildDepth > 0)
        return false;

    Ui::MainWindow* ui = window->form();
    model::TaskManager* tasks = model::TaskManager::Instance();

    ui->label_home1->hide();
    ui->btn_gettingStarted->show();
    ui->treeWidgetXmlRoot->setFont(tasks->font);
    ui->stackedWidget_deviceSelection_deviceDetail->setCurrentWidget(ui->stackedWidget_deviceDetail);
    ui->listWidget_configLeftMenu->setCurrentRow(0);
    if (QListWidgetItem* advanced = ui->listWidget_configLeftMenu->item(1))
        advanced->setSelected(true);
    ui->stackedWidget_config->setCurrentIndex(0);
    ui->lbl_imgShow->resetImage();
    ui->textBrowser_statistics->clear();
    // A freshly reset image is at its original scale, so only zooming in makes sense.
    ui->btn_zoomIn->setEnabled(true);
    ui->btn_zoomOriginal->setEnabled(false);
    ui->btn_zoomOut->setEnabled(false);

    if (settings.value(QStringLiteral("save_img_enable")).toBool())
        showAutoSaveStatus();
    // Shows the device as "name : model : serial".
    deviceLabel->setText(QStringLiteral("%1 : %2 : %3")
                             .arg(QString::fromStdString(device->deviceName),
                                  QString::fromStdString(device->deviceModel),
                                  QString::fromStdString(device->serialNumber)));

    // A lost connection handled in the event processing below must not tear the page down
    // under the build: its teardown waits until the build has returned.
    ++pageBuildDepth;
    QApplication::processEvents();
    // After the configuration menu's row change above, which clears the flag.
    tasks->changed = true;
    onTaskBegin(tr("Device Init..."));
    QApplication::processEvents();

    // Build failures are caught so the code below still runs: the translation pass, closing the
    // busy dialog and, above all, the depth decrement. An escaping exception would leave
    // pageBuildDepth above 0, and every later open and width change would be refused.
    try {
        buildTaskWidgets();

        // Around its widest page the column needs its content margins, its frame and room
        // for the vertical scroll bar of a page taller than the window; less shows a
        // horizontal scroll bar and cuts the fields off.
        const QMargins margins = ui->layout_tab_control_content->contentsMargins();
        // Example: margins of 9 and 9, a frame of 1 on each side and a 17-pixel scroll bar give
        // 37. If 37 exceeds kColumnMargin, a page whose layout hint is 400 wide needs a 437-pixel
        // column, which is used only when it exceeds kSettingsColumnWidth.
        const int columnMargin = std::max(kColumnMargin,
                                          margins.left() + margins.right() + 2 * ui->scrollArea_control->frameWidth()
                                              + ui->scrollArea_control->verticalScrollBar()->sizeHint().width());
        int columnWidth = kSettingsColumnWidth;
        std::vector<QWidget*> groupPages;
        SettingGroupManager::Instance()->CollectGroupPages(groupPages);
        for (QWidget* page : groupPages) {
            auto* expander = qobject_cast<ControlCustomExpander*>(page);
            if (expander && expander->layout())
                columnWidth = std::max(columnWidth, expander->layout()->sizeHint().width() + columnMargin);
        }
        int treeWidth = kTreePaneWidth;
        // The tree pane is widened to the header's full length plus a margin, so no column of the
        // tree is cut off.
        const int header = ui->treeWidgetXmlRoot->header()->length() + kTreePaneMargin;
        if (header > treeWidth)
            treeWidth = header;
        treePaneWidth = treeWidth;
        settingsColumnWidth = columnWidth;
        // A window no wider than kNarrowScreenWidth starts with the settings column closed.
        layoutBasicPanes(window->width() > kNarrowScreenWidth);

        buildAdvancedPage();
    } catch (const std::exception& e) {
        qWarning() << "Device page build failed:" << e.what();
        QMessageBox::warning(
            window, QStringLiteral("Warning"),
            QStringLiteral("Device configuration is corruped, please reimport valid configuration file!"),
            QMessageBox::Ok);
    } catch (...) {
        QMessageBox::warning(
            window, QStringLiteral("Warning"),
            QStringLiteral("Device configuration is corruped, please reimport valid configuration file!"),
            QMessageBox::Ok);
    }

    // Only a stored value of 1 selects language 1; any other value, including a missing key, gives
    // 0.
    const int language = settings.value(QStringLiteral("trans_path")).toInt() == 1 ? 1 : 0;
    for (ITranslatable* widget : tasks->translatables)
        widget->retranslate(language);
    if (busyDialog)
        busyDialog->accept();

    --pageBuildDepth;
    // A teardown requested during the build runs now, once the outermost build has returned. False
    // tells the caller not to set a mode for a page that no longer exists.
    if (teardownPending && pageBuildDepth == 0) {
        teardownPending = false;
        resetToStartPage();
        return false;
    }
    return true;
}

// The splitter holds three panes: tree, image and settings column, and the image takes whatever is
// left. Example: a total of 1600 with a 250 tree and a 450 column gives {250, 900, 450}; with the
// column closed it gives {250, 1350, 0}. The right-hand button that opens the column is shown only
// while the column is closed.
void Mainform::Pimpl::layoutBasicPanes(bool columnOpen)
{
    Ui::MainWindow* ui = window->form();
    int total = 0;
    for (int size : ui->splitterBasicPage->sizes())
        total += size;
    const int column = columnOpen ? settingsColumnWidth : 0;
    ui->splitterBasicPage->setSizes({treePaneWidth, total - treePaneWidth - column, column});
    ui->btn_basicPageRight->setVisible(!columnOpen);
    ui->btn_basicPageLeft->hide();
}

void Mainform::Pimpl::onWindowWidthChanged(int oldWidth, int newWidth)
{
    // A non-positive old width is taken as the window's first resize, when there is no earlier
    // layout to adapt.
    if (modeFlags == kNoDevicePage || pageBuildDepth > 0 || oldWidth <= 0)
        return;
    const bool wasNarrow = oldWidth <= kNarrowScreenWidth;
    const bool narrow = newWidth <= kNarrowScreenWidth;
    // The panes are laid out again only when the width crosses the narrow threshold, so splitter
    // sizes the operator dragged are kept on other resizes.
    if (wasNarrow != narrow)
        layoutBasicPanes(!narrow);
}

// Returns true when the caller must not tear the page down now. During a build, the flag lets
// openDevicePage finish the teardown. While modal dialogs run, they are hidden and a retry is
// scheduled.
bool Mainform::Pimpl::deferTeardown()
{
    if (pageBuildDepth > 0) {
        teardownPending = true;
        return true;
    }
    // An auto-learn dialog, or a box it opened, may run its loop beneath this: deleting the
    // pages would delete it under its own code. Closed here, it returns once this handler
    // has; the teardown follows then.
    const QList<QWidget*> running = ModalLoopWatch::RunningWithin(window);
    if (running.isEmpty()) {
        // Clearing the flag also turns any retry that is still queued into a no-op.
        teardownWaiting = false;
        return false;
    }
    for (QWidget* dialog : running) {
        if (dialog->isVisible())
            dialog->hide();
    }
    // The flag lets only one retry timer be pending. The part is the timer's context, so a retry
    // does not fire after the part is gone.
    if (!teardownWaiting) {
        teardownWaiting = true;
        QTimer::singleShot(kTeardownRetryMs, this, [this] {
            // Done meanwhile by another way into the teardown.
            if (!teardownWaiting)
                return;
            teardownWaiting = false;
            resetToStartPage();
        });
    }
    return true;
}

// Everything that refers to the old widgets is cleared first: clearing the tree deletes its items,
// so currentItem, navigationItem and currentExpander are nulled with it. mainWindow is set before
// the build because the build runs with it.
void Mainform::Pimpl::buildTaskWidgets()
{
    Ui::MainWindow* ui = window->form();
    model::TaskManager* tasks = model::TaskManager::Instance();

    ui->treeWidgetXmlRoot->clear();
    currentItem = nullptr;
    tasks->navigationItem = nullptr;
    ui->treeWidgetXmlRoot->setIconSize(QSize(32, 32));
    clearLayout(ui->layout_tab_control_content);
    tasks->ClearWidgetLists();
    SettingGroupManager::Instance()->Clear();
    currentExpander = nullptr;

    QElapsedTimer timer;
    timer.start();
    tasks->mainWindow = window;
    std::vector<QWidget*> pages;
    const bool built = tasks->BuildBasicSettings(pages, ui->treeWidgetXmlRoot);
    qDebug() << "The slow operation took" << timer.elapsed() << "milliseconds";

    // Pages built before a failure are still added, so the part that did build is shown before the
    // exception reaches openDevicePage.
    addPages(ui->layout_tab_control_content, pages, true);
    if (!built)
        throw std::runtime_error("the basic settings could not be built");

    // A null event skips the width logic in resizeEvent and only redraws the selected group's
    // image.
    window->resizeEvent(nullptr);

    QTreeWidgetItem* start = tasks->navigationItem;
    // navigationItem is filled in by the build. It is used only when it is really an item of the
    // tree just filled.
    if (!start || !isTreeItem(start))
        return;
    start->setExpanded(true);
    ui->treeWidgetXmlRoot->setCurrentItem(start);
    const QString paramId = paramIdOf(start);
    SettingGroupManager::Instance()->SelectGroup(paramId.toInt());
    currentItem = start;
    emit tasks->Signal_UpdateImgShow(false, false);
    showGroupPage(paramId);
}

void Mainform::Pimpl::buildAdvancedPage()
{
    Ui::MainWindow* ui = window->form();
    clearLayout(ui->layout_tab_Advanced_content);
    std::vector<QWidget*> pages;
    const bool built = model::TaskManager::Instance()->BuildAdvancedSettings(pages);
    addPages(ui->layout_tab_Advanced_content, pages, false);
    if (!built)
        throw std::runtime_error("the advanced settings could not be built");
}

// A parameter id without a page returns silently and leaves currentExpander unchanged. The
// QPointer checks matter because processEvents can run a teardown that deletes the page between
// the two calls.
void Mainform::Pimpl::showGroupPage(const QString& paramId)
{
    SettingGroupManager* store = SettingGroupManager::Instance();
    QWidget* page = store->GroupPage(paramId);
    if (!page)
        return;
    store->SetCurrentPage(page);
    page->setVisible(true);
    currentExpander = page;
    if (QPointer<ControlCustomExpander> expander = qobject_cast<ControlCustomExpander*>(page)) {
        // Collapsing and opening again makes the page compute its height anew.
        expander->setExpanded(false, false);
        QApplication::processEvents();
        if (!expander)
            return;
        expander->setExpanded(true, false);
        QApplication::processEvents();
    }
}

// The current page is opened again so it takes its new height. The page can be deleted while
// events run, so it is checked both before and after processEvents.
void Mainform::Pimpl::onRefreshExpander()
{
    QPointer<ControlCustomExpander> expander = qobject_cast<ControlCustomExpander*>(currentExpander.data());
    if (!expander)
        return;
    QApplication::processEvents();
    if (!expander)
        return;
    expander->setExpanded(true, false);
    QApplication::processEvents();
}

// Linear walk over every item of the tree, so each call costs time in proportion to the tree's
// size.
bool Mainform::Pimpl::isTreeItem(const QTreeWidgetItem* item) const
{
    // Compares pointers only: a stale item is never dereferenced.
    for (QTreeWidgetItemIterator it(window->form()->treeWidgetXmlRoot); *it; ++it) {
        if (*it == item)
            return true;
    }
    return false;
}

void Mainform::Pimpl::selectTreeItem(QTreeWidgetItem* item, bool keepPage)
{
    const QString paramId = paramIdOf(item);
    SettingGroupManager::Instance()->SelectGroup(paramId.toInt());
    emit model::TaskManager::Instance()->Signal_UpdateImgShow(false, keepPage);
    currentItem = item;
}

void Mainform::Pimpl::onTreeItemClicked(QTreeWidgetItem* item, bool keepPage)
{
    if (!item || !isTreeItem(item))
        return;
    selectTreeItem(item, keepPage);
    // No event processing here: results arrive every few milliseconds and would nest.
    if (keepPage)
        return;
    if (currentExpander) {
        currentExpander->hide();
        currentExpander = nullptr;
    }
    showGroupPage(paramIdOf(item));
}

// Only the highlight of the previous item is cleared. The result's group is selected with keepPage
// true, so the page in front of the operator does not change.
void Mainform::Pimpl::onResultSucceedItem(QTreeWidgetItem* item)
{
    QTreeWidget* tree = window->form()->treeWidgetXmlRoot;
    QTreeWidgetItem* current = tree->currentItem();
    if (current && current != item)
        current->setSelected(false);
    if (item && isTreeItem(item))
        selectTreeItem(item, true);
}

void Mainform::Pimpl::onZoomIn()
{
    Ui::MainWindow* ui = window->form();
    ui->lbl_imgShow->zoomIn(false);
    ui->btn_zoomOriginal->setEnabled(true);
    ui->btn_zoomOut->setEnabled(true);
}

// A true result from zoomOut leaves the buttons as they are. Otherwise the view is back at its
// original scale, and only zooming in stays enabled.
void Mainform::Pimpl::onZoomOut()
{
    Ui::MainWindow* ui = window->form();
    if (ui->lbl_imgShow->zoomOut())
        return;
    ui->btn_zoomIn->setEnabled(true);
    ui->btn_zoomOriginal->setEnabled(false);
    ui->btn_zoomOut->setEnabled(false);
}

void Mainform::Pimpl::onZoomOriginal()
{
    Ui::MainWindow* ui = window->form();
    ui->lbl_imgShow->zoomOriginal();
    ui->btn_zoomIn->setEnabled(true);
    ui->btn_zoomOriginal->setEnabled(false);
    ui->btn_zoomOut->setEnabled(false);
}

void Mainform::Pimpl::onImagePosition(const QString& pos)
{
    positionLabel->setText(pos);
}

} // namespace view

// Called with a null event by buildTaskWidgets to redraw without the width handling.
void view::Mainform::resizeEvent(QResizeEvent* event)
{
    // The window's layout has given the panes their new sizes already.
    if (event)
        d->onWindowWidthChanged(event->oldSize().width(), event->size().width());
    const std::shared_ptr<ImageSettingGroup> group = SettingGroupManager::Instance()->GetSelectedGroup();
    if (!group)
        return;
    // The ROI is drawn while the cycle button's stored "_last_value_" property is true, or when
    // the group already has a result.
    const bool drawRoi = m_form->btn_startStopCycle->property("_last_value_").toBool() || group->HasResult();
    m_form->lbl_imgShow->setPixmap(group->GetPixmap(), drawRoi);
    m_form->lbl_imgShow->fitToView();
}

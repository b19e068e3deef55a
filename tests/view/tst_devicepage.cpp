// The device page against a reader emulator on 127.0.0.1: the window connects to a record of
// the emulator (no discovery) and builds its settings pages with a fixture builder.

#include "tests/support/ReaderEmulator.h" // first: generated protocol headers

#include "model/DeviceDiscoveryManager.h"
#include "model/DeviceManager.h"
#include "model/TaskManager.h"
#include "model/TaskRunner.h"
#include "model/ThreadJobInfo.h"
#include "view/Mainform.h"
#include "view/MainformPimpl.h"
#include "view/task/ControlCustomExpander.h"
#include "view/ProgressDialogEx.h"
#include "view/imageview/GraphicsPixmapItemExBig.h"
#include "view/imageview/GraphicsViewEx.h"
#include "view/task/SettingGroupManager.h"

#include "ui_MainWindow.h"

#include "FixtureSettingsBuilder.h"
#include "MainWindowProbe.h"
#include "MessageBoxAnswerer.h"

#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>
#include "Slack.h"

#include <algorithm>
#include <memory>

using test::MessageBoxAnswerer;
using model::DeviceManager;
using test::FixtureGroup;
using test::FixtureSettingsBuilder;
using view::Mainform;
using view::SettingGroupManager;

namespace {

// Compared verbatim with the box the window shows, so the text must match the window's own string
// character for character, spelling included.
const char kCorrupt[] = "Device configuration is corruped, please reimport valid configuration file!";

QTreeWidgetItem* itemOf(int paramId)
{
    // Tree items are looked up by the decimal text of their parameter id.
    return SettingGroupManager::Instance()->TreeItem(QString::number(paramId));
}

int selectedParamId()
{
    // Gives -1 when no group is selected, so a comparison with a real id fails readably.
    const std::shared_ptr<ImageSettingGroup> group = SettingGroupManager::Instance()->GetSelectedGroup();
    return group ? group->GetParamId() : -1;
}

} // namespace

// One emulator serves every test. Each test gets a fresh window, settings builder and message box
// answerer, which cleanup tears down in order.
class TestDevicePage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void panes_data();
    void panes();
    void sectionPagesOpenExpandedInAColumnWideEnough();
    void panesFollowTheWindow_data();
    void panesFollowTheWindow();
    void treeItemWithoutPageSelectsItsGroupAndHidesThePage();
    void resultForAnotherItemSelectsItsGroupAndKeepsThePage();
    void throwingBuilderWarnsAndStillClosesTheBusyDialog();
    void jobWithoutStartItemOpensWithNothingSelected();
    void connectionLostDuringTheBuildTearsDownAfterIt();
    void zoomButtonsFollowTheView();
    void noDeviceOpensNothing();

private:
    // Returns false as soon as any step fails, and callers wrap it in QVERIFY. The width is the
    // window's starting width.
    bool connectWindow(int width = 1195);
    Mainform::Pimpl* d() const { return m_window->privatePart(); }
    Ui::MainWindow* ui() const { return m_window->form(); }

    // Started once in initTestCase and stopped in cleanupTestCase.
    std::unique_ptr<test::ReaderEmulator> m_emulator;
    // Shared with TaskManager once connectWindow registers it, and unregistered in cleanup before
    // it is released.
    std::shared_ptr<FixtureSettingsBuilder> m_builder;
    std::unique_ptr<Mainform> m_window;
    // Answers the window's message boxes and records each box's title and text, which tests check.
    std::unique_ptr<MessageBoxAnswerer> m_boxes;
};

void TestDevicePage::initTestCase()
{
    // Discovery timings, the heartbeat loss pause and the heartbeat job period are set once on the
    // singletons, and they hold for every test.
    m_emulator = std::make_unique<test::ReaderEmulator>();
    m_emulator->start();
    QVERIFY(m_emulator->isListening());
    model::DeviceDiscoveryManager::Instance()->SetTimings(test::shortDiscoveryTimings());
    DeviceManager::Instance()->SetHeartBeatLossPause(50);
    DeviceManager::Instance()->SetJobPeriod(model::kHeartBeatJob, 300);
}

void TestDevicePage::init()
{
    // Clears stored settings and any emulator fault from the previous test, so no test inherits
    // another's state.
    QSettings().clear();
    m_emulator->clearFaults();
    m_boxes = std::make_unique<MessageBoxAnswerer>();
    m_builder = std::make_shared<FixtureSettingsBuilder>();
}

void TestDevicePage::cleanup()
{
    // The window goes first, then any running session is stopped. The setting groups are cleared
    // and the fixture builder is unregistered from TaskManager before its pointer is dropped.
    if (m_window)
        m_window->close();
    m_window.reset();
    if (DeviceManager::Instance()->GetDevice())
        DeviceManager::Instance()->Stop();
    SettingGroupManager::Instance()->Clear();
    model::TaskManager::Instance()->SetSettingsBuilder(nullptr);
    m_builder.reset();
    m_boxes.reset();
}

void TestDevicePage::cleanupTestCase()
{
    // Stops the emulator and the task runner's worker thread once all tests are done.
    m_emulator->stop();
    TaskRunner::Instance()->StopWorker();
}

bool TestDevicePage::connectWindow(int width)
{
    // Created before the window, so the finish signal of the window's own first search is not
    // missed if it fires during the wait for exposure.
    QSignalSpy searched(model::DeviceDiscoveryManager::Instance(),
                        &model::DeviceDiscoveryManager::Signal_FindDevicesFinished);
    m_window = std::make_unique<Mainform>();
    m_window->init();
    // The window registers the settings editor's builder; the fixture's replaces it.
    model::TaskManager::Instance()->SetSettingsBuilder(m_builder);
    m_window->resize(width, 900);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get(), test::waitMs(5000)))
        return false;
    // The window's own first search would end the session that follows; on a slow machine
    // it has already run inside the wait for the window.
    if (!test::waitForFirstSearch(searched))
        return false;
    // Starts a session straight on the emulator's record at its port, without any discovery.
    return d()->startDeviceSession(test::emulatorRecord(m_emulator->port()));
}

void TestDevicePage::panes_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("threePanes");
    // 1054 and 1055 px sit on either side of the width at which the settings column opens when the
    // page is built. Below it the column starts at zero width and its open button shows.
    QTest::newRow("1054 px") << 1054 << false;
    QTest::newRow("1055 px") << 1055 << true;
    QTest::newRow("1600 px") << 1600 << true;
}

void TestDevicePage::panes()
{
    QFETCH(int, width);
    QFETCH(bool, threePanes);
    QVERIFY(connectWindow(width));
    // The window system may apply the requested size later, so the test waits for it.
    QTRY_COMPARE(m_window->width(), width);

    ui()->btn_openDeviceConfig->click();

    // Opening the configuration switches to config mode and the detail page, closes the busy
    // dialog and leaves TaskManager marked changed.
    QCOMPARE(d()->modeFlags, Mainform::Pimpl::kConfigMode);
    QCOMPARE(ui()->stackedWidget_deviceSelection_deviceDetail->currentWidget(), ui()->stackedWidget_deviceDetail);
    QVERIFY(!d()->busyDialog->isVisible());
    QVERIFY(model::TaskManager::Instance()->changed);
    const QList<int> sizes = ui()->splitterBasicPage->sizes();
    QCOMPARE(sizes.at(2) > 0, threePanes);
    QCOMPARE(ui()->btn_basicPageRight->isVisibleTo(m_window.get()), !threePanes);
    // Where the image pane has room, the panes are exactly as asked: the tree at its
    // minimum and the column, wider than every page, at its minimum.
    if (width >= 1600) {
        QCOMPARE(sizes.at(0), Mainform::Pimpl::kTreePaneWidth);
        QCOMPARE(sizes.at(2), Mainform::Pimpl::kSettingsColumnWidth);
    }

    // The start item is current, its group selected and its page shown.
    QTreeWidgetItem* start = itemOf(FixtureSettingsBuilder::kStartItem);
    QCOMPARE(ui()->treeWidgetXmlRoot->currentItem(), start);
    QCOMPARE(selectedParamId(), FixtureSettingsBuilder::kStartItem);
    // The start item's page is the second page the fixture builder built.
    QCOMPARE(d()->currentExpander, m_builder->builtPages.at(1));
    QVERIFY(d()->currentExpander->isVisibleTo(m_window.get()));
    // The device label holds three fields separated by " : ".
    QVERIFY(d()->deviceLabel->text().count(QStringLiteral(" : ")) == 2);
    QVERIFY(ui()->lbl_imgShow->imageItem()->roiEditable());
    QVERIFY(ui()->layout_tab_Advanced_content->count() > 0);
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestDevicePage::sectionPagesOpenExpandedInAColumnWideEnough()
{
    // Section pages 700 px wide, so the column has to grow past its default width.
    m_builder->expanderPages = true;
    m_builder->pageWidth = 700;
    QVERIFY(connectWindow(1800));
    QTRY_COMPARE(m_window->width(), 1800);

    ui()->btn_openDeviceConfig->click();

    auto* shown = qobject_cast<view::ControlCustomExpander*>(d()->currentExpander.data());
    QVERIFY(shown);
    QVERIFY(shown->contentArea()->maximumHeight() > 0);
    // The column leaves at least 25 px beside the widest page, more where its margins,
    // frame and vertical scroll bar need more.
    const int widest = shown->layout()->sizeHint().width() + 25;
    QVERIFY(widest > Mainform::Pimpl::kSettingsColumnWidth);
    QVERIFY(ui()->splitterBasicPage->sizes().at(2) >= widest);
    QTRY_VERIFY(!ui()->scrollArea_control->horizontalScrollBar()->isVisible());

    // A collapsed section opens again when the column is reset.
    shown->setExpanded(false, false);
    QCOMPARE(shown->contentArea()->maximumHeight(), 0);
    // Pressing the column button reopens the collapsed section.
    ui()->btn_basicPageRight->click();
    QVERIFY(shown->contentArea()->maximumHeight() > 0);
}

void TestDevicePage::panesFollowTheWindow_data()
{
    QTest::addColumn<int>("builtAt");
    // Window widths one after the other; 0 presses the button that opens the column.
    QTest::addColumn<QList<int>>("steps");
    QTest::addColumn<bool>("columnOpen"); // afterwards
    QTest::addColumn<int>("pageHeight");  // taller than the column: it scrolls

    // Each row gives the build width, the resize steps, and whether the column should be open at
    // the end. Page heights of 120 and 1500 decide whether the column must scroll vertically.
    QTest::newRow("made smaller") << 1600 << QList<int>{1100} << true << 120;
    QTest::newRow("made narrow") << 1600 << QList<int>{1000} << false << 120;
    QTest::newRow("made narrow and wide again") << 1600 << QList<int>{1000, 1600} << true << 120;
    QTest::newRow("built narrow") << 1000 << QList<int>{} << false << 120;
    QTest::newRow("built narrow, column opened") << 1000 << QList<int>{0} << true << 120;
    QTest::newRow("built narrow, made wide") << 1000 << QList<int>{1800} << true << 120;
    QTest::newRow("built narrow, opened, made narrower") << 1000 << QList<int>{0, 980} << true << 120;
    QTest::newRow("tall page, made smaller") << 1600 << QList<int>{1100} << true << 1500;
    QTest::newRow("tall page, built narrow, column opened") << 1000 << QList<int>{0} << true << 1500;
}

void TestDevicePage::panesFollowTheWindow()
{
    QFETCH(int, builtAt);
    QFETCH(QList<int>, steps);
    QFETCH(bool, columnOpen);
    QFETCH(int, pageHeight);

    // Sections wider than the column's minimum, as real jobs have them.
    m_builder->expanderPages = true;
    m_builder->pageWidth = 560;
    m_builder->pageHeight = pageHeight;
    QVERIFY(connectWindow(builtAt));
    QTRY_COMPARE(m_window->width(), builtAt);
    ui()->btn_openDeviceConfig->click();

    QScrollArea* area = ui()->scrollArea_control;
    // The tree keeps one width, the larger of its pane minimum and its header length plus 5 px,
    // across every step below.
    const int tree = std::max(Mainform::Pimpl::kTreePaneWidth, ui()->treeWidgetXmlRoot->header()->length() + 5);
    QCOMPARE(ui()->treeWidgetXmlRoot->width(), tree);
    // The column's width once opened, which it then keeps.
    int column = area->width();
    for (int step : steps) {
        if (step == 0) {
            QVERIFY(ui()->btn_basicPageRight->isVisible());
            ui()->btn_basicPageRight->click();
        } else {
            m_window->resize(step, 900);
            QTRY_COMPARE(m_window->width(), step);
        }
        QCoreApplication::processEvents();
        QCOMPARE(ui()->treeWidgetXmlRoot->width(), tree);
        // Once known, the column's width must stay the same through each step where it is open.
        // For example, in the row that goes 1600, 1000, 1600, the middle step closes it and is
        // skipped, and the last step must match the first width.
        if (column == 0)
            column = area->width();
        else if (area->width() > 0)
            QCOMPARE(area->width(), column);
    }

    QCOMPARE(ui()->btn_basicPageRight->isVisible(), !columnOpen);
    if (!columnOpen) {
        QCOMPARE(area->width(), 0);
        return;
    }
    QVERIFY(area->width() >= Mainform::Pimpl::kSettingsColumnWidth);
    QVERIFY(ui()->widgetImgShow->width() > 0);
    // The page shows whole: nothing to scroll sideways, every field within the column.
    QWidget* shown = d()->currentExpander;
    QVERIFY(shown && shown->isVisible());
    // The vertical bar shows exactly when the page is taller than the area: the 1500 px rows
    // scroll and the 120 px rows do not.
    QTRY_COMPARE(area->verticalScrollBar()->isVisible(), pageHeight > area->height());
    QTRY_VERIFY(!area->horizontalScrollBar()->isVisible());
    QVERIFY2(shown->width() >= shown->minimumSizeHint().width(),
             qPrintable(QStringLiteral("%1 < %2").arg(shown->width()).arg(shown->minimumSizeHint().width())));
    // The page's top-right corner, mapped into the viewport, must lie inside it, so no field is
    // cut off on the right.
    const QRect inView(shown->mapTo(area->viewport(), QPoint(0, 0)), shown->size());
    QVERIFY(area->viewport()->rect().contains(inView.topRight()));
}

void TestDevicePage::treeItemWithoutPageSelectsItsGroupAndHidesThePage()
{
    // Adds a group with id 1220000. Clicking its item below leaves no current page, so this item
    // has no page of its own.
    m_builder->groups.push_back({1220000, true, QRect(10, 10, 50, 50), QRect(2591, 1943, 2592, 1944), 1, 1, false});
    QVERIFY(connectWindow());
    ui()->btn_openDeviceConfig->click();
    QWidget* startPage = d()->currentExpander;
    QVERIFY(startPage);

    QSignalSpy shows(model::TaskManager::Instance(), &model::TaskManager::Signal_UpdateImgShow);
    QTreeWidgetItem* pageless = itemOf(1220000);
    const QRect rect = ui()->treeWidgetXmlRoot->visualItemRect(pageless);
    // Clicks at the centre of the item's visual rectangle, so the selection goes through the
    // tree's own mouse handling.
    QTest::mouseClick(ui()->treeWidgetXmlRoot->viewport(), Qt::LeftButton, {}, rect.center());

    QCOMPARE(selectedParamId(), 1220000);
    QCOMPARE(d()->currentItem, pageless);
    QVERIFY(!d()->currentExpander);
    QVERIFY(!startPage->isVisibleTo(m_window.get()));
    // One image update is emitted, with false as its second argument.
    QCOMPARE(shows.count(), 1);
    QCOMPARE(shows.at(0).at(1).toBool(), false);
}

void TestDevicePage::resultForAnotherItemSelectsItsGroupAndKeepsThePage()
{
    m_builder->groups.push_back({1220000, true, QRect(10, 10, 50, 50), QRect(2591, 1943, 2592, 1944)});
    QVERIFY(connectWindow());
    ui()->btn_openDeviceConfig->click();
    QWidget* startPage = d()->currentExpander;
    QTreeWidgetItem* start = itemOf(FixtureSettingsBuilder::kStartItem);
    QVERIFY(start->isSelected());

    // The current item again: nothing changes.
    d()->onResultSucceedItem(start);
    QVERIFY(start->isSelected());
    QCOMPARE(selectedParamId(), FixtureSettingsBuilder::kStartItem);

    QSignalSpy shows(model::TaskManager::Instance(), &model::TaskManager::Signal_UpdateImgShow);
    // Emitting the manager's signal drives the same handler as the direct call above.
    emit SettingGroupManager::Instance()->Signal_ResultSucceedItem(itemOf(1220000));
    QVERIFY(!start->isSelected());
    QCOMPARE(selectedParamId(), 1220000);
    // Another item's result changes the selected group but keeps the page that is shown.
    QCOMPARE(d()->currentExpander, startPage);
    QCOMPARE(shows.count(), 1);
    QCOMPARE(shows.at(0).at(1).toBool(), true);

    // An item of a tree that was rebuilt since is not touched.
    QTreeWidgetItem* stale = itemOf(1220000);
    // Clearing rebuilds the tree, so the saved pointer belongs to no tree. Neither handler may act
    // on it, so no further image update is emitted.
    ui()->treeWidgetXmlRoot->clear();
    d()->onResultSucceedItem(stale);
    d()->onTreeItemClicked(stale, false);
    QCOMPARE(shows.count(), 1);
}

void TestDevicePage::throwingBuilderWarnsAndStillClosesTheBusyDialog()
{
    m_builder->groups.push_back({1220000, true, QRect(10, 10, 50, 50), QRect(2591, 1943, 2592, 1944)});
    // Makes the fixture builder throw partway through the build.
    m_builder->throwAfter = 2;
    QVERIFY(connectWindow());
    ui()->btn_openDeviceConfig->click();

    // A single warning with the corruption text. The busy dialog is still closed, the advanced tab
    // stays empty and the mode stays config.
    QCOMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.at(0).title, QStringLiteral("Warning"));
    QCOMPARE(m_boxes->boxes.at(0).text, QString::fromLatin1(kCorrupt));
    QVERIFY(!d()->busyDialog->isVisible());
    QCOMPARE(ui()->layout_tab_Advanced_content->count(), 0);
    QCOMPARE(d()->modeFlags, Mainform::Pimpl::kConfigMode);
}

void TestDevicePage::jobWithoutStartItemOpensWithNothingSelected()
{
    // The fixture builds no start item, so nothing is current and no page is shown. There is still
    // no warning and the advanced tab is filled.
    m_builder->withStartItem = false;
    QVERIFY(connectWindow());
    ui()->btn_openDeviceConfig->click();

    QVERIFY(m_boxes->boxes.isEmpty());
    QVERIFY(!ui()->treeWidgetXmlRoot->currentItem());
    QVERIFY(!d()->currentExpander);
    QVERIFY(!d()->busyDialog->isVisible());
    QVERIFY(ui()->layout_tab_Advanced_content->count() > 0);
    QCOMPARE(d()->modeFlags, Mainform::Pimpl::kConfigMode);
}

void TestDevicePage::connectionLostDuringTheBuildTearsDownAfterIt()
{
    QVERIFY(connectWindow());
    QSignalSpy searches(model::DeviceDiscoveryManager::Instance(),
                        &model::DeviceDiscoveryManager::Signal_FindDevicesFinished);
    bool pagesAliveAfterLoss = false;
    // A slow build that lets events through while the reader stops answering its heartbeat.
    m_builder->duringBuild = [this, &pagesAliveAfterLoss] {
        // QPointers copied before the fault, so any deletion during the wait would show up as
        // null.
        std::vector<QPointer<QWidget>> pages(m_builder->builtPages.begin(), m_builder->builtPages.end());
        m_emulator->setFault("GetJobTemplateVersion", test::Fault::Drop);
        QTRY_VERIFY_WITH_TIMEOUT(d()->teardownPending, test::waitMs(10000));
        pagesAliveAfterLoss = std::all_of(pages.begin(), pages.end(),
                                          [](const QPointer<QWidget>& page) { return !page.isNull(); });
    };
    ui()->btn_openDeviceConfig->click();

    QVERIFY(pagesAliveAfterLoss);
    // Once the build has returned: the start page, no device page mode, a new search.
    QCOMPARE(ui()->stackedWidget_deviceSelection_deviceDetail->currentIndex(), 0);
    QCOMPARE(d()->modeFlags, Mainform::Pimpl::kNoDevicePage);
    QCOMPARE(ui()->treeWidgetXmlRoot->topLevelItemCount(), 0);
    QCOMPARE(SettingGroupManager::Instance()->GroupCount(), 0);
    QVERIFY(!d()->currentItem);
    QVERIFY(!d()->teardownPending);
    QVERIFY(!DeviceManager::Instance()->GetDevice());
    QTRY_VERIFY(searches.count() >= 1);
}

void TestDevicePage::zoomButtonsFollowTheView()
{
    QVERIFY(connectWindow());
    ui()->btn_openDeviceConfig->click();
    // At zoom step 0, zoom out and original size are disabled.
    QVERIFY(!ui()->btn_zoomOut->isEnabled());
    QVERIFY(!ui()->btn_zoomOriginal->isEnabled());

    // Two steps in and two out return to step 0, which disables both again. Zoom in stays enabled.
    ui()->btn_zoomIn->click();
    QVERIFY(ui()->btn_zoomOut->isEnabled());
    QVERIFY(ui()->btn_zoomOriginal->isEnabled());
    ui()->btn_zoomIn->click();
    ui()->btn_zoomOut->click();
    QVERIFY(ui()->btn_zoomOut->isEnabled());
    ui()->btn_zoomOut->click();
    QVERIFY(!ui()->btn_zoomOut->isEnabled());
    QVERIFY(!ui()->btn_zoomOriginal->isEnabled());
    QVERIFY(ui()->btn_zoomIn->isEnabled());

    ui()->btn_zoomIn->click();
    // Original size resets to step 0 from any zoom.
    ui()->btn_zoomOriginal->click();
    QCOMPARE(ui()->lbl_imgShow->zoomSteps(), 0);
    QVERIFY(!ui()->btn_zoomOriginal->isEnabled());

    // The position label shows whatever text the view reports.
    emit ui()->lbl_imgShow->Signal_ImgPos(QStringLiteral("X:5,Y:6"));
    QCOMPARE(d()->positionLabel->text(), QStringLiteral("X:5,Y:6"));
}

void TestDevicePage::noDeviceOpensNothing()
{
    // No session is started and the window is not shown, so opening the configuration must stay on
    // the start page with an empty tree.
    m_window = std::make_unique<Mainform>();
    m_window->init();
    // The window registers the settings editor's builder; the fixture's replaces it.
    model::TaskManager::Instance()->SetSettingsBuilder(m_builder);
    d()->openDeviceConfig();
    QCOMPARE(ui()->stackedWidget_deviceSelection_deviceDetail->currentIndex(), 0);
    QCOMPARE(d()->modeFlags, Mainform::Pimpl::kNoDevicePage);
    QCOMPARE(ui()->treeWidgetXmlRoot->topLevelItemCount(), 0);
}

QTEST_MAIN(TestDevicePage)
#include "tst_devicepage.moc"

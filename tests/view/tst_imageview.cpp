// The image view of the device page: zoom steps against the fit, the navigator, and region
// editing with the mouse against real region fields of an image-settings group.

#include "view/imageview/GraphicsPixmapItemExBig.h"
#include "view/imageview/GraphicsPixmapItemExSmall.h"
#include "view/imageview/GraphicsViewEx.h"
#include "view/task/LineEditEx.h"
#include "view/task/SettingGroupManager.h"
#include "view/task/TaskRoiBox.h"

#include "FixtureSettingsBuilder.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>
#include "Slack.h"

#include <cmath>
#include <memory>

using test::FixtureGroup;
using test::FixtureSettingsBuilder;

// Every test builds the settings store through the fixture builder, shows a mid-grey 2592 by 1944
// image and then drives the view through its public calls or through scene mouse events sent
// straight to the image item.
class TestImageView : public QObject
{
    Q_OBJECT

private slots:
    // Waits until the 800 by 600 view is exposed, so each test starts with a shown view that has a
    // real size; a failed wait fails that test before its body runs.
    void init();
    void cleanup();

    void zoomSteps_data();
    void zoomSteps();
    void resizeRightAfterZoomKeepsTheScaleThenRefitsWithTheSteps();
    void emptyCanvasAndUnlaidViewGiveAFiniteScale();
    void navigatorDragScrollsTheView();
    void navigatorShowsTheNewestPictureWhenShown();

    void drag_data();
    void drag();
    void readOutIsClampedToTheImage();
    void regionColoursFollowKeepAndDecodeResult();
    void storeClearedUnderTheViewLeavesTheFieldsAlone();

private:
    void build(std::vector<FixtureGroup> groups);
    void show(bool drawRoi = true);
    void send(QEvent::Type type, QPointF point);
    view::LineEditEx* field(int index) const;

    // The tree, builder and pages are rebuilt for each test; the pages are raw pointers owned here
    // and deleted in cleanup.
    std::unique_ptr<QTreeWidget> m_tree;
    std::unique_ptr<FixtureSettingsBuilder> m_builder;
    std::vector<QWidget*> m_pages;
    std::unique_ptr<GraphicsViewEx> m_view;
};

void TestImageView::init()
{
    m_tree = std::make_unique<QTreeWidget>();
    m_builder = std::make_unique<FixtureSettingsBuilder>();
    m_view = std::make_unique<GraphicsViewEx>();
    m_view->resize(800, 600);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get(), test::waitMs(5000)));
}

void TestImageView::cleanup()
{
    // The view goes first, then the singleton group store is cleared, so no group or page carries
    // over into the next test.
    m_view.reset();
    view::SettingGroupManager::Instance()->Clear();
    qDeleteAll(m_pages);
    m_pages.clear();
    m_tree.reset();
    m_builder.reset();
}

void TestImageView::build(std::vector<FixtureGroup> groups)
{
    // The builder's groups are replaced before the pages are built, and selecting kStartItem makes
    // that group the one whose region the view draws and whose edits field() reads.
    m_builder->groups = std::move(groups);
    m_builder->BuildBasicSettings(m_pages, m_tree.get());
    view::SettingGroupManager::Instance()->SelectGroup(FixtureSettingsBuilder::kStartItem);
}

void TestImageView::show(bool drawRoi)
{
    // Drag rows, readouts and render checks all give their coordinates in pixels of this fixed
    // 2592 by 1944 canvas.
    QPixmap image(2592, 1944);
    image.fill(QColor(128, 128, 128));
    // resetImage before setPixmap, so each call starts from a fresh image item; drawRoi chooses
    // whether the selected group's region is drawn.
    m_view->resetImage();
    m_view->setPixmap(image, drawRoi);
}

void TestImageView::send(QEvent::Type type, QPointF point)
{
    // The point is in the item's own coordinates and is mapped to the scene for scenePos; press
    // and release carry LeftButton as the button, a move carries none, and the held buttons are
    // LeftButton except on release, as a real drag delivers them.
    GraphicsPixmapItemExBig* item = m_view->imageItem();
    QGraphicsSceneMouseEvent event(type);
    event.setPos(point);
    event.setScenePos(item->mapToScene(point));
    event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
    event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
    // Sent straight to the item through the scene, so the test does not depend on where the item
    // sits in the viewport.
    m_view->scene()->sendEvent(item, &event);
}

view::LineEditEx* TestImageView::field(int index) const
{
    const std::shared_ptr<ImageSettingGroup> group = view::SettingGroupManager::Instance()->FindGroup(
        FixtureSettingsBuilder::kStartItem);
    // Indices 0 to 3 give x, y, width and height, the order in which the drag rows list their
    // expected texts.
    view::LineEditEx* const edits[4] = {group->GetXEdit(), group->GetYEdit(), group->GetWidthEdit(),
                                        group->GetHeightEdit()};
    return edits[index];
}

void TestImageView::zoomSteps_data()
{
    // Columns: how many zoom-ins, how many zoom-outs, the step count expected afterwards, the
    // scale expected above the fit, what the last zoomOut returns, and whether the navigator is
    // shown; each step adds 0.1.
    QTest::addColumn<int>("ins");
    QTest::addColumn<int>("outs");
    QTest::addColumn<int>("steps");
    QTest::addColumn<double>("aboveFit");
    QTest::addColumn<bool>("lastOut");
    QTest::addColumn<bool>("navigatorShown");

    QTest::newRow("one step in") << 1 << 0 << 1 << 0.1 << true << true;
    QTest::newRow("two in, one out") << 2 << 1 << 1 << 0.1 << true << true;
    QTest::newRow("out back to the fit") << 2 << 2 << 0 << 0.0 << false << false;
    // One step in and three out still ends at zero steps and the fit scale: the steps never go
    // below the fit.
    QTest::newRow("out below the fit") << 1 << 3 << 0 << 0.0 << false << false;
}

void TestImageView::zoomSteps()
{
    QFETCH(int, ins);
    QFETCH(int, outs);
    QFETCH(int, steps);
    QFETCH(double, aboveFit);
    QFETCH(bool, lastOut);
    QFETCH(bool, navigatorShown);

    build(FixtureSettingsBuilder::defaultGroups());
    show();
    const double fit = m_view->fitScale();
    // The fit must be strictly below 1 because the 2592 by 1944 image is larger than the 800 by
    // 600 view.
    QVERIFY(fit > 0 && fit < 1);
    for (int i = 0; i < ins; ++i)
        m_view->zoomIn(false);
    // Starts true so rows without zoom-outs skip the comparison.
    bool out = true;
    for (int i = 0; i < outs; ++i)
        out = m_view->zoomOut();
    if (outs > 0)
        QCOMPARE(out, lastOut);
    QCOMPARE(m_view->zoomSteps(), steps);
    // For "two in, one out" the scale must be fit + 0.1; the tolerance covers the floating-point
    // sum of steps.
    QVERIFY(std::abs(m_view->currentScale() - (fit + aboveFit)) < 1e-9);
    // The transform's horizontal scale must match, so the scale was actually applied to the view
    // and not only stored.
    QVERIFY(std::abs(m_view->transform().m11() - m_view->currentScale()) < 1e-9);
    QCOMPARE(m_view->navigator()->isVisible(), navigatorShown);
}

void TestImageView::resizeRightAfterZoomKeepsTheScaleThenRefitsWithTheSteps()
{
    build(FixtureSettingsBuilder::defaultGroups());
    show();
    m_view->zoomIn(false);
    m_view->zoomIn(false);
    const double zoomed = m_view->currentScale();

    m_view->resize(1000, 700);
    // Flushes the posted resize; the scale taken right after two zoom-ins must survive it
    // unchanged.
    QCoreApplication::sendPostedEvents();
    QTRY_COMPARE(m_view->size(), QSize(1000, 700));
    QCOMPARE(m_view->currentScale(), zoomed);

    m_view->resize(600, 400);
    QTRY_COMPARE(m_view->size(), QSize(600, 400));
    const QRectF canvas = m_view->imageItem()->boundingRect();
    // The fit is the smaller of the two ratios with 20 added to each canvas side; for a 2592 by
    // 1944 canvas in 600 by 400 that is min(600/2612, 400/1964), about 0.204, so the height
    // limits.
    const double fit = std::min(600 / (canvas.width() + 20), 400 / (canvas.height() + 20));
    QTRY_VERIFY2(std::abs(m_view->fitScale() - fit) < 1e-9, qPrintable(QString::number(m_view->fitScale())));
    // The two steps taken earlier stay on top of the new fit: fit + 0.2.
    QVERIFY(std::abs(m_view->currentScale() - (fit + 0.2)) < 1e-9);
    QCOMPARE(m_view->zoomSteps(), 2);

    // Zooming in stops once the scale is above 3.0.
    for (int i = 0; i < 60; ++i)
        m_view->zoomIn(false);
    QVERIFY(m_view->currentScale() > 3.0);
    // The upper bound leaves room for one last 0.1 step that crosses 3.0.
    QVERIFY(m_view->currentScale() <= 3.1 + 1e-9);
    const int accepted = m_view->zoomSteps();
    m_view->zoomIn(false);
    // Once the cap is reached, a further zoomIn must leave the step count unchanged.
    QCOMPARE(m_view->zoomSteps(), accepted);
}

void TestImageView::emptyCanvasAndUnlaidViewGiveAFiniteScale()
{
    // No group at all: the canvas stays empty.
    GraphicsViewEx unlaid;
    // A 0 by 0 view with an empty canvas and a null pixmap must still give a finite, positive fit
    // and scale and finite transforms for both the view and its navigator.
    unlaid.resize(0, 0);
    unlaid.fitToView();
    QVERIFY(std::isfinite(unlaid.fitScale()) && unlaid.fitScale() > 0);
    unlaid.setPixmap(QPixmap(), true);
    unlaid.zoomIn(false);
    QVERIFY(std::isfinite(unlaid.currentScale()) && unlaid.currentScale() > 0);
    QVERIFY(std::isfinite(unlaid.transform().m11()));
    QVERIFY(std::isfinite(unlaid.navigator()->transform().m11()));
}

void TestImageView::navigatorDragScrollsTheView()
{
    build(FixtureSettingsBuilder::defaultGroups());
    show();
    // Ten steps in take the view well above the fit, so the navigator shows and the scroll bars
    // have range.
    for (int i = 0; i < 10; ++i)
        m_view->zoomIn(false);
    QVERIFY(m_view->navigator()->isVisible());
    QApplication::processEvents();
    GraphicsPixmapItemExSmall* thumbnail = m_view->navigator()->thumbnailItem();
    // Polled, because the thumbnail pixmap may be filled after the navigator shows.
    QTRY_VERIFY(!thumbnail->pixmap().isNull());
    // The thumbnail is small but keeps the canvas's coordinates.
    QVERIFY(thumbnail->pixmap().width() <= GraphicsPixmapItemExBig::kThumbnailSide);
    QVERIFY(std::abs(thumbnail->boundingRect().width() - 2592) <= 1);
    QVERIFY(std::abs(thumbnail->boundingRect().height() - 1944) <= 1);

    // The press lands on the centre of the visible rectangle in thumbnail item coordinates, which
    // are canvas coordinates; a move 300 to the right must scroll the main view right.
    const int before = m_view->horizontalScrollBar()->value();
    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    press.setButton(Qt::LeftButton);
    press.setPos(thumbnail->visibleRect().center());
    m_view->navigator()->scene()->sendEvent(thumbnail, &press);
    QGraphicsSceneMouseEvent move(QEvent::GraphicsSceneMouseMove);
    move.setButtons(Qt::LeftButton);
    move.setPos(thumbnail->visibleRect().center() + QPointF(300, 0));
    m_view->navigator()->scene()->sendEvent(thumbnail, &move);
    QVERIFY(m_view->horizontalScrollBar()->value() > before);
}

void TestImageView::navigatorShowsTheNewestPictureWhenShown()
{
    build(FixtureSettingsBuilder::defaultGroups());
    // Builds a full-size picture of one colour, so the thumbnail's dominant colour tells which
    // picture it shows.
    auto picture = [](QColor colour) {
        QPixmap pixmap(2592, 1944);
        pixmap.fill(colour);
        return pixmap;
    };
    // The colour most of the thumbnail shows; the region's outline covers only a little of it.
    auto thumbnailColour = [this] {
        const QImage image = m_view->navigator()->thumbnailItem()->pixmap().toImage();
        QHash<QRgb, int> counts;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ++counts[image.pixel(x, y)];
        // Starts at key 0, whose count is 0 when absent, so the first colour with any pixels takes
        // over and the largest count wins.
        QRgb most = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > counts.value(most))
                most = it.key();
        return QColor(most);
    };

    m_view->resetImage();
    // At the fit the navigator stays hidden, which the next step relies on.
    m_view->setPixmap(picture(Qt::red), true);
    QVERIFY(!m_view->navigator()->isVisible());
    // Pictures that arrive while the navigator is hidden are shown by it once it appears.
    m_view->setPixmap(picture(Qt::blue), true);
    QApplication::processEvents();
    m_view->zoomIn(false);
    // Compared at once, without polling: the thumbnail must already show the newest picture at the
    // moment the navigator appears.
    QCOMPARE(thumbnailColour(), QColor(Qt::blue));
    // While it is shown, it follows every new picture.
    m_view->setPixmap(picture(Qt::green), true);
    // Polled, since a picture set while the navigator is shown may reach the thumbnail later.
    QTRY_COMPARE(thumbnailColour(), QColor(Qt::green));
    m_view->zoomOriginal();
    // After zoomOriginal the yellow picture arrives, and the next zoomIn must show it directly, as
    // with blue.
    m_view->setPixmap(picture(Qt::yellow), true);
    QApplication::processEvents();
    m_view->zoomIn(false);
    QCOMPARE(thumbnailColour(), QColor(Qt::yellow));
}

void TestImageView::drag_data()
{
    // Columns: snap step of the region box, whether editing is on, press point, move points,
    // expected edit mode after the press, expected x, y, width and height texts, and expected
    // valueChanged count.
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QList<QPoint>>("moves");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<int>("commits");

    // Region x 100, y 100, width 400, height 300: edges at 100, 500 and 100, 400.
    QTest::newRow("left edge, step 8 at 13")
        << 8 << true << QPoint(100, 250) << QList<QPoint>{{13, 250}} << 1 << QStringList{"8", "100", "480", "300"} << 1;
    // With step 0 a press two pixels off the edge still grabs it, and the left edge moves to 13
    // while the right stays at 500: width 487.
    QTest::newRow("left edge, step 0") << 0 << true << QPoint(102, 250) << QList<QPoint>{{13, 250}} << 1
                                       << QStringList{"13", "100", "487", "300"} << 1;
    QTest::newRow("left edge past the right one")
        << 1 << true << QPoint(98, 250) << QList<QPoint>{{900, 250}} << 1 << QStringList{"499", "100", "1", "300"} << 1;
    QTest::newRow("left edge past the image") << 1 << true << QPoint(100, 250) << QList<QPoint>{{-40, 250}} << 1
                                              << QStringList{"0", "100", "500", "300"} << 1;
    QTest::newRow("right edge") << 1 << true << QPoint(500, 250) << QList<QPoint>{{600, 250}} << 2
                                << QStringList{"100", "100", "500", "300"} << 1;
    QTest::newRow("bottom-right corner") << 1 << true << QPoint(503, 397) << QList<QPoint>{{550, 450}} << 9
                                         << QStringList{"100", "100", "450", "350"} << 1;
    QTest::newRow("top-left corner") << 1 << true << QPoint(100, 100) << QList<QPoint>{{50, 60}} << 6
                                     << QStringList{"50", "60", "450", "340"} << 1;
    QTest::newRow("whole region") << 1 << true << QPoint(300, 250) << QList<QPoint>{{350, 260}} << 5
                                  << QStringList{"150", "110", "400", "300"} << 1;
    QTest::newRow("whole region past the border") << 1 << true << QPoint(300, 250) << QList<QPoint>{{3000, 3000}} << 5
                                                  << QStringList{"2192", "1644", "400", "300"} << 1;
    // Outside the region nothing is grabbed: mode 0, fields unchanged, no commit.
    QTest::newRow("press outside") << 1 << true << QPoint(1000, 1000) << QList<QPoint>{{1100, 1100}} << 0
                                   << QStringList{"100", "100", "400", "300"} << 0;
    QTest::newRow("editing off") << 1 << false << QPoint(100, 250) << QList<QPoint>{{13, 250}} << 0
                                 << QStringList{"100", "100", "400", "300"} << 0;
    // Ending where the press started commits nothing, even though the region moved in between.
    QTest::newRow("back to the press values") << 1 << true << QPoint(100, 250) << QList<QPoint>{{50, 250}, {100, 250}}
                                              << 1 << QStringList{"100", "100", "400", "300"} << 0;
}

void TestImageView::drag()
{
    QFETCH(int, step);
    QFETCH(bool, editable);
    QFETCH(QPoint, press);
    QFETCH(QList<QPoint>, moves);
    QFETCH(int, mode);
    QFETCH(QStringList, fields);
    QFETCH(int, commits);

    std::vector<FixtureGroup> groups = FixtureSettingsBuilder::defaultGroups();
    // The snap step goes to the second default group, whose region box is the one spied below.
    groups[1].step = step;
    build(groups);
    show();
    // Set before the press, because the press decides the edit mode.
    m_view->setRoiEditable(editable);
    QSignalSpy committed(m_builder->boxes.at(1), &view::TaskRoiBox::valueChanged);

    send(QEvent::GraphicsSceneMousePress, press);
    // With editing off the mode must be 0 whatever the row lists.
    QCOMPARE(m_view->imageItem()->editMode(), editable ? mode : 0);
    for (const QPoint& point : moves)
        send(QEvent::GraphicsSceneMouseMove, point);
    // The release is sent at the last move point, so it adds no motion of its own.
    send(QEvent::GraphicsSceneMouseRelease, moves.last());

    QStringList texts;
    for (int i = 0; i < 4; ++i) {
        texts << field(i)->text();
        // Each field's lastText must equal its text after the release, so no edit is left pending.
        QCOMPARE(field(i)->lastText, field(i)->text());
    }
    QCOMPARE(texts, fields);
    // One valueChanged when the region changed; none when nothing was grabbed or it ended
    // unchanged.
    QCOMPARE(committed.count(), commits);
    if (step == 8) // the drawn edge is not snapped until the next image
        QCOMPARE(m_view->imageItem()->drawnEdges().left(), 13);
}

void TestImageView::readOutIsClampedToTheImage()
{
    build(FixtureSettingsBuilder::defaultGroups());
    show();
    QSignalSpy readOut(m_view.get(), &GraphicsViewEx::Signal_ImgPos);
    // The press at 1000, 1000 is outside the region; only the two moves emit readouts.
    send(QEvent::GraphicsSceneMousePress, QPoint(1000, 1000));
    send(QEvent::GraphicsSceneMouseMove, QPoint(3000, -7));
    send(QEvent::GraphicsSceneMouseMove, QPoint(12, 34));
    QCOMPARE(readOut.count(), 2);
    // The readout is clamped to the image: 3000 becomes 2592 and -7 becomes 0.
    QCOMPARE(readOut.at(0).at(0).toString(), QStringLiteral("X:2592,Y:0"));
    QCOMPARE(readOut.at(1).at(0).toString(), QStringLiteral("X:12,Y:34"));
    // The label shows the region's corner while the button is down.
    QVERIFY(m_view->labelItem()->isVisible());
    // "100,100" is the default region's corner, not the mouse position.
    QCOMPARE(m_view->labelItem()->toPlainText(), QStringLiteral("100,100"));
    send(QEvent::GraphicsSceneMouseRelease, QPoint(12, 34));
    // The label hides again on release.
    QVERIFY(!m_view->labelItem()->isVisible());
}

void TestImageView::regionColoursFollowKeepAndDecodeResult()
{
    std::vector<FixtureGroup> groups = FixtureSettingsBuilder::defaultGroups();
    // An added group whose region's left edge runs through x 1000; it is selected at the end of
    // the test.
    groups.push_back({1220000, false, QRect(1000, 1000, 400, 300), QRect(2591, 1943, 2592, 1944)});
    build(groups);

    // Sets editing, reshows the image so the region is redrawn, then renders the scene rectangle
    // 1:1 so picture pixels match image pixels.
    auto pixelsOf = [this](bool editable) {
        m_view->setRoiEditable(editable);
        show();
        QImage picture(2592, 1944, QImage::Format_RGB32);
        QPainter painter(&picture);
        m_view->scene()->render(&painter, QRectF(0, 0, 2592, 1944), QRectF(0, 0, 2592, 1944));
        return picture;
    };
    // A kept group with no successful decode is brown, with yellow handles while editable.
    QImage picture = pixelsOf(true);
    // (100, 250) lies on the default region's left edge, (100, 100) on its corner handle and (300,
    // 250) inside it, where the grey image shows through unfilled.
    QCOMPARE(QColor(picture.pixel(100, 250)), QColor(165, 42, 42));
    QCOMPARE(QColor(picture.pixel(100, 100)), QColor(Qt::yellow));
    QCOMPARE(QColor(picture.pixel(300, 250)), QColor(128, 128, 128));
    picture = pixelsOf(false);
    // Without editing the corner shows the outline colour, not a handle.
    QCOMPARE(QColor(picture.pixel(100, 100)), QColor(165, 42, 42));

    view::SettingGroupManager::Instance()->SelectGroup(1220000);
    picture = pixelsOf(false);
    // Once the added group is selected, its left edge at (1000, 1150) must be blue.
    QCOMPARE(QColor(picture.pixel(1000, 1150)), QColor(Qt::blue));
}

void TestImageView::storeClearedUnderTheViewLeavesTheFieldsAlone()
{
    build(FixtureSettingsBuilder::defaultGroups());
    show();
    // The press grabs the left edge; the store and its pages are then removed mid-drag, and the
    // move and release must still move the drawn edge to 50 with no fields left to write.
    send(QEvent::GraphicsSceneMousePress, QPoint(100, 250));
    view::SettingGroupManager::Instance()->Clear();
    qDeleteAll(m_pages); // the settings pages go with the store
    m_pages.clear();
    send(QEvent::GraphicsSceneMouseMove, QPoint(50, 250));
    send(QEvent::GraphicsSceneMouseRelease, QPoint(50, 250));
    QCOMPARE(m_view->imageItem()->drawnEdges().left(), 50);
}

QTEST_MAIN(TestImageView)
#include "tst_imageview.moc"

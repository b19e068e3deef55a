/*
 * Tests the frameless-window support in platform. This covers the pure functions that decide which
 * part of a window a point hits and how large borders and the title bar are, plus small queries
 * and setters on QWindow properties. It also covers the live behaviour of a frameless window:
 * pressing the caption drags it, double-clicking toggles maximised, pressing a border resizes it
 * and hovering an edge changes the cursor. The live tests show real windows, and they give mouse
 * moves as global positions because the window moves under the mouse. An environment variable
 * selects the native title bar, and cleanup clears it after each test.
 */
#include "platform/FramelessHelper.h"

#include <QPushButton>
#include <QWidget>
#include <QWindow>
#include <QtTest>
#include "Slack.h"

using platform::HitArea;

// Lets HitArea values be stored in QTest data columns and read back with QFETCH.
Q_DECLARE_METATYPE(platform::HitArea)

namespace {

// Sends the mouse to a global position, whatever the window's current place.
void mouseMoveGlobal(QWindow* window, const QPoint& global)
{
    // QTest::mouseMove takes a window-local point. Subtracting the window's current position keeps
    // the target global even after a drag has moved the window. Example: with the window at (110,
    // 110), global (250, 165) becomes local (140, 55).
    QTest::mouseMove(window, global - window->position());
}

} // namespace

class tst_Frameless : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test, so a test that turns on the native title bar cannot leak it into the
    // next.
    void cleanup();

    void hitTest_data();
    void hitTest();
    void metrics_data();
    void metrics();
    void fixedSize();
    void markSetsFramelessHint();
    void ignoredObjects();

    void dragCaptionMovesWindow();
    void doubleClickTogglesMaximised();
    void dragBorderResizes_data();
    void dragBorderResizes();
    void fixedSizeWindowDoesNotResize();
    void edgeCursorOnHover();
    void nativeTitleBarLeavesEventsAlone();

private:
    // Shows a frameless window at (100, 100), 400 x 300, with optional size limits.
    std::unique_ptr<QWindow> makeWindow(const QSize& minimum = QSize(), const QSize& maximum = QSize());
};

void tst_Frameless::cleanup()
{
    qunsetenv(platform::kUseNativeTitleBarVariable);
}

std::unique_ptr<QWindow> tst_Frameless::makeWindow(const QSize& minimum, const QSize& maximum)
{
    auto window = std::make_unique<QWindow>();
    window->setGeometry(100, 100, 400, 300);
    if (minimum.isValid())
        window->setMinimumSize(minimum);
    if (maximum.isValid())
        window->setMaximumSize(maximum);
    platform::setFramelessWindow(window.get());
    window->show();
    // Returns null when the window is not exposed in time; callers check it with QVERIFY.
    if (!QTest::qWaitForWindowExposed(window.get(), test::waitMs(5000)))
        return nullptr;
    return window;
}

void tst_Frameless::hitTest_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("maximized");
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<bool>("ignored");
    QTest::addColumn<bool>("native");
    QTest::addColumn<HitArea>("expected");

    // 800 x 600, borders 8, title bar 39.
    QTest::newRow("middle") << QPoint(400, 300) << false << false << false << false << HitArea::Client;
    // The title bar covers rows up to 39: row 39 is still Caption and row 40 is Client.
    QTest::newRow("title bar") << QPoint(400, 20) << false << false << false << false << HitArea::Caption;
    QTest::newRow("title bar last row") << QPoint(400, 39) << false << false << false << false << HitArea::Caption;
    QTest::newRow("below title bar") << QPoint(400, 40) << false << false << false << false << HitArea::Client;
    // ignored means the point lies on an object excluded from the title bar, such as a button,
    // which turns Caption into Client.
    QTest::newRow("button in title bar") << QPoint(400, 20) << false << false << true << false << HitArea::Client;
    // Borders include their last pixel: x 8 is Left and x 9 is Client. On the right, 792 = 800 - 8
    // is Right.
    QTest::newRow("left") << QPoint(8, 300) << false << false << false << false << HitArea::Left;
    QTest::newRow("just inside left") << QPoint(9, 300) << false << false << false << false << HitArea::Client;
    QTest::newRow("right") << QPoint(792, 300) << false << false << false << false << HitArea::Right;
    QTest::newRow("top") << QPoint(400, 0) << false << false << false << false << HitArea::Top;
    // The border is checked before ignored objects, so y 8 stays Top even on an ignored object.
    QTest::newRow("top beats ignored") << QPoint(400, 8) << false << false << true << false << HitArea::Top;
    QTest::newRow("bottom") << QPoint(400, 592) << false << false << false << false << HitArea::Bottom;
    // Corners reach twice the border width along an edge: x 16 is still TopLeft and x 17 is plain
    // Top. On the right, 784 = 800 - 16 is TopRight.
    QTest::newRow("top left wide corner") << QPoint(16, 0) << false << false << false << false << HitArea::TopLeft;
    QTest::newRow("top past corner") << QPoint(17, 0) << false << false << false << false << HitArea::Top;
    QTest::newRow("top right") << QPoint(784, 4) << false << false << false << false << HitArea::TopRight;
    QTest::newRow("bottom left") << QPoint(10, 599) << false << false << false << false << HitArea::BottomLeft;
    QTest::newRow("bottom right") << QPoint(799, 599) << false << false << false << false << HitArea::BottomRight;
    // At x 4, y 20 the left border wins over the title bar.
    QTest::newRow("left side in title bar") << QPoint(4, 20) << false << false << false << false << HitArea::Left;
    // A maximised window does not resize: its edges become Client, and the top row falls into the
    // title bar as Caption.
    QTest::newRow("maximised left edge") << QPoint(0, 300) << true << false << false << false << HitArea::Client;
    QTest::newRow("maximised top edge") << QPoint(400, 0) << true << false << false << false << HitArea::Caption;
    // A fixed-size window has no resize borders but keeps its caption.
    QTest::newRow("fixed left edge") << QPoint(0, 300) << false << true << false << false << HitArea::Client;
    QTest::newRow("fixed top edge") << QPoint(400, 0) << false << true << false << false << HitArea::Client;
    QTest::newRow("fixed title bar") << QPoint(400, 20) << false << true << false << false << HitArea::Caption;
    // With the native frame kept, only the top border still resizes and the side edge is Client.
    // When maximised, even the top row is Caption.
    QTest::newRow("native frame top") << QPoint(400, 4) << false << false << false << true << HitArea::Top;
    QTest::newRow("native frame left") << QPoint(0, 300) << false << false << false << true << HitArea::Client;
    QTest::newRow("native frame title") << QPoint(400, 20) << false << false << false << true << HitArea::Caption;
    QTest::newRow("native frame maximised top") << QPoint(400, 4) << true << false << false << true << HitArea::Caption;
}

void tst_Frameless::hitTest()
{
    QFETCH(QPoint, pos);
    QFETCH(bool, maximized);
    QFETCH(bool, fixed);
    QFETCH(bool, ignored);
    QFETCH(bool, native);
    QFETCH(HitArea, expected);

    platform::HitTestInput input;
    input.pos = pos;
    input.size = QSize(800, 600);
    input.borderWidth = 8;
    input.borderHeight = 8;
    input.titleBarHeight = 39;
    input.maximized = maximized;
    input.fixedSize = fixed;
    input.ignored = ignored;
    input.keepsNativeFrame = native;
    QCOMPARE(platform::hitTest(input), expected);
}

void tst_Frameless::metrics_data()
{
    QTest::addColumn<int>("metric");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<bool>("dpiScaled");
    QTest::addColumn<bool>("forceSystem");
    QTest::addColumn<int>("overrideValue");
    QTest::addColumn<int>("borderHeightOverride");
    QTest::addColumn<int>("expected");

    // SystemMetric values travel as int through the data columns and are cast back in metrics().
    const int bw = int(platform::SystemMetric::BorderWidth);
    const int bh = int(platform::SystemMetric::BorderHeight);
    const int th = int(platform::SystemMetric::TitleBarHeight);
    // The fallback border is 8 and scales by the device pixel ratio when dpiScaled is set: 8 x 1.5
    // = 12.
    QTest::newRow("fallback border") << bw << 1.0 << true << false << 0 << 0 << 8;
    QTest::newRow("fallback border at 1.5") << bw << 1.5 << true << false << 0 << 0 << 12;
    QTest::newRow("unscaled ignores ratio") << bh << 2.0 << false << false << 0 << 0 << 8;
    // A positive override replaces the fallback and is scaled too: 4 x 1.25 = 5. With forceSystem,
    // or a zero or negative override, the result falls back to 8.
    QTest::newRow("override at 1.25") << bw << 1.25 << true << false << 4 << 0 << 5;
    QTest::newRow("forced ignores override") << bw << 1.0 << true << true << 4 << 0 << 8;
    QTest::newRow("zero override ignored") << bh << 1.0 << true << false << 0 << 0 << 8;
    QTest::newRow("negative override ignored") << bh << 1.0 << true << false << -3 << 0 << 8;
    QTest::newRow("title bar") << th << 1.0 << true << false << 0 << 0 << 39;
    QTest::newRow("title bar at 2") << th << 2.0 << true << false << 0 << 0 << 78;
    QTest::newRow("title bar override") << th << 1.0 << true << false << 50 << 0 << 50;
    // The numbers fit a title bar of 39 that counts the 8-pixel border height: overriding that
    // height to 4 gives 39 - 8 + 4 = 35.
    QTest::newRow("title bar with border override") << th << 1.0 << true << false << 0 << 4 << 35;
}

void tst_Frameless::metrics()
{
    QFETCH(int, metric);
    QFETCH(qreal, ratio);
    QFETCH(bool, dpiScaled);
    QFETCH(bool, forceSystem);
    QFETCH(int, overrideValue);
    QFETCH(int, borderHeightOverride);
    QFETCH(int, expected);
    QCOMPARE(platform::systemMetricFor(platform::SystemMetric(metric), ratio, dpiScaled, forceSystem, overrideValue,
                                       borderHeightOverride),
             expected);
}

void tst_Frameless::fixedSize()
{
    // A null window counts as not fixed.
    QCOMPARE(platform::isWindowFixedSize(nullptr), false);
    QWindow window;
    QCOMPARE(platform::isWindowFixedSize(&window), false);
    window.setMinimumSize(QSize(200, 100));
    QCOMPARE(platform::isWindowFixedSize(&window), false);
    window.setMaximumSize(QSize(200, 100));
    // A window counts as fixed only once its minimum and maximum sizes are equal.
    QCOMPARE(platform::isWindowFixedSize(&window), true);

    QWindow dialog;
    // The fixed-size dialog flag on its own also counts as fixed.
    dialog.setFlags(dialog.flags() | Qt::MSWindowsFixedSizeDialogHint);
    QCOMPARE(platform::isWindowFixedSize(&dialog), true);

    QWindow window2;
    // A per-window border width property overrides the fallback unless the fourth argument forces
    // the system value of 8. A null window gives 0.
    window2.setProperty(platform::kBorderWidthProperty, 3);
    QCOMPARE(platform::systemMetric(&window2, platform::SystemMetric::BorderWidth, false), 3);
    QCOMPARE(platform::systemMetric(&window2, platform::SystemMetric::BorderWidth, false, true), 8);
    QCOMPARE(platform::systemMetric(nullptr, platform::SystemMetric::BorderWidth, false), 0);
}

void tst_Frameless::markSetsFramelessHint()
{
    QWidget widget;
    // winId creates the native window; without it windowHandle would return null.
    widget.winId();
    QWindow* window = widget.windowHandle();
    QVERIFY(window);
    platform::setFramelessWindow(window);
    QVERIFY(window->flags() & Qt::FramelessWindowHint);
    // The frameless hint shows up on the widget's own flags too.
    QVERIFY(widget.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(window->property(platform::kFramelessModeProperty).toBool(), true);

    // The setter, the adder and the query all accept a null window, and the query then returns an
    // empty list.
    platform::setFramelessWindow(nullptr);
    platform::addTitleBarIgnoredObject(nullptr, &widget);
    QVERIFY(platform::titleBarIgnoredObjects(nullptr).isEmpty());
}

void tst_Frameless::ignoredObjects()
{
    QWidget widget;
    widget.resize(400, 300);
    auto* close = new QPushButton(&widget);
    // close covers x 360 to 399 and y 0 to 29. nested sits at (10, 5) inside holder at (200, 0),
    // so it spans x 210 to 229 and y 5 to 24 in window coordinates.
    close->setGeometry(360, 0, 40, 30);
    auto* holder = new QWidget(&widget);
    holder->setGeometry(200, 0, 100, 30);
    auto* nested = new QPushButton(holder);
    nested->setGeometry(10, 5, 20, 20);
    widget.winId();
    QWindow* window = widget.windowHandle();
    platform::setFramelessWindow(window);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(window, test::waitMs(5000)));

    QVERIFY(platform::titleBarIgnoredObjects(window).isEmpty());
    platform::addTitleBarIgnoredObject(window, close);
    platform::addTitleBarIgnoredObject(window, nested);
    QCOMPARE(platform::titleBarIgnoredObjects(window), (QList<QObject*>{close, nested}));

    const QList<QObject*> objects = platform::titleBarIgnoredObjects(window);
    // Points are in window coordinates. (370, 10) hits close and (215, 10) hits nested. (205, 10)
    // lies on holder but outside nested, and holder itself was never added.
    QVERIFY(platform::isInIgnoredObjects(QPointF(370, 10), objects));
    QVERIFY(platform::isInIgnoredObjects(QPointF(215, 10), objects));
    QVERIFY(!platform::isInIgnoredObjects(QPointF(205, 10), objects));
    QVERIFY(!platform::isInIgnoredObjects(QPointF(100, 10), objects));

    close->hide();
    // A hidden object no longer counts, even while it is still in the list.
    QVERIFY(!platform::isInIgnoredObjects(QPointF(370, 10), objects));

    // Each bad input logs its own warning and counts as a miss.
    QTest::ignoreMessage(QtWarningMsg, "Object pointer is null.");
    QVERIFY(!platform::isInIgnoredObjects(QPointF(370, 10), QList<QObject*>{nullptr}));
    QTest::ignoreMessage(QtWarningMsg, "Object list is empty.");
    QVERIFY(!platform::isInIgnoredObjects(QPointF(370, 10), {}));
    QObject plain;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is not a QWidget or QQuickItem!"));
    QVERIFY(!platform::isInIgnoredObjects(QPointF(370, 10), QList<QObject*>{&plain}));

    // A deleted button leaves the list instead of dangling in it.
    delete close;
    QCOMPARE(platform::titleBarIgnoredObjects(window), (QList<QObject*>{nested}));

    // A press on an ignored object reaches the widget, a press beside it moves the window.
    QSignalSpy clicked(nested, &QPushButton::clicked);
    // The click reaches nested. The press at (100, 10) is on the title bar outside any ignored
    // object, so the move by (30, 20) drags the window by the same amount.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(215, 10));
    QCOMPARE(clicked.count(), 1);
    const QPoint start = window->position();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(100, 10));
    mouseMoveGlobal(window, start + QPoint(130, 30));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(100, 10));
    QCOMPARE(window->position(), start + QPoint(30, 20));
}

void tst_Frameless::dragCaptionMovesWindow()
{
    auto window = makeWindow();
    QVERIFY(window);
    QCOMPARE(window->position(), QPoint(100, 100));

    // The press at local (200, 15) is global (300, 115). Moving to (310, 125) is a change of (10,
    // 10) and moving to (250, 165) a change of (-50, 50), so the window follows to (110, 110) and
    // then to (50, 150).
    QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 15));
    mouseMoveGlobal(window.get(), QPoint(310, 125));
    QCOMPARE(window->position(), QPoint(110, 110));
    mouseMoveGlobal(window.get(), QPoint(250, 165));
    QCOMPARE(window->position(), QPoint(50, 150));
    QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 15));
    // Dragging moves the window without resizing it.
    QCOMPARE(window->size(), QSize(400, 300));

    // Without a pressed button, moving the mouse moves nothing.
    mouseMoveGlobal(window.get(), QPoint(400, 400));
    QCOMPARE(window->position(), QPoint(50, 150));

    // A press in the client area is not ours.
    QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
    mouseMoveGlobal(window.get(), QPoint(300, 350));
    QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(250, 200));
    QCOMPARE(window->position(), QPoint(50, 150));
}

void tst_Frameless::doubleClickTogglesMaximised()
{
    auto window = makeWindow();
    QVERIFY(window);
    QTest::mouseDClick(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 15));
    // QTRY polls because the platform may apply the state change later.
    QTRY_VERIFY(window->windowStates() & Qt::WindowMaximized);

    // Maximised: the borders do not resize and the caption does not move.
    const QRect maximised = window->geometry();
    // A press on the left edge and a drag 50 right would shrink a normal window; a maximised one
    // keeps its geometry.
    QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(0, 200));
    mouseMoveGlobal(window.get(), maximised.topLeft() + QPoint(50, 200));
    QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 200));
    QCOMPARE(window->geometry(), maximised);
    // A drag on the caption moves nothing while the window is maximised.
    QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 15));
    mouseMoveGlobal(window.get(), maximised.topLeft() + QPoint(260, 80));
    QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(260, 80));
    QCOMPARE(window->geometry(), maximised);

    QTest::mouseDClick(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 15));
    QTRY_VERIFY(!(window->windowStates() & Qt::WindowMaximized));

    // A double click in the client area changes nothing.
    QTest::mouseDClick(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
    QVERIFY(!(window->windowStates() & Qt::WindowMaximized));
}

void tst_Frameless::dragBorderResizes_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QRect>("expected");
    // The window starts at (100, 100), 400 x 300, minimum 200 x 150.
    QTest::newRow("right") << QPoint(398, 150) << QPoint(50, 7) << QRect(100, 100, 450, 300);
    QTest::newRow("left") << QPoint(2, 150) << QPoint(-30, 0) << QRect(70, 100, 430, 300);
    QTest::newRow("bottom") << QPoint(200, 298) << QPoint(0, 40) << QRect(100, 100, 400, 340);
    // Moving the top edge shifts y and shrinks the height: 20 down gives y 120 and height 280.
    QTest::newRow("top") << QPoint(200, 1) << QPoint(5, 20) << QRect(100, 120, 400, 280);
    // A corner moves on both axes: (-10, -20) gives (90, 80) and a size of 410 x 320.
    QTest::newRow("top left") << QPoint(3, 3) << QPoint(-10, -20) << QRect(90, 80, 410, 320);
    QTest::newRow("bottom right") << QPoint(397, 297) << QPoint(15, 25) << QRect(100, 100, 415, 325);
    // A width of 400 - 300 = 100 would break the minimum, so the width stops at 200.
    QTest::newRow("minimum width holds") << QPoint(398, 150) << QPoint(-300, 0) << QRect(100, 100, 200, 300);
    // A height of 300 - 250 = 50 is clamped to 150 while the bottom stays at 400, so y becomes
    // 250.
    QTest::newRow("minimum height from top") << QPoint(200, 1) << QPoint(0, 250) << QRect(100, 250, 400, 150);
}

void tst_Frameless::dragBorderResizes()
{
    QFETCH(QPoint, press);
    QFETCH(QPoint, delta);
    QFETCH(QRect, expected);

    auto window = makeWindow(QSize(200, 150));
    QVERIFY(window);
    const QPoint pressGlobal = window->position() + press;
    QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, press);
    // The move is split into two halves, so the resize also passes through an intermediate
    // position.
    mouseMoveGlobal(window.get(), pressGlobal + delta / 2);
    mouseMoveGlobal(window.get(), pressGlobal + delta);
    // The release point is local to the window as it stands after the resize.
    QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, pressGlobal + delta - window->position());
    QCOMPARE(window->geometry(), expected);
}

void tst_Frameless::fixedSizeWindowDoesNotResize()
{
    auto window = makeWindow(QSize(400, 300), QSize(400, 300));
    QVERIFY(window);
    QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(398, 150));
    // The press at global (498, 250) is dragged 50 to the right, but equal minimum and maximum
    // sizes keep the geometry unchanged.
    mouseMoveGlobal(window.get(), QPoint(548, 250));
    QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(448, 150));
    QCOMPARE(window->geometry(), QRect(100, 100, 400, 300));
}

void tst_Frameless::edgeCursorOnHover()
{
    auto window = makeWindow();
    QVERIFY(window);
    // The window's own cursor, which the middle of the window must restore after the mouse leaves
    // an edge.
    window->setCursor(Qt::PointingHandCursor);
    QTest::mouseMove(window.get(), QPoint(399, 150));
    // (399, 150) on the right edge gives the horizontal cursor, (200, 0) on the top gives
    // vertical, and the bottom-right and bottom-left corners give the two diagonals.
    QCOMPARE(window->cursor().shape(), Qt::SizeHorCursor);
    QTest::mouseMove(window.get(), QPoint(200, 0));
    QCOMPARE(window->cursor().shape(), Qt::SizeVerCursor);
    QTest::mouseMove(window.get(), QPoint(399, 299));
    QCOMPARE(window->cursor().shape(), Qt::SizeFDiagCursor);
    QTest::mouseMove(window.get(), QPoint(0, 299));
    QCOMPARE(window->cursor().shape(), Qt::SizeBDiagCursor);
    QTest::mouseMove(window.get(), QPoint(200, 150));
    QCOMPARE(window->cursor().shape(), Qt::PointingHandCursor);
}

void tst_Frameless::nativeTitleBarLeavesEventsAlone()
{
    qputenv(platform::kUseNativeTitleBarVariable, "1");
    QVERIFY(platform::keepsNativeFrame());
    QWindow window;
    window.setGeometry(100, 100, 400, 300);
    platform::setFramelessWindow(&window);
    // With the native frame kept, setFramelessWindow leaves the frameless hint off.
    QVERIFY(!(window.flags() & Qt::FramelessWindowHint));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, test::waitMs(5000)));
    QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, QPoint(200, 15));
    mouseMoveGlobal(&window, QPoint(350, 150));
    QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, QPoint(250, 50));
    // A press where the caption would be, followed by a drag, leaves the window where it was.
    QCOMPARE(window.position(), QPoint(100, 100));
}

// QTEST_MAIN rather than the GUI-less form, since these tests show windows and widgets.
QTEST_MAIN(tst_Frameless)
#include "tst_frameless.moc"

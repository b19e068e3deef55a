/*
 * Exercises the two-handle RangeSlider, and the TaskRangeSlider setting widget built on it,
 * through Qt Test. Helpers in the anonymous namespace find handle centres from the style's own
 * sub-control rectangles, send press, move and release events, and log the slider's signals in the
 * order they go out, so each test can drive the widget as a user would and compare the outcome.
 * Two proxy styles either fix the drag distance or record how the handle was last drawn. The
 * TaskRangeSlider tests build the widget from a pair setting's XML and read what it sent from the
 * Sink's sent list.
 */
#include "SettingTestSupport.h"

#include "view/task/RangeSlider.h"
#include "view/task/TaskFactory.h"
#include "view/task/TaskRangeSlider.h"
#include "view/task/XmlTypeBase.h"

#include <QLineEdit>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QtTest>
#include "Slack.h"

#include <memory>

using settingtest::Element;
using settingtest::Sink;
using settingtest::valuesOf;
using view::detail::RangeSlider;

namespace {

// Handle and groove rectangles of a plain horizontal slider, as the style lays them out.
QStyleOptionSlider optionOf(const QSlider& slider, int position)
{
    // The option copies the slider's range, steps and ticks but forces a horizontal, left-to-right
    // layout. The rectangles it yields therefore match a horizontal slider laid out left to right.
    QStyleOptionSlider option;
    option.initFrom(&slider);
    // subControlRect names the single sub-control it wants, so none has to be marked here.
    option.subControls = QStyle::SC_None;
    option.activeSubControls = QStyle::SC_None;
    option.orientation = slider.orientation();
    option.maximum = slider.maximum();
    option.minimum = slider.minimum();
    option.tickPosition = slider.tickPosition();
    option.tickInterval = slider.tickInterval();
    option.upsideDown = slider.invertedAppearance();
    option.direction = Qt::LeftToRight;
    // Position and value are both set to the requested step, so the handle is placed where a plain
    // slider would draw it at that step, whatever the real slider holds.
    option.sliderPosition = position;
    option.sliderValue = position;
    option.singleStep = slider.singleStep();
    option.pageStep = slider.pageStep();
    option.state |= QStyle::State_Horizontal;
    return option;
}

// Rectangle where a plain QSlider with these settings would draw its one handle at position. The
// tests press at its centre to hit either handle of the range slider.
QRect handleAt(const QSlider& slider, int position)
{
    const QStyleOptionSlider option = optionOf(slider, position);
    return slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider);
}

QRect grooveOf(const QSlider& slider)
{
    // The groove does not move with the handle, so the minimum only fills in the option.
    const QStyleOptionSlider option = optionOf(slider, slider.minimum());
    return slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, &slider);
}

// The point over position `to` for a press that was made on the centre of a handle.
QPoint over(const QSlider& slider, int to)
{
    // Both ends come from the same layout, so the pixel gap between over(from) and over(to) is the
    // gap the style puts between those steps, which the expected positions in the tests rely on.
    return handleAt(slider, to).center();
}

// A move that carries the held buttons, as a real drag does.
void drag(QWidget* target, const QPoint& to, Qt::MouseButtons held = Qt::LeftButton)
{
    // A move has no triggering button, hence NoButton; held lists the buttons that are down, which
    // is what makes the move a drag.
    QMouseEvent move(QEvent::MouseMove, to, target->mapToGlobal(to), Qt::NoButton, held, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
}

void press(QWidget* target, const QPoint& at, Qt::MouseButton button = Qt::LeftButton,
           Qt::MouseButtons held = Qt::NoButton)
{
    // The pressed button is ORed into the buttons state, as a real press reports it; held adds
    // buttons already down, e.g. RightButton in pressesThatMoveNothing.
    QMouseEvent event(QEvent::MouseButtonPress, at, target->mapToGlobal(at), button, held | button, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void release(QWidget* target, const QPoint& at)
{
    // A release always concerns the left button and leaves no button held.
    QMouseEvent event(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Every signal of the slider in the order it went out.
struct SignalLog
{
    // Each entry is a tag plus the signal's arguments, e.g. "positions 5 40", so one QStringList
    // compare checks which signals fired, their arguments and their order.
    QStringList lines;
    // Build the log after the slider is set up, so only the step under test is recorded, as
    // setPositionsOrdersBoundsAndSignals does after setValues.
    explicit SignalLog(RangeSlider& slider)
    {
        QObject::connect(&slider, &RangeSlider::minimumValueChanged,
                         [this](int n) { lines << QString("minV %1").arg(n); });
        QObject::connect(&slider, &RangeSlider::maximumValueChanged,
                         [this](int n) { lines << QString("maxV %1").arg(n); });
        QObject::connect(&slider, &RangeSlider::valuesChanged,
                         [this](int a, int b) { lines << QString("values %1 %2").arg(a).arg(b); });
        QObject::connect(&slider, &RangeSlider::minimumPositionChanged,
                         [this](int n) { lines << QString("minP %1").arg(n); });
        QObject::connect(&slider, &RangeSlider::maximumPositionChanged,
                         [this](int n) { lines << QString("maxP %1").arg(n); });
        QObject::connect(&slider, &RangeSlider::positionsChanged,
                         [this](int a, int b) { lines << QString("positions %1 %2").arg(a).arg(b); });
    }
};

// Fixes the maximum drag distance at 20 pixels, so dragFarAwayReturnsToTheStart can move the
// pointer well past it and expect the handles to snap back; every other metric comes from the base
// style.
class DragDistanceStyle : public QProxyStyle
{
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_MaximumDragDistance)
            return 20;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Remembers whether the style last drew the slider handle sunken.
class HandleStateStyle : public QProxyStyle
{
public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        // Only a slider paint that includes the handle updates the flag. It is true when the state
        // is sunken and the handle is the active sub-control, i.e. a pressed handle was drawn.
        if (control == CC_Slider && (option->subControls & SC_SliderHandle))
            handleSunken = (option->state & State_Sunken) && (option->activeSubControls & SC_SliderHandle);
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
    // mutable because drawComplexControl is const; the value lasts until the next handle paint, so
    // tests read it after a grab.
    mutable bool handleSunken = false;
};

// XML for a rangeslider setting of pair datatype: first and second fill the lower and upper
// values, and min and max bound the range, 1..100 by default. Values outside the range are
// accepted here so tests can check how the widget bounds them.
QString pairSetting(int first, int second, int min = 1, int max = 100)
{
    return QStringLiteral("<Len paramId=\"7\" enable=\"true\" widget=\"rangeslider\" datatype=\"pair\" min=\"%3\" "
                          "max=\"%4\" name=\"Code Length\" cname=\"码长\"><lower><value>%1</value></lower>"
                          "<upper><value>%2</value></upper></Len>")
        .arg(first)
        .arg(second)
        .arg(min)
        .arg(max);
}

void showActive(QWidget& widget)
{
    // Typing into the edits and moving focus need an active window, so the wait is checked.
    widget.show();
    QApplication::setActiveWindow(&widget);
    QVERIFY(QTest::qWaitForWindowActive(&widget, test::waitMs(5000)));
}

} // namespace

// Each slot is one test run by QTEST_MAIN; a slot with a _data companion runs once per row that
// the companion adds.
class TestRangeSlider : public QObject
{
    Q_OBJECT

private slots:
    // The slots up to lowerHandleIsRedAndGrayWhileHeld drive a bare RangeSlider.
    void setPositionsOrdersBoundsAndSignals_data();
    void setPositionsOrdersBoundsAndSignals();
    void positionsCarryValuesOnlyWithTracking();
    void setValuesSignalsPositionsOnlyWhileHeld();
    void narrowedRangePullsTheHandlesIn();
    void handleDrags_data();
    void handleDrags();
    void pressesThatMoveNothing_data();
    void pressesThatMoveNothing();
    void coincidentHandlesGiveTheLastDraggedOne();
    void dragFarAwayReturnsToTheStart();
    void lowerHandleIsRedAndGrayWhileHeld();

    // From here on each test builds a TaskRangeSlider and watches its edits and its Sink.
    void dragShowsNumbersAndCommitsOnceAtRelease();
    void editAboveTheUpperHandleTakesItAlong();
    void clearedEditShowsTheEndOfTheRange_data();
    void clearedEditShowsTheEndOfTheRange();
    void leadingZeroEdit();
    void validatorRefusesZeroRuns_data();
    void validatorRefusesZeroRuns();
    void pushedPairIsShownAndNotSentBack_data();
    void pushedPairIsShownAndNotSentBack();
    void valueIsBoundedWhileAnnouncedPairIsAsGiven();
    void wheelMovesNothing();
    void pageGoesWhileAnEditHasTheFocus();
};

void TestRangeSlider::setPositionsOrdersBoundsAndSignals_data()
{
    // Tracking is off in the test, so each expected list holds position signals only and the
    // values stay at 10 and 30.
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<QStringList>("expected");

    // The slider starts at 10 and 30 in 0..99.
    QTest::newRow("reversed") << 30 << 10 << QStringList();
    QTest::newRow("ordered") << 5 << 40 << QStringList{"minP 5", "maxP 40", "positions 5 40"};
    QTest::newRow("reversed, new") << 40 << 5 << QStringList{"minP 5", "maxP 40", "positions 5 40"};
    // -7 and 200 are bounded to the default range 0..99.
    QTest::newRow("outside") << -7 << 200 << QStringList{"minP 0", "maxP 99", "positions 0 99"};
    // Only the upper position changes, so minP is absent, but the combined positions signal still
    // fires.
    QTest::newRow("upper only") << 10 << 31 << QStringList{"maxP 31", "positions 10 31"};
}

void TestRangeSlider::setPositionsOrdersBoundsAndSignals()
{
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(QStringList, expected);
    RangeSlider slider;
    // Without tracking, setPositions does not carry the positions into the values, which the last
    // two comparisons check.
    slider.setTracking(false);
    slider.setValues(10, 30);
    SignalLog log(slider);

    slider.setPositions(a, b);

    QCOMPARE(log.lines, expected);
    // The smaller argument goes to the lower position and the larger to the upper, each bounded to
    // 0..99; e.g. 40,5 gives 5 and 40.
    QCOMPARE(slider.minimumPosition(), qBound(0, qMin(a, b), 99));
    QCOMPARE(slider.maximumPosition(), qBound(0, qMax(a, b), 99));
    QCOMPARE(slider.minimumValue(), 10);
    QCOMPARE(slider.maximumValue(), 30);
}

void TestRangeSlider::positionsCarryValuesOnlyWithTracking()
{
    RangeSlider slider;
    // A default slider is horizontal, spans 0..99 with its values at both ends, and tracks.
    QCOMPARE(slider.orientation(), Qt::Horizontal);
    QCOMPARE(slider.minimumValue(), 0);
    QCOMPARE(slider.maximumValue(), 99);
    QVERIFY(slider.hasTracking());
    SignalLog log(slider);

    slider.setPositions(20, 40);

    // With tracking, value signals follow the position signals; values come combined first, then
    // singly, while positions come singly first, then combined.
    QCOMPARE(log.lines, (QStringList{"minP 20", "maxP 40", "positions 20 40", "values 20 40", "minV 20", "maxV 40"}));
    QCOMPARE(slider.minimumValue(), 20);
    QCOMPARE(slider.maximumValue(), 40);
}

void TestRangeSlider::setValuesSignalsPositionsOnlyWhileHeld()
{
    RangeSlider slider;
    SignalLog log(slider);
    slider.setMinimumValue(20);
    // No handle is held, so only value signals go out, though the lower position still follows to
    // 20.
    QCOMPARE(log.lines, (QStringList{"values 20 99", "minV 20"}));
    QCOMPARE(slider.minimumPosition(), 20);

    log.lines.clear();
    // While the slider is down, setValues also announces positions, with the combined signal first
    // here, unlike setPositions.
    slider.setSliderDown(true);
    slider.setValues(25, 60);
    QCOMPARE(log.lines, (QStringList{"positions 25 60", "minP 25", "maxP 60", "values 25 60", "minV 25", "maxV 60"}));
    slider.setSliderDown(false);

    // The upper writer never lets the upper value below the lower one.
    slider.setMaximumValue(10);
    // An upper value of 10 below the lower 20 pulls both values to 10.
    QCOMPARE(slider.minimumValue(), 10);
    QCOMPARE(slider.maximumValue(), 10);
}

void TestRangeSlider::narrowedRangePullsTheHandlesIn()
{
    RangeSlider slider;
    slider.setValues(10, 60);
    SignalLog log(slider);

    // Range 20..50 cuts lower 10 up and upper 60 down; the positions follow, yet the log holds
    // only value signals because no handle is held.
    slider.setRange(20, 50);

    QCOMPARE(slider.minimumValue(), 20);
    QCOMPARE(slider.maximumValue(), 50);
    QCOMPARE(slider.minimumPosition(), 20);
    QCOMPARE(slider.maximumPosition(), 50);
    QCOMPARE(log.lines, (QStringList{"values 20 50", "minV 20", "maxV 50"}));
}

void TestRangeSlider::handleDrags_data()
{
    QTest::addColumn<int>("grab"); // 1 lower, 2 upper, 3 span
    // With symmetric moves, dragging one handle moves the other the same distance the opposite
    // way, e.g. lower 40 to 35 pushes upper 60 to 65.
    QTest::addColumn<bool>("symmetric");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("upper");

    // Handles start at 40 and 60.
    QTest::newRow("lower up") << 1 << false << 50 << 50 << 60;
    // The lower handle stops at the upper one, 60, instead of crossing it.
    QTest::newRow("lower past the upper") << 1 << false << 80 << 60 << 60;
    QTest::newRow("upper past the lower") << 2 << false << 10 << 40 << 40;
    QTest::newRow("lower down, symmetric") << 1 << true << 35 << 35 << 65;
    QTest::newRow("upper up, symmetric") << 2 << true << 70 << 30 << 70;
    // Span rows press between the handles at 50; moving to 70 shifts both by 20, to 60 and 80.
    QTest::newRow("span") << 3 << false << 70 << 60 << 80;
    // Each end is bounded on its own: a shift of 45 would give 85..105, so the upper stops at 99
    // while the lower still reaches 85. At the bottom a shift of -47 gives -7..13, and only the
    // lower stops at 0.
    QTest::newRow("span against the top") << 3 << false << 95 << 85 << 99;
    QTest::newRow("span against the bottom") << 3 << false << 3 << 0 << 13;
}

void TestRangeSlider::handleDrags()
{
    QFETCH(int, grab);
    QFETCH(bool, symmetric);
    QFETCH(int, to);
    QFETCH(int, lower);
    QFETCH(int, upper);
    RangeSlider slider;
    slider.setTracking(false);
    slider.resize(1000, 30);
    slider.setValues(40, 60);
    slider.setSymmetricMoves(symmetric);
    slider.show();

    // Press on the lower handle at 40, on the upper at 60, or on the groove between them at 50 for
    // the span.
    const int from = grab == 1 ? 40 : grab == 2 ? 60 : 50;
    press(&slider, over(slider, from));
    // pressedHandles reports the same code as the grab column: 1, 2 or 3.
    QCOMPARE(slider.pressedHandles(), grab);
    QVERIFY(slider.isSliderDown());
    drag(&slider, over(slider, to));
    QCOMPARE(slider.minimumPosition(), lower);
    QCOMPARE(slider.maximumPosition(), upper);

    release(&slider, over(slider, to));
    QCOMPARE(slider.pressedHandles(), 0);
    QVERIFY(!slider.isSliderDown());
    QCOMPARE(slider.minimumPosition(), lower);
    // Tracking is off, so even after the release the lower value stays at 40 while its position
    // sits at lower.
    QCOMPARE(slider.minimumValue(), 40);
}

void TestRangeSlider::pressesThatMoveNothing_data()
{
    QTest::addColumn<int>("rangeTop");
    QTest::addColumn<int>("at"); // a position on the groove
    QTest::addColumn<bool>("otherButtonHeld");

    // With range 0..0 both handles sit at 0, and a press there grabs nothing.
    QTest::newRow("empty range") << 0 << 0 << false;
    // A left press while the right button is already down grabs nothing.
    QTest::newRow("another button held") << 99 << 40 << true;
    // 80 is on the groove past the upper handle at 60; a press there neither grabs nor jumps a
    // handle.
    QTest::newRow("groove outside the span") << 99 << 80 << false;
}

void TestRangeSlider::pressesThatMoveNothing()
{
    QFETCH(int, rangeTop);
    QFETCH(int, at);
    QFETCH(bool, otherButtonHeld);
    RangeSlider slider;
    slider.resize(1000, 30);
    slider.setRange(0, rangeTop);
    slider.setValues(40, 60);
    slider.show();
    QSignalSpy moved(&slider, &RangeSlider::positionsChanged);

    press(&slider, over(slider, at), Qt::LeftButton, otherButtonHeld ? Qt::RightButton : Qt::NoButton);
    // The drag afterwards shows that nothing got hold of a handle: no positionsChanged follows.
    drag(&slider, over(slider, at + 5));

    QCOMPARE(slider.pressedHandles(), 0);
    QVERIFY(!slider.isSliderDown());
    QCOMPARE(moved.count(), 0);
}

void TestRangeSlider::coincidentHandlesGiveTheLastDraggedOne()
{
    RangeSlider slider;
    slider.setTracking(false);
    slider.resize(1000, 30);
    slider.setValues(50, 50);
    slider.show();

    // With both handles at 50, the first press takes the upper one, code 2.
    press(&slider, over(slider, 50));
    QCOMPARE(slider.pressedHandles(), 2);
    release(&slider, over(slider, 50));

    // Drag the lower handle alone, bring it back under the upper one and paint.
    slider.setPositions(40, 50);
    press(&slider, over(slider, 40));
    QCOMPARE(slider.pressedHandles(), 1);
    drag(&slider, over(slider, 50));
    slider.grab();
    release(&slider, over(slider, 50));
    // Once the lower handle was the one last dragged, it is drawn on top, and the next press on
    // the shared spot takes it, code 1, instead of the upper.
    QVERIFY(slider.minimumOnTop());

    press(&slider, over(slider, 50));
    QCOMPARE(slider.pressedHandles(), 1);
    release(&slider, over(slider, 50));
}

void TestRangeSlider::dragFarAwayReturnsToTheStart()
{
    // Declared before the slider so it is destroyed after it; setStyle does not take ownership of
    // the style.
    DragDistanceStyle style;
    RangeSlider slider;
    slider.setStyle(&style);
    slider.setTracking(false);
    slider.resize(1000, 30);
    slider.setValues(40, 60);
    slider.show();

    press(&slider, over(slider, 60));
    drag(&slider, over(slider, 80));
    QCOMPARE(slider.maximumPosition(), 80);
    // 200 pixels below the handle is beyond the 20-pixel drag distance, so the upper handle
    // returns to 60, where the press began.
    drag(&slider, over(slider, 80) + QPoint(0, 200));
    QCOMPARE(slider.maximumPosition(), 60);
    release(&slider, over(slider, 60));

    // A press at 50 grabs the span; the move to 70 shifts lower 40 to 60, and a point far left of
    // the widget restores both to 40 and 60.
    press(&slider, over(slider, 50));
    QCOMPARE(slider.pressedHandles(), 3);
    drag(&slider, over(slider, 70));
    QCOMPARE(slider.minimumPosition(), 60);
    drag(&slider, QPoint(-100, 15));
    QCOMPARE(slider.minimumPosition(), 40);
    QCOMPARE(slider.maximumPosition(), 60);
    release(&slider, QPoint(-100, 15));
}

void TestRangeSlider::lowerHandleIsRedAndGrayWhileHeld()
{
    HandleStateStyle style;
    RangeSlider slider;
    slider.setStyle(&style);
    slider.setTracking(false);
    slider.resize(400, 30);
    slider.setValues(20, 80);
    slider.show();
    const QPoint lower = handleAt(slider, 20).center();
    const QPoint upper = handleAt(slider, 80).center();
    // x of position 50 and the groove's vertical centre, so the point lies on the span between the
    // handles rather than on a handle.
    const QPoint midSpan(handleAt(slider, 50).center().x(), grooveOf(slider).center().y());

    const QImage idle = slider.grab().toImage();
    // The idle lower handle is pure red at its centre; the upper one is not.
    QCOMPARE(idle.pixelColor(lower), QColor(255, 0, 0));
    QVERIFY(idle.pixelColor(upper) != QColor(255, 0, 0));
    // The span is shaded in the highlight's hues, which the bare groove is not.
    const QImage empty = [&] {
        // Collapsing the span to 20..20 gives an image of the groove without a span; the positions
        // are restored before the images are compared.
        slider.setPositions(20, 20);
        QImage image = slider.grab().toImage();
        slider.setPositions(20, 80);
        return image;
    }();
    QVERIFY(idle.pixelColor(midSpan) != empty.pixelColor(midSpan));

    press(&slider, lower);
    // Holding the lower handle turns it light gray, and the style is not asked to draw a sunken
    // handle.
    QCOMPARE(slider.grab().toImage().pixelColor(lower), QColor(Qt::lightGray));
    QVERIFY(!style.handleSunken);
    // What the release starts (a commit behind a modal busy dialog) already sees it let go.
    QColor lowerAtRelease;
    int pressedAtRelease = -1;
    // The handler runs inside the release, so it sees the state the slider has when sliderReleased
    // fires: lower red again and no handle pressed.
    const QMetaObject::Connection atRelease = connect(&slider, &QSlider::sliderReleased, this, [&] {
        lowerAtRelease = slider.grab().toImage().pixelColor(lower);
        pressedAtRelease = slider.pressedHandles();
    });
    release(&slider, lower);
    // Disconnect so later releases do not overwrite the captured state.
    disconnect(atRelease);
    QCOMPARE(lowerAtRelease, QColor(255, 0, 0));
    QCOMPARE(pressedAtRelease, 0);

    press(&slider, upper);
    const QImage held = slider.grab().toImage();
    release(&slider, upper);
    QCOMPARE(held.pixelColor(lower), QColor(255, 0, 0));
    // Holding the upper handle leaves the lower red and does get the style to draw a sunken
    // handle.
    QVERIFY(style.handleSunken);
    // A fresh paint after the release is what clears handleSunken.
    slider.grab();
    QVERIFY(!style.handleSunken);

    press(&slider, midSpan);
    // A span press gives code 3 and turns the lower handle gray, as holding the lower handle does.
    QCOMPARE(slider.pressedHandles(), 3);
    QCOMPARE(slider.grab().toImage().pixelColor(lower), QColor(Qt::lightGray));
    release(&slider, midSpan);
}

void TestRangeSlider::dragShowsNumbersAndCommitsOnceAtRelease()
{
    Sink sink;
    // Range 1..100 with values 10 and 60; the tests read what the widget sends from sink.sent.
    view::TaskRangeSlider widget(Element(pairSetting(10, 60)).record(), sink.func());
    widget.resize(900, 60);
    showActive(widget);
    RangeSlider* slider = widget.rangeSlider;

    press(slider, over(*slider, 10));
    // Each one-step move updates the lower edit at once, but nothing is sent before the release.
    for (int to = 11; to <= 30; ++to) {
        drag(slider, over(*slider, to));
        QCOMPARE(widget.minEdit->text(), QString::number(to));
    }
    QVERIFY(sink.sent.isEmpty());
    release(slider, over(*slider, 30));
    QCOMPARE(sink.sent.size(), 1);
    QCOMPARE(valuesOf(sink.sent.last()), (QStringList{"30", "60"}));
    // After the release the slider's __min__ property reads 30, the lower value just sent.
    QCOMPARE(widget.rangeSlider->property("__min__").toInt(), 30);

    // Back where it started: nothing to send.
    press(slider, over(*slider, 30));
    drag(slider, over(*slider, 35));
    drag(slider, over(*slider, 30));
    release(slider, over(*slider, 30));
    // A drag that ends where it began sends nothing, and the edit shows 30 again.
    QCOMPARE(sink.sent.size(), 1);
    QCOMPARE(widget.minEdit->text(), QStringLiteral("30"));
}

void TestRangeSlider::editAboveTheUpperHandleTakesItAlong()
{
    Sink sink;
    view::TaskRangeSlider widget(Element(pairSetting(10, 50)).record(), sink.func());
    showActive(widget);
    widget.minEdit->setFocus();
    // selectAll makes the typed text replace the 10.
    widget.minEdit->selectAll();
    QTest::keyClicks(widget.minEdit, "80");
    QTest::keyClick(widget.minEdit, Qt::Key_Return);

    // 80 lies above the upper value 50, so both handles and both edits move to 80, and a single
    // pair 80,80 is sent.
    QCOMPARE(widget.rangeSlider->minimumPosition(), 80);
    QCOMPARE(widget.rangeSlider->maximumPosition(), 80);
    QCOMPARE(widget.minEdit->text(), QStringLiteral("80"));
    QCOMPARE(widget.maxEdit->text(), QStringLiteral("80"));
    QCOMPARE(sink.sent.size(), 1);
    QCOMPARE(valuesOf(sink.sent.last()), (QStringList{"80", "80"}));
}

void TestRangeSlider::clearedEditShowsTheEndOfTheRange_data()
{
    QTest::addColumn<bool>("upper");
    QTest::addColumn<QString>("shown");
    // A cleared edit shows the range end it stands for: 1 for the lower edit, 100 for the upper.
    QTest::newRow("lower") << false << "1";
    QTest::newRow("upper") << true << "100";
}

void TestRangeSlider::clearedEditShowsTheEndOfTheRange()
{
    QFETCH(bool, upper);
    QFETCH(QString, shown);
    Sink sink;
    view::TaskRangeSlider widget(Element(pairSetting(10, 50)).record(), sink.func());
    showActive(widget);
    QLineEdit* edit = upper ? widget.maxEdit : widget.minEdit;
    edit->setFocus();
    edit->clear();
    QTest::keyClick(edit, Qt::Key_Return);

    // The handles stay at 10 and 50 and nothing is sent.
    QCOMPARE(edit->text(), shown);
    QCOMPARE(widget.rangeSlider->minimumPosition(), 10);
    QCOMPARE(widget.rangeSlider->maximumPosition(), 50);
    QVERIFY(sink.sent.isEmpty());
}

void TestRangeSlider::leadingZeroEdit()
{
    Sink sink;
    // Range 0..100, so that a leading zero can be typed at all.
    view::TaskRangeSlider widget(Element(pairSetting(10, 50, 0, 100)).record(), sink.func());
    showActive(widget);
    widget.minEdit->setFocus();
    widget.minEdit->clear();
    QTest::keyClicks(widget.minEdit, "05");
    QTest::keyClick(widget.minEdit, Qt::Key_Return);
    QCOMPARE(widget.rangeSlider->minimumPosition(), 5);
    // "05" is taken as 5, shown as "5" and sent once.
    QCOMPARE(widget.minEdit->text(), QStringLiteral("5"));
    QCOMPARE(sink.sent.size(), 1);
    QCOMPARE(valuesOf(sink.sent.last()), (QStringList{"5", "50"}));

    widget.minEdit->clear();
    QTest::keyClicks(widget.minEdit, "05");
    QTest::keyClick(widget.minEdit, Qt::Key_Return);
    // Typing "05" again when 5 is already the value leaves the text as typed and sends nothing.
    QCOMPARE(widget.minEdit->text(), QStringLiteral("05"));
    QCOMPARE(sink.sent.size(), 1);
}

void TestRangeSlider::validatorRefusesZeroRuns_data()
{
    QTest::addColumn<int>("bottom");
    QTest::addColumn<int>("top");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("fixed");

    // Empty text is Acceptable and fixup leaves it empty.
    QTest::newRow("empty") << 5 << 100 << "" << int(QValidator::Acceptable) << "";
    // A lone 0 outside the range is Invalid, and fixup moves it to the nearer bound: 5 for 5..100,
    // -5 for -100..-5.
    QTest::newRow("lone 0 below the range") << 5 << 100 << "0" << int(QValidator::Invalid) << "5";
    QTest::newRow("lone 0 above the range") << -100 << -5 << "0" << int(QValidator::Invalid) << "-5";
    QTest::newRow("lone 0 inside") << 0 << 100 << "0" << int(QValidator::Acceptable) << "0";
    // Runs of two or more zeros, as in 00, 007 and 0005, are Invalid and fixup drops the leading
    // zeros; a single leading zero, as in 05, is Acceptable.
    QTest::newRow("00") << 0 << 100 << "00" << int(QValidator::Invalid) << "0";
    QTest::newRow("007") << 0 << 100 << "007" << int(QValidator::Invalid) << "7";
    QTest::newRow("05") << 0 << 100 << "05" << int(QValidator::Acceptable) << "5";
    QTest::newRow("0005") << 0 << 100 << "0005" << int(QValidator::Invalid) << "5";
    // 3 below 5 is Intermediate and fixup leaves it; a letter is Invalid and left unchanged.
    QTest::newRow("3 below 5") << 5 << 100 << "3" << int(QValidator::Intermediate) << "3";
    QTest::newRow("letter") << 5 << 100 << "a" << int(QValidator::Invalid) << "a";
}

void TestRangeSlider::validatorRefusesZeroRuns()
{
    QFETCH(int, bottom);
    QFETCH(int, top);
    QFETCH(QString, text);
    QFETCH(int, state);
    QFETCH(QString, fixed);
    const view::detail::MyIntValidator validator(bottom, top);
    QString input = text;
    // The cursor sits at the end of the text, as after typing.
    int position = text.size();
    QCOMPARE(int(validator.validate(input, position)), state);
    // fixup runs whatever validate returned, so every row checks both.
    validator.fixup(input);
    QCOMPARE(input, fixed);
}

void TestRangeSlider::pushedPairIsShownAndNotSentBack_data()
{
    QTest::addColumn<QString>("pushed");
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("upper");

    // Blanks around the numbers are ignored, a reversed pair is ordered, numbers outside 1..100
    // are bounded, and any count other than two leaves the starting 10 and 50.
    QTest::newRow("blanks") << " 20 , 40 " << 20 << 40;
    QTest::newRow("reversed") << "40,20" << 20 << 40;
    QTest::newRow("outside the range") << "0,500" << 1 << 100;
    QTest::newRow("one number") << "20" << 10 << 50;
    QTest::newRow("three numbers") << "20,30,40" << 10 << 50;
}

void TestRangeSlider::pushedPairIsShownAndNotSentBack()
{
    QFETCH(QString, pushed);
    QFETCH(int, lower);
    QFETCH(int, upper);
    Sink sink;
    view::TaskRangeSlider widget(Element(pairSetting(10, 50)).record(), sink.func());

    widget.setValue(pushed);

    QCOMPARE(widget.rangeSlider->minimumPosition(), lower);
    QCOMPARE(widget.rangeSlider->maximumPosition(), upper);
    QCOMPARE(widget.minEdit->text(), QString::number(lower));
    QCOMPARE(widget.maxEdit->text(), QString::number(upper));
    QVERIFY(sink.sent.isEmpty());

    // The pushed pair is the reader's: finishing the edits unchanged sends nothing either.
    Q_EMIT widget.minEdit->editingFinished();
    Q_EMIT widget.maxEdit->editingFinished();
    QVERIFY(sink.sent.isEmpty());
}

void TestRangeSlider::valueIsBoundedWhileAnnouncedPairIsAsGiven()
{
    Sink sink;
    // Both values lie outside 1..100: value() reports them bounded to 1 and 100 with the first
    // element tagged lower, while __min__ and __max__ keep -5 and 300.
    view::TaskRangeSlider widget(Element(pairSetting(-5, 300)).record(), sink.func());
    std::shared_ptr<view::XmlTypeBase> value;
    widget.value(value);
    const auto* pair = dynamic_cast<const view::XmlPair*>(value.get());
    QVERIFY(pair);
    QCOMPARE(pair->first(), 1);
    QCOMPARE(pair->second(), 100);
    QCOMPARE(pair->firstElement().tagName(), QStringLiteral("lower"));
    QCOMPARE(widget.rangeSlider->property("__min__").toInt(), -5);
    QCOMPARE(widget.rangeSlider->property("__max__").toInt(), 300);
    // The widget turns tracking off on its slider.
    QVERIFY(!widget.rangeSlider->hasTracking());
}

void TestRangeSlider::wheelMovesNothing()
{
    Sink sink;
    view::TaskRangeSlider widget(Element(pairSetting(10, 50)).record(), sink.func());
    widget.show();
    const QPoint centre = widget.rangeSlider->rect().center();
    // One upward wheel notch of 120 at the slider's centre; neither handle moves and nothing is
    // sent.
    QWheelEvent wheel(centre, widget.rangeSlider->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget.rangeSlider, &wheel);
    QCOMPARE(widget.rangeSlider->minimumPosition(), 10);
    QCOMPARE(widget.rangeSlider->maximumPosition(), 50);
    QVERIFY(sink.sent.isEmpty());
}

void TestRangeSlider::pageGoesWhileAnEditHasTheFocus()
{
    Sink sink;
    QWidget page;
    // Parented to the page so the widget can be deleted on its own while its edit has the focus.
    auto* widget = new view::TaskRangeSlider(Element(pairSetting(10, 50)).record(), sink.func());
    widget->setParent(&page);
    showActive(page);
    widget->maxEdit->setFocus();
    QTRY_VERIFY(widget->maxEdit->hasFocus());
    widget->maxEdit->setText(QStringLiteral("70"));
    // maxEdit has the focus and holds an unconfirmed 70 when the widget is deleted; the sink must
    // stay empty afterwards.
    delete widget;
    QVERIFY(sink.sent.isEmpty());
}

// QTEST_MAIN creates the application and runs the slots; the moc include is needed because
// Q_OBJECT is declared in this source file.
QTEST_MAIN(TestRangeSlider)
#include "tst_rangeslider.moc"

/*
 * Turns mouse presses and drags into moves of the lower handle, the upper handle or the span
 * between them, and paints the groove, the shaded span and both handles. Each handle has a
 * position, which follows the drag, and a value. setPositions and setValues both order and bound
 * their pair into the slider's range and emit only the signals for what changed. With tracking on,
 * setPositions passes its new pair on to setValues. Pixel and value conversions go through the
 * style's groove and handle rectangles, and a change of range re-bounds the stored values.
 */
#include "view/task/RangeSlider.h"

#include <QHelpEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>

#include <algorithm>

namespace view {
namespace detail {

RangeSlider::RangeSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    // The handles start at the two ends of the base slider's current range.
    m_minimumValue = m_minimumPosition = minimum();
    m_maximumValue = m_maximumPosition = maximum();
    // A narrowed range re-bounds both handles through onRangeChanged.
    connect(this, &QAbstractSlider::rangeChanged, this, &RangeSlider::onRangeChanged);
}

RangeSlider::~RangeSlider() = default;

void RangeSlider::orderAndBound(int a, int b, int& lo, int& hi) const
{
    // Swapped arguments are put in order first, then each end is clamped on its own: with range
    // 0..99, (120, -5) gives lo 0 and hi 99.
    lo = std::min(a, b);
    hi = std::max(a, b);
    lo = std::max(minimum(), std::min(lo, maximum()));
    hi = std::max(minimum(), std::min(hi, maximum()));
}

void RangeSlider::setMinimumValue(int min)
{
    // The upper value is pulled along so it never falls below the new lower one: upper 40 and a
    // new lower 60 give setValues(60, 60).
    setValues(min, std::max(min, m_maximumValue));
}

void RangeSlider::setMaximumValue(int max)
{
    // The lower value is pulled down to the new upper one when it would exceed it.
    setValues(std::min(m_minimumValue, max), max);
}

void RangeSlider::setMinimumPosition(int position)
{
    setPositions(position, std::max(position, m_maximumPosition));
}

void RangeSlider::setMaximumPosition(int position)
{
    setPositions(std::min(m_minimumPosition, position), position);
}

void RangeSlider::setPositions(int min, int max)
{
    int lo = 0;
    int hi = 0;
    orderAndBound(min, max, lo, hi);
    // An unchanged pair returns before any signal or repaint.
    if (lo == m_minimumPosition && hi == m_maximumPosition)
        return;
    const bool lowerChanged = lo != m_minimumPosition;
    const bool upperChanged = hi != m_maximumPosition;
    m_minimumPosition = lo;
    m_maximumPosition = hi;
    // Without tracking the values are not touched here, so the repaint has to come from this call.
    if (!hasTracking())
        update();
    if (lowerChanged)
        emit minimumPositionChanged(lo);
    if (upperChanged)
        emit maximumPositionChanged(hi);
    emit positionsChanged(lo, hi);
    // With tracking, the base action is triggered for the move, and setValues then makes the
    // values equal the new positions and emits the value signals.
    if (hasTracking()) {
        triggerAction(SliderMove);
        setValues(lo, hi);
    }
}

void RangeSlider::setValues(int min, int max)
{
    int lo = 0;
    int hi = 0;
    orderAndBound(min, max, lo, hi);
    // The change flags are taken before the store, which writes values and positions together, so
    // a value set from code also moves the handles.
    const bool lowerValueChanged = lo != m_minimumValue;
    const bool upperValueChanged = hi != m_maximumValue;
    const bool lowerPositionChanged = lo != m_minimumPosition;
    const bool upperPositionChanged = hi != m_maximumPosition;
    m_minimumValue = m_minimumPosition = lo;
    m_maximumValue = m_maximumPosition = hi;

    // Position signals come from here only while a handle is held, so a drag in progress hears of
    // a move made through the values.
    if (isSliderDown() && (lowerPositionChanged || upperPositionChanged)) {
        emit positionsChanged(lo, hi);
        if (lowerPositionChanged)
            emit minimumPositionChanged(lo);
        if (upperPositionChanged)
            emit maximumPositionChanged(hi);
    }
    if (lowerValueChanged || upperValueChanged) {
        emit valuesChanged(lo, hi);
        if (lowerValueChanged)
            emit minimumValueChanged(lo);
        if (upperValueChanged)
            emit maximumValueChanged(hi);
    }
    // A repaint happens only when a value or a position changed.
    if (lowerValueChanged || upperValueChanged || lowerPositionChanged || upperPositionChanged)
        update();
}

void RangeSlider::onRangeChanged(int, int)
{
    // Re-bounds the stored pair into the new range: values 10..80 with a new range of 0..50 become
    // 10..50 and emit the value signals.
    setValues(m_minimumValue, m_maximumValue);
}

void RangeSlider::initMinimumHandleOption(QStyleOptionSlider* option) const
{
    // Subclasses can override this to style a handle differently; here it takes the slider's plain
    // option.
    initStyleOption(option);
}

void RangeSlider::initMaximumHandleOption(QStyleOptionSlider* option) const
{
    initStyleOption(option);
}

int RangeSlider::pick(const QPoint& point) const
{
    return orientation() == Qt::Horizontal ? point.x() : point.y();
}

namespace {

// Describes the drag axis of the groove: where it starts, how many pixels the handle's leading
// edge can travel, and whether the axis runs reversed.
struct Track
{
    int start;
    int span;
    bool upsideDown;
};

Track trackOf(const QSlider* slider, const QStyleOptionSlider& option)
{
    const QRect groove = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    if (slider->orientation() == Qt::Horizontal)
        return {groove.x(), groove.right() - handle.width() + 1 - groove.x(), option.upsideDown};
    return {groove.y(), groove.bottom() - handle.height() + 1 - groove.y(), option.upsideDown};
}

} // namespace

int RangeSlider::valueOfPixel(int pixel) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const Track track = trackOf(this, option);
    // The pixel is made relative to the groove start before the style maps it onto
    // minimum()..maximum().
    return QStyle::sliderValueFromPosition(minimum(), maximum(), pixel - track.start, track.span, track.upsideDown);
}

int RangeSlider::pixelOfValue(int value) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const Track track = trackOf(this, option);
    return QStyle::sliderPositionFromValue(minimum(), maximum(), value, track.span, track.upsideDown) + track.start;
}

QRect RangeSlider::handleRect(int position, int value) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    // The style places the handle by sliderPosition, so overriding it yields the rectangle for
    // either handle.
    option.sliderPosition = position;
    option.sliderValue = value;
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

bool RangeSlider::onHandle(const QPoint& point, int position, int value, QRect& rect) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.sliderPosition = position;
    option.sliderValue = value;
    // The hit test and the rectangle both use the option placed at this handle, and the rectangle
    // is returned even on a miss.
    const QStyle::SubControl hit = style()->hitTestComplexControl(QStyle::CC_Slider, &option, point, this);
    rect = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    return hit == QStyle::SC_SliderHandle;
}

RangeSlider::Handle RangeSlider::handleAt(const QPoint& point, QRect& rect) const
{
    QRect lower;
    QRect upper;
    const bool onLower = onHandle(point, m_minimumPosition, m_minimumValue, lower);
    const bool onUpper = onHandle(point, m_maximumPosition, m_maximumValue, upper);
    // Where the handles overlap, the one painted on top wins, as last recorded by paintEvent.
    if (onLower && onUpper) {
        rect = m_minimumOnTop ? lower : upper;
        return m_minimumOnTop ? LowerHandle : UpperHandle;
    }
    if (onLower || onUpper) {
        rect = onLower ? lower : upper;
        return onLower ? LowerHandle : UpperHandle;
    }
    // On a miss, the union of both handles tells mousePressEvent which groove clicks lie between
    // them.
    rect = lower.united(upper);
    return NoHandle;
}

void RangeSlider::mousePressEvent(QMouseEvent* event)
{
    // The press is ignored when the range is empty or another button is already held: with left
    // held and right pressed, buttons() is left|right, button() is right, and the xor leaves left.
    if (minimum() == maximum() || (event->buttons() ^ event->button())) {
        event->ignore();
        return;
    }
    const int m = pick(event->pos());
    QRect rect;
    const Handle handle = handleAt(event->pos(), rect);
    if (handle != NoHandle) {
        // The start position is kept so the drag can snap back to it when the pointer strays too
        // far.
        m_dragPosition = handle == LowerHandle ? m_minimumPosition : m_maximumPosition;
        // The offset from the handle's leading edge keeps the handle from jumping under the
        // pointer.
        m_clickOffset = m - (orientation() == Qt::Horizontal ? rect.left() : rect.top());
        setSliderDown(true);
        if (m_pressedHandles != handle) {
            m_pressedHandles = handle;
            update(rect);
        }
        event->accept();
        return;
    }

    QStyleOptionSlider option;
    initStyleOption(&option);
    const QStyle::SubControl hit = style()->hitTestComplexControl(QStyle::CC_Slider, &option, event->pos(), this);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    // The bounds come from the union of both handle rectangles, so only a groove click strictly
    // between the outer handle edges grabs the span.
    const int first = orientation() == Qt::Horizontal ? rect.left() : rect.top();
    const int last = orientation() == Qt::Horizontal ? rect.right() : rect.bottom();
    if (hit == QStyle::SC_SliderGroove && m > first && m < last) {
        // The span is dragged by its midpoint: positions 20..60 give a drag position of 40 and a
        // half span of 20.
        m_dragPosition = int((m_minimumPosition + m_maximumPosition) * 0.5);
        m_clickOffset = m - pixelOfValue(m_dragPosition);
        m_halfSpan = (m_maximumPosition - m_minimumPosition) / 2;
        setSliderDown(true);
        if (m_pressedHandles != Span) {
            m_pressedHandles = Span;
            update(rect.united(groove));
        }
        event->accept();
        return;
    }
    event->ignore();
}

void RangeSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressedHandles == NoHandle) {
        event->ignore();
        return;
    }
    // The pointer, less the click offset, is turned back into a slider value.
    int p = valueOfPixel(pick(event->pos()) - m_clickOffset);
    QStyleOptionSlider option;
    initStyleOption(&option);
    const int distance = style()->pixelMetric(QStyle::PM_MaximumDragDistance, &option, this);
    // Outside the style's allowed drag distance, the handle or span returns to where the drag
    // started.
    if (distance >= 0 && !rect().adjusted(-distance, -distance, distance, distance).contains(event->pos()))
        p = m_dragPosition;

    if (m_pressedHandles == LowerHandle) {
        const int n = std::min(p, m_maximumPosition);
        // The lower handle stops at the upper one. With symmetric moves the upper mirrors it:
        // 20..60, with the lower dragged to 30, gives 30..50.
        setPositions(n, m_maximumPosition + (m_symmetricMoves ? m_minimumPosition - n : 0));
    } else if (m_pressedHandles == UpperHandle) {
        const int n = std::max(m_minimumPosition, p);
        // Mirrored the same way: 20..60, with the upper dragged to 70, gives 10..70.
        setPositions(m_minimumPosition - (m_symmetricMoves ? n - m_maximumPosition : 0), n);
    } else {
        // Both ends are clamped separately, so at an end the span shrinks: p 90, half 20, range
        // 0..99 gives 70..99.
        setPositions(p - m_halfSpan, p + m_halfSpan);
    }
    event->accept();
}

void RangeSlider::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class handles the release first.
    QSlider::mouseReleaseEvent(event);
    // The handles are let go before the release is announced: what it starts (a commit
    // behind a busy dialog) may keep this call from returning for a while.
    m_pressedHandles = NoHandle;
    update();
    setSliderDown(false);
}

void RangeSlider::paintEvent(QPaintEvent*)
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    QPainter painter(this);

    // A position outside the range keeps the style from drawing a handle or a filled part.
    QStyleOptionSlider groove = option;
    groove.subControls = QStyle::SC_SliderGroove;
    groove.sliderPosition = groove.sliderValue = minimum() - maximum();
    style()->drawComplexControl(QStyle::CC_Slider, &groove, &painter, this);

    const QRect lr = handleRect(m_minimumPosition, m_minimumValue);
    const QRect ur = handleRect(m_maximumPosition, m_maximumValue);
    const QRect sr = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);

    QRect spanBox;
    // A band four pixels thick, on the groove's centre line, runs between the two handle centres.
    if (orientation() == Qt::Horizontal) {
        spanBox = QRect(QPoint(std::min(lr.center().x(), ur.center().x()), sr.center().y() - 2),
                        QPoint(std::max(lr.center().x(), ur.center().x()), sr.center().y() + 1));
    } else {
        spanBox = QRect(QPoint(sr.center().x() - 2, std::min(lr.center().y(), ur.center().y())),
                        QPoint(sr.center().x() + 1, std::max(lr.center().y(), ur.center().y())));
    }
    // The gradient runs across the band's thickness, darker on one side and lighter on the other.
    const QRect g = sr.adjusted(0, 0, -1, 0);
    const QColor highlight = palette().color(QPalette::Active, QPalette::Highlight);
    QLinearGradient gradient = orientation() == Qt::Horizontal
                                   ? QLinearGradient(g.center().x(), g.top(), g.center().x(), g.bottom())
                                   : QLinearGradient(g.left(), g.center().y(), g.right(), g.center().y());
    gradient.setColorAt(0, highlight.darker(120));
    gradient.setColorAt(1, highlight.lighter(160));
    painter.setPen(QPen(highlight.darker(150), 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(gradient);
    // The band is clipped to the groove so it never spills past its ends.
    painter.drawRect(spanBox.intersected(g));

    // The handle last pressed is remembered as the one on top, both for drawing order and for
    // handleAt. A span press sets both bits and leaves the upper handle on top.
    if (m_pressedHandles & LowerHandle)
        m_minimumOnTop = true;
    if (m_pressedHandles & UpperHandle)
        m_minimumOnTop = false;

    // The lower handle is a plain filled box drawn without the style, grey while pressed.
    const auto drawLower = [&] {
        painter.save();
        painter.setPen(Qt::transparent);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QRect box = lr.adjusted(0, 0, -1, -1);
        painter.fillRect(box, QColor(255, 0, 0, 255));
        if (m_pressedHandles & LowerHandle)
            painter.fillRect(box, Qt::lightGray);
        painter.restore();
    };
    // The upper handle is drawn by the style, sunken while pressed.
    const auto drawUpper = [&] {
        QStyleOptionSlider handle;
        initMaximumHandleOption(&handle);
        handle.subControls = QStyle::SC_SliderHandle;
        handle.sliderValue = m_maximumValue;
        handle.sliderPosition = m_maximumPosition;
        if (m_pressedHandles & UpperHandle) {
            handle.activeSubControls = QStyle::SC_SliderHandle;
            handle.state |= QStyle::State_Sunken;
        }
        style()->drawComplexControl(QStyle::CC_Slider, &handle, &painter, this);
    };
    // The handle on top is drawn second.
    if (m_minimumOnTop) {
        drawUpper();
        drawLower();
    } else {
        drawLower();
        drawUpper();
    }
}

bool RangeSlider::event(QEvent* event)
{
    // Hovering a handle shows the tooltip text with its value filled in by arg(), checking the
    // lower handle first. Any other case goes to the base slider.
    if (event->type() == QEvent::ToolTip && !m_handleToolTip.isEmpty()) {
        auto* help = static_cast<QHelpEvent*>(event);
        QRect rect;
        if (onHandle(help->pos(), m_minimumPosition, m_minimumValue, rect)) {
            QToolTip::showText(help->globalPos(), m_handleToolTip.arg(m_minimumValue), this);
            event->accept();
            return true;
        }
        if (onHandle(help->pos(), m_maximumPosition, m_maximumValue, rect)) {
            QToolTip::showText(help->globalPos(), m_handleToolTip.arg(m_maximumValue), this);
            event->accept();
            return true;
        }
    }
    return QSlider::event(event);
}

} // namespace detail
} // namespace view

/*
 * Makes Qt windows frameless and lets one shared event filter move them by their own title bar,
 * resize them by their borders and toggle maximise on a caption double click. markWindowFrameless
 * tags the window with a property, stores negative custom margins, sets the frameless flag unless
 * the native frame is kept, and installs the single lazily created FramelessFilter. For each mouse
 * event the filter calls areaAt, which passes the window size, metrics from systemMetric, the
 * maximised and fixed-size state and the ignored title-bar objects to hitTest, which uses no
 * window system. Per-window press, drag and cursor state lives in the filter's hash and is dropped
 * when the window is destroyed.
 */
#include "platform/FramelessHelper.h"

#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QGuiApplication>
#include <QHash>
#include <QMargins>
#include <QMouseEvent>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <QtMath>

#include <cmath>

// Lets QMargins travel inside a QVariant, which the custom-margins property set in
// markWindowFrameless needs.
Q_DECLARE_METATYPE(QMargins)

namespace platform {

namespace {

// What the window system gives for frame and caption sizes; this platform reports none, so
// the fallbacks below always apply.
constexpr int kSystemFrame = 0;
constexpr int kSystemCaption = 0;
// Fallback frame and caption sizes in window pixels, multiplied by the device pixel ratio only
// when a caller asks for device pixels.
constexpr qreal kFallbackBorder = 8;
constexpr qreal kFallbackCaption = 31;

// Rounds half away from zero: 46.5 gives 47 and -2.5 gives -3.
int nearest(qreal value)
{
    return int(value < 0 ? std::ceil(value - 0.5) : std::floor(value + 0.5));
}

bool envSet(const char* name)
{
    return qEnvironmentVariableIsSet(name);
}

bool isMaximized(const QWindow* window)
{
    return window->windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen);
}

// Finds the top-level widget whose native window is this one; gives null in a program without a
// QApplication, that is without widgets, or when no top-level widget matches.
QWidget* widgetOf(QWindow* window)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets) {
        if (widget->windowHandle() == window)
            return widget;
    }
    return nullptr;
}

// Moves and resizes marked windows from their own title bar and borders.
class FramelessFilter : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void forget(QWindow* window) { m_states.remove(window); }

private:
    // Per-window mouse state; every press, release and double click clears pressed and dragging,
    // and no path sets both, so at most one is set between events.
    struct State
    {
        HitArea pressArea = HitArea::Client;
        bool pressed = false;  // a left press on the caption or a border, not yet used
        bool dragging = false; // moving or resizing by mouse deltas
        // Screen position of the press and window geometry at that moment; dragTo measures every
        // move from these, not from the previous move.
        QPointF pressGlobal;
        QRect startGeometry;
        // Set while the window shows a resize cursor; savedCursor then holds the cursor it had
        // before, for restoreCursor.
        bool cursorOverridden = false;
        QCursor savedCursor;
    };

    HitArea areaAt(QWindow* window, const QPointF& pos) const;
    void updateCursor(QWindow* window, State& state, HitArea area);
    void restoreCursor(QWindow* window, State& state);
    void dragTo(QWindow* window, const State& state, const QPointF& global);
    bool onPress(QWindow* window, State& state, QMouseEvent* event);
    bool onMove(QWindow* window, State& state, QMouseEvent* event);

    QHash<QWindow*, State> m_states;
};

// One filter serves all windows; it is created on first use and again whenever the old one was
// deleted, since QPointer then reads null.
FramelessFilter* filterInstance()
{
    static QPointer<FramelessFilter> filter;
    if (!filter)
        filter = new FramelessFilter;
    return filter;
}

HitArea FramelessFilter::areaAt(QWindow* window, const QPointF& pos) const
{
    // Metrics are asked in window pixels (dpiScaled false), the same unit as the mouse positions.
    HitTestInput input;
    input.pos = pos.toPoint();
    input.size = window->size();
    input.borderWidth = systemMetric(window, SystemMetric::BorderWidth, false);
    input.borderHeight = systemMetric(window, SystemMetric::BorderHeight, false);
    input.titleBarHeight = systemMetric(window, SystemMetric::TitleBarHeight, false);
    input.maximized = isMaximized(window);
    input.fixedSize = isWindowFixedSize(window);
    const QList<QObject*> ignoredObjects = titleBarIgnoredObjects(window);
    // A point on a visible ignored object, such as a title-bar button, is taken out of the caption
    // so the object gets its own clicks; the border zones still apply there.
    input.ignored = !ignoredObjects.isEmpty() && isInIgnoredObjects(pos, ignoredObjects);
    input.keepsNativeFrame = keepsNativeFrame();
    return hitTest(input);
}

void FramelessFilter::updateCursor(QWindow* window, State& state, HitArea area)
{
    // Only border areas have resize shapes; caption and client give the arrow, which puts back the
    // saved cursor instead.
    const Qt::CursorShape shape = cursorOf(area);
    if (shape == Qt::ArrowCursor) {
        restoreCursor(window, state);
        return;
    }
    // The cursor is saved only on the first override, so moving from one border to another never
    // saves a resize cursor as the original.
    if (!state.cursorOverridden) {
        state.savedCursor = window->cursor();
        state.cursorOverridden = true;
    }
    if (window->cursor().shape() != shape)
        window->setCursor(shape);
}

void FramelessFilter::restoreCursor(QWindow* window, State& state)
{
    if (!state.cursorOverridden)
        return;
    state.cursorOverridden = false;
    window->setCursor(state.savedCursor);
}

void FramelessFilter::dragTo(QWindow* window, const State& state, const QPointF& global)
{
    // A caption drag moves the start position by the total delta; a border drag changes only the
    // sides that edgesOf names.
    const QPoint delta = (global - state.pressGlobal).toPoint();
    const QRect g = state.startGeometry;
    if (state.pressArea == HitArea::Caption) {
        window->setPosition(g.topLeft() + delta);
        return;
    }
    const Qt::Edges edges = edgesOf(state.pressArea);
    // A minimum below 1x1 is raised so that a drag never sizes the window to zero.
    const QSize minSize = window->minimumSize().expandedTo(QSize(1, 1));
    const QSize maxSize = window->maximumSize();
    int left = g.left(), top = g.top(), width = g.width(), height = g.height();
    // Example for the left edge: start left 100, width 400 (right 499), mouse 50 to the right
    // gives width 350 and left 500 - 350 = 150, so the right edge stays put; with a minimum width
    // of 380 the width stops at 380 and left at 120.
    if (edges & Qt::LeftEdge) {
        width = qBound(minSize.width(), g.width() - delta.x(), maxSize.width());
        left = g.right() + 1 - width;
    } else if (edges & Qt::RightEdge) {
        width = qBound(minSize.width(), g.width() + delta.x(), maxSize.width());
    }
    if (edges & Qt::TopEdge) {
        height = qBound(minSize.height(), g.height() - delta.y(), maxSize.height());
        top = g.bottom() + 1 - height;
    } else if (edges & Qt::BottomEdge) {
        height = qBound(minSize.height(), g.height() + delta.y(), maxSize.height());
    }
    window->setGeometry(left, top, width, height);
}

bool FramelessFilter::onPress(QWindow* window, State& state, QMouseEvent* event)
{
    // Any press, even one passed on, ends a press or drag still recorded from before; a left press
    // on the caption or a border is consumed so widgets below never see it.
    state.pressed = false;
    state.dragging = false;
    if (event->button() != Qt::LeftButton)
        return false;
    const HitArea area = areaAt(window, event->windowPos());
    if (area == HitArea::Client)
        return false;
    state.pressArea = area;
    state.pressGlobal = event->screenPos();
    state.startGeometry = window->geometry();
    if (area == HitArea::Caption) {
        // Moving starts with the first drag, so that a double click still reaches us.
        state.pressed = true;
        return true;
    }
    // Border presses resize at once: the window system's own resize is tried first, and only if it
    // declines are later moves turned into geometry changes by dragTo.
    if (!window->startSystemResize(edgesOf(area)))
        state.dragging = true;
    return true;
}

bool FramelessFilter::onMove(QWindow* window, State& state, QMouseEvent* event)
{
    // A manual drag runs while the left button stays down; a move without it ends the drag and is
    // then handled as a hover.
    if (state.dragging) {
        if (event->buttons() & Qt::LeftButton) {
            dragTo(window, state, event->screenPos());
            return true;
        }
        state.dragging = false;
    }
    if (state.pressed) {
        if (!(event->buttons() & Qt::LeftButton)) {
            state.pressed = false;
        } else {
            state.pressed = false;
            // The window system may restore a maximised window as it moves it; by mouse
            // deltas a maximised window stays where it is.
            if (!window->startSystemMove() && !isMaximized(window)) {
                state.dragging = true;
                dragTo(window, state, event->screenPos());
            }
            return true;
        }
    }
    // Hover only: with no button held, the cursor follows the area under the pointer.
    if (event->buttons() == Qt::NoButton)
        updateCursor(window, state, areaAt(window, event->windowPos()));
    return false;
}

bool FramelessFilter::eventFilter(QObject* watched, QEvent* event)
{
    QWindow* window = qobject_cast<QWindow*>(watched);
    // Windows not marked by markWindowFrameless, and every window while the native title bar
    // switch is set, get all their events untouched.
    if (!window || !window->property(kFramelessModeProperty).toBool() || usesNativeTitleBar())
        return false;

    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // operator[] adds a default State the first time a window sends an event; forget removes
        // it again.
        return onPress(window, m_states[window], static_cast<QMouseEvent*>(event));
    case QEvent::MouseMove:
        return onMove(window, m_states[window], static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonRelease: {
        State& state = m_states[window];
        // The release is consumed only when this filter handled the matching press or drag.
        const bool wasOurs = state.dragging || state.pressed;
        state.dragging = false;
        state.pressed = false;
        return wasOurs;
    }
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        State& state = m_states[window];
        state.pressed = false;
        state.dragging = false;
        if (mouse->button() != Qt::LeftButton || areaAt(window, mouse->windowPos()) != HitArea::Caption)
            return false;
        if (window->windowStates() & Qt::WindowMaximized)
            window->showNormal();
        else
            window->showMaximized();
        return true;
    }
    case QEvent::Leave: {
        auto it = m_states.find(window);
        // During a manual drag the pointer can leave the window while the resize goes on, so the
        // resize cursor is kept then.
        if (it != m_states.end() && !it->dragging)
            restoreCursor(window, *it);
        return false;
    }
    default:
        return false;
    }
}

} // namespace

// Example with an 800x600 window, borders 8 and title bar 39: (10, 3) is on the top edge, where
// the corner zone is 16 wide, so it gives TopLeft; (10, 300) is outside the 8-pixel side zone and
// below the title bar, so it gives Client; (400, 20) gives Caption.
HitArea hitTest(const HitTestInput& in)
{
    const int x = in.pos.x();
    const int y = in.pos.y();
    // The title bar starts at y 0 and so covers the top border zone; the border test below takes
    // precedence there.
    const bool inTitleBar = y <= in.titleBarHeight && !in.ignored;
    const bool onTop = y <= in.borderHeight;
    const HitArea inner = inTitleBar ? HitArea::Caption : HitArea::Client;

    if (in.keepsNativeFrame) {
        // The window system draws and handles the other borders.
        if (!in.maximized && onTop)
            return HitArea::Top;
        return inner;
    }
    // A maximised or full-screen window has no resize borders, only caption and client.
    if (in.maximized)
        return inner;

    const bool onBottom = y >= in.size.height() - in.borderHeight;
    // The corner zones on the top and bottom edges are twice as wide.
    const int factor = (onTop || onBottom) ? 2 : 1;
    const bool onLeft = x <= in.borderWidth * factor;
    const bool onRight = x >= in.size.width() - in.borderWidth * factor;

    HitArea edge = inner;
    if (onTop)
        edge = onLeft ? HitArea::TopLeft : (onRight ? HitArea::TopRight : HitArea::Top);
    else if (onBottom)
        edge = onLeft ? HitArea::BottomLeft : (onRight ? HitArea::BottomRight : HitArea::Bottom);
    else if (onLeft)
        edge = HitArea::Left;
    else if (onRight)
        edge = HitArea::Right;

    // A fixed-size window turns every border and corner into client area, not caption, even inside
    // the title bar.
    if (edge != inner && in.fixedSize)
        return HitArea::Client;
    return edge;
}

// Maps a border area to the Qt edges that startSystemResize and dragTo expect; Client and Caption
// give no edges.
Qt::Edges edgesOf(HitArea area)
{
    switch (area) {
    case HitArea::Left:
        return Qt::LeftEdge;
    case HitArea::Right:
        return Qt::RightEdge;
    case HitArea::Top:
        return Qt::TopEdge;
    case HitArea::Bottom:
        return Qt::BottomEdge;
    case HitArea::TopLeft:
        return Qt::TopEdge | Qt::LeftEdge;
    case HitArea::TopRight:
        return Qt::TopEdge | Qt::RightEdge;
    case HitArea::BottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case HitArea::BottomRight:
        return Qt::BottomEdge | Qt::RightEdge;
    case HitArea::Client:
    case HitArea::Caption:
        break;
    }
    return Qt::Edges();
}

// Client and Caption give the arrow, which updateCursor reads as no override.
Qt::CursorShape cursorOf(HitArea area)
{
    switch (area) {
    case HitArea::Left:
    case HitArea::Right:
        return Qt::SizeHorCursor;
    case HitArea::Top:
    case HitArea::Bottom:
        return Qt::SizeVerCursor;
    case HitArea::TopLeft:
    case HitArea::BottomRight:
        return Qt::SizeFDiagCursor;
    case HitArea::TopRight:
    case HitArea::BottomLeft:
        return Qt::SizeBDiagCursor;
    case HitArea::Client:
    case HitArea::Caption:
        break;
    }
    return Qt::ArrowCursor;
}

bool usesNativeTitleBar()
{
    return envSet(kUseNativeTitleBarVariable);
}

bool keepsNativeFrame()
{
    // This platform counts as a current system, so the plain preserve switch applies too.
    return usesNativeTitleBar() || envSet(kForcePreserveNativeFrameVariable) || envSet(kPreserveNativeFrameVariable);
}

// An override property wins unless forceSystem is set: an override of 40 at ratio 1.5 in device
// pixels gives 60. Otherwise at ratio 1.5 in device pixels a border is nearest(8 x 1.5) = 12 and
// the title bar nearest(31 x 1.5) = 47 plus 12 = 59; in window pixels they are 8 and 39.
int systemMetricFor(SystemMetric metric, qreal ratio, bool dpiScaled, bool forceSystem, int overrideValue,
                    int borderHeightOverride)
{
    const qreal r = dpiScaled ? ratio : 1.0;
    if (overrideValue > 0 && !forceSystem)
        return nearest(overrideValue * r);
    switch (metric) {
    case SystemMetric::BorderWidth:
    case SystemMetric::BorderHeight:
        return kSystemFrame > 0 ? nearest(kSystemFrame * r) : nearest(kFallbackBorder * r);
    case SystemMetric::TitleBarHeight: {
        const int caption = kSystemCaption > 0 ? nearest(kSystemCaption * r) : nearest(kFallbackCaption * r);
        // The title-bar height is the caption plus one border height.
        return caption + systemMetricFor(SystemMetric::BorderHeight, ratio, dpiScaled, false, borderHeightOverride);
    }
    }
    return 0;
}

// Reads the metric's own override property and the border-height one, which the title-bar height
// adds; missing or non-numeric properties read as 0, meaning no override, and a null window gives
// 0.
int systemMetric(QWindow* window, SystemMetric metric, bool dpiScaled, bool forceSystem)
{
    if (!window)
        return 0;
    const char* property = nullptr;
    switch (metric) {
    case SystemMetric::BorderWidth:
        property = kBorderWidthProperty;
        break;
    case SystemMetric::BorderHeight:
        property = kBorderHeightProperty;
        break;
    case SystemMetric::TitleBarHeight:
        property = kTitleBarHeightProperty;
        break;
    default:
        return 0;
    }
    return systemMetricFor(metric, window->devicePixelRatio(), dpiScaled, forceSystem,
                           window->property(property).toInt(), window->property(kBorderHeightProperty).toInt());
}

// Fixed size means the fixed-size dialog hint, or minimum and maximum sizes that are equal and all
// positive, so the QWindow default minimum of 0x0 never counts.
bool isWindowFixedSize(QWindow* window)
{
    if (!window)
        return false;
    if (window->flags() & Qt::MSWindowsFixedSizeDialogHint)
        return true;
    const QSize minSize = window->minimumSize();
    const QSize maxSize = window->maximumSize();
    return minSize.width() > 0 && minSize.height() > 0 && maxSize.width() > 0 && maxSize.height() > 0
           && minSize == maxSize;
}

QList<QObject*> titleBarIgnoredObjects(QWindow* window)
{
    if (!window)
        return {};
    return window->property(kIgnoredObjectsProperty).value<QList<QObject*>>();
}

void setTitleBarIgnoredObjects(QWindow* window, const QList<QObject*>& objects)
{
    if (!window)
        return;
    window->setProperty(kIgnoredObjectsProperty, QVariant::fromValue(objects));
}

// The same object can be appended more than once; its destroyed handler removes every copy, and
// the guard keeps that handler away from a window that is already gone.
void addTitleBarIgnoredObject(QWindow* window, QObject* object)
{
    if (!window)
        return;
    QList<QObject*> objects = titleBarIgnoredObjects(window);
    objects.append(object);
    setTitleBarIgnoredObjects(window, objects);
    if (object) {
        // A deleted button must not stay behind as a dangling entry.
        QPointer<QWindow> guard(window);
        QObject::connect(object, &QObject::destroyed, window, [guard, object]() {
            if (!guard)
                return;
            QList<QObject*> list = titleBarIgnoredObjects(guard);
            list.removeAll(object);
            setTitleBarIgnoredObjects(guard, list);
        });
    }
}

// Null entries and objects that are neither widgets nor Qt Quick items are skipped with a warning,
// hidden ones silently; the first visible object whose rectangle holds the point ends the search.
bool isInIgnoredObjects(const QPointF& point, const QList<QObject*>& objects)
{
    if (objects.isEmpty()) {
        qWarning("Object list is empty.");
        return false;
    }
    for (QObject* object : objects) {
        if (!object) {
            qWarning("Object pointer is null.");
            continue;
        }
        QRectF rect;
        if (object->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(object);
            if (!widget->isVisible())
                continue;
            // The widget rectangle is in the coordinates of its top-level widget, which stands for
            // the window here.
            rect = QRectF(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
        } else if (object->inherits("QQuickItem")) {
            if (!object->property("visible").toBool())
                continue;
            QPointF pos;
            // A Qt Quick item's position is the sum of x and y over it and its QObject parents up
            // to the first window object.
            for (QObject* o = object; o && !o->isWindowType(); o = o->parent())
                pos += QPointF(o->property("x").toReal(), o->property("y").toReal());
            rect = QRectF(pos, QSizeF(object->property("width").toReal(), object->property("height").toReal()));
        } else {
            qWarning() << object << "is not a QWidget or QQuickItem!";
            continue;
        }
        if (rect.contains(point))
            return true;
    }
    return false;
}

void markWindowFrameless(QWindow* window)
{
    // The filter is created even when the window is null.
    FramelessFilter* filter = filterInstance();
    if (!window)
        return;
    qRegisterMetaType<QMargins>("QMargins");
    window->setProperty(kFramelessModeProperty, true);
    const int border = systemMetric(window, SystemMetric::BorderWidth, true, true);
    // Negative margins of one border on the sides and bottom and the whole title-bar height on
    // top, in device pixels with forceSystem set.
    window->setProperty(
        kCustomMarginsProperty,
        QVariant::fromValue(QMargins(-border, -systemMetric(window, SystemMetric::TitleBarHeight, true, true), -border,
                                     -systemMetric(window, SystemMetric::BorderHeight, true, true))));
    if (!keepsNativeFrame()) {
        const Qt::WindowFlags flags = window->flags() | Qt::FramelessWindowHint;
        // A widget keeps its own copy of the flags; tell it without re-creating its window.
        if (QWidget* widget = widgetOf(window))
            widget->overrideWindowFlags(widget->windowFlags() | Qt::FramelessWindowHint);
        window->setFlags(flags);
    }
    // Removing first keeps a repeated call to a single installation of the filter.
    window->removeEventFilter(filter);
    window->installEventFilter(filter);
    // Drops the window's State once it is destroyed; with the filter as context, the connection
    // ends if the filter is deleted first.
    QObject::connect(window, &QObject::destroyed, filter, [filter, window]() { filter->forget(window); });
}

void setFramelessWindow(QWindow* window)
{
    if (!window)
        return;
    markWindowFrameless(window);
    // Each screen change resizes the window to its current size, run in the thread that emits the
    // signal.
    QObject::connect(
        window, &QWindow::screenChanged, window, [window](QScreen*) { window->resize(window->size()); },
        Qt::DirectConnection);
}

} // namespace platform

#pragma once

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <Qt>

class QObject;
class QWindow;

namespace platform {

// Window properties (dynamic properties of the QWindow).
constexpr char kFramelessModeProperty[] = "_FRAMELESSHELPER_FRAMELESS_MODE_ENABLED";
constexpr char kIgnoredObjectsProperty[] = "_FRAMELESSHELPER_WINDOW_TITLE_BAR_IGNORED_OBJECTS";
constexpr char kBorderWidthProperty[] = "_FRAMELESSHELPER_WINDOW_BORDER_WIDTH";
constexpr char kBorderHeightProperty[] = "_FRAMELESSHELPER_WINDOW_BORDER_HEIGHT";
constexpr char kTitleBarHeightProperty[] = "_FRAMELESSHELPER_WINDOW_TITLE_BAR_HEIGHT";
constexpr char kCustomMarginsProperty[] = "_q_windowsCustomMargins";

// Environment switches, tested for presence at each use.
constexpr char kUseNativeTitleBarVariable[] = "_FRAMELESSHELPER_USE_NATIVE_TITLE_BAR";
constexpr char kPreserveNativeFrameVariable[] = "_FRAMELESSHELPER_PRESERVE_NATIVE_WINDOW_FRAME";
constexpr char kForcePreserveNativeFrameVariable[] = "_FRAMELESSHELPER_FORCE_PRESERVE_NATIVE_WINDOW_FRAME";

enum class SystemMetric { BorderWidth = 0, BorderHeight = 1, TitleBarHeight = 2 };

enum class HitArea { Client, Caption, Left, Right, Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };

struct HitTestInput
{
    QPoint pos; // in window coordinates
    QSize size; // of the window's client area
    int borderWidth = 0;
    int borderHeight = 0;
    int titleBarHeight = 0;
    bool maximized = false; // maximised or full screen
    bool fixedSize = false;
    bool ignored = false; // the point lies on a title-bar ignored object
    bool keepsNativeFrame = false;
};

// Which part of a frameless window a point belongs to; no window system involved.
HitArea hitTest(const HitTestInput& input);
Qt::Edges edgesOf(HitArea area);
Qt::CursorShape cursorOf(HitArea area);

// Makes the window frameless and lets its own title bar move it, its borders resize it and a
// double click on the title bar maximise or restore it; follows screen changes.
void setFramelessWindow(QWindow* window);
void markWindowFrameless(QWindow* window);

// Objects in the title-bar area (its buttons) that take their own clicks.
void addTitleBarIgnoredObject(QWindow* window, QObject* object);
QList<QObject*> titleBarIgnoredObjects(QWindow* window);
void setTitleBarIgnoredObjects(QWindow* window, const QList<QObject*>& objects);
// Whether the point (window coordinates) lies on a visible object of the list.
bool isInIgnoredObjects(const QPointF& point, const QList<QObject*>& objects);

// Border width, border height or title-bar height. dpiScaled gives device pixels, otherwise
// the window's own (device-independent) pixels; forceSystem ignores the override properties.
int systemMetric(QWindow* window, SystemMetric metric, bool dpiScaled, bool forceSystem = false);
// The rule behind systemMetric for a given device pixel ratio and override (0: none).
int systemMetricFor(SystemMetric metric, qreal ratio, bool dpiScaled, bool forceSystem, int overrideValue,
                    int borderHeightOverride = 0);

bool isWindowFixedSize(QWindow* window);
bool usesNativeTitleBar();
bool keepsNativeFrame();

} // namespace platform

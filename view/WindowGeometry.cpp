/*
 * Computes where the main window goes on a screen. A window that fits the available area keeps its
 * size and is centred; a larger one is shrunk to 80 % of the limiting side at its own aspect ratio
 * and centred. A window moved to another screen is shrunk to 80 % of that screen only when it does
 * not fit, and the screen lookups fall back to the primary screen.
 */
#include "view/WindowGeometry.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace view {

QRect initialWindowGeometry(const QSize& window, const QRect& available)
{
    const int left = available.left();
    const int top = available.top();
    const int aw = available.width();
    const int ah = available.height();
    const int w = window.width();
    const int h = window.height();
    // A zero or negative size is returned unchanged at the area's top-left, which also keeps the
    // aspect ratio below from dividing by zero.
    if (w <= 0 || h <= 0)
        return QRect(left, top, w, h);

    // The test is strict: a window exactly as wide or as tall as the area takes the scaling path.
    if (w < aw && h < ah)
        return QRect(left + (aw - w) / 2, top + (ah - h) / 2, w, h);

    const float aspect = float(w) / float(h);
    // Example: window 2000x1000 (aspect 2) in 1600x900: 1280 / 2 = 640 < 900, so the width decides
    // and the window becomes 1280x640 at (160, 130); window 1000x2000 (aspect 0.5): 2560 >= 900,
    // so the window becomes 360x720 at (620, 90).
    if (aw * 0.8 / aspect >= ah) {
        const int height = int(ah * 0.8);
        const int width = int(height * aspect);
        return QRect(left + (aw - width) / 2, int(ah * 0.1 + top), width, height);
    }
    const int width = int(aw * 0.8);
    const int height = int(width * (1 / aspect));
    return QRect(int(aw * 0.1 + left), top + (ah - height) / 2, width, height);
}

QSize sizeForScreen(const QSize& window, const QSize& available)
{
    // Both sides are scaled to 80 % of the screen without keeping the aspect ratio, e.g. 1920x1080
    // available gives 1536x864.
    if (available.width() < window.width() || available.height() < window.height())
        return QSize(int(available.width() * 0.8), int(available.height() * 0.8));
    return window;
}

QScreen* screenAtOrPrimary(const QPoint& globalPos)
{
    if (QScreen* screen = QGuiApplication::screenAt(globalPos))
        return screen;
    return QGuiApplication::primaryScreen();
}

QScreen* screenUnderCursor()
{
    return screenAtOrPrimary(QCursor::pos());
}

} // namespace view

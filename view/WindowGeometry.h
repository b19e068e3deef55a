#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;

namespace view {

// The main window's normal geometry on a screen with the given available area: a window
// that fits keeps its size and is centred; otherwise it takes 80 % of the deciding side
// (height or width, whichever runs out first at the window's aspect ratio) and is centred
// on the other.
QRect initialWindowGeometry(const QSize& window, const QRect& available);

// After a move to another screen: 80 % of that screen's available size when the window
// does not fit it, otherwise the window's size unchanged.
QSize sizeForScreen(const QSize& window, const QSize& available);

// The screen under the given global point, or the primary screen when none lies there.
QScreen* screenAtOrPrimary(const QPoint& globalPos);
// The same for the mouse cursor.
QScreen* screenUnderCursor();

} // namespace view

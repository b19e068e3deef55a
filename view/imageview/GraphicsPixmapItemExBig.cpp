/*
 * Shows a camera image on a black canvas sized to the image window of setting group 0, draws the
 * selected group's region of interest over it, and lets the operator resize or move that region
 * with the mouse. setImage copies the region, the minimum sizes and the step sizes from the
 * selected group. A press picks an edit mode by hit testing, and each move clamps the edges to the
 * canvas and to the minimum size, then writes the snapped values into the group's edit fields. A
 * scaled copy of the same drawing goes to the navigator through Signal_SendImg whenever it is
 * stale and wanted. The cursor position is reported as text through Signal_ImgPos.
 */
#include "view/imageview/GraphicsPixmapItemExBig.h"

#include "view/task/LineEditEx.h"
#include "view/task/SettingGroupManager.h"
#include "view/task/TaskRoiBox.h"

#include <QCursor>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace {

// A missing edit field counts as step 1 and minimum 0, so snapping and clamping still work.
int stepOf(const view::LineEditEx* edit)
{
    return edit ? edit->step : 1;
}

int minimumOf(const view::LineEditEx* edit)
{
    return edit ? edit->min : 0;
}

// Where a left or top edge dragged to v stops: at least `minimum` before the opposite edge,
// and within the image's first and last pixel.
int leadingEdge(int v, int opposite, int minimum, int first, int last)
{
    // Example with opposite 100, minimum 20, first 0, last 639: v 90 gives 80, v -5 gives 0, and v
    // 50 stays 50. The minimum-size rule is tested first, so it wins over the bounds.
    if (v > opposite - minimum)
        return opposite - minimum;
    if (v <= first)
        return first;
    if (v >= last - minimum)
        return last - minimum;
    return v;
}

} // namespace

GraphicsPixmapItemExBig::GraphicsPixmapItemExBig(QGraphicsItem* parent)
    : QGraphicsPixmapItem(parent)
{
    // Hover events drive the cursor shape and the position text even when no button is down.
    setAcceptHoverEvents(true);
    setFlags(ItemIsSelectable | ItemIsFocusable);
    // The width is in item pixels, which are sensor pixels, so the region lines scale with the
    // view's zoom.
    m_pen.setWidth(10);
}

GraphicsPixmapItemExBig::~GraphicsPixmapItemExBig() = default;

bool GraphicsPixmapItemExBig::setImage(QPixmap image, bool drawRoi)
{
    view::SettingGroupManager* store = view::SettingGroupManager::Instance();
    // Group 0 gives the canvas size and the selected group gives the region and its limits. Either
    // one may be null, and each use below checks for that.
    const std::shared_ptr<ImageSettingGroup> window = store->GetGroup(0);
    const std::shared_ptr<ImageSettingGroup> selected = store->GetSelectedGroup();

    if (window) {
        const QRect max = window->GetMaxRect();
        // The canvas is rebuilt only when the window size changes. The initial -1 sizes make sure
        // the first window builds one, and std::max keeps a negative size out of QPixmap.
        if (max.width() != m_imageWidth || max.height() != m_imageHeight) {
            m_imageWidth = max.width();
            m_imageHeight = max.height();
            QPixmap canvas(std::max(0, m_imageWidth), std::max(0, m_imageHeight));
            canvas.fill(Qt::black);
            prepareGeometryChange();
            setPixmap(canvas);
        }
    }
    if (selected)
        m_roi = selected->GetRectFromText();
    m_image = std::move(image);
    // The image is painted at the top-left of the store's selected rectangle, not at the canvas
    // origin.
    if (window)
        m_origin = store->UpdateSelectedRect().topLeft();

    // The group is kept even when null. editedGroup then returns empty and no edit field is
    // written.
    m_group = selected;
    if (selected) {
        m_keep = selected->IsKeep();
        m_stepX = stepOf(selected->GetXEdit());
        m_stepY = stepOf(selected->GetYEdit());
        m_stepWidth = stepOf(selected->GetWidthEdit());
        m_stepHeight = stepOf(selected->GetHeightEdit());
        m_minWidth = minimumOf(selected->GetWidthEdit());
        m_minHeight = minimumOf(selected->GetHeightEdit());
        m_decodeOk = selected->IsDecodeOk();
    }

    // The bounds hold inclusive last pixels: a 640×480 canvas gives (0,0) to (639,479).
    m_bounds = QRect(QPoint(0, 0), QPoint(m_imageWidth - 1, m_imageHeight - 1));
    m_left = m_roi.left();
    m_top = m_roi.top();
    // The stored right and bottom edges are one past the region: x 10 with width 50 has
    // roi().right() 59 but m_right 60.
    m_right = m_roi.right() + 1;
    m_bottom = m_roi.bottom() + 1;
    m_drawRoi = drawRoi;
    m_thumbnailStale = true;
    update();

    // Reads and clears the flag set by clearImage, so only the first setImage after a clear asks
    // for a refit.
    const bool refit = m_refitPending;
    m_refitPending = false;
    return refit;
}

void GraphicsPixmapItemExBig::clearImage()
{
    // The image keeps its size and turns black. A refit is requested even when there was no image.
    if (!m_image.isNull()) {
        m_image.fill(Qt::black);
        m_thumbnailStale = true;
        update();
    }
    m_refitPending = true;
}

void GraphicsPixmapItemExBig::setRoiEditable(bool editable)
{
    if (m_roiEditable == editable)
        return;
    m_roiEditable = editable;
    // Turning editing off ends any drag in progress, so a later move or release does not change
    // the region.
    if (!editable) {
        m_pressed = false;
        unsetCursor();
    }
    m_thumbnailStale = true;
    update();
}

void GraphicsPixmapItemExBig::setThumbnailWanted(bool wanted)
{
    if (m_thumbnailWanted == wanted)
        return;
    m_thumbnailWanted = wanted;
    // A thumbnail that went stale while hidden is sent at once when it is wanted again.
    if (wanted && m_thumbnailStale && !m_image.isNull())
        publishThumbnail();
}

QRect GraphicsPixmapItemExBig::drawnEdges() const
{
    return QRect(QPoint(m_left, m_top), QPoint(m_right, m_bottom));
}

// Only the drawn edges change here; m_roi keeps its value until the next drag or setImage.
void GraphicsPixmapItemExBig::updateSelectRegion(int left, int top, int width, int height)
{
    m_left = left;
    m_top = top;
    m_right = left + width;
    m_bottom = top + height;
    m_thumbnailStale = true;
    update();
}

void GraphicsPixmapItemExBig::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    // Nothing is drawn until the first setImage.
    if (m_image.isNull())
        return;
    drawRoi(painter);
    // Scaling a 5-megapixel picture down costs about as much as painting the view itself.
    if (m_thumbnailStale && m_thumbnailWanted)
        publishThumbnail();
}

void GraphicsPixmapItemExBig::publishThumbnail()
{
    // The flag is cleared before the null check, so an empty canvas does not retry on every paint.
    m_thumbnailStale = false;
    const QPixmap& canvas = pixmap();
    if (canvas.isNull())
        return;
    // Drawn small once per change, not copied at full size on every paint; the device pixel
    // ratio keeps the thumbnail's logical size that of the canvas, so the navigator's
    // coordinates stay sensor pixels.
    const qreal factor = std::min(1.0, double(kThumbnailSide) / double(std::max(canvas.width(), canvas.height())));
    QPixmap thumbnail(std::max(1, int(canvas.width() * factor)), std::max(1, int(canvas.height() * factor)));
    thumbnail.fill(Qt::black);
    {
        QPainter painter(&thumbnail);
        painter.scale(factor, factor);
        // Drawing through the scaled painter repeats the on-screen picture, region and handles
        // included.
        drawRoi(&painter);
    }
    thumbnail.setDevicePixelRatio(factor);
    emit Signal_SendImg(thumbnail);
}

void GraphicsPixmapItemExBig::drawRoi(QPainter* painter)
{
    // The image is always painted, but the region only when m_drawRoi is set. The handles leave
    // the shared pen yellow, so its colour is set again on every call: green or brown-red from the
    // decode result while keep is on, blue otherwise.
    painter->drawPixmap(m_origin, m_image);
    if (m_keep)
        m_pen.setColor(m_decodeOk ? QColor(50, 205, 50) : QColor(165, 42, 42));
    else
        m_pen.setColor(Qt::blue);
    if (!m_drawRoi)
        return;
    painter->setPen(m_pen);
    // The lines run along the one-past right and bottom edges.
    painter->drawLine(m_left, m_top, m_left, m_bottom);
    painter->drawLine(m_right, m_top, m_right, m_bottom);
    painter->drawLine(m_left, m_top, m_right, m_top);
    painter->drawLine(m_left, m_bottom, m_right, m_bottom);
    if (m_roiEditable) {
        m_pen.setColor(Qt::yellow);
        painter->setPen(m_pen);
        painter->setBrush(QBrush(Qt::yellow, Qt::SolidPattern));
        // Yellow handles with radius 4 mark the four corners, and only while the region is
        // editable.
        for (const QPoint corner :
             {QPoint(m_left, m_top), QPoint(m_right, m_top), QPoint(m_left, m_bottom), QPoint(m_right, m_bottom)})
            painter->drawEllipse(corner, 4, 4);
    }
}

int GraphicsPixmapItemExBig::hitTestRoi(const QPoint& p) const
{
    // Corners are tested before edges, so a point near a corner picks the corner mode. Edges are
    // tested as boxes around each segment, padded by kHitTolerance. With edges left 10, top 10,
    // right 60, bottom 40, the point (13,12) gives TopLeft and (12,25) gives LeftEdge.
    auto nearCorner = [&p](int cx, int cy) {
        return std::abs(p.x() - cx) <= kHitTolerance && std::abs(p.y() - cy) <= kHitTolerance;
    };
    auto nearLine = [&p](int x1, int y1, int x2, int y2) {
        return p.x() >= std::min(x1, x2) - kHitTolerance && p.x() <= std::max(x1, x2) + kHitTolerance
               && p.y() >= std::min(y1, y2) - kHitTolerance && p.y() <= std::max(y1, y2) + kHitTolerance;
    };
    if (nearCorner(m_left, m_top))
        return TopLeft;
    if (nearCorner(m_right, m_top))
        return TopRight;
    if (nearCorner(m_left, m_bottom))
        return BottomLeft;
    if (nearCorner(m_right, m_bottom))
        return BottomRight;
    if (nearLine(m_left, m_top, m_left, m_bottom))
        return LeftEdge;
    if (nearLine(m_right, m_top, m_right, m_bottom))
        return RightEdge;
    if (nearLine(m_left, m_top, m_right, m_top))
        return TopEdge;
    if (nearLine(m_left, m_bottom, m_right, m_bottom))
        return BottomEdge;
    return None;
}

void GraphicsPixmapItemExBig::updateCursor(const QPoint& point)
{
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (hitTestRoi(point)) {
    case TopLeft:
    case BottomRight:
        shape = Qt::SizeFDiagCursor;
        break;
    case TopRight:
    case BottomLeft:
        shape = Qt::SizeBDiagCursor;
        break;
    case LeftEdge:
    case RightEdge:
        shape = Qt::SizeHorCursor;
        break;
    case TopEdge:
    case BottomEdge:
        shape = Qt::SizeVerCursor;
        break;
    default:
        // A point inside the region but away from its border shows the move cursor; a point
        // outside shows the arrow.
        if (m_roi.contains(point))
            shape = Qt::SizeAllCursor;
    }
    setCursor(shape);
}

void GraphicsPixmapItemExBig::publishPosition(const QPointF& point)
{
    const QPoint p = point.toPoint();
    // Clamped to 0 through the image width and height before being sent as "X:…,Y:…".
    const int x = std::max(0, std::min(p.x(), m_imageWidth));
    const int y = std::max(0, std::min(p.y(), m_imageHeight));
    emit Signal_ImgPos(QStringLiteral("X:%1,Y:%2").arg(x).arg(y));
}

void GraphicsPixmapItemExBig::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    QGraphicsPixmapItem::hoverEnterEvent(event);
}

void GraphicsPixmapItemExBig::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    if (m_roiEditable)
        updateCursor(event->pos().toPoint());
    publishPosition(event->pos());
    QGraphicsPixmapItem::hoverMoveEvent(event);
}

void GraphicsPixmapItemExBig::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    unsetCursor();
    QGraphicsPixmapItem::hoverLeaveEvent(event);
}

void GraphicsPixmapItemExBig::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Sent on every press, even when editing is off; the release sends false.
    emit Signal_ShowPos(true, m_roi.topLeft());
    if (event->button() == Qt::LeftButton && m_roiEditable) {
        m_pressed = true;
        m_pressPoint = event->pos().toPoint();
        // The press-time rectangle comes from the group's text fields when there is a group, so
        // the release can tell whether those fields really changed.
        const QRect atPress = m_group ? m_group->GetRectFromText() : m_roi;
        m_pressX = atPress.x();
        m_pressY = atPress.y();
        m_pressWidth = atPress.width();
        m_pressHeight = atPress.height();
        m_mode = hitTestRoi(m_pressPoint);
        // A press outside the region and away from its border leaves None, and the moves that
        // follow change nothing.
        if (m_mode == None && m_roi.contains(m_pressPoint))
            m_mode = MoveAll;
    }
    QGraphicsPixmapItem::mousePressEvent(event);
}

void GraphicsPixmapItemExBig::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    publishPosition(event->pos());
    emit Signal_ShowPos(true, m_roi.topLeft());
    m_currentPoint = event->pos().toPoint();
    // Without a drag in an editable mode, the move is only passed on to the base item.
    if (!m_pressed || !m_roiEditable || m_mode == None) {
        QGraphicsPixmapItem::mouseMoveEvent(event);
        return;
    }
    if (m_mode == MoveAll) {
        setCursor(Qt::SizeAllCursor);
        moveRoi(m_currentPoint);
    } else {
        dragRoi(m_currentPoint.x(), m_currentPoint.y());
    }
    m_thumbnailStale = true;
    update();
    // Rebuilds the inclusive region from the edges by taking one off the right and bottom.
    m_roi = QRect(QPoint(m_left, m_top), QPoint(m_right - 1, m_bottom - 1));
    QGraphicsPixmapItem::mouseMoveEvent(event);
    // The fields are written on every move, but valueChanged is emitted only on release.
    publishRoi(false);
}

void GraphicsPixmapItemExBig::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    emit Signal_ShowPos(false, QPoint(0, 0));
    // While editing is off, the base release handler is not called.
    if (!m_roiEditable)
        return;
    m_currentPoint = event->pos().toPoint();
    setCursor(Qt::ArrowCursor);
    QGraphicsPixmapItem::mouseReleaseEvent(event);
    // Only a press that started a drag ends with a final publish.
    if (m_pressed) {
        m_pressed = false;
        publishRoi(true);
    }
}

void GraphicsPixmapItemExBig::moveRoi(const QPoint& point)
{
    const int width = m_roi.width();
    const int height = m_roi.height();
    // The press point moves with each step, so the offset is only the motion since the last move.
    // m_roi still holds the position from before this move, because mouseMoveEvent rebuilds it
    // after this call.
    int x1 = point.x() - m_pressPoint.x() + m_roi.left();
    int y1 = point.y() - m_pressPoint.y() + m_roi.top();
    // The whole region stays inside the canvas: with bounds right 639 and width 100, x1 560
    // becomes 540, so the region covers 540 to 639.
    if (x1 <= m_bounds.left())
        x1 = m_bounds.left();
    else if (x1 + width >= m_bounds.right() + 1)
        x1 = m_bounds.right() + 1 - width;
    if (y1 <= m_bounds.top())
        y1 = m_bounds.top();
    else if (y1 + height >= m_bounds.bottom() + 1)
        y1 = m_bounds.bottom() + 1 - height;
    m_pressPoint = point;
    m_right += x1 - m_left;
    m_bottom += y1 - m_top;
    m_left = x1;
    m_top = y1;
}

void GraphicsPixmapItemExBig::dragRoi(int x, int y)
{
    switch (m_mode) {
    case LeftEdge:
        moveLeftEdge(x);
        break;
    case RightEdge:
        moveRightEdge(x);
        break;
    case TopEdge:
        moveTopEdge(y);
        break;
    case BottomEdge:
        moveBottomEdge(y);
        break;
    case TopLeft:
        moveLeftEdge(x);
        moveTopEdge(y);
        break;
    case TopRight:
        moveRightEdge(x);
        moveTopEdge(y);
        break;
    case BottomLeft:
        moveLeftEdge(x);
        moveBottomEdge(y);
        break;
    case BottomRight:
        moveRightEdge(x);
        moveBottomEdge(y);
        break;
    default:
        break;
    }
}

void GraphicsPixmapItemExBig::moveLeftEdge(int v)
{
    m_left = leadingEdge(v, m_right, m_minWidth, m_bounds.left(), m_bounds.right());
}

void GraphicsPixmapItemExBig::moveRightEdge(int v)
{
    // The right edge is one past the region, so it may reach bounds.right() + 1, and it never
    // comes closer than m_minWidth to the left edge: with left 100 and minimum 20, v 110 gives
    // 120.
    if (v < m_left + m_minWidth)
        m_right = m_left + m_minWidth;
    else if (v >= m_bounds.right() + 1)
        m_right = m_bounds.right() + 1;
    else if (v <= m_bounds.left() + m_minWidth)
        m_right = m_bounds.left() + m_minWidth;
    else
        m_right = v;
}

void GraphicsPixmapItemExBig::moveTopEdge(int v)
{
    m_top = leadingEdge(v, m_bottom, m_minHeight, m_bounds.top(), m_bounds.bottom());
}

void GraphicsPixmapItemExBig::moveBottomEdge(int v)
{
    // Same rule as the right edge but without a bounds-left check: at least m_minHeight below the
    // top, and at most one past the last row.
    if (v < m_top + m_minHeight)
        m_bottom = m_top + m_minHeight;
    else if (v >= m_bounds.bottom() + 1)
        m_bottom = m_bounds.bottom() + 1;
    else
        m_bottom = v;
}

int GraphicsPixmapItemExBig::snapToStep(int value, int step) const
{
    // An absent step reads 0; such a field is not snapped.
    if (step <= 0)
        step = 1;
    // Integer division rounds down for positive values: 37 with step 8 gives 32.
    return step * (value / step);
}

std::shared_ptr<ImageSettingGroup> GraphicsPixmapItemExBig::editedGroup() const
{
    // If the selection changed during a drag, no fields are written into another group's edits.
    if (!m_group || view::SettingGroupManager::Instance()->GetSelectedGroup() != m_group)
        return {};
    return m_group;
}

void GraphicsPixmapItemExBig::publishRoi(bool final)
{
    const std::shared_ptr<ImageSettingGroup> group = editedGroup();
    if (!group)
        return;
    const QString x = QString::number(snapToStep(m_roi.left(), m_stepX));
    const QString y = QString::number(snapToStep(m_roi.top(), m_stepY));
    const QString width = QString::number(snapToStep(m_roi.width(), m_stepWidth));
    const QString height = QString::number(snapToStep(m_roi.height(), m_stepHeight));

    auto write = [](view::LineEditEx* edit, const QString& text) {
        if (!edit)
            return;
        edit->setText(text);
        // The shown text and lastText are always set together.
        edit->lastText = text;
    };
    // Each mode writes only the fields it changes. The corner test m_mode >= TopLeft depends on
    // the four corners being the last values of EditMode. The right edge writes only the width,
    // MoveAll writes x and y, and TopLeft writes all four fields.
    const bool writeX = m_mode == LeftEdge || m_mode == MoveAll || m_mode == TopLeft || m_mode == BottomLeft;
    const bool writeY = m_mode == TopEdge || m_mode == MoveAll || m_mode == TopLeft || m_mode == TopRight;
    const bool writeWidth = m_mode == LeftEdge || m_mode == RightEdge || m_mode >= TopLeft;
    const bool writeHeight = m_mode == TopEdge || m_mode == BottomEdge || m_mode >= TopLeft;
    if (writeX)
        write(group->GetXEdit(), x);
    if (writeY)
        write(group->GetYEdit(), y);
    if (writeWidth)
        write(group->GetWidthEdit(), width);
    if (writeHeight)
        write(group->GetHeightEdit(), height);

    if (!final)
        return;
    const QRect now = group->GetRectFromText();
    // The owner is told only when the group's fields differ from their values at press time, so a
    // click without motion emits nothing.
    if (now.x() != m_pressX || now.y() != m_pressY || now.width() != m_pressWidth || now.height() != m_pressHeight) {
        if (view::TaskRoiBox* owner = group->owner)
            emit owner->valueChanged();
    }
}

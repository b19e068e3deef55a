/*
 * Navigator item: shows the thumbnail sent by the image item, outlines in translucent red the part
 * the big view shows, and lets the operator drag that rectangle to pan. Each drag step reports the
 * new corners through Signal_SmallImgPos. While a drag is in progress, position updates from the
 * big view are ignored, so they cannot pull the rectangle back.
 */
#include "view/imageview/GraphicsPixmapItemExSmall.h"

#include <QBrush>
#include <QCursor>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>

GraphicsPixmapItemExSmall::GraphicsPixmapItemExSmall(QGraphicsItem* parent)
    : QGraphicsPixmapItem(parent)
{
    // ItemIgnoresTransformations keeps the thumbnail at its own size however the view is scaled.
    setFlags(ItemIsSelectable | ItemIsFocusable | ItemIgnoresTransformations);
    setAcceptHoverEvents(true);
    setVisible(true);
}

void GraphicsPixmapItemExSmall::solt_ShowImg(QPixmap& pixmap)
{
    setPixmap(pixmap);
}

void GraphicsPixmapItemExSmall::solt_BigImgPos(QPointF posLT, QPointF posRB)
{
    if (m_dragging)
        return;
    m_visibleRect = QRectF(posLT, posRB);
    update();
}

void GraphicsPixmapItemExSmall::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->drawPixmap(offset(), pixmap());
    painter->setPen(QPen(QBrush(Qt::red), 15));
    painter->setBrush(QColor(255, 0, 0, 50));
    // The rectangle is in item coordinates, drawn with a 15-pixel red pen over a fill of alpha 50.
    painter->drawRect(m_visibleRect);
}

void GraphicsPixmapItemExSmall::hoverEnterEvent(QGraphicsSceneHoverEvent* event)
{
    setCursor(Qt::ArrowCursor);
    QGraphicsPixmapItem::hoverEnterEvent(event);
}

void GraphicsPixmapItemExSmall::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    setCursor(m_visibleRect.contains(event->pos()) ? Qt::SizeAllCursor : Qt::ArrowCursor);
    QGraphicsPixmapItem::hoverMoveEvent(event);
}

void GraphicsPixmapItemExSmall::hoverLeaveEvent(QGraphicsSceneHoverEvent* event)
{
    unsetCursor();
    QGraphicsPixmapItem::hoverLeaveEvent(event);
}

void GraphicsPixmapItemExSmall::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Only the left button starts a drag; other buttons do nothing.
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        m_pressPoint = event->pos();
    }
}

void GraphicsPixmapItemExSmall::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (!m_dragging)
        return;
    const QRectF bounds = boundingRect();
    const QPointF point = event->pos();
    // The rectangle stays inside the item: with an item width of 2592 and a rectangle width of
    // 800, x stays within 0 to 1792. If the rectangle is wider than the item, the outer max pins
    // it at 0.
    const qreal x = std::max<qreal>(
        0, std::min(point.x() - m_pressPoint.x() + m_visibleRect.x(), bounds.width() - m_visibleRect.width()));
    const qreal y = std::max<qreal>(
        0, std::min(point.y() - m_pressPoint.y() + m_visibleRect.y(), bounds.height() - m_visibleRect.height()));
    m_visibleRect.moveTopLeft(QPointF(x, y));
    // The press point moves with each step, so each move adds only the motion since the previous
    // one.
    m_pressPoint = point;
    update();
    emit Signal_SmallImgPos(m_visibleRect.topLeft(),
                            m_visibleRect.topLeft() + QPointF(m_visibleRect.width(), m_visibleRect.height()));
}

void GraphicsPixmapItemExSmall::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    // Ends the drag, so updates from the big view are taken again.
    m_dragging = false;
    m_lastPoint = event->pos();
}

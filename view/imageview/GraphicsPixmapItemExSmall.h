#pragma once

#include <QGraphicsPixmapItem>
#include <QObject>
#include <QPointF>
#include <QRectF>

// The navigator's thumbnail with the red rectangle of the area the image view shows;
// dragging the rectangle scrolls the view. Item coordinates are those of the image canvas.
class GraphicsPixmapItemExSmall : public QObject, public QGraphicsPixmapItem
{
    Q_OBJECT

public:
    explicit GraphicsPixmapItemExSmall(QGraphicsItem* parent = nullptr);

    QRectF visibleRect() const { return m_visibleRect; }
    bool dragging() const { return m_dragging; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    void Signal_SmallImgPos(QPointF posLT, QPointF posRB);

public slots:
    void solt_ShowImg(QPixmap& pixmap);
    void solt_BigImgPos(QPointF posLT, QPointF posRB);

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    QRectF m_visibleRect;
    QPointF m_pressPoint;
    QPointF m_lastPoint;
    bool m_dragging = false;
};

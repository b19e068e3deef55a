/*
 * Two graphics views work around one image. The main view fits the image item to its size, zooms
 * in fixed steps and reports the clamped visible part of the image. A small navigator view floats
 * over it as a child widget and shows a thumbnail. The main view sends its visible corners to the
 * thumbnail through Signal_BigImgPos. A drag in the thumbnail comes back through slot_SmallImgPos
 * and moves the scroll bars, which publish the corners again. fitToView rebuilds the scale from
 * the fit value and replays the remembered zoom steps, so a resize or a new image keeps the zoom
 * level.
 */
#include "view/imageview/GraphicsViewEx.h"

#include "view/imageview/GraphicsPixmapItemExBig.h"
#include "view/imageview/GraphicsPixmapItemExSmall.h"

#include <QBrush>
#include <QFont>
#include <QGraphicsScene>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// A zero-sized canvas or a view not laid out yet must not give a scale of 0 or infinity.
bool usableScale(double scale)
{
    return std::isfinite(scale) && scale > 0;
}

} // namespace

GraphicsTextItemEx::GraphicsTextItemEx(const QString& text, QGraphicsItem* parent)
    : QGraphicsTextItem(text, parent)
{
    // Keeps the label at its font size whatever the view's zoom; it stays hidden until
    // slot_ShowPos makes it visible.
    setFlag(ItemIgnoresTransformations);
    hide();
}

void GraphicsTextItemEx::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    // A gray box with a blue outline is drawn before the text, so the text lands on top of it.
    painter->setPen(Qt::blue);
    painter->setBrush(QBrush(Qt::gray, Qt::SolidPattern));
    painter->drawRect(boundingRect());
    QGraphicsTextItem::paint(painter, option, widget);
}

void GraphicsTextItemEx::slot_ShowPos(bool visible, QPoint textPos, QPointF movePos)
{
    setVisible(visible);
    // The text shows textPos as "x,y" and the placement comes separately from movePos, so a caller
    // may show one point and place the label at another.
    setPlainText(QStringLiteral("%1,%2").arg(textPos.x()).arg(textPos.y()));
    setPos(movePos);
}

GraphicsViewSmallEx::GraphicsViewSmallEx(QWidget* parent)
    : QGraphicsView(parent)
    , m_item(new GraphicsPixmapItemExSmall)
    , m_scene(new QGraphicsScene(this))
{
    setViewportUpdateMode(FullViewportUpdate);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setBackgroundBrush(QBrush(Qt::white, Qt::SolidPattern));
    setRenderHint(QPainter::Antialiasing);
    // The scene takes ownership of the parentless thumbnail item.
    m_scene->addItem(m_item);
    setScene(m_scene);
    resize(kWidth, kHeight);
}

void GraphicsViewSmallEx::setPixmap(QPixmap pixmap)
{
    m_item->setPixmap(pixmap);
    // The 0.15 is the item's own scale; boundingRect below is still in unscaled item coordinates,
    // and those are what the view scale fits.
    m_item->setScale(0.15);
    const QRectF bounds = m_item->boundingRect();
    m_scene->setSceneRect(bounds);
    setTransformationAnchor(AnchorViewCenter);
    QTransform t = transform();
    // Sets both scale factors back to 1 and keeps the other matrix entries, so repeated calls do
    // not compound the scale.
    setTransform(QTransform(1, t.m12(), t.m13(), t.m21(), 1, t.m23(), t.m31(), t.m32(), t.m33()));
    // Example: a 2000x1000 pixmap in the 220x130 view gives min(0.13, 0.11) = 0.11; a null pixmap
    // gives an infinite ratio, which usableScale rejects, so the scale stays 1.
    const double scale = std::min(height() / bounds.height(), width() / bounds.width());
    if (usableScale(scale))
        this->scale(scale, scale);
    const QRectF itemRect = m_item->sceneBoundingRect();
    // Places the item at half the room left in the view's width and height, offset by 30 and 20.
    m_item->setPos((width() - itemRect.width()) * 0.5 + 30, (height() - itemRect.height()) * 0.5 + 20);
}

void GraphicsViewSmallEx::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
}

GraphicsViewEx::GraphicsViewEx(QWidget* parent)
    : QGraphicsView(parent)
    , m_scene(new QGraphicsScene(this))
    , m_imageItem(new GraphicsPixmapItemExBig)
    , m_labelItem(new GraphicsTextItemEx(QStringLiteral("X,Y")))
    , m_navigator(nullptr)
{
    setViewportUpdateMode(FullViewportUpdate);
    setBackgroundBrush(QBrush(Qt::black, Qt::SolidPattern));
    setRenderHint(QPainter::Antialiasing);

    m_imageItem->setTransformationMode(Qt::SmoothTransformation);
    m_imageItem->setShapeMode(QGraphicsPixmapItem::BoundingRectShape);
    m_labelItem->setFont(QFont(QStringLiteral("Times"), 20, 75));
    m_labelItem->setDefaultTextColor(Qt::yellow);

    // The scene owns both items; the label stays hidden until a position report shows it.
    m_scene->addItem(m_imageItem);
    m_scene->addItem(m_labelItem);
    m_scene->setSceneRect(m_imageItem->boundingRect());
    setScene(m_scene);

    // As a child of this view the navigator floats over it; fitToView and publishVisibleRect place
    // it 30 pixels from the right edge and 10 from the top.
    m_navigator = new GraphicsViewSmallEx(this);

    GraphicsPixmapItemExSmall* thumbnail = m_navigator->thumbnailItem();
    connect(m_imageItem, &GraphicsPixmapItemExBig::Signal_SendImg, thumbnail, &GraphicsPixmapItemExSmall::solt_ShowImg);
    connect(this, &GraphicsViewEx::Signal_BigImgPos, thumbnail, &GraphicsPixmapItemExSmall::solt_BigImgPos);
    connect(thumbnail, &GraphicsPixmapItemExSmall::Signal_SmallImgPos, this, &GraphicsViewEx::slot_SmallImgPos);
    connect(m_imageItem, &GraphicsPixmapItemExBig::Signal_ShowPos, this, &GraphicsViewEx::slot_ShowPos);
    connect(this, &GraphicsViewEx::Signal_ItemTextPos, m_labelItem, &GraphicsTextItemEx::slot_ShowPos);
    connect(m_imageItem, &GraphicsPixmapItemExBig::Signal_ImgPos, this, &GraphicsViewEx::slot_ImgPos);
    // Any scroll, by the operator or by slot_SmallImgPos, republishes the visible corners.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &GraphicsViewEx::slot_VvalueChanged);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &GraphicsViewEx::slot_HvalueChanged);

    fitToView();
    m_labelItem->setPos(mapToScene(QPoint(10, 10)));
}

GraphicsViewEx::~GraphicsViewEx() = default;

void GraphicsViewEx::setPixmap(QPixmap image, bool drawRoi)
{
    // Only a changed image refits and refreshes the navigator; when setImage returns false the
    // view stays as it was.
    if (m_imageItem->setImage(std::move(image), drawRoi)) {
        fitToView();
        m_navigator->setPixmap(m_imageItem->pixmap());
    }
}

void GraphicsViewEx::resetImage()
{
    m_zoomSteps = 0;
    m_imageItem->clearImage();
}

void GraphicsViewEx::setRoiEditable(bool editable)
{
    m_imageItem->setRoiEditable(editable);
}

void GraphicsViewEx::resetScale()
{
    const QTransform t = transform();
    setTransform(QTransform(1, t.m12(), t.m13(), t.m21(), 1, t.m23(), t.m31(), t.m32(), t.m33()));
}

void GraphicsViewEx::fitToView()
{
    const QRectF bounds = m_imageItem->boundingRect();
    // Without a canvas (no image window yet) there is nothing to fit; a null scene
    // rectangle would let the hidden label item size the scene.
    const bool empty = m_imageItem->pixmap().isNull();
    m_scene->setSceneRect(empty ? QRectF(0, 0, 1, 1) : bounds);
    // Example: a 2000x1000 image in a 1000x800 view gives min(1000/2020, 800/1020) = min(0.495,
    // 0.784) = 0.495; the added 20 leaves a margin around the image.
    const double fit = std::min(width() / (bounds.width() + 20), height() / (bounds.height() + 20));
    // With no image or an unusable ratio, the previous fit scale is kept.
    if (!empty && usableScale(fit))
        m_fitScale = fit;
    setTransformationAnchor(AnchorViewCenter);
    resetScale();
    // resetScale followed by scale yields exactly the fit scale, whatever zoom was applied before.
    scale(m_fitScale, m_fitScale);
    m_currentScale = m_fitScale;
    m_navigator->move(width() - m_navigator->width() - 30, 10);
    // At the fit scale the whole image shows, so the navigator stays hidden until a zoom step.
    m_navigator->hide();
    m_imageItem->setThumbnailWanted(false);
    // Replays the remembered steps without counting them again.
    for (int i = 0; i < m_zoomSteps; ++i)
        zoomIn(true);
}

void GraphicsViewEx::zoomIn(bool replay)
{
    // Refuses only once the scale is above kMaxZoom, so the last allowed step can end slightly
    // above it.
    if (m_currentScale > kMaxZoom)
        return;
    if (!replay)
        ++m_zoomSteps;
    m_previousScale = m_currentScale;
    // scale() multiplies the transform, so the current factor is undone first and then the new one
    // is applied; for example, 0.495 becomes 0.595.
    scale(1 / m_currentScale, 1 / m_currentScale);
    m_currentScale += kZoomStep;
    scale(m_currentScale, m_currentScale);
    m_navigator->show();
    m_imageItem->setThumbnailWanted(true);
    // Makes resizeEvent skip its next refit, which would otherwise undo this step.
    m_zoomPending = true;
    publishVisibleRect();
}

bool GraphicsViewEx::zoomOut()
{
    // Already at or below the fit scale: the view refits and reports that it cannot zoom out
    // further.
    if (m_fitScale >= m_currentScale) {
        fitToView();
        return false;
    }
    --m_zoomSteps;
    m_previousScale = m_currentScale;
    scale(1 / m_currentScale, 1 / m_currentScale);
    const double next = m_previousScale - kZoomStep;
    m_currentScale = next;
    // The comparison is in truncated thousandths. From 0.695 the next value is 0.595; 595 > 495,
    // so the view scales. From 0.595 the next value is 0.495; 495 is not above 495, so the view
    // refits.
    if (int(next * 1000) > int(m_fitScale * 1000)) {
        scale(next, next);
        m_zoomPending = true;
        publishVisibleRect();
        return true;
    }
    fitToView();
    return false;
}

void GraphicsViewEx::zoomOriginal()
{
    m_zoomSteps = 0;
    fitToView();
}

void GraphicsViewEx::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    // Each resize refits unless a zoom step just ran; one resize consumes the flag.
    if (!m_zoomPending)
        fitToView();
    else
        m_zoomPending = false;
}

QPointF GraphicsViewEx::boundedScenePoint(QPointF point) const
{
    const QRectF bounds = m_imageItem->boundingRect();
    // Clamps the point into the image's bounding rectangle, so the navigator never receives
    // corners outside the image.
    point.setX(std::max(bounds.left(), std::min(point.x(), bounds.left() + bounds.width())));
    point.setY(std::max(bounds.top(), std::min(point.y(), bounds.top() + bounds.height())));
    return point;
}

void GraphicsViewEx::publishVisibleRect()
{
    int visibleWidth = width();
    int visibleHeight = height();
    // Visible scroll bars take part of the widget, so their size is taken off the far corner
    // before it is mapped.
    if (verticalScrollBar()->isVisible())
        visibleWidth -= verticalScrollBar()->width();
    if (horizontalScrollBar()->isVisible())
        visibleHeight -= horizontalScrollBar()->height();
    m_navigator->move(width() - m_navigator->width() - 30, 10);
    const QPointF bottomRight = boundedScenePoint(mapToScene(QPoint(visibleWidth, visibleHeight)));
    const QPointF topLeft = boundedScenePoint(mapToScene(QPoint(0, 0)));
    emit Signal_BigImgPos(topLeft, bottomRight);
}

void GraphicsViewEx::slot_VvalueChanged(int)
{
    publishVisibleRect();
}

void GraphicsViewEx::slot_HvalueChanged(int)
{
    publishVisibleRect();
}

void GraphicsViewEx::slot_ImgPos(QString pos)
{
    emit Signal_ImgPos(pos);
}

void GraphicsViewEx::slot_SmallImgPos(QPointF posLT, QPointF)
{
    // Only the top-left corner is used. Its transformed position becomes the scroll bar values,
    // which scroll the view and republish the corners.
    const QPointF mapped = transform().map(posLT);
    verticalScrollBar()->setValue(int(mapped.y()));
    horizontalScrollBar()->setValue(int(mapped.x()));
}

void GraphicsViewEx::slot_ShowPos(bool visible, QPoint pos)
{
    // The same point is passed as both text and placement, so the label shows the position where
    // it stands.
    emit Signal_ItemTextPos(visible, pos, QPointF(pos));
}

void GraphicsViewEx::mousePressEvent(QMouseEvent* event)
{
    QGraphicsView::mousePressEvent(event);
}

void GraphicsViewEx::mouseReleaseEvent(QMouseEvent* event)
{
    QGraphicsView::mouseReleaseEvent(event);
}

void GraphicsViewEx::mouseMoveEvent(QMouseEvent* event)
{
    QGraphicsView::mouseMoveEvent(event);
}

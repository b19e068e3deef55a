#pragma once

#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QString>

class GraphicsPixmapItemExBig;
class GraphicsPixmapItemExSmall;
class QGraphicsScene;

// The label beside the region's top-left corner while the operator presses on the image.
class GraphicsTextItemEx : public QGraphicsTextItem
{
    Q_OBJECT

public:
    explicit GraphicsTextItemEx(const QString& text, QGraphicsItem* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

public slots:
    void slot_ShowPos(bool visible, QPoint textPos, QPointF movePos);
};

// The navigator shown over the image view's top-right corner while zoomed in.
class GraphicsViewSmallEx : public QGraphicsView
{
    Q_OBJECT

public:
    static constexpr int kWidth = 220;
    static constexpr int kHeight = 130;

    explicit GraphicsViewSmallEx(QWidget* parent = nullptr);

    void setPixmap(QPixmap pixmap);
    GraphicsPixmapItemExSmall* thumbnailItem() const { return m_item; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    GraphicsPixmapItemExSmall* m_item;
    QGraphicsScene* m_scene;
};

// The image view of the device page: the selected group's image, zoom steps with a
// navigator, the pixel read-out and region editing.
class GraphicsViewEx : public QGraphicsView
{
    Q_OBJECT

public:
    static constexpr double kZoomStep = 0.1;
    static constexpr double kMaxZoom = 3.0;

    explicit GraphicsViewEx(QWidget* parent = nullptr);
    ~GraphicsViewEx() override;

    void setPixmap(QPixmap image, bool drawRoi);
    // The next image fits the view again and the zoom steps are forgotten.
    void resetImage();
    void setRoiEditable(bool editable);
    void zoomIn(bool replay = false);
    // False when the view went back to the fit scale.
    bool zoomOut();
    void zoomOriginal();
    void fitToView();

    double fitScale() const { return m_fitScale; }
    double currentScale() const { return m_currentScale; }
    int zoomSteps() const { return m_zoomSteps; }
    GraphicsPixmapItemExBig* imageItem() const { return m_imageItem; }
    GraphicsTextItemEx* labelItem() const { return m_labelItem; }
    GraphicsViewSmallEx* navigator() const { return m_navigator; }

signals:
    void Signal_ImgPos(QString pos);
    void Signal_BigImgPos(QPointF posLT, QPointF posRB);
    void Signal_ItemTextPos(bool visible, QPoint textPos, QPointF movePos);

public slots:
    void slot_VvalueChanged(int value);
    void slot_HvalueChanged(int value);
    void slot_ImgPos(QString pos);
    void slot_SmallImgPos(QPointF posLT, QPointF posRB);
    void slot_ShowPos(bool visible, QPoint pos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void publishVisibleRect();
    QPointF boundedScenePoint(QPointF point) const;
    // The transform with both scale factors back to 1.
    void resetScale();

    QGraphicsScene* m_scene;
    GraphicsPixmapItemExBig* m_imageItem;
    GraphicsTextItemEx* m_labelItem;
    GraphicsViewSmallEx* m_navigator;
    double m_fitScale = 1.0;
    double m_previousScale = 1.0;
    double m_currentScale = 1.0;
    bool m_zoomPending = false;
    int m_zoomSteps = 0;
};

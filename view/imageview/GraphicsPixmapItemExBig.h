#pragma once

#include <QGraphicsPixmapItem>
#include <QObject>
#include <QPen>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>

#include <memory>

class ImageSettingGroup;

// The image item of the image view: shows the selected group's image on a canvas of the
// image window's full size and lets the operator drag the group's region of interest.
// Item coordinates are sensor pixels.
class GraphicsPixmapItemExBig : public QObject, public QGraphicsPixmapItem
{
    Q_OBJECT

public:
    enum EditMode {
        None = 0,
        LeftEdge = 1,
        RightEdge = 2,
        TopEdge = 3,
        BottomEdge = 4,
        MoveAll = 5,
        TopLeft = 6,
        TopRight = 7,
        BottomLeft = 8,
        BottomRight = 9
    };

    static constexpr int kHitTolerance = 5;
    // Longest side of the navigator's thumbnail, in pixels.
    static constexpr int kThumbnailSide = 480;

    explicit GraphicsPixmapItemExBig(QGraphicsItem* parent = nullptr);
    ~GraphicsPixmapItemExBig() override;

    // Shows `image`; reads the image window from group 0 and the region from the selected
    // group. Returns whether the view should refit (once after clearImage).
    bool setImage(QPixmap image, bool drawRoi);
    void clearImage();

    void setRoiEditable(bool editable);
    // Whether the navigator shows the thumbnail: while it is hidden, new images do not
    // rebuild it; showing it again publishes the current picture at once.
    void setThumbnailWanted(bool wanted);
    bool roiEditable() const { return m_roiEditable; }

    QRect roi() const { return m_roi; }
    // The drawn edges: (left, top, right, bottom), right and bottom one past the last pixel.
    QRect drawnEdges() const;
    int editMode() const { return m_mode; }
    QSize imageSize() const { return QSize(m_imageWidth, m_imageHeight); }
    const QPixmap& shownImage() const { return m_image; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    void Signal_SendImg(QPixmap& pixmap);
    void Signal_ShowPos(bool visible, QPoint pos);
    void Signal_ImgPos(QString pos);

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private slots:
    void updateSelectRegion(int left, int top, int width, int height);

private:
    void drawRoi(QPainter* painter);
    void publishThumbnail();
    void updateCursor(const QPoint& point);
    void publishPosition(const QPointF& point);
    int hitTestRoi(const QPoint& point) const;
    void dragRoi(int x, int y);
    void moveRoi(const QPoint& point);
    void moveLeftEdge(int v);
    void moveRightEdge(int v);
    void moveTopEdge(int v);
    void moveBottomEdge(int v);
    void publishRoi(bool final);
    int snapToStep(int value, int step) const;
    // The held group while it is still the selected one; empty otherwise.
    std::shared_ptr<ImageSettingGroup> editedGroup() const;

    QPixmap m_image;
    bool m_pressed = false;
    QPoint m_pressPoint;
    QPoint m_currentPoint;
    int m_left = 0;
    int m_top = 0;
    int m_right = 0;
    int m_bottom = 0;
    bool m_roiEditable = true;
    QRect m_bounds;
    QRect m_roi;
    int m_mode = None;
    bool m_keep = false;
    QPoint m_origin;
    QPen m_pen;
    int m_pressX = 0;
    int m_pressY = 0;
    int m_pressWidth = 0;
    int m_pressHeight = 0;
    // Shared with the store, so a Clear of the store never leaves it dangling.
    std::shared_ptr<ImageSettingGroup> m_group;
    int m_stepX = 1;
    int m_stepY = 1;
    int m_stepWidth = 1;
    int m_stepHeight = 1;
    int m_minWidth = 0;
    int m_minHeight = 0;
    bool m_decodeOk = false;
    int m_imageWidth = -1;
    int m_imageHeight = -1;
    bool m_refitPending = false;
    bool m_drawRoi = true;
    // The navigator's picture is rebuilt only when the image or the region changed.
    bool m_thumbnailStale = true;
    bool m_thumbnailWanted = false;
};

#pragma once

#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

// One thumbnail of the image history. A null image is an empty slot.
class ImageWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ImageWidget(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    // The same, with the picture already scaled for a thumbnail of `scaledFor` (its image area).
    void setImage(const QImage& image, const QPixmap& scaled, const QSize& scaledFor);
    QImage image() const { return m_image; }
    const QPixmap& scaledImage() const { return m_scaled; }
    QSize scaledFor() const { return m_scaledFor; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected == 1; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect imageArea() const;
    QPainterPath outline() const;
    const QPixmap& frame();

    QImage m_image;
    int m_selected = 0;
    // The image scaled to the current size, made once per image and size, not per paint.
    QPixmap m_scaled;
    QSize m_scaledFor;
    // The band and the outline, drawn for m_frameSize, m_frameSelected and the pixel ratio
    // the pixmap carries.
    QPixmap m_frame;
    QSize m_frameSize;
    int m_frameSelected = -1;
};

// The history strip beside the image view: 20 thumbnails, newest on top. A click sends the
// thumbnail's image to the reader to be decoded again.
class ScrollImageWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kThumbnails = 20;

    explicit ScrollImageWidget(QWidget* parent = nullptr);

    void setImages(const QList<QImage>& images, int count);
    ImageWidget* thumbnail(int index) const;

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void ImageSelectSignal(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupScrollArea();
    void select(ImageWidget* thumbnail);
    static int sendImageJob(const QImage& image);
    static void sendImageDone(int result);

    QScrollArea* m_scrollArea = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QList<QImage> m_images;
};

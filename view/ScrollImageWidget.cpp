// Generated protocol headers first: they must not see X11's Success or glibc's major/minor.
#include "model/DeviceManager.h"

#include "view/ScrollImageWidget.h"

#include "model/TaskRunner.h"
#include "view/task/SettingGroupManager.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Width of the coloured band on the left, where the thumbnail's number is drawn.
constexpr int kBandWidth = 20;
// The picture area begins here, 5 px right of the band.
constexpr int kImageLeft = 25;
// Corner radius shared by the outline, its clip path and the frame's border.
constexpr int kRadius = 10;

} // namespace

ImageWidget::ImageWidget(QWidget* parent)
    : QWidget(parent)
{
}

void ImageWidget::setImage(const QImage& image)
{
    // Every result refills the strip; a picture it already shows keeps its scaled copy.
    if (image.cacheKey() == m_image.cacheKey() && !image.isNull())
        return;
    // A new picture drops the scaled copy, so paintEvent makes a fresh one for it.
    m_image = image;
    m_scaled = QPixmap();
    m_scaledFor = QSize();
    update();
}

// Takes a scaled copy made earlier by another slot; paintEvent throws it away if `scaledFor`
// differs from the current picture area.
void ImageWidget::setImage(const QImage& image, const QPixmap& scaled, const QSize& scaledFor)
{
    if (image.cacheKey() == m_image.cacheKey() && !image.isNull())
        return;
    m_image = image;
    m_scaled = scaled;
    m_scaledFor = scaledFor;
    update();
}

void ImageWidget::setSelected(bool selected)
{
    // Stored as 1 or 0; paintEvent and frame compare it with 1.
    m_selected = selected ? 1 : 0;
}

QRect ImageWidget::imageArea() const
{
    // A 5 px margin is left on the right: a width of 200 gives x from 25 with a width of 170.
    return QRect(kImageLeft, 0, width() - 30, height());
}

// Only the scaled picture is dropped here; frame() checks the size itself.
void ImageWidget::resizeEvent(QResizeEvent* event)
{
    m_scaled = QPixmap();
    m_scaledFor = QSize();
    QWidget::resizeEvent(event);
}

void ImageWidget::paintEvent(QPaintEvent*)
{
    // An empty slot draws nothing.
    if (m_image.isNull() || m_image.width() <= 0 || m_image.height() <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);

    const QRect area = imageArea();
    // A copy made for a different area size is stale and gets rebuilt below.
    if (m_scaledFor != area.size())
        m_scaled = QPixmap();
    if (m_scaled.isNull() && area.width() > 0 && area.height() > 0) {
        // A cheap cut to twice the size first: smoothing a 5-megapixel picture for a
        // thumbnail costs the GUI thread tens of milliseconds.
        const QImage rough = m_image.width() > 4 * area.width() && m_image.height() > 4 * area.height()
                                 ? m_image.scaled(area.size() * 2, Qt::KeepAspectRatio, Qt::FastTransformation)
                                 : m_image;
        // For example, 2592 x 1944 into 170 x 100: the fast step gives 267 x 200, and the smooth
        // step gives 133 x 100.
        m_scaled = QPixmap::fromImage(rough.scaled(area.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        m_scaledFor = area.size();
    }
    if (!m_scaled.isNull()) {
        QRect target(QPoint(0, 0), m_scaled.size());
        // The copy is centred in the area, so the leftover margins split evenly on both sides.
        target.moveCenter(area.center());
        // The picture is cut by the rounded outline only where it reaches into a corner.
        const bool inCorner = (target.left() < kRadius || target.right() >= width() - kRadius)
                              && (target.top() < kRadius || target.bottom() >= height() - kRadius);
        // Clipping happens only when both a horizontal and a vertical edge come within kRadius of
        // the widget's border; a full-height picture starting at x = 25 is drawn without a clip.
        if (inCorner) {
            painter.save();
            painter.setClipPath(outline());
            painter.drawPixmap(target, m_scaled);
            painter.restore();
        } else {
            painter.drawPixmap(target, m_scaled);
        }
    }
    // The cached frame goes over the picture. The number comes from the "_index_" property set by
    // setImages and is drawn black on a selected slot, white otherwise.
    painter.drawPixmap(0, 0, frame());
    painter.setPen(m_selected == 1 ? Qt::black : Qt::white);
    painter.drawText(QRect(0, 0, kBandWidth, height()), Qt::AlignCenter, property("_index_").toString());
}

QPainterPath ImageWidget::outline() const
{
    QPainterPath path;
    path.addRoundedRect(rect(), kRadius, kRadius);
    return path;
}

const QPixmap& ImageWidget::frame()
{
    // The band and the rounded outline change only with the size, the selection and the
    // screen's pixel ratio: drawn once for those, not with every picture that moves through.
    const qreal ratio = devicePixelRatioF();
    if (!m_frame.isNull() && m_frameSize == size() && m_frameSelected == m_selected
        && m_frame.devicePixelRatio() == ratio)
        return m_frame;
    m_frameSize = size();
    m_frameSelected = m_selected;

    // The pixmap is sized in device pixels: 200 x 100 at a ratio of 1.5 gives 300 x 150.
    m_frame = QPixmap(size() * ratio);
    m_frame.setDevicePixelRatio(ratio);
    m_frame.fill(Qt::transparent);
    QPainter painter(&m_frame);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // Clipping to the outline rounds the band's corners. It also cuts the outer half of the 5 px
    // pen, which is centred on the widget's edge.
    painter.setClipPath(outline());
    const QColor colour = m_selected == 1 ? QColor(169, 175, 92) : QColor(Qt::gray);
    painter.fillRect(QRect(0, 0, kBandWidth, height()), colour);
    painter.setPen(QPen(colour, 5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect(), kRadius, kRadius);
    return m_frame;
}

// Each slot is named video1, video2 and so on, and this widget filters its events to receive
// clicks; the content is given to the scroll area only after every slot is in its layout.
ScrollImageWidget::ScrollImageWidget(QWidget* parent)
    : QWidget(parent)
{
    setupScrollArea();
    raise();
    for (int i = 1; i <= kThumbnails; ++i) {
        auto* thumbnail = new ImageWidget(m_content);
        thumbnail->setObjectName(QStringLiteral("video%1").arg(i));
        thumbnail->installEventFilter(this);
        thumbnail->setFocusPolicy(Qt::StrongFocus);
        thumbnail->setMinimumHeight(100);
        m_layout->addWidget(thumbnail);
    }
    m_scrollArea->setWidget(m_content);
}

// The nesting runs from this widget's layout to a frame with 2 px margins, then to the scroll area
// and m_content; widgetResizable lets the content follow the area's size, and both scroll bars
// stay hidden.
void ScrollImageWidget::setupScrollArea()
{
    auto* frame = new QWidget(this);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(2, 2, 2, 2);
    m_scrollArea = new QScrollArea(frame);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setMouseTracking(true);
    m_scrollArea->setWidgetResizable(true);
    frameLayout->addWidget(m_scrollArea);
    m_content = new QWidget;
    m_layout = new QVBoxLayout(m_content);
    m_layout->setContentsMargins(5, 5, 5, 5);
    m_layout->setSpacing(5);
    auto* own = new QVBoxLayout(this);
    own->setContentsMargins(0, 0, 0, 0);
    own->addWidget(frame);
}

ImageWidget* ScrollImageWidget::thumbnail(int index) const
{
    // The layout holds only the thumbnails, in order; an index out of range yields null.
    QLayoutItem* item = m_layout->itemAt(index);
    return item ? qobject_cast<ImageWidget*>(item->widget()) : nullptr;
}

// The last image in the list is the newest and goes to slot 0, so slot i shows images[size - 1 -
// i].
void ScrollImageWidget::setImages(const QList<QImage>& images, int count)
{
    if (!m_images.isSharedWith(images))
        m_images = images;
    // Each new result moves every picture one thumbnail down: its scaled copy moves with it
    // instead of being made again.
    struct Scaled
    {
        QPixmap pixmap;
        QSize scaledFor;
    };
    // Scaled copies are keyed by each image's cacheKey, so a picture keeps its copy when it moves
    // to the next slot.
    QHash<qint64, Scaled> scaled;
    for (int slotIndex = 0; slotIndex < kThumbnails; ++slotIndex) {
        const ImageWidget* slot = thumbnail(slotIndex);
        if (!slot->image().isNull() && !slot->scaledImage().isNull())
            scaled.insert(slot->image().cacheKey(), Scaled{slot->scaledImage(), slot->scaledFor()});
    }
    // Each slot's minimum height is a tenth of this widget's: 800 px gives 80.
    const int minimum = height() / 10;
    int number = count;
    for (int slotIndex = 0; slotIndex < kThumbnails; ++slotIndex) {
        ImageWidget* slot = thumbnail(slotIndex);
        const int imageIndex = m_images.size() - 1 - slotIndex;
        slot->setMinimumHeight(minimum);
        slot->setSelected(slotIndex == 0);
        slot->update();
        if (imageIndex < 0) {
            slot->setImage(QImage());
            continue;
        }
        const QImage& image = m_images.at(imageIndex);
        // An unknown key gives an empty Scaled, a null pixmap with an invalid size, so that slot
        // scales its picture anew.
        const Scaled known = scaled.value(image.cacheKey());
        slot->setImage(image, known.pixmap, known.scaledFor);
        slot->setProperty("_index_", number);
        // Numbers count down from `count` and wrap from 1 to kThumbnails: with count 2, slots show
        // 2, 1, kThumbnails, kThumbnails - 1 and so on.
        number = number - 1 < 1 ? kThumbnails : number - 1;
    }
}

void ScrollImageWidget::resizeEvent(QResizeEvent* event)
{
    // Sets the same tenth-of-height minimum as setImages.
    if (m_layout->count() > 0) {
        for (int i = 0; i < kThumbnails; ++i)
            thumbnail(i)->setMinimumHeight(height() / 10);
    }
    QWidget::resizeEvent(event);
}

// Leaves exactly `chosen` selected and repaints every slot.
void ScrollImageWidget::select(ImageWidget* chosen)
{
    for (int i = 0; i < kThumbnails; ++i) {
        ImageWidget* slot = thumbnail(i);
        slot->setSelected(slot == chosen);
        slot->update();
    }
}

// Only slots that hold a picture react: a double click emits the slot's number, and a release
// selects the slot and sends its picture.
bool ScrollImageWidget::eventFilter(QObject* watched, QEvent* event)
{
    auto* thumbnail = qobject_cast<ImageWidget*>(watched);
    if (thumbnail && !thumbnail->image().isNull()) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            emit ImageSelectSignal(thumbnail->property("_index_").toInt());
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // Taken first: the events processed below may replace the history.
            const QImage image = thumbnail->image();
            select(thumbnail);
            // Runs pending events, the selection's repaint among them, before the task is queued.
            QApplication::processEvents();
            TaskRunner::Instance()->AddTask([image] { return sendImageJob(image); }, tr("Synchronizing..."),
                                            &ScrollImageWidget::sendImageDone);
        }
    }
    // The event is always passed on, so the thumbnail still receives it.
    return QWidget::eventFilter(watched, event);
}

// Hands the picture to the device manager together with the current setting group's parameter id;
// the result is always 0.
int ScrollImageWidget::sendImageJob(const QImage& image)
{
    model::DeviceManager::Instance()->SetExtraImage(image,
                                                    view::SettingGroupManager::Instance()->CurrentGroupParamId());
    return 0;
}

// Reports "Synchronizing OK" through the task runner's end signal once the job has run.
void ScrollImageWidget::sendImageDone(int)
{
    emit TaskRunner::Instance()->TaskEndSignal(tr("Synchronizing OK"), false);
}

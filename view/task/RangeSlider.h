/*
 * Declares the two-handle slider. Each handle keeps a value and a position, exposed as Qt
 * properties. The setters pull the other handle along so the lower never passes the upper, and a
 * signal goes out for each kind of change. Mouse handling, painting and tooltips are overridden,
 * while the pixel and value helpers stay private. m_pressedHandles holds a Handle, which the drag
 * and paint code test as bit flags.
 */
#pragma once

#include <QSlider>
#include <QString>

class QStyleOptionSlider;

namespace view {
namespace detail {

// A slider with a lower and an upper handle on one groove and a shaded span between them.
// The base slider's own value and position play no part.
class RangeSlider : public QSlider
{
    Q_OBJECT
    Q_PROPERTY(int minimumValue READ minimumValue WRITE setMinimumValue)
    Q_PROPERTY(int maximumValue READ maximumValue WRITE setMaximumValue)
    Q_PROPERTY(int minimumPosition READ minimumPosition WRITE setMinimumPosition)
    Q_PROPERTY(int maximumPosition READ maximumPosition WRITE setMaximumPosition)
    Q_PROPERTY(bool symmetricMoves READ symmetricMoves WRITE setSymmetricMoves)
    Q_PROPERTY(QString handleToolTip READ handleToolTip WRITE setHandleToolTip)

public:
    // Span sets both bits, so a test for either handle's bit is also true while the span is
    // dragged.
    enum Handle { NoHandle = 0, LowerHandle = 1, UpperHandle = 2, Span = LowerHandle | UpperHandle };

    explicit RangeSlider(QWidget* parent = nullptr);
    ~RangeSlider() override;

    int minimumValue() const { return m_minimumValue; }
    int maximumValue() const { return m_maximumValue; }
    int minimumPosition() const { return m_minimumPosition; }
    int maximumPosition() const { return m_maximumPosition; }
    bool symmetricMoves() const { return m_symmetricMoves; }
    QString handleToolTip() const { return m_handleToolTip; }

    void setMinimumPosition(int position);
    void setMaximumPosition(int position);
    void setPositions(int min, int max);
    // With symmetric moves on, dragging one handle moves the other the same distance the opposite
    // way.
    void setSymmetricMoves(bool symmetric) { m_symmetricMoves = symmetric; }
    // The text should carry a %1 placeholder, which receives the hovered handle's value.
    void setHandleToolTip(const QString& text) { m_handleToolTip = text; }

    int pressedHandles() const { return m_pressedHandles; }
    bool minimumOnTop() const { return m_minimumOnTop; }

public slots:
    void setMinimumValue(int min);
    void setMaximumValue(int max);
    void setValues(int min, int max);

signals:
    void minimumValueChanged(int min);
    void maximumValueChanged(int max);
    void valuesChanged(int min, int max);
    void minimumPositionChanged(int min);
    void maximumPositionChanged(int max);
    void positionsChanged(int min, int max);

protected slots:
    void onRangeChanged(int minimum, int maximum);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    virtual void initMinimumHandleOption(QStyleOptionSlider* option) const;
    virtual void initMaximumHandleOption(QStyleOptionSlider* option) const;

private:
    void orderAndBound(int a, int b, int& lo, int& hi) const;
    int pick(const QPoint& point) const;
    int valueOfPixel(int pixel) const;
    int pixelOfValue(int value) const;
    QRect handleRect(int position, int value) const;
    bool onHandle(const QPoint& point, int position, int value, QRect& rect) const;
    Handle handleAt(const QPoint& point, QRect& rect) const;

    int m_minimumValue = 0;
    // These match the base slider's default range; the constructor reloads them from minimum() and
    // maximum() anyway.
    int m_maximumValue = 99;
    int m_minimumPosition = 0;
    int m_maximumPosition = 99;
    bool m_symmetricMoves = false;
    QString m_handleToolTip;
    int m_pressedHandles = NoHandle;
    // Pixel distance from the grabbed point to the handle's leading edge, or to the span midpoint.
    int m_clickOffset = 0;
    // Position restored when the pointer leaves the allowed drag distance.
    int m_dragPosition = 0;
    // Half the span's width in positions, fixed when the span is grabbed.
    int m_halfSpan = 0;
    // Set in paintEvent from the last pressed handle and read by handleAt.
    bool m_minimumOnTop = false;
};

} // namespace detail
} // namespace view

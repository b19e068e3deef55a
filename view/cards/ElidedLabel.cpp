/*
 * Paints the label's text cut to the current content width with a trailing ellipsis, and lets
 * layouts shrink the label to about one character plus the ellipsis.
 */
#include "view/cards/ElidedLabel.h"

#include <QPainter>
#include <QStyle>

namespace view {

ElidedLabel::ElidedLabel(QWidget* parent)
    : QLabel(parent)
{
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QSize hint = QLabel::minimumSizeHint();
    const QMargins margins = contentsMargins();
    // The floor is one wide "W" and the ellipsis plus the side margins, so some text always shows;
    // the height stays the base label's.
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("W…")) + margins.left() + margins.right(),
                 hint.height());
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), shownText(),
                          foregroundRole());
}

} // namespace view

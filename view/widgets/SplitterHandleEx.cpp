/*
 * Tracks hover state and, while freeDrag is clear, consumes mouse moves heading towards the
 * guarded pane while passing other moves on to the splitter handle underneath, recording the
 * outcome in dragAllowed.
 */
#include "view/widgets/SplitterHandleEx.h"

#include <QEvent>
#include <QMouseEvent>

SplitterHandleEx::SplitterHandleEx()
    : QFrame(nullptr)
{
}

SplitterHandleEx::~SplitterHandleEx() = default;

bool SplitterHandleEx::event(QEvent* event)
{
    if (event->type() == QEvent::Enter)
        hovered = true;
    else if (event->type() == QEvent::Leave)
        hovered = false;
    return QFrame::event(event);
}

void SplitterHandleEx::mousePressEvent(QMouseEvent* event)
{
    // Ignored here, so the splitter handle underneath takes the press.
    QWidget::mousePressEvent(event);
}

void SplitterHandleEx::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint g = event->globalPos();
    if (freeDrag) {
        lastPos = g;
        dragAllowed = true;
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Example: guarded pane on the left and lastPos.x() at 100; a move to x = 98 heads towards it,
    // so it is accepted here and not passed on.
    const bool towardsGuardedPane = guardedPaneOnLeft ? g.x() <= lastPos.x() : g.x() >= lastPos.x();
    if (towardsGuardedPane) {
        dragAllowed = false;
        event->accept();
        return;
    }
    dragAllowed = true;
    QWidget::mouseMoveEvent(event);
}

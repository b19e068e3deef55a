/*
 * Base of the settings widgets; its event filter swallows wheel events and forwards every other
 * event to QWidget.
 */
#include "view/task/TaskWidget.h"

#include <QEvent>

namespace view {

TaskWidget::TaskWidget(QWidget* parent)
    : QWidget(parent)
{
}

TaskWidget::~TaskWidget() = default;

bool TaskWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true stops the wheel event there.
    if (event->type() == QEvent::Wheel)
        return true;
    return QWidget::eventFilter(watched, event);
}

} // namespace view

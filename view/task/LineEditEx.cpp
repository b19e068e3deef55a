#include "view/task/LineEditEx.h"

#include "model/TaskManager.h"
#include "view/task/SettingGroupManager.h"

#include <QFocusEvent>
#include <QMouseEvent>

namespace view {

LineEditEx::LineEditEx(QWidget* parent) : QLineEdit(parent) {}

void LineEditEx::focusOutEvent(QFocusEvent* event)
{
    // Only numbers fall back to the minimum; an emptied text field stays empty.
    if (text().isEmpty() && kind == QLatin1String("integer")) {
        const QString minText = QString::number(min);
        setText(minText);
        lastText = minText;
    }
    QLineEdit::focusOutEvent(event);
}

void LineEditEx::mousePressEvent(QMouseEvent* event)
{
    if (groupIndex >= 0 && event->button() == Qt::LeftButton) {
        SettingGroupManager::Instance()->SelectGroupAt(groupIndex);
        emit model::TaskManager::Instance()->Signal_UpdateImgShow(true, false);
    }
    QLineEdit::mousePressEvent(event);
}

} // namespace view

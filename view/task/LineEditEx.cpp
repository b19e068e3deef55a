/*
 * Gives the integer line edit its behaviour. On losing focus, an emptied integer field is refilled
 * with its minimum. A typed number can be clamped to the field's range. A left click on a field
 * tied to an image-settings group selects that group and asks the image display to redraw.
 */
#include "view/task/LineEditEx.h"

#include "model/TaskManager.h"
#include "view/task/SettingGroupManager.h"

#include <QFocusEvent>
#include <QMouseEvent>

namespace view {

LineEditEx::LineEditEx(QWidget* parent)
    : QLineEdit(parent)
{
}

void LineEditEx::focusOutEvent(QFocusEvent* event)
{
    // Only numbers fall back to the minimum; an emptied text field stays empty.
    if (text().isEmpty() && kind == QLatin1String("integer")) {
        const QString minText = QString::number(min);
        setText(minText);
        // lastText follows the refill, so the restored minimum counts as committed text: min 16
        // leaves "16" in both.
        lastText = minText;
    }
    QLineEdit::focusOutEvent(event);
}

void LineEditEx::clampIntoRange()
{
    bool isNumber = false;
    // A negative text fails to parse as unsigned, so it leaves the field untouched.
    const qulonglong number = text().toULongLong(&isNumber);
    if (!isNumber)
        return;
    if (min >= 0 && number < qulonglong(min))
        setText(QString::number(min));
    else if (max < 0 || number > qulonglong(max))
        setText(QString::number(max));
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

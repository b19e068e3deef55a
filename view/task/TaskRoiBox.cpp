#include "view/task/TaskRoiBox.h"

namespace view {

TaskRoiBox::TaskRoiBox(QWidget* parent) : TaskWidget(parent) {}

TaskRoiBox::~TaskRoiBox() = default;

void TaskRoiBox::setValue(QString text)
{
    Q_UNUSED(text)
}

} // namespace view

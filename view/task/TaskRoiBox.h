#pragma once

#include "view/task/TaskWidget.h"

namespace view {

// The region-of-interest settings widget. It owns an image-settings group; the image view
// tells it through valueChanged that a drag changed the region's fields.
class TaskRoiBox : public TaskWidget
{
    Q_OBJECT

public:
    explicit TaskRoiBox(QWidget* parent = nullptr);
    ~TaskRoiBox() override;

    void setValue(QString text) override;

signals:
    void valueChanged();
};

} // namespace view

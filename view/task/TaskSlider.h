#pragma once

#include "view/task/ITranslatable.h"
#include "view/task/TaskBase.h"
#include "view/task/TaskWidget.h"

#include <QSlider>

class QLabel;
class QSpinBox;

namespace view {

class XmlInterger;

// A slider that hands its position to a paired spin box whenever the mouse is released.
class SliderEx : public QSlider
{
    Q_OBJECT

public:
    explicit SliderEx(QWidget* parent = nullptr);

    QSpinBox* pairedSpinBox = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// An integer setting as a slider and a spin box showing the same number; the spin box's
// changes are committed.
class TaskSlider : public TaskWidget, public ITranslatable, public Task<TaskSlider>
{
    Q_OBJECT

public:
    TaskSlider(const TaskConfig& record, const model::TaskFunc& sink);

    void value(std::shared_ptr<XmlTypeBase>& out) override;
    // A number outside the range is ignored; nothing is sent.
    void setValue(QString text) override;
    void retranslate(int languageId) override;
    void setExpanded(bool, bool) override { }

    QLabel* label = nullptr;
    SliderEx* slider = nullptr;
    QSpinBox* spinBox = nullptr;

signals:
    void valueChanged() override;

private:
    void buildUi();
    void onValueChanged(int n);
};

// An integer setting as a spin box, committed when an edit finishes.
class TaskSpinBox : public TaskWidget, public ITranslatable, public Task<TaskSpinBox>
{
    Q_OBJECT

public:
    TaskSpinBox(const TaskConfig& record, const model::TaskFunc& sink);

    void value(std::shared_ptr<XmlTypeBase>& out) override;
    // A number outside the range is ignored; nothing is sent.
    void setValue(QString text) override;
    void retranslate(int languageId) override;
    void setExpanded(bool, bool) override { }

    QLabel* label = nullptr;
    QSpinBox* spinBox = nullptr;

signals:
    void valueChanged() override;

private:
    void buildUi();
    void onEditingFinished();
};

// The integer value of an integer setting; throws for a setting of another kind.
const XmlInterger& IntegerValueOf(const TaskConfig& record);

} // namespace view

#pragma once

#include "view/task/ITranslatable.h"
#include "view/task/TaskBase.h"
#include "view/task/TaskWidget.h"

#include <QIntValidator>

class QLabel;
class QLineEdit;

namespace view {

namespace detail {

class RangeSlider;

// An integer validator that refuses leading double zeros and a lone 0 outside the range.
class MyIntValidator : public QIntValidator
{
    Q_OBJECT

public:
    MyIntValidator(int bottom, int top, QObject* parent = nullptr);

    State validate(QString& text, int& position) const override;
    void fixup(QString& text) const override;
};

} // namespace detail

// A pair setting as a two-handle slider over the setting's range with an edit per number.
// A drag shows the numbers as it goes and commits once, when the handle is let go.
class TaskRangeSlider : public TaskWidget, public ITranslatable, public Task<TaskRangeSlider>
{
    Q_OBJECT

public:
    TaskRangeSlider(const TaskConfig& record, const model::TaskFunc& sink);
    ~TaskRangeSlider() override;

    void value(std::shared_ptr<XmlTypeBase>& out) override;
    // "lo,hi" as pushed by the reader: shown, bounded into the range, never sent back.
    void setValue(QString text) override;
    void retranslate(int languageId) override;
    void setExpanded(bool, bool) override { }

    detail::RangeSlider* rangeSlider = nullptr;
    QLabel* label = nullptr;
    QLineEdit* minEdit = nullptr;
    QLineEdit* maxEdit = nullptr;

signals:
    void valueChanged() override;

private:
    void buildUi();
    void onPositionsChanged(int min, int max);
    void onSliderReleased();
    void onMinEdited();
    void onMaxEdited();
    void announce(int min, int max);
};

} // namespace view

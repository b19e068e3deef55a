#pragma once

#include "model/TaskFunc.h"
#include "view/task/TaskConfig.h"

#include <memory>

namespace view {

class XmlTypeBase;

// The task part of a settings widget: the setting's record, the sink and the commit.
class TaskBase
{
public:
    explicit TaskBase(TaskConfig record);
    virtual ~TaskBase();

    // Sends the widget's current value to the reader; runs only through valueChanged.
    virtual void commit();
    // A new value object of the model value's kind holding the widget's state; containers
    // leave `out` empty.
    virtual void value(std::shared_ptr<XmlTypeBase>& out) = 0;
    // Emits the widget's Qt signal of the same name.
    virtual void valueChanged() = 0;
    virtual void setExpanded(bool expand, bool hide) = 0;

    void setTaskFunc(model::TaskFunc sink);

    TaskConfig config;
    model::TaskFunc taskFunc;

    TaskBase(const TaskBase&) = delete;
    TaskBase& operator=(const TaskBase&) = delete;
};

template <class X>
class Task : public TaskBase
{
public:
    Task(TaskConfig record, X* widget)
        : TaskBase(std::move(record))
        , owner(widget)
    {
    }

    X* owner;
};

} // namespace view

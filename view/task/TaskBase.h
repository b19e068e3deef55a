#pragma once

#include "model/TaskFunc.h"
#include "view/task/TaskConfig.h"

#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>

namespace view {

class XmlTypeBase;

// Thrown by a sink when the reader did not take the setting: the commit then puts the value
// it held before back in the model and in the widget, runs no capture or decode, and then
// calls `tell` (on the GUI thread) so the operator hears of it beside the value put back.
class SettingRefused : public std::runtime_error
{
public:
    explicit SettingRefused(const std::string& what, std::function<void()> tell = {})
        : std::runtime_error(what)
        , tell(std::move(tell))
    {
    }

    std::function<void()> tell;
};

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

protected:
    // Shows `held` (of the model value's kind) without sending it, after the reader refused
    // a commit. The default hands its text form to the widget's setValue.
    virtual void showHeld(const XmlTypeBase& held);

private:
    // False when the widget went while the value was on its way.
    bool send(const std::shared_ptr<XmlTypeBase>& fresh);

    // Values announced while a commit of this widget was still sending, oldest first.
    std::deque<std::shared_ptr<XmlTypeBase>> m_queued;
    bool m_sending = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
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

// The text form of `value` that the settings widgets' setValue reads.
QString ValueText(const XmlTypeBase& value);

} // namespace view

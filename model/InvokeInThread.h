#pragma once

#include <QEvent>

#include <functional>

class QThread;

namespace helper {

namespace detail {

// Carries a function object to another thread. Nobody handles the event: the target
// thread's event loop deletes it after delivery, and the destructor makes the call there.
class FunctorCallEvent : public QEvent
{
public:
    FunctorCallEvent(std::function<void()> function, QThread* targetThread);
    ~FunctorCallEvent() override;

    FunctorCallEvent(const FunctorCallEvent&) = delete;
    FunctorCallEvent& operator=(const FunctorCallEvent&) = delete;

private:
    std::function<void()> m_function;
    QThread* m_targetThread;
};

} // namespace detail

// Runs `function` on the event loop of `thread` (through the application object when
// `thread` is the GUI thread). The call is dropped with a warning when the thread has no
// event dispatcher or the event is destroyed on another thread.
void InvokeInThread(QThread* thread, std::function<void()> function);

} // namespace helper

/*
 * Delivers a function call to another thread's event loop by wrapping it in an event that no
 * object handles. InvokeInThread picks a receiver living on the target thread and posts the event
 * to it. Once the loop has dispatched the event, Qt deletes it on that thread, and the event's
 * destructor runs the function, logging any exception it throws.
 */
#include "model/InvokeInThread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <exception>

namespace helper {

namespace detail {

FunctorCallEvent::FunctorCallEvent(std::function<void()> function, QThread* targetThread)
    : QEvent(QEvent::None)
    , m_function(std::move(function))
    , m_targetThread(targetThread)
{
}

FunctorCallEvent::~FunctorCallEvent()
{
    // The call is made only on the thread the event was addressed to; deleting the event anywhere
    // else drops the call.
    if (QThread::currentThread() != m_targetThread) {
        qWarning() << "Dropping a functor call destined for thread" << m_targetThread;
        return;
    }
    if (!m_function)
        return;
    try {
        m_function();
    } catch (const std::exception& e) {
        qWarning() << "A posted functor call threw an exception:" << e.what();
    } catch (...) {
        qWarning() << "A posted functor call threw an unknown exception";
    }
}

} // namespace detail

void InvokeInThread(QThread* thread, std::function<void()> function)
{
    QObject* target = nullptr;
    QCoreApplication* app = QCoreApplication::instance();
    if (thread && app && thread == app->thread())
        target = app;
    else if (thread)
        target = QAbstractEventDispatcher::instance(thread);

    if (!target) {
        // Posting to nobody would make Qt delete the event here, on the wrong thread.
        qWarning() << "Dropping a functor call destined for thread" << thread;
        return;
    }
    QCoreApplication::postEvent(target, new detail::FunctorCallEvent(std::move(function), target->thread()),
                                Qt::NormalEventPriority);
}

} // namespace helper

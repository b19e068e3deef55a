#include "model/ThreadStart.h"

#include <QSemaphore>
#include <QThread>

#include <memory>

namespace model {

void StartWithEventDispatcher(QThread& thread)
{
    // A thread emits started() after it has made its event dispatcher.
    auto ready = std::make_shared<QSemaphore>();
    const QMetaObject::Connection connection = QObject::connect(
        &thread, &QThread::started, &thread, [ready] { ready->release(); }, Qt::DirectConnection);
    thread.start(QThread::InheritPriority);
    // A thread that could not be made never starts; its start has logged why.
    if (!ready->tryAcquire(1, 30000) || !thread.eventDispatcher())
        qWarning("thread %s started without an event dispatcher", qPrintable(thread.objectName()));
    QObject::disconnect(connection);
}

} // namespace model

#pragma once

#include <QMetaMethod>
#include <QSignalSpy>

// A QSignalSpy that records on the thread that made it (the test thread). A plain spy
// appends on the thread that emits, so for a signal of a worker thread the test would read
// the list while that thread writes it. This one takes the signal queued: recording and
// reading both happen on the test thread, whose event loop wait() and QTRY_* run.
class QueuedSignalSpy : public QSignalSpy
{
public:
    template <typename Func>
    QueuedSignalSpy(const typename QtPrivate::FunctionPointer<Func>::Object* sender, Func signal)
        : QSignalSpy(sender, signal)
    {
        // QSignalSpy records through the first method after QObject's; that connection is
        // made again, queued.
        const QMetaMethod method = QMetaMethod::fromSignal(signal);
        QObject::disconnect(sender, method, this, QMetaMethod());
        QMetaObject::connect(sender, method.methodIndex(), this, QObject::staticMetaObject.methodCount(),
                             Qt::QueuedConnection);
    }
};

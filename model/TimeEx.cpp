/*
 * Stops the timer before the on-stop function runs; that function's exceptions are logged and
 * swallowed, so signal_timerStopped is emitted in every case.
 */
#include "model/TimeEx.h"

#include <QDebug>

#include <exception>

TimeEx::TimeEx(QObject* parent)
    : QTimer(parent)
{
}

void TimeEx::StopAndNotify(bool runOnStop)
{
    stop();
    if (runOnStop && onStop) {
        try {
            onStop();
        } catch (const std::exception& e) {
            qWarning() << "On-stop step of" << objectName() << "failed:" << e.what();
        } catch (...) {
            qWarning() << "On-stop step of" << objectName() << "failed with an unknown exception";
        }
    }
    emit signal_timerStopped();
}

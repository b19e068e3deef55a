#pragma once

#include <QTimer>

#include <functional>

// A collector job's timer; lives in the job's thread, so starting and stopping it
// always happens there.
class TimeEx : public QTimer
{
    Q_OBJECT

public:
    explicit TimeEx(QObject* parent = nullptr);

    std::function<void()> onStop;

public slots:
    void StopAndNotify(bool runOnStop);

signals:
    void signal_timerStopped();
};

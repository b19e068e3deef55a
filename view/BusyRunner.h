#pragma once

#include "view/ProgressDialogEx.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <type_traits>

class QThread;
class QWidget;

namespace view {

// Runs one long operation behind a modal busy dialog: the job is posted to the worker
// thread, and the dialog closes when the sender emits its finished signal (accepted, or for
// a bool signal accepted on true and rejected on false) or gives up after the time-out.
// The finished signal is connected before the job is posted and disconnected after the run,
// and it counts only once the run's own job has started: a signal still on its way from an
// earlier job that outlived its dialog never closes a later run's dialog. Call on the GUI
// thread only.
class BusyRunner
{
public:
    BusyRunner(QWidget* dialogParent, QThread* workThread);

    void setTimeout(int milliseconds);
    int timeout() const { return m_timeoutMs; }

    // The window has closed: from now on a run returns false at once, without posting its
    // job or showing a dialog. A timer that fires in the instant of closing would otherwise
    // start a run whose modal loop keeps the program alive until the job ends.
    void refuseNewRuns() { m_refusing = true; }

    // True exactly when the dialog was accepted before the time-out.
    template <class Sender, class SignalOwner>
    bool run(Sender* sender, void (SignalOwner::*finished)(), std::function<void()> job, const QString& text)
    {
        static_assert(std::is_base_of<SignalOwner, Sender>::value, "the signal must belong to the sender");
        return runWith(std::move(job), text, Mode::TimeOut, [sender, finished](const Gate& gate) {
            return QObject::connect(sender, finished, gate.dialog, [gate] { gate.close(true); });
        });
    }

    template <class Sender, class SignalOwner>
    bool runForResult(Sender* sender, void (SignalOwner::*finished)(bool), std::function<void()> job,
                      const QString& text)
    {
        static_assert(std::is_base_of<SignalOwner, Sender>::value, "the signal must belong to the sender");
        return runWith(std::move(job), text, Mode::TimeOut, connectResult(sender, finished));
    }

    // A transfer to or from the reader: it may take longer than any fixed time-out, and the
    // socket's own time-outs bound it, so the dialog waits for the job itself. The job emits
    // its signal before it returns; a job that returns without it has failed.
    template <class Sender, class SignalOwner>
    bool runTransfer(Sender* sender, void (SignalOwner::*finished)(bool), std::function<void()> job,
                     const QString& text)
    {
        static_assert(std::is_base_of<SignalOwner, Sender>::value, "the signal must belong to the sender");
        return runWith(std::move(job), text, Mode::UntilJobReturns, connectResult(sender, finished));
    }

    // One run's view of its dialog, shared with the job and the signal handler. Touched on
    // the GUI thread only; the job merely carries a reference.
    struct RunState
    {
        QPointer<ProgressDialogEx> dialog;
        bool started = false;
        bool finished = false;
    };
    struct Gate
    {
        ProgressDialogEx* dialog;
        std::shared_ptr<RunState> state;
        // Closes the dialog for the run's own signal; ignores one that came before its job.
        void close(bool accepted) const;
    };

private:
    enum class Mode { TimeOut, UntilJobReturns };

    template <class Sender, class SignalOwner>
    static std::function<QMetaObject::Connection(const Gate&)> connectResult(Sender* sender,
                                                                             void (SignalOwner::*finished)(bool))
    {
        // The dialog is the context: a result still queued when the run ends dies with it.
        return [sender, finished](const Gate& gate) {
            return QObject::connect(sender, finished, gate.dialog, [gate](bool ok) { gate.close(ok); });
        };
    }

    bool runWith(std::function<void()> job, const QString& text, Mode mode,
                 const std::function<QMetaObject::Connection(const Gate&)>& connectFinished);

    QPointer<QWidget> m_parent;
    QThread* m_workThread;
    int m_timeoutMs = ProgressDialogEx::kDefaultTimeoutMs;
    bool m_refusing = false;
};

} // namespace view

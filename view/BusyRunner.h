#pragma once

#include "view/ProgressDialogEx.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <type_traits>

class QThread;
class QWidget;

namespace view {

// Runs one long operation behind a modal busy dialog: the job is posted to the worker
// thread, and the dialog closes when the sender emits its finished signal (accepted, or for
// a bool signal accepted on true and rejected on false) or gives up after the time-out.
// The finished signal is connected before the job is posted and disconnected after the run,
// so a signal emitted after the run reaches nothing. Call on the GUI thread only.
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
        return runWith(std::move(job), text, [sender, finished](ProgressDialogEx* dialog) {
            return QObject::connect(sender, finished, dialog, &QDialog::accept);
        });
    }

    template <class Sender, class SignalOwner>
    bool runForResult(Sender* sender, void (SignalOwner::*finished)(bool), std::function<void()> job,
                      const QString& text)
    {
        static_assert(std::is_base_of<SignalOwner, Sender>::value, "the signal must belong to the sender");
        return runWith(std::move(job), text, [sender, finished](ProgressDialogEx* dialog) {
            // The dialog is the context: a result still queued when the run ends dies with it.
            return QObject::connect(sender, finished, dialog, [dialog](bool ok) {
                if (ok)
                    dialog->accept();
                else
                    dialog->reject();
            });
        });
    }

private:
    bool runWith(std::function<void()> job, const QString& text,
                 const std::function<QMetaObject::Connection(ProgressDialogEx*)>& connectFinished);

    QPointer<QWidget> m_parent;
    QThread* m_workThread;
    int m_timeoutMs = ProgressDialogEx::kDefaultTimeoutMs;
    bool m_refusing = false;
};

} // namespace view

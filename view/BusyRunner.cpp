/*
 * Implements BusyRunner's one run. It creates the dialog, connects the caller's finished signal
 * through a Gate, posts the job to the worker thread and enters the modal loop. Afterwards it
 * drops that connection and deletes the dialog. A RunState shared by the Gate, the job and the
 * GUI-thread callbacks records when the job has started and when the dialog was closed, and close
 * acts only between those two points.
 */
#include "view/BusyRunner.h"

#include "model/InvokeInThread.h"
#include "model/TaskManager.h"

#include <QCoreApplication>
#include <QThread>

#include <exception>

namespace view {

namespace {

// Posted to the GUI thread's queue, behind everything the worker emitted before.
void onGuiThread(std::function<void()> f)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(f), Qt::QueuedConnection);
}

} // namespace

void BusyRunner::Gate::close(bool accepted) const
{
    // Acts once per run, only after the start mark has run on the GUI thread, and not after the
    // dialog is gone.
    if (!state->started || state->finished || !state->dialog)
        return;
    state->finished = true;
    if (accepted)
        state->dialog->accept();
    else
        state->dialog->reject();
}

BusyRunner::BusyRunner(QWidget* dialogParent, QThread* workThread)
    : m_parent(dialogParent)
    , m_workThread(workThread)
{
}

void BusyRunner::setTimeout(int milliseconds)
{
    m_timeoutMs = milliseconds;
}

bool BusyRunner::runWith(std::function<void()> job, const QString& text, Mode mode,
                         const std::function<QMetaObject::Connection(const Gate&)>& connectFinished)
{
    if (m_refusing)
        return false;
    // Owned here, but guarded: the parent may take it along if it goes during the run.
    QPointer<ProgressDialogEx> dialog = new ProgressDialogEx(text, m_parent.data(), Qt::FramelessWindowHint);
    dialog->setTimeout(m_timeoutMs);
    applyBusyAppearance(dialog, text, model::TaskManager::Instance()->font);

    auto state = std::make_shared<RunState>();
    state->dialog = dialog;
    // Connected before the job is posted, so a signal the job emits at once is not lost.
    const QMetaObject::Connection finished = connectFinished(Gate{dialog, state});
    // In UntilJobReturns mode the job's return rejects the dialog; if the signal closed it first,
    // that close does nothing.
    const bool failOnReturn = mode == Mode::UntilJobReturns;
    helper::InvokeInThread(m_workThread, [job = std::move(job), state, failOnReturn] {
        // Whatever the job emits is queued behind this mark.
        onGuiThread([state] { state->started = true; });
        try {
            job();
        } catch (const std::exception& e) {
            qWarning("Unexpected behavior : %s", e.what());
        }
        if (failOnReturn)
            onGuiThread([state] { Gate{state->dialog, state}.close(false); });
    });
    // If the parent already deleted the dialog, the exec path gives 0, which is not Accepted.
    const int result = mode == Mode::TimeOut ? dialog->execWithTimeout() : (dialog ? dialog->exec() : 0);
    QObject::disconnect(finished);
    // Deleting a null QPointer's data does nothing, so a dialog the parent took along is not freed
    // twice.
    delete dialog.data();
    return result == QDialog::Accepted;
}

} // namespace view

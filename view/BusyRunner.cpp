#include "view/BusyRunner.h"

#include "model/InvokeInThread.h"
#include "model/TaskManager.h"

#include <QThread>


namespace view {

BusyRunner::BusyRunner(QWidget* dialogParent, QThread* workThread)
    : m_parent(dialogParent)
    , m_workThread(workThread)
{
}

void BusyRunner::setTimeout(int milliseconds)
{
    m_timeoutMs = milliseconds;
}

bool BusyRunner::runWith(std::function<void()> job, const QString& text,
                         const std::function<QMetaObject::Connection(ProgressDialogEx*)>& connectFinished)
{
    if (m_refusing)
        return false;
    // Owned here, but guarded: the parent may take it along if it goes during the run.
    QPointer<ProgressDialogEx> dialog = new ProgressDialogEx(text, m_parent.data(), Qt::FramelessWindowHint);
    dialog->setTimeout(m_timeoutMs);
    applyBusyAppearance(dialog, text, model::TaskManager::Instance()->font);

    const QMetaObject::Connection finished = connectFinished(dialog);
    helper::InvokeInThread(m_workThread, std::move(job));
    const int result = dialog->execWithTimeout();
    QObject::disconnect(finished);
    delete dialog.data();
    return result == QDialog::Accepted;
}

} // namespace view

#include "view/task/DeviceJob.h"

#include "model/DeviceManager.h"
#include "model/InvokeInThread.h"
#include "model/TaskManager.h"

#include <QCoreApplication>
#include <QPointer>

#include <memory>

namespace view {

namespace {

// Travels with the job and dies with it, whether the job ran or was dropped: a dialog still
// open then is closed, so a job that ends without its finishing signal cannot leave the
// operator behind a dialog that never goes.
class DialogCloser
{
public:
    explicit DialogCloser(ProgressDialogEx* dialog)
        : m_dialog(dialog)
    {
    }

    ~DialogCloser()
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        // The pointer is only read on the GUI thread, where the dialog lives.
        QPointer<ProgressDialogEx> dialog = m_dialog;
        QMetaObject::invokeMethod(
            app,
            [dialog] {
                if (dialog && dialog->isVisible())
                    dialog->reject();
            },
            Qt::QueuedConnection);
    }

    DialogCloser(const DialogCloser&) = delete;
    DialogCloser& operator=(const DialogCloser&) = delete;

private:
    QPointer<ProgressDialogEx> m_dialog;
};

} // namespace

namespace detail {

bool RunBusyDialog(QThread* thread, QWidget* parent,
                   const std::function<QMetaObject::Connection(ProgressDialogEx*)>& connectFinished,
                   std::function<void()> job, const std::string& label)
{
    const QString text = QString::fromUtf8(label.data(), int(label.size()));
    // Owned here, but guarded: the parent may take it along if it goes during the run.
    QPointer<ProgressDialogEx> dialog = new ProgressDialogEx(text, parent, Qt::FramelessWindowHint);
    const QFont& font = model::TaskManager::Instance()->font;
    applyBusyAppearance(dialog, text, font);
    dialog->setFont(font);

    const QMetaObject::Connection finished = connectFinished(dialog);
    auto closer = std::make_shared<DialogCloser>(dialog);
    helper::InvokeInThread(thread, [job = std::move(job), closer]() {
        if (job)
            job();
    });
    closer.reset();
    const int result = dialog->exec();
    QObject::disconnect(finished);
    delete dialog.data();
    return result == QDialog::Accepted;
}

} // namespace detail

std::function<void()> BindDoTask(model::DeviceManager* manager, const model::TaskFunc& sink,
                                 const std::string& fragment, bool capture, bool decode)
{
    return [manager, sink = model::TaskFunc(sink), fragment = std::string(fragment), capture, decode]() mutable {
        manager->DoTask(sink, fragment, capture, decode);
    };
}

} // namespace view

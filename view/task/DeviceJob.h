#pragma once

#include "model/TaskFunc.h"
#include "view/ProgressDialogEx.h"

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <string>
#include <type_traits>

class QThread;
class QWidget;

namespace model {
class DeviceManager;
}

namespace view {

namespace detail {
bool RunBusyDialog(QThread* thread, QWidget* parent,
                   const std::function<QMetaObject::Connection(ProgressDialogEx*)>& connectFinished,
                   std::function<void()> job, const std::string& label);
}

// Runs `job` on `thread` behind the settings' busy dialog, which closes when `sender` emits
// `finished`, or when the job has ended or been dropped without it. There is no time limit
// and no way for the operator to close it. True when `finished` closed it.
template <class Sender, class SignalOwner>
bool RunWithBusyDialog(QThread* thread, QWidget* parent, Sender* sender, void (SignalOwner::*finished)(),
                       std::function<void()> job, const std::string& label)
{
    static_assert(std::is_base_of<SignalOwner, Sender>::value, "the signal must belong to the sender");
    return detail::RunBusyDialog(
        thread, parent,
        [sender, finished](ProgressDialogEx* dialog) {
            return QObject::connect(sender, finished, dialog, &QDialog::accept);
        },
        std::move(job), label);
}

// The device job of a setting that captures or decodes: sends `fragment` through `sink`,
// then acquires and decodes as asked, on the manager's connection.
std::function<void()> BindDoTask(model::DeviceManager* manager, const model::TaskFunc& sink,
                                 const std::string& fragment, bool capture, bool decode);

} // namespace view

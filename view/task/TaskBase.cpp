#include "view/task/TaskBase.h"

#include "model/DeviceManager.h"
#include "model/TaskManager.h"
#include "view/task/DeviceJob.h"
#include "view/task/SettingsActivity.h"
#include "view/task/TaskWidget.h"
#include "view/task/XmlFragment.h"
#include "view/task/XmlTypeBase.h"

#include <QCoreApplication>
#include <QDebug>
#include <QStringList>

#include <atomic>
#include <exception>

namespace view {

TaskBase::TaskBase(TaskConfig record)
    : config(std::move(record))
{
}

TaskBase::~TaskBase() = default;

void TaskBase::setTaskFunc(model::TaskFunc sink)
{
    taskFunc = std::move(sink);
}

void TaskBase::commit()
{
    SettingsActivity::Scope busy;

    // Taken before any event is processed: a key handled meanwhile announces a value of its
    // own, and this announcement must still send the value it was made for.
    std::shared_ptr<XmlTypeBase> fresh;
    value(fresh);
    // A setting without a value has nothing to send.
    if (!config.value || !fresh) {
        qWarning().noquote() << "Setting" << config.xpath << "has no value to send";
        return;
    }
    m_queued.push_back(std::move(fresh));
    // A commit of this widget is still on the stack: it sends this value after its own.
    if (m_sending)
        return;
    m_sending = true;
    const std::weak_ptr<bool> alive = m_alive;
    QCoreApplication::processEvents();
    if (alive.expired())
        return;
    while (!m_queued.empty()) {
        const std::shared_ptr<XmlTypeBase> next = m_queued.front();
        m_queued.pop_front();
        if (!send(next))
            return;
    }
    m_sending = false;
}

bool TaskBase::send(const std::shared_ptr<XmlTypeBase>& fresh)
{
    const QVariant held = config.value->toVariant();
    QString xml;
    // A widget value of another kind than the model's is refused and the model kept.
    try {
        config.value->assign(fresh.get());
    } catch (const std::exception& e) {
        qWarning().noquote() << "Setting" << config.xpath << "not sent:" << e.what();
        return true;
    }
    WriteXmlFragment(config.xpath, config.value.get(), xml);
    qDebug().noquote() << xml;
    const std::string bytes = xml.toUtf8().toStdString();

    const std::weak_ptr<bool> alive = m_alive;
    bool refused = false;
    std::function<void()> tell;
    if (config.capture || config.decode) {
        QCoreApplication::processEvents();
        if (alive.expired())
            return false;
        // The device job runs the sink on the settings worker; a refusal there ends the job
        // before its capture and decode, and is read here once the dialog has closed (the job
        // has ended by then, whichever way the dialog closed).
        struct Refusal
        {
            std::atomic<bool> refused{false};
            std::function<void()> tell;
        };
        auto refusal = std::make_shared<Refusal>();
        model::TaskFunc sink = [inner = taskFunc, refusal](const std::string& fragment) {
            try {
                inner(fragment);
            } catch (const SettingRefused& e) {
                refusal->tell = e.tell;
                refusal->refused = true;
                throw;
            }
        };
        model::DeviceManager* device = model::DeviceManager::Instance();
        model::TaskManager* tasks = model::TaskManager::Instance();
        RunWithBusyDialog(&tasks->workerThread, tasks->mainWindow, device, &model::DeviceManager::Signal_DoTask,
                          BindDoTask(device, sink, bytes, config.capture, config.decode),
                          QObject::tr("configure ...").toUtf8().toStdString());
        if (alive.expired())
            return false;
        refused = refusal->refused;
        if (refused)
            tell = refusal->tell;
    } else if (taskFunc) {
        try {
            taskFunc(bytes);
        } catch (const SettingRefused& e) {
            refused = true;
            tell = e.tell;
        }
        if (alive.expired())
            return false;
    }
    if (refused) {
        config.value->fromVariant(held);
        // A later value still queued is sent next and shown already.
        if (m_queued.empty())
            showHeld(*config.value);
        if (tell)
            tell();
    }
    return true;
}

void TaskBase::showHeld(const XmlTypeBase& held)
{
    if (auto* widget = dynamic_cast<TaskWidget*>(this))
        widget->setValue(ValueText(held));
}

QString ValueText(const XmlTypeBase& value)
{
    if (const auto* boolean = dynamic_cast<const XmlBoolean*>(&value))
        return boolean->value() ? QStringLiteral("1") : QStringLiteral("0");
    if (const auto* list = dynamic_cast<const XmlList*>(&value)) {
        QStringList ids;
        for (const QVariant& entry : list->entries())
            ids << entry.toString();
        return ids.join(QStringLiteral("&&"));
    }
    if (const auto* base64 = dynamic_cast<const XmlBase64String*>(&value))
        return QString::fromLatin1(base64->data());
    if (const auto* box = dynamic_cast<const XmlBox*>(&value)) {
        const QRect& r = box->rect();
        return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    if (const auto* pair = dynamic_cast<const XmlPair*>(&value))
        return QStringLiteral("%1,%2").arg(pair->first()).arg(pair->second());
    return value.toVariant().toString();
}

} // namespace view

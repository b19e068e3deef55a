#include "view/task/TaskBase.h"

#include "view/task/XmlFragment.h"
#include "view/task/XmlTypeBase.h"

#include <QCoreApplication>
#include <QDebug>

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
    QCoreApplication::processEvents();

    QString xml;
    {
        std::shared_ptr<XmlTypeBase> fresh;
        value(fresh);
        // A setting without a value has nothing to send; a widget value of another kind
        // than the model's is refused and the model kept.
        if (!config.value || !fresh) {
            qWarning().noquote() << "Setting" << config.xpath << "has no value to send";
            return;
        }
        try {
            config.value->assign(fresh.get());
        } catch (const std::exception& e) {
            qWarning().noquote() << "Setting" << config.xpath << "not sent:" << e.what();
            return;
        }
        WriteXmlFragment(config.xpath, config.value.get(), xml);
    }
    qDebug().noquote() << xml;
    if (taskFunc)
        taskFunc(xml.toUtf8().toStdString());
}

} // namespace view

#include "view/task/TaskContainers.h"

#include <QToolButton>

namespace view {

TaskExpander::TaskExpander(const TaskConfig& record, QWidget* parent)
    : ControlCustomExpander(record.name, parent, true)
    , Task<TaskExpander>(record, this)
{
    connect(this, &TaskExpander::valueChanged, this, [this] { commit(); }, Qt::DirectConnection);
    addTranslation(0, record.name);
    addTranslation(1, record.cname);
    setObjectName(record.xpath);
}

void TaskExpander::retranslate(int languageId)
{
    const auto caption = translations.find(languageId);
    if (caption != translations.end())
        headerButton->setText(caption->second);
}

void TaskExpander::value(std::shared_ptr<XmlTypeBase>&) {}

void TaskExpander::setExpanded(bool expand, bool hide)
{
    ControlCustomExpander::setExpanded(expand, hide);
}

TaskGroupBox::TaskGroupBox(const TaskConfig& record)
    : QGroupBox(nullptr)
    , Task<TaskGroupBox>(record, this)
{
    connect(this, &TaskGroupBox::valueChanged, this, [this] { commit(); }, Qt::DirectConnection);
    addTranslation(0, record.name);
    addTranslation(1, record.cname);
    setObjectName(record.xpath);
}

void TaskGroupBox::retranslate(int languageId)
{
    const auto caption = translations.find(languageId);
    if (caption != translations.end())
        setTitle(caption->second);
}

void TaskGroupBox::value(std::shared_ptr<XmlTypeBase>&) {}

void TaskGroupBox::setExpanded(bool, bool)
{
    updateGeometry();
    ExpandParentContainer(parentContainer);
}

} // namespace view

/*
 * Implements the two container settings, a collapsible section and a framed group box, each set up
 * from its record and retitled from its translations by language id. Neither holds a value, so
 * value leaves its output untouched.
 */
#include "view/task/TaskContainers.h"

#include "view/task/TaskWidgetSupport.h"

#include <QToolButton>

namespace view {

TaskExpander::TaskExpander(const TaskConfig& record, QWidget* parent)
    : ControlCustomExpander(record.name, parent, true)
    , Task<TaskExpander>(record, this)
{
    SetUpTaskWidget(this, record);
}

void TaskExpander::retranslate(int languageId)
{
    // A language without a caption keeps the current header text.
    const auto caption = translations.find(languageId);
    if (caption != translations.end())
        headerButton->setText(caption->second);
}

void TaskExpander::value(std::shared_ptr<XmlTypeBase>&) { }

void TaskExpander::setExpanded(bool expand, bool hide)
{
    ControlCustomExpander::setExpanded(expand, hide);
}

TaskGroupBox::TaskGroupBox(const TaskConfig& record)
    : QGroupBox(nullptr)
    , Task<TaskGroupBox>(record, this)
{
    SetUpTaskWidget(this, record);
}

void TaskGroupBox::retranslate(int languageId)
{
    const auto caption = translations.find(languageId);
    if (caption != translations.end())
        setTitle(caption->second);
}

void TaskGroupBox::value(std::shared_ptr<XmlTypeBase>&) { }

void TaskGroupBox::setExpanded(bool, bool)
{
    // Refits to its children first, then passes the request up to the container it sits in.
    updateGeometry();
    ExpandParentContainer(parentContainer);
}

} // namespace view

#pragma once

#include "view/task/ControlCustomExpander.h"
#include "view/task/ITranslatable.h"
#include "view/task/TaskBase.h"

#include <QGroupBox>

namespace view {

// A group of settings in a collapsible section. Holds no value and is never committed.
class TaskExpander : public ControlCustomExpander, public ITranslatable, public Task<TaskExpander>
{
    Q_OBJECT

public:
    explicit TaskExpander(const TaskConfig& record, QWidget* parent = nullptr);

    void retranslate(int languageId) override;
    void value(std::shared_ptr<XmlTypeBase>& out) override;
    void setExpanded(bool expand, bool hide) override;

signals:
    void valueChanged() override;
};

// A group of settings in a framed box; untitled until the first retranslate.
class TaskGroupBox : public QGroupBox, public ITranslatable, public Task<TaskGroupBox>
{
    Q_OBJECT

public:
    explicit TaskGroupBox(const TaskConfig& record);

    void retranslate(int languageId) override;
    void value(std::shared_ptr<XmlTypeBase>& out) override;
    // Both arguments are ignored: the box refits and asks its own container.
    void setExpanded(bool expand, bool hide) override;

    // The container holding this box (for a dependent of a check box, the check box); not owned.
    QWidget* parentContainer = nullptr;

signals:
    void valueChanged() override;
};

} // namespace view

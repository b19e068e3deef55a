#pragma once

#include "view/task/ITranslatable.h"
#include "view/task/TaskBase.h"
#include "view/task/TaskWidget.h"
#include "view/task/TaskWidgetSupport.h"

class QComboBox;
class QLabel;

namespace view {

// A list setting that takes exactly one entry, chosen from a drop-down list. Entries are
// found by their enumeration id, kept with each item.
class TaskComBoxList : public TaskWidget, public ITranslatable, public Task<TaskComBoxList>
{
    Q_OBJECT

public:
    static constexpr int kIdRole = Qt::UserRole + 1;

    TaskComBoxList(const TaskConfig& record, const model::TaskFunc& sink, const ListTypes* listTypes);

    void value(std::shared_ptr<XmlTypeBase>& out) override;
    // Makes the entry with that id current without sending it; an unknown id is ignored.
    void setValue(QString text) override;
    void retranslate(int languageId) override;
    void setExpanded(bool, bool) override { }

    QLabel* label = nullptr;
    QComboBox* comboBox = nullptr;

signals:
    void valueChanged() override;

private:
    void buildUi(const ListTypes* listTypes);
    void onIndexChanged(int index);
};

} // namespace view

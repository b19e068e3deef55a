#pragma once

#include "view/task/ITranslatable.h"
#include "view/task/TaskBase.h"
#include "view/task/TaskWidget.h"
#include "view/task/TaskWidgetSupport.h"

#include <QMetaObject>

#include <vector>

class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QLabel;

namespace view {

// A boolean setting; its dependent settings show only while it is checked.
class TaskCheckBox : public TaskWidget, public ITranslatable, public Task<TaskCheckBox>
{
    Q_OBJECT

public:
    TaskCheckBox(const TaskConfig& record, const model::TaskFunc& sink);

    void value(std::shared_ptr<XmlTypeBase>& out) override;
    // A positive number checks the box, anything else unchecks it; nothing is sent.
    void setValue(QString text) override;
    void retranslate(int languageId) override;
    // Passes the request to the container recorded in the box's "ParentWidget".
    void setExpanded(bool expand, bool hide) override;

    // Shows `dependent` only while the box is checked; hidden at once when the setting was
    // off at build time.
    void attachDependents(QWidget* dependent);

    QLabel* label = nullptr;
    QCheckBox* checkBox = nullptr;
    bool initialChecked = false;
    QMetaObject::Connection stateConnection;

signals:
    void valueChanged() override;

private:
    void buildUi();
    void onStateChanged(int state);
    void onToggled(QWidget* dependent, int state);
};

// A list setting with any number of chosen entries, one check box per entry.
class TaskCheckBoxList : public TaskWidget, public ITranslatable, public Task<TaskCheckBoxList>
{
    Q_OBJECT

public:
    TaskCheckBoxList(const TaskConfig& record, const model::TaskFunc& sink, const ListTypes* listTypes, int listWidth);

    void value(std::shared_ptr<XmlTypeBase>& out) override;
    // Shows the ids (joined by "&&") as checked; nothing is sent.
    void setValue(QString text) override;
    void retranslate(int languageId) override;
    void setExpanded(bool, bool) override { }

    QGroupBox* groupBox = nullptr;

signals:
    void valueChanged() override;

private:
    void buildUi(const ListTypes* listTypes, int listWidth);
    void collectChecked();
    QString checkedIds() const;

    std::vector<QAbstractButton*> m_boxes;
};

} // namespace view

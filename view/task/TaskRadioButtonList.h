#pragma once

#include "view/task/ITranslatable.h"
#include "view/task/TaskBase.h"
#include "view/task/TaskWidget.h"
#include "view/task/TaskWidgetSupport.h"

#include <QPointer>

#include <vector>

class QAbstractButton;
class QGroupBox;
class QRadioButton;

namespace view {

// A list setting that takes exactly one entry, every entry shown as a radio button. Each
// option may carry a child setting shown and enabled only while the option is chosen.
class TaskRadioButtonList : public TaskWidget, public ITranslatable, public Task<TaskRadioButtonList>
{
    Q_OBJECT

public:
    TaskRadioButtonList(const TaskConfig& record, const model::TaskFunc& sink, const ListTypes* listTypes,
                        int listWidth);

    void value(std::shared_ptr<XmlTypeBase>& out) override;
    // Values pushed by the reader do not reach radio lists.
    void setValue(QString) override { }
    void retranslate(int languageId) override;
    void setExpanded(bool, bool) override { }

    // Binds the widget of the child setting at `position` to the option at that position.
    // A child beyond the last option stays hidden and unbound.
    void attachOptionChild(QWidget* child, bool childIsGroup, int position, std::vector<QWidget*>* targets);

    int optionCount() const { return int(m_buttons.size()); }

    QGroupBox* groupBox = nullptr;
    QString checkedIdText;
    QString initialValueText;

signals:
    void valueChanged() override;

protected:
    void showHeld(const XmlTypeBase& held) override;

private:
    void buildUi(const ListTypes* listTypes, int listWidth);
    void collectChecked();
    void showOptionChildren(QRadioButton* button);
    void showOptionGroup(QWidget* child);
    void showCheckedOptionChildren();

    struct OptionChild
    {
        QAbstractButton* button;
        QPointer<QWidget> child;
    };

    std::vector<QAbstractButton*> m_buttons;
    std::vector<OptionChild> m_optionChildren;
    // Counts the held values shown, so a commit that ended in one keeps what it showed.
    int m_heldShown = 0;
    // A held option is about to be checked again: the click's other reports change nothing.
    bool m_restoring = false;
};

} // namespace view

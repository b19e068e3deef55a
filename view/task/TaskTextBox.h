#pragma once

#include "view/task/ITranslatable.h"
#include "view/task/TaskBase.h"
#include "view/task/TaskWidget.h"

class QLabel;

namespace view {

class LineEditEx;

// A setting edited as one line of text: an integer kept inside its range, a string, or a
// base64 string (typed as Latin-1 text). Other kinds show an empty box with no value.
class TaskTextBox : public TaskWidget, public ITranslatable, public Task<TaskTextBox>
{
    Q_OBJECT

public:
    TaskTextBox(const TaskConfig& record, const model::TaskFunc& sink);
    ~TaskTextBox() override;

    void value(std::shared_ptr<XmlTypeBase>& out) override;
    // Shows the text as it is and takes it as the last text; nothing is sent.
    void setValue(QString text) override;
    void retranslate(int languageId) override;
    void setExpanded(bool, bool) override { }

    bool eventFilter(QObject* watched, QEvent* event) override;

    QLabel* label = nullptr;
    LineEditEx* lineEdit = nullptr;

signals:
    void valueChanged() override;

private:
    void buildUi();
    void commitText();
    void clampText();
    void showRangeTip();
};

} // namespace view

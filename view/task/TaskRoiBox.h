#pragma once

#include "view/task/ITranslatable.h"
#include "view/task/TaskBase.h"
#include "view/task/TaskWidget.h"

#include <memory>
#include <vector>

class ImageSettingGroup;
class QDomElement;
class QGroupBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace view {

class LineEditEx;

// The region-of-interest settings widget: x, y, width and height fields in a group box. It
// registers an image-settings group of its fields, which names it as owner so that the
// image view commits a dragged region through valueChanged.
class TaskRoiBox : public TaskWidget, public ITranslatable, public Task<TaskRoiBox>
{
    Q_OBJECT

public:
    TaskRoiBox(const TaskConfig& record, const model::TaskFunc& sink);
    // A box without fields, for an image-settings group made elsewhere to name as owner.
    explicit TaskRoiBox(QWidget* parent);
    ~TaskRoiBox() override;

    void value(std::shared_ptr<XmlTypeBase>& out) override;
    // "x,y,width,height" from the reader: shown when it keeps every limit; nothing is sent.
    void setValue(QString text) override;
    void retranslate(int languageId) override;
    void setExpanded(bool, bool) override { }
    bool eventFilter(QObject* watched, QEvent* event) override;

    QGroupBox* groupBox = nullptr;
    std::vector<QLabel*> labels;
    std::vector<QLineEdit*> edits;

signals:
    void valueChanged() override;

private:
    void buildUi();
    void buildField(QVBoxLayout* layout, const QDomElement& element, const QString& xpath, const QString& caption);
    void commitField(LineEditEx* field);
    void clampField(LineEditEx* field);

    std::weak_ptr<ImageSettingGroup> m_group;
};

} // namespace view

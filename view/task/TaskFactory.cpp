/*
 * Builds the widget for one setting element. The element is read into a TaskConfig, its widget
 * code picks a maker from a table indexed by that code, and the new widget is named after its
 * xpath. Any std::exception on the way, from reading or from a widget's constructor, ends in a
 * null result.
 */
#include "view/task/TaskFactory.h"

#include "view/task/TaskCheckBox.h"
#include "view/task/TaskComBoxList.h"
#include "view/task/TaskConfig.h"
#include "view/task/TaskContainers.h"
#include "view/task/TaskRadioButtonList.h"
#include "view/task/TaskRangeSlider.h"
#include "view/task/TaskRoiBox.h"
#include "view/task/TaskSlider.h"
#include "view/task/TaskTextBox.h"
#include "view/task/TaskTextComposers.h"

#include <array>
#include <exception>
#include <stdexcept>

namespace {

// Holds references to the caller's arguments, so it must not outlive the CreateTaskWidget call.
struct MakerArguments
{
    const TaskConfig& record;
    const model::TaskFunc& sink;
    const view::ListTypes* listTypes;
    int listWidth;
};

using Maker = QObject* (*)(const MakerArguments&);

// The check box code serves two data types: Boolean gives a single box, List one box per entry,
// and any other type none.
QObject* makeCheckBox(const MakerArguments& a)
{
    if (a.record.dataType == TaskDataType::Boolean)
        return new view::TaskCheckBox(a.record, a.sink);
    if (a.record.dataType == TaskDataType::List)
        return new view::TaskCheckBoxList(a.record, a.sink, a.listTypes, a.listWidth);
    return nullptr;
}

// One maker per widget code; a code without a maker yet makes no widget.
const std::array<Maker, 11> kMakers = {
    [](const MakerArguments& a) -> QObject* { return new view::TaskExpander(a.record); },
    [](const MakerArguments& a) -> QObject* {
        return new view::TaskRadioButtonList(a.record, a.sink, a.listTypes, a.listWidth);
    },
    makeCheckBox,
    [](const MakerArguments& a) -> QObject* { return new view::TaskComBoxList(a.record, a.sink, a.listTypes); },
    [](const MakerArguments& a) -> QObject* { return new view::TaskSlider(a.record, a.sink); },
    [](const MakerArguments& a) -> QObject* { return new view::TaskSpinBox(a.record, a.sink); },
    [](const MakerArguments& a) -> QObject* { return new view::TaskTextBox(a.record, a.sink); },
    [](const MakerArguments& a) -> QObject* { return new view::TaskAsciiTextBox(a.record, a.sink); },
    [](const MakerArguments& a) -> QObject* { return new view::TaskOutputDataTemplateBox(a.record, a.sink); },
    [](const MakerArguments& a) -> QObject* { return new view::TaskRoiBox(a.record, a.sink); },
    [](const MakerArguments& a) -> QObject* { return new view::TaskRangeSlider(a.record, a.sink); },
};

} // namespace

QObject* CreateTaskWidget(const QString& xpath, const QDomElement& element, const view::ListTypes* listTypes,
                          int listWidth, const model::TaskFunc& sink)
{
    try {
        const TaskConfig record = ReadTaskConfig(xpath, element);
        // ReadWidgetType yields only known codes, but the bounds check keeps any other value from
        // indexing past the table; the throw is caught below.
        if (record.widgetType < 0 || record.widgetType >= int(kMakers.size()))
            throw std::logic_error("abstract widget is not allowed");
        // A maker's position in kMakers is its TaskWidgetType code: 0 Group makes an expander, 3
        // ComboBox a combo box list, 10 RangeSlider a range slider.
        const Maker make = kMakers[size_t(record.widgetType)];
        QObject* widget = make ? make({record, sink, listTypes, listWidth}) : nullptr;
        if (widget)
            widget->setObjectName(record.xpath);
        return widget;
    } catch (const std::exception&) {
        return nullptr;
    }
}

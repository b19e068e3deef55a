#pragma once

#include "model/TaskXml.h"
#include "view/task/XmlTypeBase.h"

#include <QDomElement>
#include <QString>

#include <memory>

// Data type codes of a setting (attribute `datatype`).
namespace TaskDataType {
enum : int {
    Boolean = 0,
    Integer = 1,
    List = 2,
    Float = 3,
    String = 4,
    Base64String = 5,
    Box = 6,
    Pair = 7,
    None = 8,
};
} // namespace TaskDataType

// Widget codes of a setting (attribute `widget`; 0 for containers).
namespace TaskWidgetType {
enum : int {
    Group = 0,
    RadioButton = 1,
    CheckBox = 2,
    ComboBox = 3,
    Slider = 4,
    SpinBox = 5,
    TextBox = 6,
    AsciiTextBox = 7,
    OutputDataTemplateBox = 8,
    RoiBox = 9,
    RangeSlider = 10,
};
} // namespace TaskWidgetType

// One setting or container as read from its element of the job template. Copying it shares
// the value object.
struct TaskConfig
{
    std::shared_ptr<view::XmlTypeBase> value;
    QString xpath;
    QString tagName;
    int paramId = 0;
    bool enable = false;
    int dataType = TaskDataType::None;
    int widgetType = TaskWidgetType::Group;
    bool group = false;
    bool keep = false;
    bool decode = false;
    bool capture = false;
    QString name;
    QString cname;
};

// Reads one setting or container element; any failure throws std::exception with the text
// "invalid DomElement".
TaskConfig ReadTaskConfig(const QString& xpath, const QDomElement& element);

bool ReadBoolAttribute(const QDomElement& element, const QString& attribute, const QString& expected);
QString ReadRequiredAttribute(const QDomElement& element, const QString& attribute);
int ReadDataType(const QDomElement& element);
int ReadWidgetType(const QDomElement& element);

std::shared_ptr<view::XmlTypeBase> ReadXmlBox(const QDomElement& element);
std::shared_ptr<view::XmlTypeBase> ReadXmlList(const QDomElement& element);
std::shared_ptr<view::XmlTypeBase> ReadXmlPair(const QDomElement& element);

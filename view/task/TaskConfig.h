#pragma once

#include "view/task/XmlTypeBase.h"

#include <QDomElement>
#include <QString>

#include <memory>

// Names of the job template's attributes and child elements, shared by the element reader
// and the settings tree builder.
namespace TaskXml {
inline const QString h = QStringLiteral("h");
inline const QString w = QStringLiteral("w");
inline const QString x = QStringLiteral("x");
inline const QString y = QStringLiteral("y");
inline const QString capture = QStringLiteral("capture");
inline const QString cname = QStringLiteral("cname");
inline const QString datatype = QStringLiteral("datatype");
inline const QString decode = QStringLiteral("decode");
inline const QString enable = QStringLiteral("enable");
inline const QString group = QStringLiteral("group");
inline const QString keep = QStringLiteral("keep");
inline const QString max = QStringLiteral("max");
inline const QString min = QStringLiteral("min");
inline const QString name = QStringLiteral("name");
inline const QString paramId = QStringLiteral("paramId");
inline const QString step = QStringLiteral("step");
inline const QString trueText = QStringLiteral("true");
inline const QString value = QStringLiteral("value");
inline const QString widget = QStringLiteral("widget");
} // namespace TaskXml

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

bool ReadBoolAttribute(const QDomElement& element, const QString& attribute,
                       const QString& expected);
int ReadIntAttribute(const QDomElement& element, const QString& attribute);
QString ReadRequiredAttribute(const QDomElement& element, const QString& attribute);
int ReadDataType(const QDomElement& element);
int ReadWidgetType(const QDomElement& element);

std::shared_ptr<view::XmlTypeBase> ReadXmlBox(const QDomElement& element);
std::shared_ptr<view::XmlTypeBase> ReadXmlList(const QDomElement& element);
std::shared_ptr<view::XmlTypeBase> ReadXmlPair(const QDomElement& element);

/*
 * Turns one setting or container element of the job template into a TaskConfig. Flags and names
 * come from attributes. The data and widget types come from keyword attributes matched without
 * regard to case. The value comes from child elements, built by the reader that matches the data
 * type. Numbers that fail to parse read as 0, so absent children give zero values rather than
 * errors. A missing widget or name, an unknown widget keyword or a pair without exactly two
 * children throws, and ReadTaskConfig folds each such throw into one error.
 */
#include "view/task/TaskConfig.h"

#include <QDomNode>
#include <QDomNodeList>
#include <QStringList>

#include <limits>
#include <stdexcept>

namespace {

// A missing value child gives a null element, whose text is empty, so the number readers below
// turn it into 0.
QString firstValueText(const QDomElement& element)
{
    return element.firstChildElement(TaskXml::value).text();
}

// Base 10 only: empty, non-numeric or out-of-int-range text reads as 0, e.g. "12" gives 12 and
// "0x10" gives 0.
int textToInt(const QString& text)
{
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    return ok ? number : 0;
}

float textToFloat(const QString& text)
{
    bool ok = false;
    const float number = text.toFloat(&ok);
    return ok ? number : 0.0f;
}

// The far edge of a span that the template gives as start and length; the template is
// untrusted, so the sum is formed in 64 bits and kept inside int.
int farEdge(int start, int length)
{
    // The length counts the start cell, hence the minus one: start 10, length 5 gives 14; length 0
    // gives 9, one before the start.
    const qint64 edge = qint64(start) + length - 1;
    // Start 2147483000 with length 1000 clamps to INT_MAX instead of wrapping.
    if (edge > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (edge < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(edge);
}

// keywords and codes are parallel lists, so index i of one must match index i of the other; the
// first case-insensitive match wins and no match gives -1.
int keywordCode(const QString& text, const QStringList& keywords, const QList<int>& codes)
{
    for (int i = 0; i < keywords.size(); ++i) {
        if (text.compare(keywords.at(i), Qt::CaseInsensitive) == 0)
            return codes.at(i);
    }
    return -1;
}

} // namespace

bool ReadBoolAttribute(const QDomElement& element, const QString& attribute, const QString& expected)
{
    // A missing attribute is false; a present one counts only if it equals expected, ignoring
    // case.
    return element.hasAttribute(attribute) && element.attribute(attribute).compare(expected, Qt::CaseInsensitive) == 0;
}

QString ReadRequiredAttribute(const QDomElement& element, const QString& attribute)
{
    // A present but empty attribute passes; only absence throws.
    if (!element.hasAttribute(attribute))
        throw std::runtime_error("missing attribute " + attribute.toStdString());
    return element.attribute(attribute);
}

int ReadDataType(const QDomElement& element)
{
    // The group attribute's presence alone, whatever its value, marks a container with no data
    // type, and it is checked before the widget attribute so containers need none; config.group
    // later also requires the value to match.
    if (element.hasAttribute(TaskXml::group))
        return TaskDataType::None;
    if (!element.hasAttribute(TaskXml::widget))
        throw std::runtime_error("setting without widget");
    static const QStringList keywords = {
        QStringLiteral("boolean"), QStringLiteral("integer"), QStringLiteral("list"),         QStringLiteral("string"),
        QStringLiteral("box"),     QStringLiteral("float"),   QStringLiteral("base64string"), QStringLiteral("pair"),
    };
    static const QList<int> codes = {
        TaskDataType::Boolean, TaskDataType::Integer, TaskDataType::List,         TaskDataType::String,
        TaskDataType::Box,     TaskDataType::Float,   TaskDataType::Base64String, TaskDataType::Pair,
    };
    // An unknown or missing datatype keyword is not an error: it gives None, and ReadTaskConfig
    // then builds no value.
    const int code = keywordCode(element.attribute(TaskXml::datatype), keywords, codes);
    return code < 0 ? TaskDataType::None : code;
}

int ReadWidgetType(const QDomElement& element)
{
    if (element.hasAttribute(TaskXml::group))
        return TaskWidgetType::Group;
    if (!element.hasAttribute(TaskXml::widget))
        throw std::runtime_error("setting without widget");
    static const QStringList keywords = {
        QStringLiteral("checkbox"),
        QStringLiteral("spinbox"),
        QStringLiteral("combobox"),
        QStringLiteral("slider"),
        QStringLiteral("textbox"),
        QStringLiteral("asciitextbox"),
        QStringLiteral("outputdatatemplatebox"),
        QStringLiteral("radiobutton"),
        QStringLiteral("roibox"),
        QStringLiteral("rangeslider"),
    };
    static const QList<int> codes = {
        TaskWidgetType::CheckBox,
        TaskWidgetType::SpinBox,
        TaskWidgetType::ComboBox,
        TaskWidgetType::Slider,
        TaskWidgetType::TextBox,
        TaskWidgetType::AsciiTextBox,
        TaskWidgetType::OutputDataTemplateBox,
        TaskWidgetType::RadioButton,
        TaskWidgetType::RoiBox,
        TaskWidgetType::RangeSlider,
    };
    const int code = keywordCode(element.attribute(TaskXml::widget), keywords, codes);
    // Unlike the data type, an unknown widget keyword throws, so no TaskConfig is made for it.
    if (code < 0)
        throw std::runtime_error("unknown widget keyword");
    return code;
}

std::shared_ptr<view::XmlTypeBase> ReadXmlBox(const QDomElement& element)
{
    const QDomElement x = element.firstChildElement(TaskXml::x);
    const QDomElement y = element.firstChildElement(TaskXml::y);
    const QDomElement w = element.firstChildElement(TaskXml::w);
    const QDomElement h = element.firstChildElement(TaskXml::h);
    const int left = textToInt(firstValueText(x));
    const int top = textToInt(firstValueText(y));
    const int width = textToInt(firstValueText(w));
    const int height = textToInt(firstValueText(h));
    // QRect corners are inclusive, which is why farEdge subtracts one: x 10, w 5 gives left 10,
    // right 14, width 5.
    const QRect rect(QPoint(left, top), QPoint(farEdge(left, width), farEdge(top, height)));
    return std::make_shared<view::XmlBox>(rect, x, y, w, h);
}

std::shared_ptr<view::XmlTypeBase> ReadXmlList(const QDomElement& element)
{
    QVariantList entries;
    // Every value child in document order, kept as text; none gives an empty list.
    for (QDomElement value = element.firstChildElement(TaskXml::value); !value.isNull();
         value = value.nextSiblingElement(TaskXml::value)) {
        entries.append(value.text());
    }
    auto list = std::make_shared<view::XmlList>();
    list->fromVariant(entries);
    return list;
}

std::shared_ptr<view::XmlTypeBase> ReadXmlPair(const QDomElement& element)
{
    QList<QDomElement> children;
    // Stops at three element children, since a third already shows the count is wrong.
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        children.append(child);
        if (children.size() > 2)
            break;
    }
    // Exactly two element children are required, whatever their tag names; one or three throws.
    if (children.size() != 2)
        throw std::runtime_error("invalid pair node in xml");
    const int first = textToInt(firstValueText(children.at(0)));
    const int second = textToInt(firstValueText(children.at(1)));
    return std::make_shared<view::XmlPair>(first, second, children.at(0), children.at(1),
                                           ReadIntAttribute(element, TaskXml::min),
                                           ReadIntAttribute(element, TaskXml::max));
}

TaskConfig ReadTaskConfig(const QString& xpath, const QDomElement& element)
{
    try {
        TaskConfig config;
        config.xpath = xpath;
        config.tagName = element.tagName();
        config.paramId = ReadIntAttribute(element, TaskXml::paramId);
        config.enable = ReadBoolAttribute(element, TaskXml::enable, TaskXml::trueText);
        // The first throw ends the read, and ReadDataType runs before ReadWidgetType, so a missing
        // widget attribute throws from the data type read.
        config.dataType = ReadDataType(element);
        config.widgetType = ReadWidgetType(element);
        config.group = ReadBoolAttribute(element, TaskXml::group, TaskXml::trueText);
        config.keep = ReadBoolAttribute(element, TaskXml::keep, TaskXml::trueText);
        config.decode = ReadBoolAttribute(element, TaskXml::decode, TaskXml::trueText);
        config.capture = ReadBoolAttribute(element, TaskXml::capture, TaskXml::trueText);
        config.name = ReadRequiredAttribute(element, TaskXml::name);
        config.cname = ReadRequiredAttribute(element, TaskXml::cname);

        switch (config.dataType) {
        case TaskDataType::Boolean:
            // The value text is read as an integer, so "1" gives true while "true" reads as 0 and
            // gives false.
            config.value = std::make_shared<view::XmlBoolean>(textToInt(firstValueText(element)) != 0);
            break;
        case TaskDataType::Integer: {
            // Bounds and step come from attributes; the value text itself is not checked against
            // them here.
            const int step = ReadIntAttribute(element, TaskXml::step);
            const int max = ReadIntAttribute(element, TaskXml::max);
            const int min = ReadIntAttribute(element, TaskXml::min);
            config.value = std::make_shared<view::XmlInterger>(textToInt(firstValueText(element)), min, max, step);
            break;
        }
        case TaskDataType::List:
            config.value = ReadXmlList(element);
            break;
        case TaskDataType::Float:
            config.value = std::make_shared<view::XmlFloat>(textToFloat(firstValueText(element)));
            break;
        case TaskDataType::String:
            config.value = std::make_shared<view::XmlString>(firstValueText(element));
            break;
        case TaskDataType::Base64String:
            // The stored value is the decoded bytes, not the text.
            config.value = std::make_shared<view::XmlBase64String>(
                QByteArray::fromBase64(firstValueText(element).toLatin1()));
            break;
        case TaskDataType::Box:
            config.value = ReadXmlBox(element);
            break;
        case TaskDataType::Pair:
            config.value = ReadXmlPair(element);
            break;
        // None, for containers and unknown data types, leaves value null.
        default:
            break;
        }
        return config;
    } catch (...) {
        // Every exception, the missing-attribute ones above included, becomes this one message, so
        // the specific cause is not passed on.
        throw std::runtime_error("invalid DomElement");
    }
}

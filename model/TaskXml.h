#pragma once

#include <QString>

class QDomElement;

// Names of the job template's attributes and child elements, shared by the template manager,
// the element reader and the settings tree builder.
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

// The attribute's value as a decimal number; 0 when it is absent or no number.
int ReadIntAttribute(const QDomElement& element, const QString& attribute);

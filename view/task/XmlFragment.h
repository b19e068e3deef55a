#pragma once

#include <QMap>
#include <QString>

namespace view {
class XmlTypeBase;
}

// Writes the XML fragment that sets one parameter: the element chain of `xpath`, and inside
// it the value's texts. `out` is left untouched when the path has no part or the value no text.
void WriteXmlFragment(const QString& xpath, view::XmlTypeBase* value, QString& out);

// "<name key="value" ...>" with the attributes in ascending key order; "/name" as name gives
// the end tag.
QString XmlStartTag(const QString& name, const QMap<QString, QString>& attributes);

QString XmlEscape(const QString& text);

/*
 * Parses an attribute as a base-10 integer; a failed conversion yields zero.
 */
#include "model/TaskXml.h"

#include <QDomElement>

int ReadIntAttribute(const QDomElement& element, const QString& attribute)
{
    bool ok = false;
    const int number = element.attribute(attribute).toInt(&ok, 10);
    return ok ? number : 0;
}

/*
 * Value kinds of the settings: each lists itself as text/key pairs for the XML fragment writer,
 * takes the value of another object of the same kind, and converts to and from QVariant. Copies
 * between objects go through sameKind, which throws std::runtime_error when the other object is of
 * a different kind, and fromVariant goes through converted, which throws when QVariant cannot
 * convert; in both cases the target keeps its old value. An empty key means the text goes straight
 * into the path's element, while box and pair kinds give each number its own key.
 */
#include "view/task/XmlTypeBase.h"

#include <QPoint>

#include <stdexcept>

namespace view {

namespace {

template <typename Kind>
Kind* sameKind(XmlTypeBase* other, const char* mismatchText)
{
    // A null other also casts to null, so it throws as well.
    auto* kind = dynamic_cast<Kind*>(other);
    if (!kind)
        throw std::runtime_error(mismatchText);
    return kind;
}

// Converts by value, not just by type: a text that is not a number does not become 0.
QVariant converted(const QVariant& variant, int typeId, const char* refusalText)
{
    // The copy is converted, so the caller's variant keeps its type; an invalid variant is refused
    // before conversion is tried.
    QVariant copy(variant);
    if (!copy.isValid() || !copy.convert(typeId))
        throw std::runtime_error(refusalText);
    return copy;
}

const char kBooleanType[] = "value is boolean type";
const char kNotBooleanType[] = "value is not boolean type";
const char kIntegerType[] = "value is integer type";
const char kNotIntegerType[] = "value is not integer type";
const char kListType[] = "value is list type";
const char kNotListType[] = "value is not list type";
const char kFloatType[] = "value is float type";
const char kNotFloatType[] = "value is not float type";
const char kStringType[] = "value is string type";
const char kNotStringType[] = "value is not string type";
const char kBoxType[] = "value is box type";
const char kNotRectangleType[] = "value is not rectangle type";
const char kPairType[] = "value is pair type";
const char kNotVariantMapType[] = "value is not variant map type";

} // namespace

// ---- XmlBoolean

XmlBoolean::XmlBoolean(bool value)
    : m_value(value)
{
}

void XmlBoolean::toPairs(XmlPairs& pairs) const
{
    pairs.clear();
    // Written as 1 or 0 with an empty key.
    pairs.append({m_value ? QStringLiteral("1") : QStringLiteral("0"), QString()});
}

void XmlBoolean::moveFrom(XmlTypeBase* other)
{
    // A plain value has nothing to hand over, so moving is copying here and in the other scalar
    // kinds.
    assign(other);
}

void XmlBoolean::assign(XmlTypeBase* other)
{
    m_value = sameKind<XmlBoolean>(other, kBooleanType)->m_value;
}

void XmlBoolean::fromVariant(const QVariant& variant)
{
    m_value = converted(variant, QMetaType::Bool, kNotBooleanType).toBool();
}

QVariant XmlBoolean::toVariant() const
{
    return m_value;
}

// ---- XmlInterger

XmlInterger::XmlInterger(int value, int min, int max, int step)
    : m_min(min)
    , m_max(max)
    , m_value(value)
    , m_step(step)
{
}

void XmlInterger::toPairs(XmlPairs& pairs) const
{
    pairs.clear();
    pairs.append({QString::number(m_value), QString()});
}

void XmlInterger::moveFrom(XmlTypeBase* other)
{
    assign(other);
}

void XmlInterger::assign(XmlTypeBase* other)
{
    m_value = sameKind<XmlInterger>(other, kIntegerType)->m_value;
}

void XmlInterger::fromVariant(const QVariant& variant)
{
    // Example: a variant holding "42" gives 42, while one holding "4x" throws and the old value
    // stays.
    m_value = converted(variant, QMetaType::Int, kNotIntegerType).toInt();
}

QVariant XmlInterger::toVariant() const
{
    return m_value;
}

// ---- XmlList

void XmlList::toPairs(XmlPairs& pairs) const
{
    pairs.clear();
    // One pair per entry, each with an empty key, so each entry becomes its own value element.
    for (const QVariant& entry : m_entries)
        pairs.append({entry.toString(), QString()});
}

void XmlList::moveFrom(XmlTypeBase* other)
{
    auto* list = sameKind<XmlList>(other, kListType);
    // Without this check, moving into itself would end by clearing this list.
    if (list == this)
        return;
    m_entries = std::move(list->m_entries);
    // The source is left empty explicitly instead of in whatever state the move leaves it.
    list->m_entries = QVariantList();
}

void XmlList::assign(XmlTypeBase* other)
{
    m_entries = sameKind<XmlList>(other, kListType)->m_entries;
}

void XmlList::fromVariant(const QVariant& variant)
{
    m_entries = converted(variant, QMetaType::QVariantList, kNotListType).toList();
}

QVariant XmlList::toVariant() const
{
    return m_entries;
}

// ---- XmlFloat

XmlFloat::XmlFloat(float value)
    : m_value(value)
{
}

void XmlFloat::toPairs(XmlPairs& pairs) const
{
    pairs.clear();
    // QString::asprintf formats numbers in the C locale whatever the user's locale is.
    pairs.append({QString::asprintf("%g", static_cast<double>(m_value)), QString()});
}

void XmlFloat::moveFrom(XmlTypeBase* other)
{
    assign(other);
}

void XmlFloat::assign(XmlTypeBase* other)
{
    m_value = sameKind<XmlFloat>(other, kFloatType)->m_value;
}

void XmlFloat::fromVariant(const QVariant& variant)
{
    m_value = converted(variant, QMetaType::Float, kNotFloatType).toFloat();
}

QVariant XmlFloat::toVariant() const
{
    return m_value;
}

// ---- XmlString

XmlString::XmlString(const QString& value)
    : m_value(value)
{
}

void XmlString::toPairs(XmlPairs& pairs) const
{
    pairs.clear();
    pairs.append({m_value, QString()});
}

void XmlString::moveFrom(XmlTypeBase* other)
{
    // A swap: the other object takes this one's old string instead of being emptied.
    m_value.swap(sameKind<XmlString>(other, kStringType)->m_value);
}

void XmlString::assign(XmlTypeBase* other)
{
    m_value = sameKind<XmlString>(other, kStringType)->m_value;
}

void XmlString::fromVariant(const QVariant& variant)
{
    m_value = converted(variant, QMetaType::QString, kNotStringType).toString();
}

QVariant XmlString::toVariant() const
{
    return m_value;
}

// ---- XmlBase64String

XmlBase64String::XmlBase64String(const QByteArray& data)
    : m_data(data)
{
}

void XmlBase64String::toPairs(XmlPairs& pairs) const
{
    pairs.clear();
    // The bytes go out as base64, which is plain ASCII, so Latin-1 decoding keeps every character.
    pairs.append({QString::fromLatin1(m_data.toBase64()), QString()});
}

void XmlBase64String::moveFrom(XmlTypeBase* other)
{
    m_data.swap(sameKind<XmlBase64String>(other, kStringType)->m_data);
}

void XmlBase64String::assign(XmlTypeBase* other)
{
    m_data = sameKind<XmlBase64String>(other, kStringType)->m_data;
}

void XmlBase64String::fromVariant(const QVariant& variant)
{
    // The variant must convert to QByteArray; the raw bytes are kept, and base64 is applied only
    // in toPairs.
    m_data = converted(variant, QMetaType::QByteArray, kNotStringType).toByteArray();
}

QVariant XmlBase64String::toVariant() const
{
    return m_data;
}

// ---- XmlBox

XmlBox::XmlBox(const QRect& rect, const QDomElement& x, const QDomElement& y, const QDomElement& w,
               const QDomElement& h)
    : m_rect(rect)
    , m_xElement(x)
    , m_yElement(y)
    , m_wElement(w)
    , m_hElement(h)
{
}

void XmlBox::toPairs(XmlPairs& pairs) const
{
    pairs.clear();
    // Widths in 64 bits: a rectangle spanning the whole int range must not overflow.
    const qint64 width = qint64(m_rect.right()) - m_rect.left() + 1;
    const qint64 height = qint64(m_rect.bottom()) - m_rect.top() + 1;
    // QRect's right edge is left plus width minus one, so left 10 and right 19 give w 10; each
    // number goes in its own x, y, w or h element.
    pairs.append({QString::number(m_rect.left()), QStringLiteral("x")});
    pairs.append({QString::number(m_rect.top()), QStringLiteral("y")});
    pairs.append({QString::number(width), QStringLiteral("w")});
    pairs.append({QString::number(height), QStringLiteral("h")});
}

void XmlBox::moveFrom(XmlTypeBase* other)
{
    assign(other);
}

void XmlBox::assign(XmlTypeBase* other)
{
    // Only the rectangle is copied; the DOM elements given at construction stay with this object.
    m_rect = sameKind<XmlBox>(other, kBoxType)->m_rect;
}

void XmlBox::fromVariant(const QVariant& variant)
{
    m_rect = converted(variant, QMetaType::QRect, kNotRectangleType).toRect();
}

QVariant XmlBox::toVariant() const
{
    return m_rect;
}

// ---- XmlPair

XmlPair::XmlPair(int first, int second, const QDomElement& firstElement, const QDomElement& secondElement, int min,
                 int max)
    : m_first(first)
    , m_second(second)
    , m_firstElement(firstElement)
    , m_secondElement(secondElement)
    , m_min(min)
    , m_max(max)
{
}

void XmlPair::toPairs(XmlPairs& pairs) const
{
    pairs.clear();
    // The keys are the tag names of the elements given at construction, so each number is written
    // inside an element of that name.
    pairs.append({QString::number(m_first), m_firstElement.tagName()});
    pairs.append({QString::number(m_second), m_secondElement.tagName()});
}

void XmlPair::moveFrom(XmlTypeBase* other)
{
    assign(other);
}

void XmlPair::assign(XmlTypeBase* other)
{
    const auto* pair = sameKind<XmlPair>(other, kPairType);
    // Only the two numbers are copied; the elements and the min and max bounds stay with this
    // object.
    m_first = pair->m_first;
    m_second = pair->m_second;
}

void XmlPair::fromVariant(const QVariant& variant)
{
    // A QPoint carries the pair: x is the first number, y the second, as toVariant returns them.
    const QPoint point = converted(variant, QMetaType::QPoint, kNotVariantMapType).toPoint();
    m_first = point.x();
    m_second = point.y();
}

QVariant XmlPair::toVariant() const
{
    return QPoint(m_first, m_second);
}

} // namespace view

/*
 * Declares the abstract value interface for job settings and its eight final kinds: a boolean, an
 * integer with min, max and step, a list of variants, a float, a string, a byte array, a rectangle
 * held with four DOM elements, and two integers each held with a DOM element plus one min and max.
 * Callers use the five pure virtual operations on XmlTypeBase to turn a value into (text, key)
 * pairs, to take over another value's content, and to convert to and from QVariant. Code that
 * knows the concrete kind reads its fields through the typed accessors instead.
 */
#pragma once

#include <QByteArray>
#include <QDomElement>
#include <QPair>
#include <QRect>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVector>

namespace view {

// (text, key) pairs of a value as the fragment writer consumes them; an empty key means
// the text is written without a key element.
using XmlPairs = QVector<QPair<QString, QString>>;

// The typed value of one job setting. Values live in std::shared_ptr of their own kind and
// are shared as std::shared_ptr<XmlTypeBase>, so the last owner destroys them as their own
// kind; the protected destructor keeps anyone from deleting through the base.
class XmlTypeBase
{
public:
    virtual void toPairs(XmlPairs& pairs) const = 0;
    // moveFrom and assign take the base type, so the compiler lets a caller pass any kind; nothing
    // in these declarations ties the argument's kind to the receiver's kind.
    virtual void moveFrom(XmlTypeBase* other) = 0;
    virtual void assign(XmlTypeBase* other) = 0;
    virtual void fromVariant(const QVariant& variant) = 0;
    virtual QVariant toVariant() const = 0;

protected:
    XmlTypeBase() = default;
    // Copying is defaulted but protected, so each concrete kind can be copied as itself, while
    // outside code cannot copy a bare base and slice off the derived data.
    XmlTypeBase(const XmlTypeBase&) = default;
    XmlTypeBase& operator=(const XmlTypeBase&) = default;
    ~XmlTypeBase() = default;
};

// Marking every kind final rules out further subclasses, so each kind's state is exactly the
// members declared here.
class XmlBoolean final : public XmlTypeBase
{
public:
    explicit XmlBoolean(bool value);

    void toPairs(XmlPairs& pairs) const override;
    void moveFrom(XmlTypeBase* other) override;
    void assign(XmlTypeBase* other) override;
    void fromVariant(const QVariant& variant) override;
    QVariant toVariant() const override;

    bool value() const { return m_value; }

private:
    bool m_value;
};

class XmlInterger final : public XmlTypeBase
{
public:
    // The parameters come in the order value, min, max, step, but members are initialized in
    // declaration order (min, max, value, step); an initializer that reads another member must
    // respect that order.
    XmlInterger(int value, int min, int max, int step);

    void toPairs(XmlPairs& pairs) const override;
    void moveFrom(XmlTypeBase* other) override;
    void assign(XmlTypeBase* other) override;
    void fromVariant(const QVariant& variant) override;
    QVariant toVariant() const override;

    int min() const { return m_min; }
    int max() const { return m_max; }
    int value() const { return m_value; }
    int step() const { return m_step; }

private:
    int m_min;
    int m_max;
    int m_value;
    int m_step;
};

class XmlList final : public XmlTypeBase
{
public:
    XmlList() = default;

    void toPairs(XmlPairs& pairs) const override;
    void moveFrom(XmlTypeBase* other) override;
    void assign(XmlTypeBase* other) override;
    void fromVariant(const QVariant& variant) override;
    QVariant toVariant() const override;

    // entries() hands out a reference to the stored list, so the reference is only usable while
    // this value lives.
    const QVariantList& entries() const { return m_entries; }

private:
    QVariantList m_entries;
};

class XmlFloat final : public XmlTypeBase
{
public:
    explicit XmlFloat(float value);

    void toPairs(XmlPairs& pairs) const override;
    void moveFrom(XmlTypeBase* other) override;
    void assign(XmlTypeBase* other) override;
    void fromVariant(const QVariant& variant) override;
    QVariant toVariant() const override;

    float value() const { return m_value; }

private:
    float m_value;
};

class XmlString final : public XmlTypeBase
{
public:
    explicit XmlString(const QString& value);

    void toPairs(XmlPairs& pairs) const override;
    void moveFrom(XmlTypeBase* other) override;
    void assign(XmlTypeBase* other) override;
    void fromVariant(const QVariant& variant) override;
    QVariant toVariant() const override;

    const QString& value() const { return m_value; }

private:
    QString m_value;
};

class XmlBase64String final : public XmlTypeBase
{
public:
    explicit XmlBase64String(const QByteArray& data);

    void toPairs(XmlPairs& pairs) const override;
    void moveFrom(XmlTypeBase* other) override;
    void assign(XmlTypeBase* other) override;
    void fromVariant(const QVariant& variant) override;
    QVariant toVariant() const override;

    const QByteArray& data() const { return m_data; }

private:
    QByteArray m_data;
};

class XmlBox final : public XmlTypeBase
{
public:
    // QDomElement is a shallow handle, so the four stored elements refer to the very nodes passed
    // in rather than copies, and changes made through them show up in the document holding those
    // nodes.
    XmlBox(const QRect& rect, const QDomElement& x, const QDomElement& y, const QDomElement& w, const QDomElement& h);

    void toPairs(XmlPairs& pairs) const override;
    void moveFrom(XmlTypeBase* other) override;
    void assign(XmlTypeBase* other) override;
    void fromVariant(const QVariant& variant) override;
    QVariant toVariant() const override;

    const QRect& rect() const { return m_rect; }
    const QDomElement& xElement() const { return m_xElement; }
    const QDomElement& yElement() const { return m_yElement; }
    const QDomElement& wElement() const { return m_wElement; }
    const QDomElement& hElement() const { return m_hElement; }

private:
    QRect m_rect;
    QDomElement m_xElement;
    QDomElement m_yElement;
    QDomElement m_wElement;
    QDomElement m_hElement;
};

class XmlPair final : public XmlTypeBase
{
public:
    XmlPair(int first, int second, const QDomElement& firstElement, const QDomElement& secondElement, int min, int max);

    void toPairs(XmlPairs& pairs) const override;
    void moveFrom(XmlTypeBase* other) override;
    void assign(XmlTypeBase* other) override;
    void fromVariant(const QVariant& variant) override;
    QVariant toVariant() const override;

    int first() const { return m_first; }
    int second() const { return m_second; }
    const QDomElement& firstElement() const { return m_firstElement; }
    const QDomElement& secondElement() const { return m_secondElement; }
    int min() const { return m_min; }
    int max() const { return m_max; }

private:
    int m_first;
    int m_second;
    QDomElement m_firstElement;
    QDomElement m_secondElement;
    // A single min and max are stored for both integers.
    int m_min;
    int m_max;
};

} // namespace view

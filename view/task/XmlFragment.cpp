/*
 * Serialises one setting's value as an indented UTF-8 XML fragment. WriteXmlFragment opens one
 * element per part of the slash-separated path, writes each text/key pair of the value as a value
 * element, inside its own key element when the key is non-empty, then closes the path in reverse.
 * FragmentWriter tracks the indent and whether it is at a line start, so only a line's first write
 * is indented. XmlStartTag and XmlEscape build the tags and escape texts and attribute values.
 */
#include "view/task/XmlFragment.h"

#include "view/task/XmlTypeBase.h"

#include <QBuffer>
#include <QStringList>
#include <QTextCodec>
#include <QTextStream>

namespace {

const QString kIndentStep = QStringLiteral("  ");

// Line-oriented writer over a UTF-8 text stream; every element line ends at once.
class FragmentWriter
{
public:
    explicit FragmentWriter(QIODevice* device)
        : m_stream(device)
    {
        // No byte order mark, so fromUtf8 on the buffer gives no leading BOM character.
        m_stream.setCodec(QTextCodec::codecForName("UTF-8"));
        m_stream.setGenerateByteOrderMark(false);
    }

    void startElement(const QString& tag)
    {
        writeIndent();
        m_stream << XmlStartTag(tag, {});
        // The indent grows after the start tag, so children sit one step deeper.
        m_indent += kIndentStep;
        endLine();
    }

    void endElement(const QString& tag)
    {
        // Shrinks before writing, so the end tag lines up with its start tag.
        m_indent.remove(0, kIndentStep.size());
        writeIndent();
        m_stream << XmlStartTag(QLatin1Char('/') + tag, {});
        endLine();
    }

    void valueElement(const QString& text)
    {
        writeIndent();
        m_stream << XmlStartTag(QStringLiteral("value"), {}) << XmlEscape(text);
        m_lineStart = false;
        m_stream << XmlStartTag(QStringLiteral("/value"), {});
        endLine();
    }

private:
    void writeIndent()
    {
        if (m_lineStart) {
            m_stream << m_indent;
            m_lineStart = false;
        }
    }

    void endLine()
    {
        m_stream << '\n';
        // Each line is pushed into the device at once, so the buffer holds all text once writing
        // ends.
        m_stream.flush();
        m_lineStart = true;
    }

    QTextStream m_stream;
    QString m_indent;
    bool m_lineStart = true;
};

} // namespace

// Example: path "a/b" with an integer 5 gives a, then b indented two spaces, then value element
// holding 5 indented four, then the closing b and a lines.
void WriteXmlFragment(const QString& xpath, view::XmlTypeBase* value, QString& out)
{
    // Empty segments are dropped: "/a//b/" gives a and b.
    const QStringList parts = xpath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty() || !value)
        return;
    view::XmlPairs pairs;
    value->toPairs(pairs);
    if (pairs.isEmpty())
        return;

    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    {
        FragmentWriter writer(&buffer);
        for (const QString& part : parts)
            writer.startElement(part);
        for (const auto& pair : pairs) {
            // In each pair, first is the text and second the element key; an empty key puts the
            // value element straight into the path's last element.
            const QString& key = pair.second;
            if (!key.isEmpty())
                writer.startElement(key);
            writer.valueElement(pair.first);
            if (!key.isEmpty())
                writer.endElement(key);
        }
        for (auto it = parts.crbegin(); it != parts.crend(); ++it)
            writer.endElement(*it);
    }
    out = QString::fromUtf8(buffer.data());
}

QString XmlStartTag(const QString& name, const QMap<QString, QString>& attributes)
{
    QString tag = QLatin1Char('<') + name;
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        tag += QLatin1Char(' ') + it.key() + QStringLiteral("=\"") + XmlEscape(it.value()) + QLatin1Char('"');
    }
    tag += QLatin1Char('>');
    return tag;
}

QString XmlEscape(const QString& text)
{
    QString escaped = text;
    // The ampersand goes first; replacing it later would re-escape the entities inserted for the
    // other characters.
    escaped.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    escaped.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    escaped.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    escaped.replace(QLatin1Char('\''), QStringLiteral("&apos;"));
    return escaped;
}

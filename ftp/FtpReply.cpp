/*
 * Parses FTP control replies without a socket. Assembler takes one line per call and keeps the
 * current code and text between calls, so the lines of one reply must arrive in order.
 * parsePassive reads the data port out of a finished 227 or 229 reply.
 */
#include "ftp/FtpReply.h"

#include <QRegularExpression>
#include <QStringList>

namespace ftpreply {

Assembler::Result Assembler::takeLine(const QString& line)
{
    if (!m_inReply) {
        // A reply may open only with a code whose first digit is 1-5 and second digit is 0-5; any
        // other line before a reply opens is dropped.
        const bool valid = line.size() >= 3 && line.at(0) >= QLatin1Char('1') && line.at(0) <= QLatin1Char('5')
                           && line.at(1) >= QLatin1Char('0') && line.at(1) <= QLatin1Char('5')
                           && line.at(2) >= QLatin1Char('0') && line.at(2) <= QLatin1Char('9');
        if (!valid)
            return Skipped;
        m_code = line.left(3);
        m_text.clear();
        m_inReply = true;
    }
    const QStringRef rest = line.midRef(3);
    const bool sameCode = line.startsWith(m_code);
    if (sameCode && rest.startsWith(QLatin1Char('-'))) {
        m_text += line.midRef(4);
        return Partial;
    }
    // The end line: the code and a blank (or the bare code).
    if (!sameCode || !(rest.startsWith(QLatin1Char(' ')) || rest.trimmed().isEmpty())) {
        // Lines inside a multi-line reply that neither continue with "code-" nor end it, such as
        // indented text, are kept whole with their prefix.
        m_text += line;
        return Partial;
    }
    m_text += line.midRef(4);
    if (m_text.endsWith(QLatin1String("\r\n")))
        m_text.chop(2);
    else if (m_text.endsWith(QLatin1Char('\n')))
        m_text.chop(1);
    m_inReply = false;
    return Complete;
}

Passive parsePassive(int code, const QString& text, quint16* port)
{
    if (code == 227) {
        static const QRegularExpression address(QStringLiteral("(\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)"));
        const QRegularExpressionMatch match = address.match(text);
        if (!match.hasMatch())
            return Passive::None;
        // The port is the fifth number times 256 plus the sixth: "(10,0,0,5,19,137)" gives
        // 19*256+137 = 5001.
        int numbers[6];
        for (int i = 0; i < 6; ++i) {
            bool ok = false;
            numbers[i] = match.capturedRef(i + 1).toInt(&ok);
            if (!ok || numbers[i] < 0 || numbers[i] > 255)
                return Passive::Bad;
        }
        *port = static_cast<quint16>(numbers[4] * 256 + numbers[5]);
        return Passive::Port;
    }
    if (code == 229) {
        const int open = text.indexOf(QLatin1Char('('));
        if (open < 0 || open + 1 >= text.size())
            return Passive::None;
        const QChar delimiter = text.at(open + 1);
        // Splitting "|||6446|)" at the character after "(" gives "", "", "", "6446" and ")", so
        // the port is the fourth part; a missing fourth part or zero yields Bad.
        const QVector<QStringRef> parts = text.midRef(open + 1).split(delimiter, Qt::KeepEmptyParts);
        bool ok = false;
        const int value = parts.size() > 3 ? parts.at(3).toInt(&ok) : 0;
        if (!ok || value <= 0 || value > 65535)
            return Passive::Bad;
        *port = static_cast<quint16>(value);
        return Passive::Port;
    }
    return Passive::None;
}

} // namespace ftpreply

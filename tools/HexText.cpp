#include "tools/HexText.h"

namespace {

int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

QString bytesToHexText(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QByteArray hexTextToBytes(const QString& text, bool* complete)
{
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    int i = 0;
    const int size = text.size();
    while (i < size) {
        if (text.at(i) == QLatin1Char(' ')) {
            ++i;
            continue;
        }
        if (i + 1 >= size)
            break;
        const int high = hexDigit(text.at(i));
        const int low = hexDigit(text.at(i + 1));
        if (high < 0 || low < 0)
            break;
        bytes.append(char(high * 16 + low));
        i += 2;
    }
    if (complete)
        *complete = i >= size;
    return bytes;
}

QByteArray hexSendBytes(const QString& text)
{
    QString blanked = text;
    for (QChar& c : blanked) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    }
    bool complete = false;
    const QByteArray bytes = hexTextToBytes(blanked, &complete);
    return complete ? bytes : QByteArray();
}

QString spacedHexText(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size() * 3);
    const QByteArray hex = bytes.toHex().toUpper();
    for (int i = 0; i < hex.size(); i += 2) {
        text.append(QLatin1Char(hex.at(i)));
        text.append(QLatin1Char(hex.at(i + 1)));
        text.append(QLatin1Char(' '));
    }
    return text;
}

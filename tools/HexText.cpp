/*
 * Converts between bytes and hexadecimal text in both directions. One walker, walkPairs, parses
 * pairs for both hexTextToBytes, which keeps the parsed prefix, and hexSendBytes, which gives all
 * or nothing along with the fault position. The formatters write into a string of the exact size;
 * their character-limited overloads first cut the bytes with shownBytes.
 */
#include "tools/HexText.h"

namespace {

// Gives 0 to 15 for ASCII hexadecimal digits of either case, and -1 for anything else, non-ASCII
// included.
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

// Walks the pairs; gives the index where the walk stopped (the text's size when it got through).
int walkPairs(const QString& text, QByteArray* bytes)
{
    bytes->reserve(text.size() / 2);
    int i = 0;
    const int size = text.size();
    while (i < size) {
        if (text.at(i) == QLatin1Char(' ')) {
            ++i;
            continue;
        }
        // A single last character cannot form a pair, so the walk stops on it and its index is
        // returned.
        if (i + 1 >= size)
            break;
        const int high = hexDigit(text.at(i));
        const int low = hexDigit(text.at(i + 1));
        // A blank inside a pair stops the walk too: "A B" stops at 0.
        if (high < 0 || low < 0)
            break;
        // "3F" gives 3 * 16 + 15 = 63.
        bytes->append(char(high * 16 + low));
        i += 2;
    }
    return i;
}

// Enough leading bytes for more than `characters` characters at three per byte.
QByteArray shownBytes(const QByteArray& bytes, int characters)
{
    // With 1024 characters this keeps 341 + 2 = 343 bytes, which format as 1028 characters, so the
    // view can tell that more follows. fromRawData points into the caller's bytes rather than
    // copying them; the wrappers convert the result at once, while the bytes still exist.
    const int needed = qMax(0, characters) / 3 + 2;
    return bytes.size() <= needed ? bytes : QByteArray::fromRawData(bytes.constData(), needed);
}

} // namespace

QString bytesToHexText(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QString();
    static const char digits[] = "0123456789ABCDEF";
    // Two digits per byte plus a blank between bytes gives 3n - 1. The empty case returned above,
    // since it would give -1.
    QString text(bytes.size() * 3 - 1, Qt::Uninitialized);
    QChar* out = text.data();
    for (int i = 0; i < bytes.size(); ++i) {
        const uchar byte = uchar(bytes.at(i));
        if (i > 0)
            *out++ = QLatin1Char(' ');
        *out++ = QLatin1Char(digits[byte >> 4]);
        *out++ = QLatin1Char(digits[byte & 0x0F]);
    }
    return text;
}

QByteArray hexTextToBytes(const QString& text, bool* complete)
{
    QByteArray bytes;
    const int stop = walkPairs(text, &bytes);
    if (complete)
        *complete = stop >= text.size();
    return bytes;
}

QByteArray hexSendBytes(const QString& text, int* fault)
{
    QString blanked = text;
    // Each character is replaced one for one, so the length is unchanged and a fault index also
    // points into the caller's text.
    for (QChar& c : blanked) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    }
    QByteArray bytes;
    const int stop = walkPairs(blanked, &bytes);
    const bool complete = stop >= blanked.size();
    // "A1 B" stops at 3 on a last lone digit, so the fault is 3; "AG" stops at 0 with 'A' a digit,
    // so the fault is 1.
    if (fault) {
        // The walk stops at a pair: the fault is its first character when that is no digit or
        // a digit without partner (last, or before a blank), else its second.
        if (complete)
            *fault = -1;
        else if (hexDigit(blanked.at(stop)) < 0 || stop + 1 >= blanked.size()
                 || blanked.at(stop + 1) == QLatin1Char(' '))
            *fault = stop;
        else
            *fault = stop + 1;
    }
    return complete ? bytes : QByteArray();
}

QString spacedHexText(const QByteArray& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    // Every byte takes three characters, including a trailing blank; no bytes gives an empty
    // string.
    QString text(bytes.size() * 3, Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        const uchar byte = uchar(c);
        *out++ = QLatin1Char(digits[byte >> 4]);
        *out++ = QLatin1Char(digits[byte & 0x0F]);
        *out++ = QLatin1Char(' ');
    }
    return text;
}

QString bytesToHexText(const QByteArray& bytes, int characters)
{
    return bytesToHexText(shownBytes(bytes, characters));
}

QString spacedHexText(const QByteArray& bytes, int characters)
{
    return spacedHexText(shownBytes(bytes, characters));
}

/*
 * Turns names from a directory listing into local file names and into text for the operator.
 * localName reads the name's bytes as UTF-8 when they decode cleanly, and both downloadName and
 * displayName start from that result: one rejects unusable names, the other masks control
 * characters.
 */
#include "ftp/FtpNames.h"

#include <QTextCodec>

namespace ftpnames {

bool isSafeName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString localName(const QString& listedName)
{
    const QByteArray bytes = listedName.toLatin1();
    QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    // A leading byte-order mark belongs to the name: dropping it could make two listed
    // names one local file.
    QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull | QTextCodec::IgnoreHeader);
    const QString decoded = utf8->toUnicode(bytes.constData(), bytes.size(), &state);
    // Any invalid byte, or a sequence cut off at the end, keeps the listed Latin-1 text. For
    // example, the bytes C3 A9 become "é", while a lone C3 stays as listed.
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return listedName;
    return decoded;
}

QString downloadName(const QString& listedName)
{
    const QString local = localName(listedName);
    return isSafeName(local) ? local : QString();
}

QString displayName(const QString& listedName)
{
    QString shown = localName(listedName);
    for (QChar& c : shown) {
        if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    }
    return shown;
}

} // namespace ftpnames

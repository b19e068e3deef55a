// Control-connection bytes from an FTP server, cut into lines as the client reads them and
// assembled into replies: every complete reply has a valid three-digit code and a text no
// longer than what arrived.

#include "ftp/FtpReply.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    ftpreply::Assembler assembler;
    int start = 0;
    while (start < bytes.size()) {
        int end = bytes.indexOf('\n', start);
        if (end < 0)
            break; // an unfinished line waits for more data
        const QString line = QString::fromLatin1(bytes.mid(start, end + 1 - start));
        start = end + 1;
        if (assembler.takeLine(line) != ftpreply::Assembler::Complete)
            continue;
        const QString code = assembler.code();
        if (code.size() != 3 || code.at(0) < QLatin1Char('1') || code.at(0) > QLatin1Char('5')
            || code.at(1) < QLatin1Char('0') || code.at(1) > QLatin1Char('5') || !code.at(2).isDigit())
            abort();
        if (assembler.text().size() > bytes.size())
            abort();
    }
    return 0;
}

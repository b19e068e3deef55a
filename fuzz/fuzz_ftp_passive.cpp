// Passive-mode replies (227 and 229) from an FTP server: the first byte picks the code, the
// rest is the reply text. A port is only ever yielded from numbers in range.

#include "ftp/FtpReply.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int code = (data[0] & 1) ? 229 : 227;
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    quint16 port = 0;
    const ftpreply::Passive result = ftpreply::parsePassive(code, text, &port);
    if (result != ftpreply::Passive::Port && port != 0)
        abort();
    if (result == ftpreply::Passive::Port && code == 229 && port == 0)
        abort();
    return 0;
}

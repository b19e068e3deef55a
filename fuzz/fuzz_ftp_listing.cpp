// Folder listings from an FTP server (Unix and DOS lines) through the listing parser and the
// download dialog's name check: every name that would become a local file is a plain file
// name that stays inside the download folder.

#include "ftp/FtpNames.h"
#include "ftp/QFtpDTP.h"

#include <QByteArray>
#include <QDir>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QString folder = QStringLiteral("/download");
    for (const QByteArray& line : bytes.split('\n')) {
        QUrlInfo info;
        if (!QFtpDTP::parseDir(line, QString(), &info) || info.isDir())
            continue;
        const QString local = ftpnames::downloadName(info.name());
        if (local.isNull())
            continue;
        if (!ftpnames::isSafeName(local))
            abort();
        const QString path = QDir::cleanPath(folder + QLatin1Char('/') + local);
        if (!path.startsWith(folder + QLatin1Char('/')) || path.midRef(folder.size() + 1).contains(QLatin1Char('/')))
            abort();
    }
    return 0;
}

#include "platform/LocalTime.h"

#include <QByteArray>
#include <QtGlobal>

namespace platform {

void cacheLocalTimeZone()
{
    // glibc reads ":/etc/localtime" once; with TZ unset it checks the file on every call.
    // Qt takes this value for the system's default zone as well.
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
}

} // namespace platform

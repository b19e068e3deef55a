#include "platform/SingleInstance.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

SingleInstanceGuard::SingleInstanceGuard(const QString& key, const QString& folder)
{
    const QString base = folder.isEmpty() ? QDir::tempPath() : folder;
    m_path = QDir(base).absoluteFilePath(QStringLiteral("%1-%2.lock").arg(key).arg(::getuid()));
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    release();
}

bool SingleInstanceGuard::tryAcquire()
{
    if (m_acquired)
        return true;
    if (m_fd < 0) {
        const QByteArray path = QFile::encodeName(m_path);
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            qWarning().noquote() << "Cannot open the instance lock" << m_path << ":" << std::strerror(errno);
            // Without a lock file nothing can tell whether another copy runs; do not refuse.
            m_acquired = true;
            return true;
        }
    }
    int result;
    do {
        result = ::flock(m_fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        m_acquired = true;
        return true;
    }
    if (errno != EWOULDBLOCK)
        qWarning().noquote() << "Cannot lock" << m_path << ":" << std::strerror(errno);
    return false;
}

void SingleInstanceGuard::release()
{
    // The file stays: removing it would let a third start lock a new file while a second
    // still holds the old one.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_acquired = false;
}

} // namespace platform

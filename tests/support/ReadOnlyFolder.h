#pragma once

// Makes a folder read-only for the rest of a test, for root as well. Permission bits do not
// bind root, so for root (also root of a user namespace) the folder becomes a read-only bind
// mount of itself, in a mount namespace of the calling thread's own; processes started from
// that thread see it too. Other users get the permission bits.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace test {

class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString& path)
        : m_path(QFile::encodeName(path))
    {
        if (::geteuid() != 0) {
            m_chmodded = ::chmod(m_path.constData(), 0555) == 0;
            if (!m_chmodded)
                m_error = QStringLiteral("chmod: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        if (!privateMountNamespace()) {
            m_error = QStringLiteral("no mount namespace of its own: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        if (::mount(m_path.constData(), m_path.constData(), nullptr, MS_BIND, nullptr) != 0) {
            m_error = QStringLiteral("bind mount: ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        m_mounted = true;
        if (::mount(nullptr, m_path.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            m_error = QStringLiteral("read-only remount: ") + QString::fromLocal8Bit(std::strerror(errno));
    }

    ~ReadOnlyFolder()
    {
        if (m_mounted)
            ::umount2(m_path.constData(), MNT_DETACH);
        if (m_chmodded)
            ::chmod(m_path.constData(), 0700);
    }

    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // Empty when the folder refuses new files; otherwise why it does not.
    QString error() const
    {
        if (!m_error.isEmpty())
            return m_error;
        QFile probe(QFile::decodeName(m_path) + QStringLiteral("/probe"));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            return QStringLiteral("the folder still takes new files");
        }
        return QString();
    }

private:
    static bool privateMountNamespace()
    {
        static const bool done = [] {
            if (::unshare(CLONE_NEWNS) != 0)
                return false;
            // Nothing mounted here may show up outside.
            return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        }();
        return done;
    }

    QByteArray m_path;
    QString m_error;
    bool m_mounted = false;
    bool m_chmodded = false;
};

} // namespace test

#include "platform/OutputFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

namespace {

bool canWriteInto(const QString& folder)
{
    // What does not exist yet would be created inside the nearest folder that does.
    QFileInfo info(QDir::cleanPath(QDir(folder).absolutePath()));
    while (!info.exists()) {
        const QFileInfo parent(info.absolutePath());
        if (parent.absoluteFilePath() == info.absoluteFilePath())
            return false;
        info = parent;
    }
    // access(2) underneath: a read-only mount refuses root as well.
    return info.isDir() && info.isWritable() && info.isExecutable();
}

} // namespace

QString outputFolder(const QString& preferredParent, const QString& name)
{
    const QString preferred = QDir(preferredParent).absoluteFilePath(name);
    if (canWriteInto(preferred))
        return preferred;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (data.isEmpty())
        return preferred;
    return QDir(data).absoluteFilePath(name);
}

} // namespace platform

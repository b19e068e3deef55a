/*
 * Whole-file helpers for saving and loading bytes. Writes go through QSaveFile, which writes a
 * temporary file and replaces the target only on commit. Reads check the size before allocating
 * and check again at the end.
 */
#include "view/FileTransfer.h"

#include <QFile>
#include <QSaveFile>

namespace view {

bool writeWholeFile(const QString& path, const std::string& bytes)
{
    if (path.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const char* data = bytes.data();
    qint64 left = qint64(bytes.size());
    while (left > 0) {
        // write may take fewer bytes than offered, so the loop goes on from where it stopped. On
        // failure, cancelWriting leaves the target as it was.
        const qint64 written = file.write(data, left);
        if (written <= 0) {
            file.cancelWriting();
            return false;
        }
        data += written;
        left -= written;
    }
    return file.commit();
}

bool readWholeFile(const QString& path, std::string& bytes, qint64 maxBytes, bool* tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    if (size < 0)
        return false;
    if (size > maxBytes) {
        if (tooLarge)
            *tooLarge = true;
        return false;
    }
    // Sized from the size at opening and only after the maxBytes check, so an oversized file is
    // refused before anything is allocated.
    std::string content(size_t(size), '\0');
    qint64 total = 0;
    while (total < size) {
        const qint64 got = file.read(&content[size_t(total)], size - total);
        if (got <= 0)
            return false;
        total += got;
    }
    // A file that grew, or one whose size says nothing (as in /proc), would be sent cut short.
    char extra;
    if (file.read(&extra, 1) != 0)
        return false;
    bytes = std::move(content);
    return true;
}

} // namespace view

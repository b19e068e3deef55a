/*
 * Keeps a listing entry's fields in a QUrlInfoPrivate that one QUrlInfo owns and allocates lazily.
 * data() creates the block on the first setter, and every getter answers false, zero or empty
 * while d is null. Copy construction and assignment clone the other's block, or stay null when it
 * is null.
 */
#include "ftp/QUrlInfo.h"

class QUrlInfoPrivate
{
public:
    QString name;
    int permissions = 0;
    QString owner;
    QString group;
    qint64 size = 0;
    QDateTime lastModified;
    QDateTime lastRead;
    bool isDir = false;
    // These true defaults take effect only once the block exists: after setName alone, isFile() is
    // true, while a fresh entry answers false.
    bool isFile = true;
    bool isSymLink = false;
    bool isWritable = true;
    bool isReadable = true;
};

QUrlInfo::QUrlInfo() = default;

QUrlInfo::QUrlInfo(const QUrlInfo& other)
    : d(other.d ? new QUrlInfoPrivate(*other.d) : nullptr)
{
}

QUrlInfo& QUrlInfo::operator=(const QUrlInfo& other)
{
    if (this != &other) {
        // The copy is made before the old block is deleted, so a failed allocation leaves this
        // entry unchanged.
        QUrlInfoPrivate* copy = other.d ? new QUrlInfoPrivate(*other.d) : nullptr;
        delete d;
        d = copy;
    }
    return *this;
}

QUrlInfo::~QUrlInfo()
{
    delete d;
}

QUrlInfoPrivate& QUrlInfo::data()
{
    // Every setter goes through here, so setting even a false or empty value makes the entry
    // valid.
    if (!d)
        d = new QUrlInfoPrivate;
    return *d;
}

void QUrlInfo::setName(const QString& name)
{
    data().name = name;
}
void QUrlInfo::setDir(bool dir)
{
    data().isDir = dir;
}
void QUrlInfo::setFile(bool file)
{
    data().isFile = file;
}
void QUrlInfo::setSymLink(bool symLink)
{
    data().isSymLink = symLink;
}
void QUrlInfo::setOwner(const QString& owner)
{
    data().owner = owner;
}
void QUrlInfo::setGroup(const QString& group)
{
    data().group = group;
}
void QUrlInfo::setSize(qint64 size)
{
    data().size = size;
}
void QUrlInfo::setWritable(bool writable)
{
    data().isWritable = writable;
}
void QUrlInfo::setReadable(bool readable)
{
    data().isReadable = readable;
}
void QUrlInfo::setPermissions(int permissions)
{
    data().permissions = permissions;
}
void QUrlInfo::setLastModified(const QDateTime& lastModified)
{
    data().lastModified = lastModified;
}

QString QUrlInfo::name() const
{
    return d ? d->name : QString();
}
bool QUrlInfo::isDir() const
{
    return d && d->isDir;
}
bool QUrlInfo::isFile() const
{
    return d && d->isFile;
}
bool QUrlInfo::isSymLink() const
{
    return d && d->isSymLink;
}
QString QUrlInfo::owner() const
{
    return d ? d->owner : QString();
}
QString QUrlInfo::group() const
{
    return d ? d->group : QString();
}
qint64 QUrlInfo::size() const
{
    return d ? d->size : 0;
}
bool QUrlInfo::isWritable() const
{
    return d && d->isWritable;
}
bool QUrlInfo::isReadable() const
{
    return d && d->isReadable;
}
int QUrlInfo::permissions() const
{
    return d ? d->permissions : 0;
}
QDateTime QUrlInfo::lastModified() const
{
    return d ? d->lastModified : QDateTime();
}

/*
 * Declares the value type for one listing entry, filled through virtual setters and read through
 * plain getters. Q_DECLARE_METATYPE lets an entry be stored in a QVariant.
 */
#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

class QUrlInfoPrivate;

// One entry of a folder listing. The data are made by the first setter, so an entry on
// which nothing was set answers false and empty texts.
class QUrlInfo
{
public:
    // Octal Unix mode bits. For example, 0755 is
    // ReadOwner|WriteOwner|ExeOwner|ReadGroup|ExeGroup|ReadOther|ExeOther.
    enum PermissionSpec {
        ReadOwner = 00400,
        WriteOwner = 00200,
        ExeOwner = 00100,
        ReadGroup = 00040,
        WriteGroup = 00020,
        ExeGroup = 00010,
        ReadOther = 00004,
        WriteOther = 00002,
        ExeOther = 00001
    };

    QUrlInfo();
    QUrlInfo(const QUrlInfo& other);
    QUrlInfo& operator=(const QUrlInfo& other);
    // Virtual, as the setters are, so a subclass is destroyed correctly through a QUrlInfo
    // pointer.
    virtual ~QUrlInfo();

    virtual void setName(const QString& name);
    virtual void setDir(bool dir);
    virtual void setFile(bool file);
    virtual void setSymLink(bool symLink);
    virtual void setOwner(const QString& owner);
    virtual void setGroup(const QString& group);
    virtual void setSize(qint64 size);
    virtual void setWritable(bool writable);
    virtual void setReadable(bool readable);
    virtual void setPermissions(int permissions);
    virtual void setLastModified(const QDateTime& lastModified);

    // True once any setter has run, even with a false or empty value.
    bool isValid() const { return d != nullptr; }
    QString name() const;
    bool isDir() const;
    bool isFile() const;
    bool isSymLink() const;
    QString owner() const;
    QString group() const;
    qint64 size() const;
    bool isWritable() const;
    bool isReadable() const;
    int permissions() const;
    QDateTime lastModified() const;

private:
    QUrlInfoPrivate& data();

    QUrlInfoPrivate* d = nullptr;
};

Q_DECLARE_METATYPE(QUrlInfo)

#pragma once

#include "ftp/QUrlInfo.h"

#include <QObject>
#include <QString>

class QFtpPrivate;
class QIODevice;

// The program's FTP client: numbered commands carried out one after another over one
// control connection, passive data connections only. Runs on the thread that owns it.
class QFtp : public QObject
{
    Q_OBJECT

public:
    enum State { Unconnected = 0, HostLookup = 1, Connecting = 2, Connected = 3, LoggedIn = 4 };
    Q_ENUM(State)
    enum Error { NoError = 0, UnknownError = 1, HostNotFound = 2, ConnectionRefused = 3, NotConnected = 4 };
    Q_ENUM(Error)
    enum Command { None = 0, ConnectToHost = 3, Login = 4, List = 6, Cd = 7, Get = 8 };
    Q_ENUM(Command)
    enum TransferType { Binary = 0, Ascii = 1 };
    Q_ENUM(TransferType)

    explicit QFtp(QObject* parent = nullptr);
    ~QFtp() override;

    int connectToHost(const QString& host, quint16 port = 21);
    int login(const QString& user = QString(), const QString& password = QString());
    int cd(const QString& dir);
    int list(const QString& dir = QString());
    int get(const QString& file, QIODevice* device = nullptr, TransferType type = Binary);

    Command currentCommand() const;
    void clearPendingCommands();
    State state() const;
    Error error() const;
    QString errorString() const;

    // Ends everything at once: ABOR goes out, every command is dropped (the running one
    // included, without a report), both connections close and the target device is
    // forgotten, so nothing is written into it any more. For an owner about to let go.
    void stop();

public slots:
    void abort();

signals:
    void stateChanged(int state);
    void listInfo(const QUrlInfo& info);
    void readyRead();
    void dataTransferProgress(qint64 done, qint64 total);
    void rawCommandReply(int replyCode, const QString& detail);
    void commandStarted(int id);
    void commandFinished(int id, bool error);
    void done(bool error);

private:
    Q_PRIVATE_SLOT(d, void _q_startNextCommand())
    Q_PRIVATE_SLOT(d, void _q_piFinished(const QString&))
    Q_PRIVATE_SLOT(d, void _q_piError(int, const QString&))
    Q_PRIVATE_SLOT(d, void _q_piConnectState(int))
    Q_PRIVATE_SLOT(d, void _q_piFtpReply(int, const QString&))

    friend class QFtpPrivate;
    QFtpPrivate* d;
};

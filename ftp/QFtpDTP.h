#pragma once

#include "ftp/QUrlInfo.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>

class QFtpPI;
class QIODevice;
class QTcpSocket;

// The data connection of the FTP client: opened towards the address a passive reply names,
// it writes a download into its target or turns listing lines into entries.
class QFtpDTP : public QObject
{
    Q_OBJECT

public:
    // Values of connectState().
    enum ConnectState {
        CsConnected = 1,
        CsClosed = 2,
        CsHostNotFound = 3,
        CsConnectionRefused = 4,
        // Any other failure before the connection was made (a time-out, for example); the
        // reason is in the error text.
        CsFailed = 5
    };

    explicit QFtpDTP(QFtpPI* pi, QObject* parent = nullptr);

    void connectToHost(const QString& host, quint16 port);
    void setBytesTotal(qint64 total);
    void setTarget(QIODevice* target) { m_target = target; }
    // Forgets the target and aborts the data socket without a report.
    void abortConnection();
    QAbstractSocket::SocketState state() const;
    void clearData();

    bool hasError() const { return !m_error.isNull(); }
    QString errorText() const { return m_error; }
    void clearError() { m_error.clear(); }

    qint64 bytesDone() const { return m_bytesDone; }
    qint64 bytesTotal() const { return m_bytesTotal; }

    // One listing line; true when it was a directory entry. Unix lines first, then DOS.
    static bool parseDir(const QByteArray& buffer, const QString& userName, QUrlInfo* info);

signals:
    void listInfo(const QUrlInfo& info);
    void readyRead();
    void dataTransferProgress(qint64 done, qint64 total);
    void connectState(int state);

private slots:
    void socketConnected();
    void socketReadyRead();
    void socketError(QAbstractSocket::SocketError error);
    void socketConnectionClosed();
    void socketBytesWritten(qint64 bytes);
    void setupSocket();
    void dataReadyRead();

private:
    bool listing() const;
    void takeListLine(const QByteArray& line);
    void writeToTarget(const char* data, qint64 size);

    QTcpSocket* m_socket = nullptr;
    QFtpPI* m_pi;
    QString m_error;
    qint64 m_bytesDone = 0;
    qint64 m_bytesTotal = 0;
    QIODevice* m_target = nullptr;
    QByteArray m_leftover;
    QByteArray m_readBuffer;
    bool m_connected = false;
};

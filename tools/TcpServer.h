#pragma once

#include "tools/FormParts.h"

#include <QList>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

// One accepted peer of TcpServer: turns arriving bytes into display text and text to send
// into bytes, plain (UTF-8) or hexadecimal by its flags.
class TcpClient : public QTcpSocket
{
    Q_OBJECT

public:
    explicit TcpClient(QObject* parent = nullptr);

    bool hexSend = false;
    bool hexReceive = false;
    QString peerAddressText;
    int peerPortNumber = 0;

    // Display texts are converted only as far as a log line shows them.
    static constexpr int kShownCharacters = 1024;

signals:
    void sendData(QString ip, int port, QString data, int size);
    void receiveData(QString ip, int port, QString data, int size);
    // The first of a streak of sends skipped because the link still holds too much unwritten.
    void sendSkipped(QString ip, int port, qint64 unwritten);

public slots:
    void sendData(QString data);

private slots:
    void readData();

private:
    using QTcpSocket::readData;
    friend class TcpServer;

    bool m_skipping = false;
    // Each arrival is read into this one buffer.
    QByteArray m_readBuffer;
    // A cycle sends one text over and over: it is converted once.
    formparts::SendConversion m_sent;
};

// A listening server keeping one TcpClient per accepted peer; every change of the peers and
// every block of traffic is reported with the peer's address and port.
class TcpServer : public QTcpServer
{
    Q_OBJECT

public:
    explicit TcpServer(QObject* parent = nullptr);

    QString listenIP = QStringLiteral("127.0.0.1");
    int listenPort = 6000;
    bool hexSendDefault = false;
    bool hexReceiveDefault = false;

    void setHexSend(bool on);
    void setHexReceive(bool on);

    const QList<TcpClient*>& clients() const { return m_clients; }

signals:
    void sendData(QString ip, int port, QString data, int size);
    void receiveData(QString ip, int port, QString data, int size);
    void sendSkipped(QString ip, int port, qint64 unwritten);
    void clientConnected(QString ip, int port);
    void clientDisconnected(QString ip, int port);

public slots:
    bool start();
    void stop();
    void writeData(QString ip, int port, QString data);
    void writeData(QString data);
    void remove(QString ip, int port);
    void remove();

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private slots:
    // The first error or disconnected notice of a connection: reported and unlisted once,
    // before its deferred deletion can take effect.
    void disconnected();

private:
    TcpClient* find(const QString& ip, int port) const;

    QList<TcpClient*> m_clients;
};

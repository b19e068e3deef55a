/*
 * Runs the listening side: TcpServer accepts connections, wraps each in a TcpClient it parents and
 * lists, and relays the client's signals tagged with the peer's address and port. Incoming bytes
 * take the path readyRead, readData, then receiveData. Outgoing text takes writeData, then
 * TcpClient::sendData, which converts once per distinct text and mode, refuses while too much is
 * unwritten, and reports the send. A client leaves the list on its first error or disconnected
 * signal and is deleted later.
 */
#include "tools/TcpServer.h"

#include "tools/FormParts.h"
#include "tools/HexText.h"

#include <QHostAddress>

TcpClient::TcpClient(QObject* parent)
    : QTcpSocket(parent)
{
}

void TcpClient::readData()
{
    // The buffer holds at most kReadChunk bytes per call, because the server caps the socket's
    // read buffer at that size.
    formparts::readAvailable(this, m_readBuffer);
    const QByteArray& bytes = m_readBuffer;
    if (bytes.isEmpty())
        return;
    const QString text = hexReceive ? bytesToHexText(bytes, kShownCharacters) : QString::fromUtf8(bytes.constData());
    emit receiveData(peerAddressText, peerPortNumber, text, bytes.size());
}

void TcpClient::sendData(QString data)
{
    // A change of hexSend counts as a new mode, so the same text is converted again.
    if (!m_sent.holds(data, hexSend)) {
        m_sent.remember(data, hexSend);
        if (hexSend) {
            m_sent.bytes = hexSendBytes(data);
            m_sent.display = spacedHexText(m_sent.bytes, kShownCharacters);
        } else {
            m_sent.bytes = data.toUtf8();
            m_sent.display = QString::fromUtf8(m_sent.bytes);
        }
    }
    const QByteArray bytes = m_sent.bytes;
    // A hex text that does not parse gives no bytes, and the send is dropped without a report.
    if (hexSend && bytes.isEmpty())
        return;
    const qint64 unwritten = bytesToWrite();
    // With 2 MB still queued, which is above the 1 MB limit, the send is skipped; only the first
    // skip of a streak is reported.
    if (unwritten > formparts::kMaxUnwritten) {
        if (!m_skipping)
            emit sendSkipped(peerAddressText, peerPortNumber, unwritten);
        m_skipping = true;
        return;
    }
    if (write(bytes) < 0)
        return;
    // A slowly draining peer lets single sends through: the streak lasts until it has drained.
    if (unwritten == 0)
        m_skipping = false;
    emit sendData(peerAddressText, peerPortNumber, m_sent.display, bytes.size());
}

TcpServer::TcpServer(QObject* parent)
    : QTcpServer(parent)
{
}

void TcpServer::incomingConnection(qintptr socketDescriptor)
{
    // The deletion links come first, and deleteLater defers the deletion, so the server's own
    // disconnected slot still finds the client alive when the same signal reaches it.
    auto* client = new TcpClient(this);
    client->setReadBufferSize(formparts::kReadChunk);
    connect(client, &QAbstractSocket::errorOccurred, client, &QObject::deleteLater);
    connect(client, &QAbstractSocket::disconnected, client, &QObject::deleteLater);
    connect(client, &QIODevice::readyRead, client, qOverload<>(&TcpClient::readData));
    // On failure the client was never listed or reported, so it is deleted at once.
    if (!client->setSocketDescriptor(socketDescriptor)) {
        delete client;
        return;
    }
    connect(client, &QAbstractSocket::errorOccurred, this, &TcpServer::disconnected);
    connect(client, &QAbstractSocket::disconnected, this, &TcpServer::disconnected);
    connect(client, qOverload<QString, int, QString, int>(&TcpClient::sendData), this, &TcpServer::sendData);
    connect(client, &TcpClient::receiveData, this, &TcpServer::receiveData);
    connect(client, &TcpClient::sendSkipped, this, &TcpServer::sendSkipped);

    // Strips the IPv4-mapped prefix from the peer address. find compares against this text, so
    // callers of writeData and remove must pass the stripped form.
    client->peerAddressText = client->peerAddress().toString().remove(QStringLiteral("::ffff:"));
    client->peerPortNumber = client->peerPort();
    emit clientConnected(client->peerAddressText, client->peerPortNumber);
    emit sendData(client->peerAddressText, client->peerPortNumber, tr("Client online"), 0);
    // New clients take the defaults; setHexSend and setHexReceive change only the clients already
    // listed.
    client->hexSend = hexSendDefault;
    client->hexReceive = hexReceiveDefault;
    m_clients.append(client);
}

void TcpServer::disconnected()
{
    auto* client = qobject_cast<TcpClient*>(sender());
    // One connection can raise both an error and a disconnect. Only the first finds it listed, so
    // it is reported once.
    if (!client || !m_clients.contains(client))
        return;
    m_clients.removeOne(client);
    emit clientDisconnected(client->peerAddressText, client->peerPortNumber);
    emit sendData(client->peerAddressText, client->peerPortNumber, tr("Client offline"), 0);
}

bool TcpServer::start()
{
    // A port outside 0 to 65535 fails without trying to listen.
    if (listenPort < 0 || listenPort > 65535)
        return false;
    return listen(QHostAddress(listenIP), quint16(listenPort));
}

void TcpServer::stop()
{
    // The accepted peers are disconnected first, then the listener is closed.
    remove();
    close();
}

TcpClient* TcpServer::find(const QString& ip, int port) const
{
    for (TcpClient* client : m_clients) {
        if (client->peerAddressText == ip && client->peerPortNumber == port)
            return client;
    }
    return nullptr;
}

void TcpServer::writeData(QString ip, int port, QString data)
{
    if (TcpClient* client = find(ip, port))
        client->sendData(data);
}

void TcpServer::writeData(QString data)
{
    // Slots reached during a send can unlist clients, so the loop walks a copy and skips those
    // already gone.
    const QList<TcpClient*> snapshot = m_clients;
    for (TcpClient* client : snapshot) {
        if (m_clients.contains(client))
            client->sendData(data);
    }
}

void TcpServer::remove(QString ip, int port)
{
    if (TcpClient* client = find(ip, port))
        client->disconnectFromHost();
}

void TcpServer::remove()
{
    // disconnectFromHost can emit disconnected at once, which unlists the client, so the loop
    // walks a copy.
    const QList<TcpClient*> snapshot = m_clients;
    for (TcpClient* client : snapshot) {
        if (m_clients.contains(client))
            client->disconnectFromHost();
    }
}

void TcpServer::setHexSend(bool on)
{
    for (TcpClient* client : qAsConst(m_clients))
        client->hexSend = on;
}

void TcpServer::setHexReceive(bool on)
{
    for (TcpClient* client : qAsConst(m_clients))
        client->hexReceive = on;
}

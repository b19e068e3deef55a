#pragma once

// A scripted FTP server on loopback for replies that a real server never sends. It records
// every line it received; each received line is answered by the first rule whose prefix
// matches, and a few built-in rules give the ordinary answers. Passive data connections
// serve what a rule queued with sendData(). Runs on the test's own thread.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>

class FakeFtpServer : public QObject
{
public:
    using Rule = std::function<void(FakeFtpServer& server, const QString& line)>;

    // How queued data go out on the data connection.
    struct DataPlan
    {
        QByteArray bytes;
        QByteArray replyBefore; // sent on the control connection before the data (e.g. "226")
        QByteArray replyAfter = "226 Transfer complete.\r\n"; // after the data connection closed
        int chunk = 0;                                        // >0: written in pieces of this size, one per timer tick
        bool closeControlMidway = false;
    };

    FakeFtpServer()
    {
        connect(&m_control, &QTcpServer::newConnection, this, [this] { acceptControl(); });
        connect(&m_data, &QTcpServer::newConnection, this, [this] { acceptData(); });
    }

    bool listen(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0)
    {
        return m_control.listen(address, port);
    }
    quint16 port() const { return m_control.serverPort(); }

    QByteArray greeting = "220 Fake FTP ready.\r\n";
    bool closeAfterGreeting = false;
    QMap<QString, QByteArray> files; // name -> content, served by SIZE and RETR
    QByteArray listing;              // served by LIST
    QStringList received;
    int connections = 0;
    int dataConnections = 0;

    // A rule for lines beginning with `prefix`; it overrides the built-in answer.
    void on(const QString& prefix, Rule rule) { m_rules.append({prefix, std::move(rule)}); }
    void on(const QString& prefix, const QByteArray& reply)
    {
        on(prefix, [reply](FakeFtpServer& s, const QString&) { s.reply(reply); });
    }

    void reply(const QByteArray& bytes)
    {
        if (m_client)
            m_client->write(bytes);
    }
    void closeControl()
    {
        if (m_client)
            m_client->disconnectFromHost();
    }
    // The passive reply for this server's data listener; `host` is the address announced.
    QByteArray passiveReply(const QString& host = QStringLiteral("127,0,0,1"))
    {
        openData();
        const quint16 p = m_data.serverPort();
        return QStringLiteral("227 Entering Passive Mode (%1,%2,%3).\r\n").arg(host).arg(p / 256).arg(p % 256).toLatin1();
    }
    void openData()
    {
        if (!m_data.isListening())
            m_data.listen(m_control.serverAddress());
    }
    // Sends `plan` once the data connection is there.
    void sendData(const QByteArray& bytes)
    {
        DataPlan plan;
        plan.bytes = bytes;
        sendData(plan);
    }
    void sendData(const DataPlan& plan)
    {
        m_plan = std::make_unique<DataPlan>(plan);
        reply("150 Opening data connection.\r\n");
        if (!plan.replyBefore.isEmpty())
            reply(plan.replyBefore);
        tryStartData();
    }

private:
    struct Entry
    {
        QString prefix;
        Rule rule;
    };

    void acceptControl()
    {
        while (QTcpSocket* socket = m_control.nextPendingConnection()) {
            ++connections;
            m_client = socket;
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readControl(socket); });
            socket->write(greeting);
            if (closeAfterGreeting)
                socket->disconnectFromHost();
        }
    }

    void readControl(QTcpSocket* socket)
    {
        while (socket->canReadLine()) {
            QString line = QString::fromLatin1(socket->readLine());
            line.chop(line.endsWith(QLatin1String("\r\n")) ? 2 : 1);
            received.append(line);
            answer(line);
            if (!m_client)
                return;
        }
    }

    void answer(const QString& line)
    {
        for (const Entry& entry : qAsConst(m_rules)) {
            if (line.startsWith(entry.prefix)) {
                entry.rule(*this, line);
                return;
            }
        }
        const QString argument = line.section(QLatin1Char(' '), 1);
        if (line.startsWith(QLatin1String("USER ")))
            reply("331 Password required.\r\n");
        else if (line.startsWith(QLatin1String("PASS ")))
            reply("230 Logged in.\r\n");
        else if (line.startsWith(QLatin1String("CWD ")))
            reply("250 Directory changed.\r\n");
        else if (line.startsWith(QLatin1String("TYPE ")))
            reply("200 Type set.\r\n");
        else if (line == QLatin1String("PASV"))
            reply(passiveReply());
        else if (line.startsWith(QLatin1String("SIZE ")))
            reply(files.contains(argument) ? "213 " + QByteArray::number(files.value(argument).size()) + "\r\n"
                                           : QByteArray("550 No such file.\r\n"));
        else if (line.startsWith(QLatin1String("LIST")))
            sendData(listing);
        else if (line.startsWith(QLatin1String("RETR ")) && files.contains(argument))
            sendData(files.value(argument));
        else if (line.startsWith(QLatin1String("RETR ")))
            reply("550 No such file.\r\n");
        else
            reply("502 Not implemented.\r\n");
    }

    void acceptData()
    {
        while (QTcpSocket* socket = m_data.nextPendingConnection()) {
            ++dataConnections;
            m_dataSocket = socket;
        }
        tryStartData();
    }

    void tryStartData()
    {
        if (!m_plan || !m_dataSocket)
            return;
        std::shared_ptr<DataPlan> plan(m_plan.release());
        QPointer<QTcpSocket> socket = m_dataSocket;
        m_dataSocket.clear();
        if (plan->closeControlMidway) {
            socket->write(plan->bytes.left(plan->bytes.size() / 2));
            socket->flush();
            closeControl();
            return;
        }
        if (plan->chunk <= 0) {
            socket->write(plan->bytes);
            finishData(socket, plan);
            return;
        }
        auto* timer = new QTimer(this);
        auto offset = std::make_shared<int>(0);
        connect(timer, &QTimer::timeout, this, [this, timer, socket, plan, offset] {
            if (!socket) {
                timer->deleteLater();
                return;
            }
            socket->write(plan->bytes.mid(*offset, plan->chunk));
            socket->flush();
            *offset += plan->chunk;
            if (*offset >= plan->bytes.size()) {
                timer->deleteLater();
                finishData(socket, plan);
            }
        });
        timer->start(5);
    }

    void finishData(QPointer<QTcpSocket> socket, std::shared_ptr<DataPlan> plan)
    {
        QByteArray after = plan->replyAfter;
        connect(socket, &QTcpSocket::disconnected, this, [this, after] {
            if (!after.isEmpty())
                reply(after);
        });
        socket->disconnectFromHost();
    }

    QTcpServer m_control;
    QTcpServer m_data;
    QPointer<QTcpSocket> m_client;
    QPointer<QTcpSocket> m_dataSocket;
    std::unique_ptr<DataPlan> m_plan;
    QList<Entry> m_rules;
};

#pragma once

#include "ftp/FtpReply.h"
#include "ftp/QFtpDTP.h"

#include <QAbstractSocket>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpSocket>

// The protocol interpreter of the FTP client: sends a command's lines on the control
// connection, assembles the replies and decides after each whether to send the next line,
// wait, or report success or failure.
class QFtpPI : public QObject
{
    Q_OBJECT

public:
    enum State { Begin = 0, Idle = 1, Waiting = 2, Success = 3, Failure = 4 };

    explicit QFtpPI(QObject* parent = nullptr);
    ~QFtpPI() override;

    void setExtendedPassive(bool on) { m_extendedPassive = on; }
    void connectToHost(const QString& host, quint16 port);
    bool sendCommands(const QStringList& lines);
    void clearPendingCommands();
    void abort();
    // Drops both connections at once, without a report.
    void stop();
    QString currentCommand() const { return m_currentCommand; }
    State state() const { return m_state; }

    QFtpDTP dtp;

signals:
    void connectState(int state);
    void finished(const QString& text);
    void error(int code, const QString& text);
    void rawFtpReply(int code, const QString& text);

private slots:
    void hostFound();
    void connected();
    void connectionClosed();
    void delayedCloseFinished();
    void readyRead();
    void error(QAbstractSocket::SocketError socketError);
    void dtpConnectState(int state);

private:
    // False when the reply is held until the data connection has closed.
    bool processReply(const QString& digits, const QString& text);
    void startNextCmd();
    void failRunning(int code, const QString& text);

    QTcpSocket m_socket;
    bool m_extendedPassive = true;
    ftpreply::Assembler m_assembler;
    QString m_lastReplyText;
    QString m_heldCode;
    QString m_heldText;
    bool m_controlUp = false;
    State m_state = Begin;
    bool m_abortSent = false;
    QStringList m_pendingCommands;
    QString m_currentCommand;
    bool m_waitForDtpToConnect = false;
    bool m_waitForDtpToClose = false;
    // Changes whenever a command's lines are taken or dropped, so a report whose receiver
    // moved on can tell.
    quint64 m_generation = 0;
};

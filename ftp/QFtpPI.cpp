/*
 * Runs the FTP control connection. sendCommands queues a command's lines, and startNextCmd writes
 * one of them and sets Waiting. readyRead feeds received lines to the assembler and hands each
 * complete reply to processReply, which maps the reply to a state and then sends the next line,
 * reports an error, or emits finished once the queue is empty. A 226, or a 250 after RETR, that
 * arrives while the data connection is still open is held until dtp reports CsClosed, so a command
 * never ends before its data. m_generation lets code that emitted a signal tell whether a receiver
 * cleared or replaced the queue meanwhile.
 */
#include "ftp/QFtpPI.h"

#include "ftp/QFtp.h"

#include <QDebug>
#include <QHostAddress>

QFtpPI::QFtpPI(QObject* parent)
    : QObject(parent)
    , dtp(this)
{
    m_socket.setObjectName(QStringLiteral("QFtpPI_socket"));
    connect(&m_socket, &QTcpSocket::hostFound, this, &QFtpPI::hostFound);
    connect(&m_socket, &QTcpSocket::connected, this, &QFtpPI::connected);
    connect(&m_socket, &QTcpSocket::disconnected, this, &QFtpPI::connectionClosed);
    connect(&m_socket, &QTcpSocket::readyRead, this, &QFtpPI::readyRead);
    connect(&m_socket, &QAbstractSocket::errorOccurred, this,
            QOverload<QAbstractSocket::SocketError>::of(&QFtpPI::error));
    // dtp reports through this connection only; dtpConnectState resumes sending after a passive
    // connect and releases a held completion reply.
    connect(&dtp, &QFtpDTP::connectState, this, &QFtpPI::dtpConnectState);
}

// The following stages come from the socket: hostFound reports Connecting and connected reports
// Connected.
void QFtpPI::connectToHost(const QString& host, quint16 port)
{
    emit connectState(QFtp::HostLookup);
    m_socket.connectToHost(host, port);
}

// The state stays Begin until the greeting's 2xx reply, so a call made before the welcome is
// refused with NotConnected.
bool QFtpPI::sendCommands(const QStringList& lines)
{
    if (m_socket.state() != QAbstractSocket::ConnectedState || m_state != Idle) {
        emit error(QFtp::NotConnected, QFtp::tr("Not connected"));
        return false;
    }
    // Raised before any line is sent, so a sender that is still checking after its own emit sees
    // that a new command took over.
    ++m_generation;
    m_pendingCommands = lines;
    startNextCmd();
    return true;
}

void QFtpPI::clearPendingCommands()
{
    ++m_generation;
    m_pendingCommands.clear();
    dtp.abortConnection();
    dtp.clearError();
    m_currentCommand.clear();
    m_waitForDtpToConnect = false;
    m_waitForDtpToClose = false;
    m_state = Idle;
}

// The queue is dropped even when the control connection is down. ABOR is only written while it is
// up.
void QFtpPI::abort()
{
    m_pendingCommands.clear();
    if (m_abortSent)
        return;
    m_abortSent = true;
    if (m_socket.state() == QAbstractSocket::ConnectedState)
        m_socket.write("ABOR\r\n");
}

QFtpPI::~QFtpPI()
{
    // The control socket closes as it goes; its report must not reach this half-destroyed
    // interpreter.
    m_socket.disconnect(this);
}

// Flushing first writes out lines already buffered. Blocking signals keeps the abort's disconnect
// and error from reaching connectionClosed and error(), so nothing is reported.
void QFtpPI::stop()
{
    ++m_generation;
    m_pendingCommands.clear();
    m_currentCommand.clear();
    dtp.abortConnection();
    m_socket.flush();
    m_socket.blockSignals(true);
    m_socket.abort();
    m_socket.blockSignals(false);
}

void QFtpPI::hostFound()
{
    emit connectState(QFtp::Connecting);
}

void QFtpPI::connected()
{
    m_controlUp = true;
    // Begin waits for the server's greeting. LowDelay sends each short command line at once
    // instead of batching it.
    m_state = Begin;
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    emit connectState(QFtp::Connected);
}

void QFtpPI::connectionClosed()
{
    // With this false, socket errors that follow go through the default branch of error() as
    // failures before a connection.
    m_controlUp = false;
    m_socket.close();
    emit connectState(QFtp::Unconnected);
    // A completion reply held for the data connection still ends its command when the data
    // connection closes; anything else running now can never end.
    const bool running = m_state == Begin || m_state == Waiting || m_waitForDtpToConnect;
    if (running && !m_waitForDtpToClose)
        failRunning(QFtp::UnknownError, QFtp::tr("Connection closed by host %1").arg(m_socket.peerName()));
}

void QFtpPI::delayedCloseFinished()
{
    emit connectState(QFtp::Unconnected);
}

// A time-out is reported with the ConnectionRefused code but its own text. Errors after the
// connection is up fall to the default branch and are left to connectionClosed.
void QFtpPI::error(QAbstractSocket::SocketError socketError)
{
    const QString host = m_socket.peerName();
    switch (socketError) {
    case QAbstractSocket::HostNotFoundError:
        emit connectState(QFtp::Unconnected);
        emit error(QFtp::HostNotFound, QFtp::tr("Host %1 not found").arg(host));
        break;
    case QAbstractSocket::ConnectionRefusedError:
        emit connectState(QFtp::Unconnected);
        emit error(QFtp::ConnectionRefused, QFtp::tr("Connection refused to host %1").arg(host));
        break;
    case QAbstractSocket::SocketTimeoutError:
        emit connectState(QFtp::Unconnected);
        emit error(QFtp::ConnectionRefused, QFtp::tr("Connection timed out to host %1").arg(host));
        break;
    default:
        // Any other failure of the connection attempt (an unreachable network) would leave
        // the connect waiting for ever.
        if (!m_controlUp && socketError != QAbstractSocket::RemoteHostClosedError) {
            emit connectState(QFtp::Unconnected);
            emit error(QFtp::UnknownError, m_socket.errorString());
        }
        break;
    }
}

// The current command name is kept. The error is emitted last, so a receiver already sees Idle and
// may send new commands.
void QFtpPI::failRunning(int code, const QString& text)
{
    m_pendingCommands.clear();
    m_waitForDtpToConnect = false;
    m_state = Idle;
    emit error(code, text);
}

void QFtpPI::readyRead()
{
    // While a reply is held, later replies stay in the socket buffer in order. dtpConnectState
    // calls this again after releasing the held one.
    if (m_waitForDtpToClose)
        return;
    // Only complete lines are taken; a partial line waits in the socket for its end.
    while (m_socket.canReadLine()) {
        const QString line = QString::fromLatin1(m_socket.readLine());
        const ftpreply::Assembler::Result result = m_assembler.takeLine(line);
        if (result == ftpreply::Assembler::Skipped) {
            // One bad line must not strand the replies already behind it.
            qWarning() << "FTP: skipped a reply line without a valid code:" << line.left(80);
            continue;
        }
        if (result == ftpreply::Assembler::Partial)
            continue;
        // Copied first: a receiver of a report may read the next reply in a nested loop.
        const QString code = m_assembler.code();
        const QString text = m_assembler.text();
        if (!processReply(code, text)) {
            m_heldCode = code;
            m_heldText = text;
            return;
        }
        // A nested read during a report may have held a later reply; stop so the rest stays queued
        // behind it.
        if (m_waitForDtpToClose)
            return;
    }
}

bool QFtpPI::processReply(const QString& digits, const QString& text)
{
    const int first = digits.at(0).digitValue();
    const int code = digits.toInt();
    m_lastReplyText = text;

    // The hold keeps the command open until every data byte has arrived. The caller stores the
    // reply.
    if ((code == 226 || (code == 250 && m_currentCommand.startsWith(QLatin1String("RETR"))))
        && dtp.state() != QAbstractSocket::UnconnectedState) {
        m_waitForDtpToClose = true;
        return false;
    }

    switch (m_state) {
    // Only a 2xx greeting makes the client Idle; any other greeting reply leaves Begin in place
    // and is not emitted.
    case Begin:
        if (first == 2) {
            m_state = Idle;
            emit rawFtpReply(code, text);
            emit finished(QFtp::tr("Connected to host %1").arg(m_socket.peerName()));
        }
        return true;
    case Waiting:
        // 202 ends the command as a failure although its first digit is 2.
        if (code == 202) {
            m_state = Failure;
        } else {
            // Indexed by first digit minus one: 150 stays Waiting for a further reply, 226 gives
            // Success, 331 gives Idle so the next line (PASS after USER) goes out, and 4xx or 5xx
            // gives Failure.
            static const State table[5] = {Waiting, Success, Idle, Failure, Failure};
            m_state = table[first - 1];
        }
        break;
    default:
        // Replies that arrive while Idle or in any other state are unsolicited and are dropped
        // unreported.
        return true;
    }

    emit rawFtpReply(code, text);

    // A Bad result fails the command. A Port result connects dtp, and m_waitForDtpToConnect then
    // blocks startNextCmd until dtp reports.
    if (code == 227 || code == 229) {
        quint16 port = 0;
        const ftpreply::Passive passive = ftpreply::parsePassive(code, text, &port);
        if (passive == ftpreply::Passive::Bad) {
            m_state = Failure;
        } else if (passive == ftpreply::Passive::Port) {
            // The data connection goes to the server this client talks to, never to
            // another host a 227 might announce.
            m_waitForDtpToConnect = true;
            dtp.connectToHost(m_socket.peerAddress().toString(), port);
        }
    } else if (code == 230) {
        if (m_currentCommand.startsWith(QLatin1String("USER ")) && !m_pendingCommands.isEmpty()
            && m_pendingCommands.first().startsWith(QLatin1String("PASS ")))
            m_pendingCommands.removeFirst();
        emit connectState(QFtp::LoggedIn);
    } else if (code == 213) {
        // Taken as the transfer total for progress; text that is not a number gives 0.
        if (m_currentCommand.startsWith(QLatin1String("SIZE ")))
            dtp.setBytesTotal(text.simplified().toLongLong());
    }

    // The emits below may let a receiver clear or replace the queue; comparing with this value
    // detects it.
    const quint64 generation = m_generation;
    switch (m_state) {
    case Success:
        m_state = Idle;
        Q_FALLTHROUGH();
    // A data connection error is reported before the next line goes out. If the receiver moved on,
    // its new queue is not touched here.
    case Idle:
        if (dtp.hasError()) {
            const QString dtpError = dtp.errorText();
            dtp.clearError();
            emit error(QFtp::UnknownError, dtpError);
            if (generation != m_generation)
                break;
        }
        startNextCmd();
        break;
    case Waiting:
        break;
    case Failure:
        // When EPSV is refused, PASV is queued in front and extended passive is switched off, so
        // startNextCmd sends it unchanged. Any other failure is reported and the remaining lines
        // still follow.
        if (m_currentCommand.startsWith(QLatin1String("EPSV"))) {
            m_extendedPassive = false;
            m_pendingCommands.prepend(QStringLiteral("PASV\r\n"));
        } else {
            emit error(QFtp::UnknownError, text);
        }
        // A receiver that dropped or replaced the lines has taken over.
        if (generation == m_generation && m_state != Waiting) {
            m_state = Idle;
            startNextCmd();
        }
        break;
    default:
        break;
    }
    return true;
}

void QFtpPI::startNextCmd()
{
    // Sending resumes from dtpConnectState once the data connection has connected or failed.
    if (m_waitForDtpToConnect)
        return;
    if (m_pendingCommands.isEmpty()) {
        m_currentCommand.clear();
        // An empty queue ends the command with the text of its last reply.
        emit finished(m_lastReplyText);
        return;
    }
    m_currentCommand = m_pendingCommands.takeFirst();
    // On an IPv6 control connection PASV becomes EPSV, because a 227 reply describes an IPv4
    // address.
    if (m_currentCommand.startsWith(QLatin1String("PASV"))
        && m_socket.localAddress().protocol() == QAbstractSocket::IPv6Protocol && m_extendedPassive)
        m_currentCommand = QStringLiteral("EPSV\r\n");
    m_state = Waiting;
    // Queued lines already end in CRLF and are written as Latin-1.
    m_socket.write(m_currentCommand.toLatin1());
}

void QFtpPI::dtpConnectState(int state)
{
    switch (state) {
    case QFtpDTP::CsConnected:
        m_waitForDtpToConnect = false;
        startNextCmd();
        break;
    case QFtpDTP::CsClosed:
        // The held reply is processed now. If it is held again, it is stored back and reading
        // stays paused.
        if (m_waitForDtpToClose) {
            m_waitForDtpToClose = false;
            const QString code = m_heldCode;
            const QString text = m_heldText;
            m_heldCode.clear();
            m_heldText.clear();
            if (!processReply(code, text)) {
                m_heldCode = code;
                m_heldText = text;
                return;
            }
        }
        // Replies that queued behind the held one are read now.
        readyRead();
        break;
    case QFtpDTP::CsHostNotFound:
    case QFtpDTP::CsConnectionRefused:
    // The command that was waiting is not failed. The error is reported and the next line follows,
    // unless a receiver replaced the queue.
    case QFtpDTP::CsFailed: {
        m_waitForDtpToConnect = false;
        QString text = QFtp::tr("Connection refused for data connection");
        if (state == QFtpDTP::CsFailed) {
            text = dtp.errorText();
            dtp.clearError();
        }
        const quint64 generation = m_generation;
        emit error(state == QFtpDTP::CsFailed ? QFtp::UnknownError : QFtp::ConnectionRefused, text);
        if (generation == m_generation)
            startNextCmd();
        break;
    }
    default:
        break;
    }
}

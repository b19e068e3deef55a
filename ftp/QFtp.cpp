/*
 * Runs queued FTP commands one at a time through a QFtpPI interpreter. Each public call wraps its
 * protocol lines in a numbered QFtpCommand and appends it to the pending list, whose head is the
 * running command. Starting is deferred to the event loop; the interpreter's finished or error
 * signal ends the head, emits commandFinished, and then starts the next command or emits done. An
 * error drops every command queued behind the head, and stop drops them all.
 */
#include "ftp/QFtp.h"

#include "ftp/QFtpPI.h"

#include <QAtomicInt>
#include <QDebug>
#include <QIODevice>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>

namespace {

// Shared by every client in the process, so command ids are unique across them; the first id
// handed out is 1.
QAtomicInt commandCounter(0);

} // namespace

class QFtpCommand
{
public:
    QFtpCommand(QFtp::Command kind, const QStringList& lines, QIODevice* device = nullptr)
        : id(commandCounter.fetchAndAddOrdered(1) + 1)
        , command(kind)
        , rawCmds(lines)
        , target(device)
    {
    }

    const int id;
    const QFtp::Command command;
    const QStringList rawCmds;
    // A guarded pointer: if the device is deleted before its Get starts, it reads as null and no
    // target is set.
    QPointer<QIODevice> target;
};

class QFtpPrivate
{
public:
    explicit QFtpPrivate(QFtp* owner)
        : q(owner)
    {
    }

    ~QFtpPrivate() { qDeleteAll(pending); }

    int addCommand(QFtpCommand* command);

    void _q_startNextCommand();
    void _q_piFinished(const QString& text);
    void _q_piError(int code, const QString& text);
    void _q_piConnectState(int state);
    void _q_piFtpReply(int code, const QString& text);

    void endHead(bool failed);

    QFtpPI pi;
    // Owned commands in order; the first is the one running and the only one that may be reported
    // finished.
    QList<QFtpCommand*> pending;
    QFtp::State state = QFtp::Unconnected;
    QFtp::Error error = QFtp::NoError;
    QString errorString;
    QFtp* q;
};

int QFtpPrivate::addCommand(QFtpCommand* command)
{
    pending.append(command);
    // Only a queue that was empty needs a start; otherwise endHead starts this command when those
    // before it end.
    if (pending.size() == 1) {
        // Never inside the caller: it gets the id before anything is reported for it.
        QTimer::singleShot(0, q, [this] { _q_startNextCommand(); });
    }
    return command->id;
}

void QFtpPrivate::_q_startNextCommand()
{
    if (pending.isEmpty())
        return;
    QFtpCommand* head = pending.first();
    error = QFtp::NoError;
    errorString = QFtp::tr("Unknown error");
    pi.dtp.clearData();
    // A data connection's failure belongs to the command it happened in.
    pi.dtp.clearError();
    emit q->commandStarted(head->id);

    if (head->command == QFtp::ConnectToHost) {
        // Connecting sends no protocol lines: rawCmds holds the host and the port as text, which
        // go to the interpreter instead.
        pi.connectToHost(head->rawCmds.value(0), static_cast<quint16>(head->rawCmds.value(1).toUInt()));
        return;
    }
    if (head->command == QFtp::Get && head->target)
        pi.dtp.setTarget(head->target);
    pi.sendCommands(head->rawCmds);
}

void QFtpPrivate::endHead(bool failed)
{
    QFtpCommand* head = pending.first();
    const int id = head->id;
    // Reported before removal, so a receiver still sees this command as currentCommand() and may
    // queue more or stop from inside its slot.
    emit q->commandFinished(id, failed);
    // A receiver that stopped the client has dropped every command, this one included.
    if (pending.isEmpty() || pending.first()->id != id)
        return;
    pending.removeFirst();
    delete head;
    // After an error the queue was cut back to the head, so done(true) follows the failed command
    // directly.
    if (pending.isEmpty())
        emit q->done(failed);
    else
        _q_startNextCommand();
}

void QFtpPrivate::_q_piFinished(const QString&)
{
    if (pending.isEmpty())
        return;
    endHead(false);
}

void QFtpPrivate::_q_piError(int code, const QString& text)
{
    if (pending.isEmpty()) {
        qWarning("QFtpPrivate::_q_piError was called without pending command!");
        return;
    }
    QFtpCommand* head = pending.first();
    // A failed SIZE inside a Get is not an error: the transfer goes on with a total of zero, which
    // the data channel treats as unknown and does not check against.
    if (head->command == QFtp::Get && pi.currentCommand().startsWith(QLatin1String("SIZE "))) {
        pi.dtp.setBytesTotal(0);
        return;
    }

    error = static_cast<QFtp::Error>(code);
    switch (head->command) {
    case QFtp::ConnectToHost:
        errorString = QStringLiteral("Connecting to host failed:\n%1").arg(text);
        break;
    case QFtp::Login:
        errorString = QStringLiteral("Login failed:\n%1").arg(text);
        break;
    case QFtp::List:
        errorString = QStringLiteral("Listing directory failed:\n%1").arg(text);
        break;
    case QFtp::Cd:
        errorString = QStringLiteral("Changing directory failed:\n%1").arg(text);
        break;
    case QFtp::Get:
        errorString = QStringLiteral("Downloading file failed:\n%1").arg(text);
        break;
    default:
        errorString = text;
        break;
    }

    // Both the interpreter's lines and the queued commands are dropped before the report, so the
    // failed head is the last command finished.
    pi.clearPendingCommands();
    q->clearPendingCommands();
    endHead(true);
}

void QFtpPrivate::_q_piConnectState(int newState)
{
    state = static_cast<QFtp::State>(newState);
    emit q->stateChanged(newState);
}

void QFtpPrivate::_q_piFtpReply(int, const QString&)
{
    // Only a raw command would take these, and this client makes none.
}

QFtp::QFtp(QObject* parent)
    : QObject(parent)
    , d(new QFtpPrivate(this))
{
    d->errorString = tr("Unknown error");
    // Interpreter and data-channel signals go to the private half or are forwarded unchanged;
    // using this client as context ties each connection to its lifetime.
    connect(&d->pi, &QFtpPI::connectState, this, [this](int s) { d->_q_piConnectState(s); });
    connect(&d->pi, &QFtpPI::finished, this, [this](const QString& t) { d->_q_piFinished(t); });
    connect(&d->pi, QOverload<int, const QString&>::of(&QFtpPI::error), this,
            [this](int code, const QString& t) { d->_q_piError(code, t); });
    connect(&d->pi, &QFtpPI::rawFtpReply, this, [this](int code, const QString& t) { d->_q_piFtpReply(code, t); });
    connect(&d->pi.dtp, &QFtpDTP::readyRead, this, &QFtp::readyRead);
    connect(&d->pi.dtp, &QFtpDTP::dataTransferProgress, this, &QFtp::dataTransferProgress);
    connect(&d->pi.dtp, &QFtpDTP::listInfo, this, &QFtp::listInfo);
}

QFtp::~QFtp()
{
    // abort drops queued commands and aborts the interpreter before its signals are cut loose
    // below.
    abort();
    // The connections close as they go and would report it to this half-destroyed client.
    d->pi.disconnect(this);
    d->pi.dtp.disconnect(this);
    delete d;
}

int QFtp::connectToHost(const QString& host, quint16 port)
{
    d->pi.setExtendedPassive(true);
    return d->addCommand(new QFtpCommand(ConnectToHost, {host, QString::number(port)}));
}

int QFtp::login(const QString& user, const QString& password)
{
    // A null user or password, which is the default, means an anonymous login; an empty but
    // non-null text is sent as given.
    const QString name = user.isNull() ? QStringLiteral("anonymous") : user;
    const QString pass = password.isNull() ? QStringLiteral("anonymous@") : password;
    return d->addCommand(new QFtpCommand(Login, {QStringLiteral("USER ") + name + QStringLiteral("\r\n"),
                                                 QStringLiteral("PASS ") + pass + QStringLiteral("\r\n")}));
}

int QFtp::cd(const QString& dir)
{
    return d->addCommand(new QFtpCommand(Cd, {QStringLiteral("CWD ") + dir + QStringLiteral("\r\n")}));
}

int QFtp::list(const QString& dir)
{
    const QString listLine = dir.isEmpty() ? QStringLiteral("LIST\r\n")
                                           : QStringLiteral("LIST ") + dir + QStringLiteral("\r\n");
    return d->addCommand(new QFtpCommand(List, {QStringLiteral("TYPE A\r\n"), QStringLiteral("PASV\r\n"), listLine}));
}

int QFtp::get(const QString& file, QIODevice* device, TransferType type)
{
    const QString typeLine = type == Binary ? QStringLiteral("TYPE I\r\n") : QStringLiteral("TYPE A\r\n");
    // SIZE goes before PASV and RETR so the total is known, both for progress and for the
    // short-transfer check when the data connection closes.
    return d->addCommand(
        new QFtpCommand(Get,
                        {typeLine, QStringLiteral("SIZE ") + file + QStringLiteral("\r\n"), QStringLiteral("PASV\r\n"),
                         QStringLiteral("RETR ") + file + QStringLiteral("\r\n")},
                        device));
}

QFtp::Command QFtp::currentCommand() const
{
    return d->pending.isEmpty() ? None : d->pending.first()->command;
}

void QFtp::clearPendingCommands()
{
    // The head is kept because it is running and must still be reported.
    while (d->pending.size() > 1)
        delete d->pending.takeLast();
}

QFtp::State QFtp::state() const
{
    return d->state;
}

QFtp::Error QFtp::error() const
{
    return d->error;
}

QString QFtp::errorString() const
{
    return d->errorString;
}

void QFtp::abort()
{
    if (d->pending.isEmpty())
        return;
    clearPendingCommands();
    d->pi.abort();
}

void QFtp::stop()
{
    abort();
    // Unlike abort and error handling, the head is deleted too, so no commandFinished or done
    // follows for it.
    qDeleteAll(d->pending);
    d->pending.clear();
    d->pi.stop();
}

#include "moc_QFtp.cpp"

/*
 * Handles the data connection of a passive transfer. connectToHost opens a fresh socket, and each
 * arrival is handled by the interpreter's current command: parsed as listing lines into QUrlInfo
 * records, written into the download's target device, or left in the socket for readers of
 * readyRead. Failures are kept in m_error rather than signalled. The close handler reads what
 * remains, checks a RETR against its size total, drops the target and reports CsClosed.
 */
#include "ftp/QFtpDTP.h"

#include "ftp/QFtp.h"
#include "ftp/QFtpPI.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QTcpSocket>

namespace {

// The most one read takes from the data socket, so that a backlog does not become one
// buffer of its size.
const qint64 kMaxRead = 8 * 1024 * 1024;

const QRegularExpression& unixPattern()
{
    // Matches an ls -l line: a type letter, nine permission letters, a link count, the owner, the
    // group, the size, a three-part date and a name that may contain blanks.
    static const QRegularExpression pattern(QStringLiteral(
        "^([\\-dl])([a-zA-Z\\-]{9,9})\\s+\\d+\\s+(\\S*)\\s+(\\S*)\\s+(\\d+)\\s+(\\S+\\s+\\S+\\s+\\S+)\\s+(\\S.*)"));
    return pattern;
}

const QRegularExpression& dosPattern()
{
    // Matches a DOS-style line: a month-day-year stamp, two blanks and an AM/PM time, then <DIR>
    // or a size, then the name.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d\\d-\\d\\d-\\d\\d\\d?\\d?\\ \\ \\d\\d:\\d\\d[AP]M)\\s+(<DIR>|\\d+)\\s+(\\S.*)$"));
    return pattern;
}

QDateTime unixDate(QString text)
{
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    // Formats with a year cover older entries and the hh:mm ones cover recent entries without a
    // year; one- and two-digit days with single or double blanks are tried in turn.
    static const char* const formats[] = {"MMM dd  yyyy", "MMM dd hh:mm", "MMM  d  yyyy",
                                          "MMM  d hh:mm", "MMM  d yyyy",  "MMM dd yyyy"};
    const QLocale c = QLocale::c();
    for (int i = 0; i < 6; ++i) {
        const bool noYear = i == 1 || i == 3;
        QDateTime result;
        if (noYear) {
            // Read with a leap year, so that 29 February is a date before the real year is set.
            result = c.toDateTime(text + QStringLiteral(" 2000"), QLatin1String(formats[i]) + QStringLiteral(" yyyy"));
            if (!result.isValid())
                continue;
            const QDateTime now = QDateTime::currentDateTime();
            const QDate date = result.date();
            result = QDateTime(QDate(now.date().year(), date.month(), date.day()), result.time());
            // A yearless entry more than one day ahead of now is taken as last year's, since
            // listings show recent files without their year.
            if (result.isValid() && result.toSecsSinceEpoch() - now.toSecsSinceEpoch() > 86400)
                result = QDateTime(QDate(now.date().year() - 1, date.month(), date.day()), result.time());
        } else {
            result = c.toDateTime(text, QLatin1String(formats[i]));
        }
        if (result.isValid())
            return result;
    }
    return QDateTime();
}

void parseUnixDir(const QRegularExpressionMatch& match, const QString& userName, QUrlInfo* info)
{
    const QString type = match.captured(1);
    QString name = match.captured(7);
    if (type == QLatin1String("d")) {
        info->setDir(true);
        info->setFile(false);
        info->setSymLink(false);
    } else if (type == QLatin1String("-")) {
        info->setDir(false);
        info->setFile(true);
        info->setSymLink(false);
    } else {
        info->setDir(true);
        info->setFile(false);
        info->setSymLink(true);
        const int arrow = name.indexOf(QLatin1String(" ->"));
        if (arrow >= 0)
            name.truncate(arrow);
    }
    info->setName(name);
    info->setOwner(match.captured(3));
    info->setGroup(match.captured(4));
    info->setSize(match.captured(5).toLongLong());

    const QDateTime modified = unixDate(match.captured(6));
    if (modified.isValid())
        info->setLastModified(modified);

    static const int bits[9] = {QUrlInfo::ReadOwner, QUrlInfo::WriteOwner, QUrlInfo::ExeOwner,
                                QUrlInfo::ReadGroup, QUrlInfo::WriteGroup, QUrlInfo::ExeGroup,
                                QUrlInfo::ReadOther, QUrlInfo::WriteOther, QUrlInfo::ExeOther};
    static const char letters[] = "rwxrwxrwx";
    const QString permissionText = match.captured(2);
    int permissions = 0;
    // A bit is set only where the letter matches "rwxrwxrwx" at that place, so "rw-r--r--" gives
    // ReadOwner, WriteOwner, ReadGroup and ReadOther.
    for (int i = 0; i < 9; ++i) {
        if (permissionText.at(i) == QLatin1Char(letters[i]))
            permissions |= bits[i];
    }
    info->setPermissions(permissions);

    // Owner bits count only when the listed owner equals userName; the bits for others count for
    // everyone.
    const bool isOwner = match.captured(3) == userName;
    info->setReadable((permissions & QUrlInfo::ReadOther) || ((permissions & QUrlInfo::ReadOwner) && isOwner));
    info->setWritable((permissions & QUrlInfo::WriteOther) || ((permissions & QUrlInfo::WriteOwner) && isOwner));
}

void parseDosDir(const QRegularExpressionMatch& match, QUrlInfo* info)
{
    const QString name = match.captured(3);
    info->setName(name);
    // DOS listings carry no link flag or permissions, so a .lnk name marks a link and the rights
    // are derived from the extension below.
    info->setSymLink(name.toLower().endsWith(QLatin1String(".lnk")));

    if (match.captured(2) == QLatin1String("<DIR>")) {
        info->setDir(true);
        info->setFile(false);
    } else {
        info->setDir(false);
        info->setFile(true);
        info->setSize(match.captured(2).toLongLong());
    }

    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot >= 0 ? name.mid(dot + 1) : QString();
    const bool executable = extension == QLatin1String("exe") || extension == QLatin1String("bat")
                            || extension == QLatin1String("com");
    // Octal 0777 for exe, bat and com extensions (compared case-sensitively) and 0666 otherwise;
    // directories are readable but not writable.
    info->setPermissions(executable ? 0777 : 0666);
    info->setReadable(true);
    info->setWritable(info->isFile());

    QDateTime modified = QLocale::c().toDateTime(match.captured(1), QStringLiteral("MM-dd-yy  hh:mmAP"));
    if (modified.isValid()) {
        // Two-digit years count from 1900; 00 to 70 stand for 2000 to 2070.
        if (modified.date().year() < 1971)
            modified = modified.addYears(100);
        info->setLastModified(modified);
    }
}

} // namespace

QFtpDTP::QFtpDTP(QFtpPI* pi, QObject* parent)
    : QObject(parent)
    , m_pi(pi)
{
}

void QFtpDTP::connectToHost(const QString& host, quint16 port)
{
    // Any previous socket and its unread leftovers are dropped before the new connection starts.
    m_leftover.clear();
    delete m_socket;
    m_connected = false;
    m_socket = new QTcpSocket(this);
    m_socket->setObjectName(QStringLiteral("QFtpDTP Passive state socket"));
    connect(m_socket, &QTcpSocket::connected, this, &QFtpDTP::socketConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &QFtpDTP::socketReadyRead);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &QFtpDTP::socketError);
    connect(m_socket, &QTcpSocket::disconnected, this, &QFtpDTP::socketConnectionClosed);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &QFtpDTP::socketBytesWritten);
    m_socket->connectToHost(host, port);
}

void QFtpDTP::setBytesTotal(qint64 total)
{
    m_bytesTotal = total;
    // Resets the count so the short-transfer check compares against this transfer only; a total of
    // zero disables that check.
    m_bytesDone = 0;
    emit dataTransferProgress(0, total);
}

void QFtpDTP::abortConnection()
{
    m_target = nullptr;
    if (m_socket) {
        // Signals are blocked so that aborting emits no error or disconnected, and therefore no
        // CsClosed, for a connection that has been given up.
        m_socket->blockSignals(true);
        m_socket->abort();
        m_socket->blockSignals(false);
    }
}

QAbstractSocket::SocketState QFtpDTP::state() const
{
    return m_socket ? m_socket->state() : QAbstractSocket::UnconnectedState;
}

void QFtpDTP::clearData()
{
    // On a live socket the unread bytes are discarded; without one, the bytes kept from a closed
    // connection go instead.
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->readAll();
    else
        m_leftover.clear();
}

bool QFtpDTP::listing() const
{
    return m_pi->currentCommand().startsWith(QLatin1String("LIST"));
}

void QFtpDTP::socketConnected()
{
    m_connected = true;
    m_bytesDone = 0;
    emit connectState(CsConnected);
}

void QFtpDTP::socketReadyRead()
{
    if (!m_socket)
        return;
    // Data arriving with no command running is unwanted: the connection is closed and reported
    // closed.
    if (m_pi->currentCommand().isEmpty()) {
        m_socket->close();
        emit connectState(CsClosed);
        return;
    }
    if (listing()) {
        // Only complete lines are taken; a partial line stays in the socket until more arrives or
        // the connection closes.
        while (m_socket->canReadLine())
            takeListLine(m_socket->readLine());
        return;
    }
    if (m_target) {
        // One buffer for the whole transfer: a new one per arrival (as readAll makes) costs
        // more than the copy into the file.
        while (m_socket->bytesAvailable() > 0) {
            const int wanted = static_cast<int>(qMin(m_socket->bytesAvailable(), kMaxRead));
            if (m_readBuffer.size() < wanted)
                m_readBuffer.resize(wanted);
            const qint64 read = m_socket->read(m_readBuffer.data(), wanted);
            if (read <= 0)
                break;
            m_bytesDone += read;
            writeToTarget(m_readBuffer.constData(), read);
            emit dataTransferProgress(m_bytesDone, m_bytesTotal);
        }
        return;
    }
    // Without a target the bytes stay in the socket for the readyRead receiver, and progress
    // counts them as if read.
    emit dataTransferProgress(m_bytesDone + m_socket->bytesAvailable(), m_bytesTotal);
    emit readyRead();
}

void QFtpDTP::takeListLine(const QByteArray& line)
{
    QUrlInfo info;
    if (parseDir(line, QString(), &info)) {
        emit listInfo(info);
        return;
    }
    QByteArray bare = line;
    while (bare.endsWith('\n') || bare.endsWith('\r'))
        bare.chop(1);
    // Unparsed lines are ignored, except a server message ending in "No such file or directory",
    // which becomes the error.
    if (bare.endsWith("No such file or directory"))
        m_error = QString::fromLatin1(line);
}

void QFtpDTP::writeToTarget(const char* data, qint64 size)
{
    if (!m_target)
        return;
    if (m_target->write(data, size) != size) {
        // A picture cut by a full disk must not count as downloaded.
        m_error = QFtp::tr("Writing the downloaded data failed: %1").arg(m_target->errorString());
        // Dropping the target stops further writes for this transfer, while the socket keeps being
        // drained.
        m_target = nullptr;
    }
}

void QFtpDTP::socketError(QAbstractSocket::SocketError error)
{
    if (error == QAbstractSocket::HostNotFoundError) {
        emit connectState(CsHostNotFound);
    } else if (error == QAbstractSocket::ConnectionRefusedError) {
        emit connectState(CsConnectionRefused);
    } else if (!m_connected) {
        m_error = m_socket->errorString();
        emit connectState(CsFailed);
    } else if (error != QAbstractSocket::RemoteHostClosedError) {
        m_error = m_socket->errorString();
    }
}

void QFtpDTP::socketConnectionClosed()
{
    // Bytes still unread belong to the transfer: read them before reporting the close.
    if (listing()) {
        while (m_socket->canReadLine())
            takeListLine(m_socket->readLine());
        const QByteArray last = m_socket->readAll();
        if (!last.isEmpty())
            takeListLine(last);
    } else if (m_target) {
        socketReadyRead();
    } else {
        m_leftover = m_socket->readAll();
    }
    // A RETR with a known size fails when the byte count differs: 4096 of 10000 gives "The
    // transfer ended after 4096 of 10000 bytes". Any earlier error takes precedence.
    if (m_pi->currentCommand().startsWith(QLatin1String("RETR")) && m_error.isNull() && m_bytesTotal > 0
        && m_bytesDone != m_bytesTotal) {
        m_error = QFtp::tr("The transfer ended after %1 of %2 bytes").arg(m_bytesDone).arg(m_bytesTotal);
    }
    m_target = nullptr;
    m_connected = false;
    // Frees the read buffer, which can grow up to kMaxRead.
    m_readBuffer = QByteArray();
    emit connectState(CsClosed);
}

void QFtpDTP::socketBytesWritten(qint64)
{
    // Uploads are not part of this client.
}

void QFtpDTP::setupSocket()
{
    // The server never connects to this client.
}

void QFtpDTP::dataReadyRead()
{
    // Uploads are not part of this client.
}

bool QFtpDTP::parseDir(const QByteArray& buffer, const QString& userName, QUrlInfo* info)
{
    if (buffer.isEmpty())
        return false;
    // Only ASCII white space is trimmed: in the Latin-1 reading of a UTF-8 name, a last
    // byte 0x85 or 0xA0 would count as white space too.
    const QString line = QString::fromLatin1(buffer.trimmed());

    // The Unix format is tried first, then DOS; a line matching neither returns false and leaves
    // info untouched.
    const QRegularExpressionMatch unixMatch = unixPattern().match(line);
    if (unixMatch.hasMatch()) {
        parseUnixDir(unixMatch, userName, info);
        return true;
    }
    const QRegularExpressionMatch dos = dosPattern().match(line);
    if (dos.hasMatch()) {
        parseDosDir(dos, info);
        return true;
    }
    return false;
}

/*
 * Starts a real FTP server as a child Python process for one test and stops it again. start()
 * replaces any earlier run, launches python3 on FTP_SERVER_SCRIPT with host, port and root, and
 * blocks until the script prints its first stdout line. The port the client should use comes from
 * that line, not from the requested one. The destructor kills the process, so an object on the
 * test's stack ends the server with the test.
 */
#pragma once

// Debian's pyftpdlib as a real FTP peer (ftp_server.py), started for one test and killed
// with it.

#include "Slack.h"

#include <QProcess>
#include <QStringList>

class PyFtpServer
{
public:
    ~PyFtpServer() { stop(); }

    bool start(const QString& root, const QStringList& extra = {}, const QString& host = QStringLiteral("127.0.0.1"),
               quint16 port = 21)
    {
        stop();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        QStringList{QStringLiteral(FTP_SERVER_SCRIPT), QStringLiteral("--host"), host,
                                    QStringLiteral("--port"), QString::number(port), QStringLiteral("--root"), root}
                            + extra);
        if (!m_process.waitForStarted(test::waitMs(10000)))
            return false;
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(test::waitMs(10000)))
                return false;
        }
        // Success needs a first line like "ready 2121", which gives port 2121; any other first
        // line fails the start, and an unparsable number leaves the port at 0 because
        // QByteArray::toUInt returns 0 on failure.
        const QByteArray line = m_process.readLine().trimmed();
        if (!line.startsWith("ready "))
            return false;
        m_port = static_cast<quint16>(line.mid(6).toUInt());
        return true;
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(test::waitMs(5000));
        }
    }

    quint16 port() const { return m_port; }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

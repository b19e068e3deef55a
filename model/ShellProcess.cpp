/*
 * Runs one ping of an address on its own thread through the SystemCommands it holds, and emits
 * commandSuccessed from that thread when the ping answers.
 */
#include "model/ShellProcess.h"

#include "platform/SystemCommands.h"

#include <QDebug>

#include <exception>
#include <utility>

ShellProcess::ShellProcess(QObject* parent)
    : QThread(parent)
    , m_commands(platform::SystemCommands::Default())
{
}

ShellProcess::~ShellProcess()
{
    // Waiting here keeps the object alive until run has returned, because a QThread must not be
    // destroyed while it is running.
    wait();
}

void ShellProcess::SetAddress(const QHostAddress& address)
{
    m_address = address;
}

QHostAddress ShellProcess::Address() const
{
    return m_address;
}

void ShellProcess::SetCommands(std::shared_ptr<platform::SystemCommands> commands)
{
    if (commands)
        m_commands = std::move(commands);
}

void ShellProcess::run()
{
    const QString text = m_address.toString();
    // An exception from the command is logged and counted as a failed ping.
    try {
        if (m_commands->Ping(m_address)) {
            qDebug().noquote() << "shell ping " + text + " sucessed!";
            emit commandSuccessed();
            return;
        }
    } catch (const std::exception& e) {
        qWarning() << "Unexpected behavior : " << e.what();
    }
    qDebug().noquote() << "shell ping " + text + " failed!";
}

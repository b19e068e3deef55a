#pragma once

#include <QHostAddress>
#include <QThread>

#include <memory>

namespace platform {
class SystemCommands;
}

// A thread that pings one address once and reports success with commandSuccessed(),
// emitted on this thread.
class ShellProcess : public QThread
{
    Q_OBJECT

public:
    explicit ShellProcess(QObject* parent = nullptr);
    ~ShellProcess() override;

    // Only an IPv4 address is pinged; anything else fails without starting a program.
    void SetAddress(const QHostAddress& address);
    QHostAddress Address() const;

    // The system commands to use; the platform's own unless set.
    void SetCommands(std::shared_ptr<platform::SystemCommands> commands);

signals:
    void commandSuccessed();

protected:
    void run() override;

private:
    QHostAddress m_address;
    std::shared_ptr<platform::SystemCommands> m_commands;
};

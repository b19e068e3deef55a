#include "platform/SystemCommands.h"

#include <QDebug>
#include <QProcess>
#include <QStringList>

namespace platform {

namespace {
// ping itself gives up after one second; this only guards against a program that hangs.
constexpr int kPingProcessLimitMs = 5000;
} // namespace

SystemCommands::~SystemCommands() = default;

bool SystemCommands::IsCommandAddress(const QHostAddress& address)
{
    return !address.isNull() && address.protocol() == QAbstractSocket::IPv4Protocol;
}

bool SystemCommands::Ping(const QHostAddress& address)
{
    if (!IsCommandAddress(address))
        return false;
    // One echo request, numeric output, a time-to-live of 2 and one second to answer.
    const QStringList arguments{"-n", "-c", "1", "-t", "2", "-W", "1", address.toString()};
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start("ping", arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted())
        return false;
    if (!process.waitForFinished(kPingProcessLimitMs)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool SystemCommands::FlushNeighbour(const QHostAddress& address)
{
    if (!IsCommandAddress(address))
        return false;
    QProcess process;
    process.setProgram("ip");
    process.setArguments({"neigh", "flush", "to", address.toString()});
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

std::shared_ptr<SystemCommands> SystemCommands::Default()
{
    static const std::shared_ptr<SystemCommands> commands = std::make_shared<SystemCommands>();
    return commands;
}

} // namespace platform

#include "platform/SystemCommands.h"

#include <QDebug>
#include <QProcess>
#include <QStringList>

namespace platform {

namespace {
// ping itself gives up after one second, and ip answers at once; these only guard against a
// program that hangs.
constexpr int kPingProcessLimitMs = 5000;
constexpr int kFlushProcessLimitMs = 5000;

// Runs the program with its output discarded; true when it started. Waits for its end at
// most `limitMs`, then kills it.
bool runBounded(const QString& program, const QStringList& arguments, int limitMs, bool* succeeded = nullptr)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted())
        return false;
    if (!process.waitForFinished(limitMs)) {
        process.kill();
        process.waitForFinished();
        return true;
    }
    if (succeeded)
        *succeeded = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return true;
}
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
    bool answered = false;
    return runBounded("ping", arguments, kPingProcessLimitMs, &answered) && answered;
}

bool SystemCommands::FlushNeighbour(const QHostAddress& address)
{
    if (!IsCommandAddress(address))
        return false;
    // Waited for, within a limit, not started detached: a detached start forks a child that
    // forks again and reports back, and a child that hung (seen in the sanitizer build) kept
    // this thread waiting for its report without end.
    return runBounded("ip", {"neigh", "flush", "to", address.toString()}, kFlushProcessLimitMs);
}

std::shared_ptr<SystemCommands> SystemCommands::Default()
{
    static const std::shared_ptr<SystemCommands> commands = std::make_shared<SystemCommands>();
    return commands;
}

} // namespace platform

#include "NetLab.h"
#include "Slack.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace test {

namespace {

const char kPython[] = "/usr/bin/python3";

int threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

bool bringLoopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (ok) {
        request.ifr_flags |= IFF_UP;
        ok = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    ::close(fd);
    return ok;
}

bool waitForReady(QProcess& process)
{
    QByteArray seen;
    while (!seen.contains("ready\n")) {
        if (!process.waitForReadyRead(waitMs(10000)))
            return false;
        seen += process.readAllStandardOutput();
    }
    return true;
}

void stop(std::unique_ptr<QProcess>& process)
{
    if (!process)
        return;
    process->kill();
    process->waitForFinished();
    process.reset();
}

// A responder leads a process group of its own (udp_responder.py serve), so what its scripted
// commands started and left running, a shell sleeping in the background say, goes with it.
void stopResponder(std::unique_ptr<QProcess>& responder)
{
    if (responder && responder->state() != QProcess::NotRunning && responder->processId() > 0)
        ::kill(-static_cast<pid_t>(responder->processId()), SIGKILL);
    stop(responder);
}

bool runInNamespace(const QString& path, const QString& program, const QStringList& arguments,
                    QByteArray* output = nullptr)
{
    return NetLab::Run(QStringLiteral("nsenter"), QStringList{QStringLiteral("--net=") + path, "--", program} + arguments,
                       output);
}

QString namespacePath(qint64 pid)
{
    return QStringLiteral("/proc/%1/ns/net").arg(pid);
}

} // namespace

bool EnterPrivateNetworkNamespace(QString* reason)
{
    // A thread started before main is a fault of the code under test, not of the machine:
    // the namespace would not cover it, so stop rather than skip.
    if (threadCount() != 1)
        qFatal("threads are running before main; a network namespace would not cover them");
    if (::unshare(CLONE_NEWNET) != 0) {
        *reason = QStringLiteral("cannot make a network namespace: %1").arg(strerror(errno));
        return false;
    }
    if (!bringLoopbackUp()) {
        *reason = QStringLiteral("cannot bring loopback up in the new namespace");
        return false;
    }
    return true;
}

struct NetLab::Reader
{
    std::unique_ptr<QProcess> holder;
    std::unique_ptr<QProcess> responder;
    QString pcInterface; // once the pair is made
    QString interfaceName;
    QString recordPath;
    qint64 pid = 0;
    int scripts = 0;

    // Undoes what the reader made. The kernel frees a namespace some time after its last
    // process ended, and a veth pair in it only then; a lab made right after (the next row of
    // a test, with the same link names) would meet the pair. Deleting the PC end deletes both
    // ends at once, so the pair goes before the holder does.
    void Dismantle()
    {
        stopResponder(responder);
        if (!pcInterface.isEmpty())
            Run(QStringLiteral("ip"), {"link", "del", pcInterface});
        pcInterface.clear();
        stop(holder);
    }
};

NetLab::NetLab()
    : m_dir(std::make_unique<QTemporaryDir>())
{
}

NetLab::~NetLab()
{
    for (auto& reader : m_readers)
        reader->Dismantle();
}

QString NetLab::ResponderScript()
{
    return QStringLiteral(UDP_RESPONDER_SCRIPT);
}

bool NetLab::Run(const QString& program, const QStringList& arguments, QByteArray* output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(waitMs(10000))) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    const QByteArray text = process.readAll();
    if (output)
        *output = text;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << program << arguments.join(' ') << "failed:" << text.trimmed();
        return false;
    }
    return true;
}

QString NetLab::NamespacePath(int reader) const
{
    return namespacePath(m_readers.at(reader)->pid);
}

bool NetLab::RunInReader(int reader, const QString& program, const QStringList& arguments, QByteArray* output) const
{
    return runInNamespace(NamespacePath(reader), program, arguments, output);
}

int NetLab::AddReader(const QString& pcInterface, const QString& pcCidr, const QString& readerInterface,
                      const QStringList& readerCidrs)
{
    // The reader joins the lab only when it is whole; until then it undoes itself on failure.
    const int index = static_cast<int>(m_readers.size());
    auto reader = std::make_unique<Reader>();
    reader->interfaceName = readerInterface;
    reader->holder = std::make_unique<QProcess>();
    reader->holder->start(QStringLiteral("unshare"), {"--net", "--", kPython, ResponderScript(), "hold"});
    if (!reader->holder->waitForStarted() || !waitForReady(*reader->holder)) {
        reader->Dismantle();
        m_error = QStringLiteral("the namespace holder did not start");
        return -1;
    }
    reader->pid = reader->holder->processId();

    const QString ns = namespacePath(reader->pid);
    // A link of that name that is already there is not this lab's to delete.
    if (Run("ip", {"link", "add", pcInterface, "type", "veth", "peer", "name", readerInterface, "netns",
                   QString::number(reader->pid)}))
        reader->pcInterface = pcInterface;
    bool ok = !reader->pcInterface.isEmpty() && Run("ip", {"addr", "add", pcCidr, "dev", pcInterface})
              && Run("ip", {"link", "set", pcInterface, "up"}) && runInNamespace(ns, "ip", {"link", "set", "lo", "up"});
    for (const QString& cidr : readerCidrs)
        ok = ok && runInNamespace(ns, "ip", {"addr", "add", cidr, "dev", readerInterface});
    ok = ok && runInNamespace(ns, "ip", {"link", "set", readerInterface, "up"});
    if (!ok) {
        reader->Dismantle();
        m_error = QStringLiteral("could not wire up reader %1").arg(index);
        return -1;
    }
    m_readers.push_back(std::move(reader));
    return index;
}

bool NetLab::StartResponder(int index, const QByteArray& scriptJson)
{
    Reader& reader = *m_readers.at(index);
    stopResponder(reader.responder);
    ++reader.scripts;
    const QString base = m_dir->filePath(QStringLiteral("reader%1-%2").arg(index).arg(reader.scripts));
    QFile script(base + ".json");
    if (!script.open(QIODevice::WriteOnly) || script.write(scriptJson) != scriptJson.size())
        return false;
    script.close();
    reader.recordPath = base + ".record";
    reader.responder = std::make_unique<QProcess>();
    reader.responder->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    reader.responder->start(QStringLiteral("nsenter"),
                            {QStringLiteral("--net=") + namespacePath(reader.pid), "--", kPython, ResponderScript(),
                             "serve", "--iface", reader.interfaceName, "--script", script.fileName(), "--record",
                             reader.recordPath});
    if (!reader.responder->waitForStarted() || !waitForReady(*reader.responder)) {
        stopResponder(reader.responder);
        m_error = QStringLiteral("responder %1 did not start").arg(index);
        return false;
    }
    return true;
}

void NetLab::StopResponder(int index)
{
    stopResponder(m_readers.at(index)->responder);
}

void NetLab::StopAllResponders()
{
    for (auto& reader : m_readers)
        stopResponder(reader->responder);
}

QList<ReceivedDatagram> NetLab::Received(int index) const
{
    QList<ReceivedDatagram> received;
    QFile record(m_readers.at(index)->recordPath);
    if (!record.open(QIODevice::ReadOnly))
        return received;
    while (!record.atEnd()) {
        const QByteArray line = record.readLine();
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.isEmpty())
            continue; // a line still being written
        ReceivedDatagram datagram;
        datagram.time = object.value("t").toDouble();
        const QJsonArray from = object.value("from").toArray();
        datagram.sender = QHostAddress(from.at(0).toString());
        datagram.senderPort = static_cast<quint16>(from.at(1).toInt());
        datagram.kind = object.value("kind").toString();
        datagram.data = QByteArray::fromHex(object.value("hex").toString().toLatin1());
        received << datagram;
    }
    return received;
}

} // namespace test

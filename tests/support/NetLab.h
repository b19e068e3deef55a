#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QProcess;
class QTemporaryDir;

namespace test {

// Moves this process into a network namespace of its own with only loopback up, so that
// nothing it sends reaches another test or the machine's network. Call it first in main,
// before any thread starts (a running thread is fatal); false (with the reason) when the
// machine gives no namespace.
bool EnterPrivateNetworkNamespace(QString* reason);

// One datagram that a responder received.
struct ReceivedDatagram
{
    double time = 0; // seconds, the responder's monotonic clock
    QHostAddress sender;
    quint16 senderPort = 0;
    QString kind; // "find", "configure" or "other"
    QByteArray data;
};

// Reader namespaces joined to this process's namespace by veth pairs, each with a scripted
// UDP responder (udp_responder.py). What the lab made is gone when its destructor returns: the
// veth pairs are deleted, the processes killed and reaped, and with the last of them each
// reader's namespace is left to nobody.
class NetLab
{
public:
    NetLab();
    ~NetLab();

    NetLab(const NetLab&) = delete;
    NetLab& operator=(const NetLab&) = delete;

    // A reader namespace; the pair's PC end `pcInterface` gets `pcCidr` here, the reader end
    // `readerInterface` gets `readerCidrs` there. Returns the reader's number, -1 on failure
    // (then nothing of it is left).
    int AddReader(const QString& pcInterface, const QString& pcCidr, const QString& readerInterface,
                  const QStringList& readerCidrs);

    // (Re)starts the reader's responder with a script (see udp_responder.py) and a new,
    // empty record; waits until it listens.
    bool StartResponder(int reader, const QByteArray& scriptJson);
    void StopResponder(int reader);
    void StopAllResponders();
    QList<ReceivedDatagram> Received(int reader) const;

    // Runs a program in this namespace or in the reader's; true when it exited with 0.
    static bool Run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr);
    bool RunInReader(int reader, const QString& program, const QStringList& arguments,
                     QByteArray* output = nullptr) const;

    // The reader's network namespace, for setns(2) or nsenter --net.
    QString NamespacePath(int reader) const;

    QString LastError() const { return m_error; }

    static QString ResponderScript();

private:
    struct Reader;
    std::vector<std::unique_ptr<Reader>> m_readers;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_error;
};

} // namespace test

/*
 * Finds readers on the local network by UDP broadcast, looks up one known reader, and sends a
 * reader a new network configuration. A search binds one socket per PC IPv4 interface and a
 * wildcard socket on the same local port, broadcasts the find request, and resends it on a timer
 * to the interfaces still unanswered. Each accepted answer becomes an EthernetDevice keyed by its
 * address text. Every operation arms one single-shot window timer whose end action closes the
 * sockets and emits the finished signal. All state lives in Pimpl, and the public methods run it
 * inside Guarded so exceptions are logged rather than thrown.
 */
#include "model/DeviceDiscoveryManager.h"

#include "model/DiscoveryDatagram.h"
#include "model/EthernetDevice.h"
#include "model/IDevice.h"
#include "model/PingPool.h"
#include "platform/SystemCommands.h"

#include <QDebug>
#include <QNetworkDatagram>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <exception>
#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace model {

namespace {

// The port that every found or looked-up reader is given as its address.
constexpr int kReaderRpcPort = 8848;
// How many pings StartPings starts for one reader, once per operation.
constexpr int kPingsPerReader = 5;
// Bounds the table against a flood of made-up answers; real networks hold far fewer readers.
constexpr std::size_t kMaxFoundDevices = 1024;

// A socket bound to one address sends broadcasts out of that address's interface but, on
// Linux, does not receive broadcasts; a wildcard socket on the same port takes those. Both
// must share the port.
const QAbstractSocket::BindMode kBindMode = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;

bool IsIPv4(const QHostAddress& address)
{
    return !address.isNull() && address.protocol() == QAbstractSocket::IPv4Protocol;
}

// 0 when no interface holds the address.
int InterfaceIndexOf(const QHostAddress& address)
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& nic : interfaces) {
        const QList<QNetworkAddressEntry> entries = nic.addressEntries();
        for (const QNetworkAddressEntry& entry : entries) {
            if (entry.ip() == address)
                return nic.index();
        }
    }
    return 0;
}

// Only an object's own thread may stop its timers, so a running thread gets a
// deleteLater() (which it also serves while it finishes). A thread that has already ended
// serves nothing any more; its objects are deleted here.
void DisposeOnOwnThread(QObject* object)
{
    // A thread that has ended no longer runs its event loop, and a deleteLater() posted to it
    // would never run; such objects are deleted at once.
    QThread* const owner = object->thread();
    if (!owner || owner->isFinished())
        delete object;
    else
        object->deleteLater();
}

// Logs and swallows every exception. The socket and timer slots run their work through this, so
// nothing is thrown back into Qt's event loop.
template <typename Function>
void Guarded(Function&& function)
{
    try {
        function();
    } catch (const std::exception& e) {
        qWarning() << "Unexpected behavior : " << e.what();
    } catch (...) {
        qWarning() << "Unexpected behavior : unknown exception";
    }
}

} // namespace

class DeviceDiscoveryManager::Pimpl : public QObject
{
public:
    explicit Pimpl(DeviceDiscoveryManager* owner);
    ~Pimpl() override;

    // Search
    void FindDevices(bool retry);
    void EndSearchWindow(bool retry);
    void ScanInterfaces();
    void BroadcastFindRequest();
    void OnFindSessionDatagram(QUdpSocket* socket, const QString& key);
    void OnWildcardFindDatagram(QUdpSocket* socket);
    void HandleFindAnswer(const QByteArray& data, const std::vector<QString>& candidates);
    void CloseSockets();

    // Manual find
    void FindDevice(const std::shared_ptr<IDevice>& device);
    void SendFindRequestTo(const std::shared_ptr<EthernetDevice>& device);
    void HandleManualAnswer(const std::shared_ptr<EthernetDevice>& device, const QByteArray& data,
                            const QHostAddress& host, const QHostAddress& hostMask, const QHostAddress& asked);

    // Network configuration
    void ConfigureDevice(const std::shared_ptr<IDevice>& device, const QByteArray& request);
    void SendConfigureRequest(const std::shared_ptr<EthernetDevice>& device, const QByteArray& request);
    void HandleConfigureAnswer(const std::shared_ptr<EthernetDevice>& device, const QByteArray& data);

    void StartPings(const std::shared_ptr<IDevice>& record, const QHostAddress& address);
    void ArmWindow(int ms, std::function<void()> onEnd);
    void EnsureThreadObjects();
    // A wildcard socket whose datagrams go to `handler` (with the arrival interface's index).
    void OpenWildcardSocket(std::function<void(const QNetworkDatagram&)> handler);

    // The public object, through which the finished signals are emitted.
    DeviceDiscoveryManager* const q;

    // Readers found by the current search, keyed by their address text; HandleFindAnswer caps it
    // at kMaxFoundDevices entries.
    std::map<QString, std::shared_ptr<IDevice>> foundDevices;
    // Rebuilt on each call to GetHostInterfaces and returned by reference.
    std::map<QNetworkInterface, QHostAddress> hostInterfaces;

    // Keyed by the text of a PC interface's IPv4 address.
    std::map<QString, QHostAddress> addresses;
    std::map<QString, QHostAddress> netmasks;
    std::map<QString, std::unique_ptr<QUdpSocket>> sockets;
    // Set when an interface gets any datagram; BroadcastFindRequest resends only where this is
    // still false.
    std::map<QString, bool> answered;
    std::map<QString, int> interfaceIndexes;
    std::unique_ptr<QUdpSocket> wildcardSocket;

    std::unique_ptr<QTimer> resendTimer;
    std::unique_ptr<QTimer> windowTimer;
    // What the window timer runs when it fires. ArmWindow replaces it, and the timeout handler
    // clears it before running it.
    std::function<void()> onWindowEnd;

    const quint16 localPort = discovery::kLocalPort;
    const quint16 devicePort = discovery::kDevicePort;
    const QByteArray findRequest;

    // Set by an accepted manual find or configure answer, and reported when the window ends.
    bool success = false;
    // Serial and MAC of the reader being configured; a configure answer must repeat both.
    std::string expectedSerial;
    std::string expectedMac;

    DiscoveryTimings timings;
    std::shared_ptr<platform::SystemCommands> commands;
    // Records that got their pings in the current operation.
    std::set<std::string> pingedRecords;
    PingPool pings;
};

DeviceDiscoveryManager::Pimpl::Pimpl(DeviceDiscoveryManager* owner)
    : q(owner)
    , findRequest(discovery::BuildFindRequest(discovery::kLocalPort))
    , commands(platform::SystemCommands::Default())
{
    RegisterDeviceMetaTypes();
}

DeviceDiscoveryManager::Pimpl::~Pimpl() = default;

void DeviceDiscoveryManager::Pimpl::EnsureThreadObjects()
{
    // A QTimer can be started and stopped only from its own thread. Timers made on another thread
    // are therefore handed off and replaced here. windowTimer is recreated at once; resendTimer
    // stays null until ScanInterfaces needs it.
    QThread* const here = QThread::currentThread();
    for (std::unique_ptr<QTimer>* timer : {&resendTimer, &windowTimer}) {
        if (*timer && (*timer)->thread() != here)
            DisposeOnOwnThread(timer->release());
    }
    if (!windowTimer) {
        windowTimer = std::make_unique<QTimer>();
        windowTimer->setSingleShot(true);
        windowTimer->setTimerType(Qt::CoarseTimer);
        // The end action is moved out and cleared before it runs. An action that arms a new
        // window, as EndSearchWindow does, then keeps the action it installed instead of having it
        // wiped afterwards.
        QObject::connect(windowTimer.get(), &QTimer::timeout, windowTimer.get(), [this] {
            Guarded([this] {
                std::function<void()> end = std::move(onWindowEnd);
                onWindowEnd = nullptr;
                if (end)
                    end();
            });
        });
    }
}

// Needs windowTimer, so EnsureThreadObjects must have run first. Starting a running single-shot
// timer restarts it, so the new deadline and action replace any pending ones.
void DeviceDiscoveryManager::Pimpl::ArmWindow(int ms, std::function<void()> onEnd)
{
    onWindowEnd = std::move(onEnd);
    windowTimer->start(ms);
}

void DeviceDiscoveryManager::Pimpl::StartPings(const std::shared_ptr<IDevice>& record, const QHostAddress& address)
{
    // insert fails for a uniqueId already present, so each record gets its pings only once per
    // operation.
    if (!pingedRecords.insert(record->uniqueId).second)
        return;
    for (int i = 0; i < kPingsPerReader; ++i) {
        // The counts that pings.Start returns add up in the record. The short sleeps block the
        // calling thread between starts.
        record->pingsStarted += pings.Start(record, address, 1);
        QThread::usleep(100);
    }
}

void DeviceDiscoveryManager::Pimpl::OpenWildcardSocket(std::function<void(const QNetworkDatagram&)> handler)
{
    // Replacing the pointer destroys any earlier wildcard socket. A failed bind is only logged,
    // and that socket then delivers nothing.
    wildcardSocket = std::make_unique<QUdpSocket>();
    QUdpSocket* const socket = wildcardSocket.get();
    qDebug().noquote() << "try to bind to " + QHostAddress(QHostAddress::AnyIPv4).toString() + ":"
                              + QString::number(localPort);
    qDebug().noquote() << (socket->bind(QHostAddress::AnyIPv4, localPort, kBindMode) ? "\tsucceeded" : "\tfailed");
    // The connection's context is the socket, so the handler stops being called once the socket is
    // destroyed.
    QObject::connect(socket, &QUdpSocket::readyRead, socket, [socket, handler = std::move(handler)] {
        Guarded([&] {
            while (socket->hasPendingDatagrams())
                handler(socket->receiveDatagram());
        });
    });
}

// ---------------------------------------------------------------------------------------
// Search

void DeviceDiscoveryManager::Pimpl::FindDevices(bool retry)
{
    // The timer objects must exist before ArmWindow starts the window. Clearing the found readers
    // and pinged records makes the results come only from this search.
    EnsureThreadObjects();
    ArmWindow(timings.searchWindowMs, [this, retry] { EndSearchWindow(retry); });
    foundDevices.clear();
    pingedRecords.clear();
    ScanInterfaces();
}

void DeviceDiscoveryManager::Pimpl::EndSearchWindow(bool retry)
{
    // A search finishes at the end of its first window unless a retry was asked for and nothing
    // answered. In that case it scans once more, and the retry window ends the search whatever it
    // finds. Example: retry true and zero answers after searchWindowMs, so a rescan follows and
    // the signal comes retryWindowMs later.
    if (!retry || !foundDevices.empty()) {
        CloseSockets();
        emit q->Signal_FindDevicesFinished();
        return;
    }
    ArmWindow(timings.retryWindowMs, [this] {
        CloseSockets();
        emit q->Signal_FindDevicesFinished();
    });
    ScanInterfaces();
}

void DeviceDiscoveryManager::Pimpl::ScanInterfaces()
{
    // Clearing the socket maps destroys every socket of the previous scan before new ones are
    // bound.
    addresses.clear();
    netmasks.clear();
    sockets.clear();
    interfaceIndexes.clear();
    wildcardSocket.reset();

    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& nic : interfaces) {
        const QString name = nic.humanReadableName().toLower();
        if (name.startsWith(QLatin1String("vmware network adapter"))
            || name.startsWith(QLatin1String("npcap loopback adapter")))
            continue;
        const QNetworkInterface::InterfaceFlags flags = nic.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsPointToPoint))
            continue;
        const QList<QNetworkAddressEntry> entries = nic.addressEntries();
        for (const QNetworkAddressEntry& entry : entries) {
            const QHostAddress ip = entry.ip();
            const QString key = ip.toString();
            if (key == QLatin1String("127.0.0.1") || ip.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            if (addresses.find(key) == addresses.end()) {
                addresses[key] = ip;
                netmasks[key] = entry.netmask();
                // Every address of this scan starts unanswered, since addresses was cleared at the
                // top.
                answered[key] = false;
                interfaceIndexes[key] = nic.index();
            }
            qDebug().noquote() << QStringLiteral("Found Nic: %1 , Status : %2 Address : %3")
                                      .arg(nic.humanReadableName(), QString::number(static_cast<int>(flags), 2), key);
        }
    }

    if (addresses.empty()) {
        qWarning() << "No Netwotk Interfaces were found";
        return;
    }

    OpenWildcardSocket([this](const QNetworkDatagram& datagram) {
        // Attribute the answer to the interface it arrived on; without that information, to
        // the interfaces whose subnet holds the sender.
        std::vector<QString> candidates;
        for (const auto& [key, address] : addresses) {
            if (address.isLoopback())
                continue;
            // With an arrival index, the interface must have that index. Without one (0), the
            // sender must lie in the interface's subnet. A datagram that matches no interface is
            // dropped.
            const bool fromThisInterface = datagram.interfaceIndex() != 0
                                               ? interfaceIndexes[key] == static_cast<int>(datagram.interfaceIndex())
                                               : discovery::InSubnet(datagram.senderAddress(), key,
                                                                     netmasks[key].toString());
            if (fromThisInterface)
                candidates.push_back(key);
        }
        if (candidates.empty())
            return;
        // Marking every candidate answered stops resends on all of them.
        for (const QString& key : candidates)
            answered[key] = true;
        qDebug().noquote() << "  find session : new datagram arrived.  host:" + candidates.front();
        qDebug() << datagram.data();
        HandleFindAnswer(datagram.data(), candidates);
    });

    for (const auto& [key, address] : addresses) {
        std::unique_ptr<QUdpSocket>& slot = sockets[key];
        if (!slot)
            slot = std::make_unique<QUdpSocket>();
        QUdpSocket* const socket = slot.get();
        if (address.isLoopback())
            continue;
        if (socket->state() != QAbstractSocket::BoundState) {
            qDebug().noquote() << "try to bind to " + key + ":" + QString::number(localPort);
            qDebug().noquote() << (socket->bind(address, localPort, kBindMode) ? "\tsucceeded" : "\tfailed");
        }
        QObject::connect(socket, &QUdpSocket::readyRead, socket,
                         [this, socket, key = key] { Guarded([&] { OnFindSessionDatagram(socket, key); }); });
        // The request is broadcast from the socket bound to this interface's address. The sleep
        // blocks for 500 microseconds between interfaces.
        socket->writeDatagram(findRequest, QHostAddress(QHostAddress::Broadcast), devicePort);
        QThread::usleep(500);
    }

    // The resend timer repeats (it is not single-shot), is created once per thread, and is
    // restarted with the current period on every scan. CloseSockets stops it.
    if (!resendTimer) {
        resendTimer = std::make_unique<QTimer>();
        QObject::connect(resendTimer.get(), &QTimer::timeout, resendTimer.get(),
                         [this] { Guarded([this] { BroadcastFindRequest(); }); });
    }
    resendTimer->start(timings.resendPeriodMs);
}

void DeviceDiscoveryManager::Pimpl::BroadcastFindRequest()
{
    for (const auto& [key, socket] : sockets) {
        if (!answered[key] && !addresses[key].isLoopback())
            socket->writeDatagram(findRequest, QHostAddress(QHostAddress::Broadcast), devicePort);
        QThread::usleep(500);
    }
}

void DeviceDiscoveryManager::Pimpl::OnFindSessionDatagram(QUdpSocket* socket, const QString& key)
{
    // Any datagram on the interface, even one that is not an answer, stops further resends there.
    answered[key] = true;
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        qDebug().noquote() << "  find session : new datagram arrived.  host:" + key;
        qDebug() << datagram.data();
        HandleFindAnswer(datagram.data(), {key});
    }
}

// Reads a find answer; a malformed one is reported and refused.
static bool ReadCheckedFindAnswer(const QByteArray& data, discovery::FindAnswer& answer)
{
    switch (discovery::ReadFindAnswer(data, answer)) {
    case discovery::AnswerCheck::NotAnAnswer:
        return false;
    case discovery::AnswerCheck::PatternMismatch:
        qWarning() << "Find respond pattern mismatch";
        return false;
    case discovery::AnswerCheck::BadDeviceAddress:
        qWarning() << "Find respond pattern mismatch: DeviceIP is no IPv4 address";
        return false;
    case discovery::AnswerCheck::Accepted:
        break;
    }
    return true;
}

void DeviceDiscoveryManager::Pimpl::HandleFindAnswer(const QByteArray& data, const std::vector<QString>& candidates)
{
    discovery::FindAnswer answer;
    if (!ReadCheckedFindAnswer(data, answer))
        return;

    const QString deviceIp = answer.deviceAddress.toString();
    const QString subnetMask = QString::fromStdString(answer.subnetMask);
    // Of several addresses on the arrival interface, the first that reaches the reader.
    QString key;
    bool reachable = false;
    for (const QString& candidate : candidates) {
        const bool a = discovery::InSubnet(addresses[candidate], deviceIp, subnetMask);
        const bool b = discovery::InSubnet(answer.deviceAddress, candidate, netmasks[candidate].toString());
        if (key.isEmpty() || (a && b && !reachable)) {
            key = candidate;
            reachable = a && b;
        }
    }
    const QHostAddress interfaceAddress = addresses[key];

    std::shared_ptr<IDevice> record;
    const auto known = foundDevices.find(deviceIp);
    if (known == foundDevices.end()) {
        // A new address is refused once the table holds kMaxFoundDevices readers. Answers from
        // readers already present still update them.
        if (foundDevices.size() >= kMaxFoundDevices) {
            qWarning() << "too many readers answered; ignoring" << deviceIp;
            return;
        }
        auto device = std::make_shared<EthernetDevice>();
        device->SetDeviceAddress(answer.deviceIp, kReaderRpcPort);
        device->SetNetworkConfiguration(answer.useDhcp, key.toStdString(), answer.subnetMask, answer.gatewayAddress,
                                        answer.dnsAddress, answer.dnsBackupAddress);
        device->serialNumber = answer.serialNumber;
        device->macAddress = answer.macAddress;
        device->busy = answer.busy;
        device->canConnect = reachable;
        foundDevices[device->deviceIpAddress.toString()] = device;
        device->DebugPrint();
        record = device;
    } else {
        record = known->second;
        auto* device = dynamic_cast<EthernetDevice*>(record.get());
        // A known record changes only when it was unreachable and this answer arrives on an
        // interface that reaches it. Its other fields keep their first values.
        if (device && reachable && !device->canConnect) {
            qDebug().noquote() << "deviceIP:" + deviceIp + "  oldHostIP:" + device->hostInterfaceIP.toString()
                                      + "  newHostIP:" + key;
            device->hostInterfaceIP = interfaceAddress;
            device->canConnect = true;
        }
    }

    // Only an address this interface reaches directly is pinged, and each reader once.
    if (discovery::IsHostOfSubnet(answer.deviceAddress, interfaceAddress, netmasks[key]))
        StartPings(record, answer.deviceAddress);
}

void DeviceDiscoveryManager::Pimpl::CloseSockets()
{
    // Sockets are closed and disconnected but stay in the map; the next scan or find destroys
    // them.
    if (resendTimer)
        resendTimer->stop();
    for (const auto& [key, socket] : sockets) {
        socket->close();
        socket->disconnect();
    }
    if (wildcardSocket) {
        wildcardSocket->close();
        wildcardSocket->disconnect();
    }
}

// ---------------------------------------------------------------------------------------
// Manual find

void DeviceDiscoveryManager::Pimpl::FindDevice(const std::shared_ptr<IDevice>& device)
{
    // The timer objects come first, since the end of the window needs windowTimer.
    EnsureThreadObjects();
    // Only a search resends its request.
    if (resendTimer)
        resendTimer->stop();
    pingedRecords.clear();
    SendFindRequestTo(std::dynamic_pointer_cast<EthernetDevice>(device));
    success = false;
    // A manual find reports through the same signal as a configure, carrying whether the asked-for
    // reader answered.
    ArmWindow(timings.findDeviceWindowMs, [this] {
        CloseSockets();
        emit q->Signal_ConfigureDeviceFinished(success);
    });
}

void DeviceDiscoveryManager::Pimpl::SendFindRequestTo(const std::shared_ptr<EthernetDevice>& device)
{
    // The previous sockets are dropped, but addresses and the interface indexes from the last
    // search are kept.
    sockets.clear();
    wildcardSocket.reset();
    if (!device) {
        qWarning() << "find device : not an ethernet device";
        return;
    }
    const QHostAddress host = device->hostInterfaceIP;
    const QHostAddress hostMask = device->subnetAddress;
    const QHostAddress asked = device->deviceIpAddress;
    // Without an IPv4 host address nothing is sent, and the window later ends with success false.
    if (!IsIPv4(host)) {
        qWarning() << "find device : the host interface address is no IPv4 address";
        return;
    }
    const QString key = host.toString();
    std::unique_ptr<QUdpSocket>& slot = sockets[key];
    slot = std::make_unique<QUdpSocket>();
    QUdpSocket* const socket = slot.get();
    qDebug().noquote() << "try to bind to " + key + "\\" + hostMask.toString() + ":" + QString::number(localPort);
    qDebug().noquote() << (socket->bind(host, localPort, kBindMode) ? "\tsucceeded" : "\tfailed");

    auto handle = [this, device, host, hostMask, asked](const QByteArray& data) {
        qDebug().noquote() << "  find device session : new datagram arrived.  host:" + host.toString();
        qDebug() << data;
        HandleManualAnswer(device, data, host, hostMask, asked);
    };
    QObject::connect(socket, &QUdpSocket::readyRead, socket, [socket, handle] {
        Guarded([&] {
            while (socket->hasPendingDatagrams())
                handle(socket->receiveDatagram().data());
        });
    });
    // 0 when no interface holds the host address; the wildcard socket then passes only datagrams
    // that carry no arrival index.
    const int hostIndex = InterfaceIndexOf(host);
    OpenWildcardSocket([handle, hostIndex](const QNetworkDatagram& datagram) {
        if (datagram.interfaceIndex() == 0 || static_cast<int>(datagram.interfaceIndex()) == hostIndex)
            handle(datagram.data());
    });
    // The request is broadcast rather than sent to the reader's address, so the reader can answer
    // even from an address this interface cannot reach directly.
    socket->writeDatagram(findRequest, QHostAddress(QHostAddress::Broadcast), devicePort);
}

void DeviceDiscoveryManager::Pimpl::HandleManualAnswer(const std::shared_ptr<EthernetDevice>& device,
                                                       const QByteArray& data, const QHostAddress& host,
                                                       const QHostAddress& hostMask, const QHostAddress& asked)
{
    discovery::FindAnswer answer;
    if (!ReadCheckedFindAnswer(data, answer))
        return;
    // Another reader's answer must not pass for the one that was asked for.
    if (answer.deviceAddress != asked) {
        qDebug().noquote() << "find device : answer of " + answer.deviceAddress.toString() + " ignored, asked for "
                                  + asked.toString();
        return;
    }
    const QString deviceIp = answer.deviceAddress.toString();
    // a: the host lies in the reader's subnet by the reader's mask; b: the reader lies in the
    // host's subnet by the host's mask. Only both together mark the reader as connectable.
    const bool a = discovery::InSubnet(host, deviceIp, QString::fromStdString(answer.subnetMask));
    const bool b = discovery::InSubnet(answer.deviceAddress, host.toString(), hostMask.toString());
    device->SetDeviceAddress(answer.deviceIp, kReaderRpcPort);
    device->SetNetworkConfiguration(answer.useDhcp, host.toString().toStdString(), answer.subnetMask,
                                    answer.gatewayAddress, answer.dnsAddress, answer.dnsBackupAddress);
    device->serialNumber = answer.serialNumber;
    device->macAddress = answer.macAddress;
    device->busy = answer.busy;
    device->canConnect = a && b;
    success = true;
    if (discovery::IsHostOfSubnet(answer.deviceAddress, host, hostMask))
        StartPings(device, answer.deviceAddress);
}

// ---------------------------------------------------------------------------------------
// Network configuration

void DeviceDiscoveryManager::Pimpl::ConfigureDevice(const std::shared_ptr<IDevice>& device, const QByteArray& request)
{
    EnsureThreadObjects();
    if (resendTimer)
        resendTimer->stop();
    // Stored before the request goes out; HandleConfigureAnswer accepts only an answer that
    // repeats these values.
    expectedSerial = device->serialNumber;
    expectedMac = device->macAddress;
    success = false;
    SendConfigureRequest(std::dynamic_pointer_cast<EthernetDevice>(device), request);
    ArmWindow(timings.findDeviceWindowMs, [this] {
        CloseSockets();
        emit q->Signal_ConfigureDeviceFinished(success);
    });
}

void DeviceDiscoveryManager::Pimpl::SendConfigureRequest(const std::shared_ptr<EthernetDevice>& device,
                                                         const QByteArray& request)
{
    if (!device) {
        qWarning() << "configure device : not an ethernet device";
        return;
    }
    const QString key = device->hostInterfaceIP.toString();
    const auto address = addresses.find(key);
    // Only an interface found by the last ScanInterfaces can be used, so a search must have run
    // before a configure.
    if (key.isEmpty() || address == addresses.end()) {
        qWarning().noquote() << "configure device : interface " + key + " was not found by the last search";
        return;
    }
    std::unique_ptr<QUdpSocket>& slot = sockets[key];
    // The slot's socket is reused only on its own thread. Closing and disconnecting drop the
    // earlier binding and the find handlers before it is bound again.
    if (!slot || slot->thread() != QThread::currentThread())
        slot = std::make_unique<QUdpSocket>();
    QUdpSocket* const socket = slot.get();
    socket->close();
    socket->disconnect();
    qDebug().noquote() << "try to bind to " + key + ":" + QString::number(localPort);
    qDebug().noquote() << (socket->bind(address->second, localPort, kBindMode) ? "\tsucceeded" : "\tfailed");

    auto handle = [this, device](const QByteArray& data) {
        qDebug() << "  configure session : new datagram arrived";
        qDebug() << data;
        HandleConfigureAnswer(device, data);
    };
    QObject::connect(socket, &QUdpSocket::readyRead, socket, [socket, handle] {
        Guarded([&] {
            while (socket->hasPendingDatagrams())
                handle(socket->receiveDatagram().data());
        });
    });
    // The key is in addresses, so ScanInterfaces also stored its index.
    const int hostIndex = interfaceIndexes[key];
    OpenWildcardSocket([handle, hostIndex](const QNetworkDatagram& datagram) {
        if (datagram.interfaceIndex() == 0 || static_cast<int>(datagram.interfaceIndex()) == hostIndex)
            handle(datagram.data());
    });
    socket->writeDatagram(request, QHostAddress(QHostAddress::Broadcast), devicePort);
}

void DeviceDiscoveryManager::Pimpl::HandleConfigureAnswer(const std::shared_ptr<EthernetDevice>& device,
                                                          const QByteArray& data)
{
    discovery::ConfigureAnswer answer;
    switch (discovery::ReadConfigureAnswer(data, answer)) {
    case discovery::AnswerCheck::NotAnAnswer:
        return;
    case discovery::AnswerCheck::PatternMismatch:
    case discovery::AnswerCheck::BadDeviceAddress:
        qWarning() << "Configure respond pattern mismatch";
        return;
    case discovery::AnswerCheck::Accepted:
        break;
    }
    // Answers from other readers, or with any result other than the exact text "ACK", are ignored,
    // and success stays false.
    if (answer.deviceSerial != expectedSerial || answer.macAddress != expectedMac || answer.result != "ACK")
        return;
    success = true;
    // The reader's old address now belongs to nobody; its failure changes nothing.
    if (!commands->FlushNeighbour(device->deviceIpAddress))
        qDebug().noquote() << "could not flush the neighbour entry of " + device->deviceIpAddress.toString();
}

// ---------------------------------------------------------------------------------------

DeviceDiscoveryManager* DeviceDiscoveryManager::Instance()
{
    // Created on first use and never deleted.
    static DeviceDiscoveryManager* const instance = new DeviceDiscoveryManager();
    return instance;
}

DeviceDiscoveryManager::DeviceDiscoveryManager(QObject* parent)
    : QObject(parent)
    , m_pimpl(std::make_shared<Pimpl>(this))
{
}

DeviceDiscoveryManager::~DeviceDiscoveryManager() = default;

void DeviceDiscoveryManager::FindDevices(bool retry)
{
    Guarded([&] { m_pimpl->FindDevices(retry); });
}

void DeviceDiscoveryManager::FindDevice(std::shared_ptr<model::IDevice> device)
{
    Guarded([&] { m_pimpl->FindDevice(device); });
}

void DeviceDiscoveryManager::ConfigureDevice(const std::shared_ptr<model::IDevice>& device, bool useDhcp,
                                             QHostAddress newIP, QHostAddress subnetMask, QHostAddress gateway,
                                             QHostAddress primaryDns, QHostAddress secondaryDns, std::string masterMAC,
                                             std::string masterIP)
{
    // Null and serial devices are skipped without arming a window, so no finished signal follows.
    if (!device || device->isSerial)
        return;
    Guarded([&] {
        m_pimpl->ConfigureDevice(device, discovery::BuildConfigureRequest(
                                             device->serialNumber, device->macAddress, useDhcp, newIP, subnetMask,
                                             gateway, primaryDns, secondaryDns, masterMAC, masterIP));
    });
}

// A live reference: the next search clears and refills this map.
std::map<QString, std::shared_ptr<model::IDevice>>& DeviceDiscoveryManager::GetFoundDevices()
{
    return m_pimpl->foundDevices;
}

// Leaves at most one entry. A device that is not Ethernet is keyed by an empty string, and a null
// device leaves the map empty.
void DeviceDiscoveryManager::SetFoundDevice(std::shared_ptr<model::IDevice> device)
{
    m_pimpl->foundDevices.clear();
    if (!device)
        return;
    const auto* ethernet = dynamic_cast<const EthernetDevice*>(device.get());
    m_pimpl->foundDevices[ethernet ? ethernet->deviceIpAddress.toString() : QString()] = std::move(device);
}

// Unlike ScanInterfaces, this applies no name filter and keeps loopback. An interface without an
// IPv4 address maps to a null QHostAddress.
std::map<QNetworkInterface, QHostAddress>& DeviceDiscoveryManager::GetHostInterfaces()
{
    std::map<QNetworkInterface, QHostAddress>& list = m_pimpl->hostInterfaces;
    list.clear();
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& nic : interfaces) {
        const QNetworkInterface::InterfaceFlags flags = nic.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsPointToPoint))
            continue;
        QHostAddress first;
        const QList<QNetworkAddressEntry> entries = nic.addressEntries();
        for (const QNetworkAddressEntry& entry : entries) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) {
                first = entry.ip();
                break;
            }
        }
        list[nic] = first;
    }
    return list;
}

void DeviceDiscoveryManager::SetTimings(const DiscoveryTimings& timings)
{
    // Takes effect from the next window or resend timer that is started.
    m_pimpl->timings = timings;
}

DiscoveryTimings DeviceDiscoveryManager::Timings() const
{
    return m_pimpl->timings;
}

void DeviceDiscoveryManager::SetSystemCommands(std::shared_ptr<platform::SystemCommands> commands)
{
    // A null argument is ignored. Otherwise the same commands serve neighbour flushing and the
    // pings.
    if (!commands)
        return;
    m_pimpl->commands = commands;
    m_pimpl->pings.SetCommands(std::move(commands));
}

} // namespace model

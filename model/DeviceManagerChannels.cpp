// Generated protocol headers first: they must not see X11's Success or glibc's major/minor.
#include "model/DeviceManagerPimpl.h"

#include "model/EthernetDevice.h"
#include "model/ImageBuffers.h"
#include "model/IDevice.h"
#include "model/TaskManager.h"
#include "model/ThreadJobInfo.h"
#include "model/ThreadManager.h"
#include "protocol/TransportConfig.h"

#include <thrift/protocol/TProtocolDecorator.h>
#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/PlatformSocket.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TSocket.h>
#ifndef _WIN32
#include <sys/socket.h>
#endif

#include <QAbstractEventDispatcher>
#include <QThread>

namespace model {

using apache::thrift::TException;
using apache::thrift::transport::TTransportException;
using namespace detail;

namespace detail {

std::shared_ptr<EthernetDevice> AsEthernet(const std::shared_ptr<IDevice>& device)
{
    // A null device also fails the cast and throws.
    auto ethernet = std::dynamic_pointer_cast<EthernetDevice>(device);
    if (!ethernet)
        throw std::logic_error("invalid parameters : ethernet device cannot be cast");
    return ethernet;
}

// The reader's RPC port; the callback server takes the next one.
int RpcPort(const EthernetDevice& device)
{
    // std::stoi throws on text that does not start with a number and accepts leading digits, so
    // "9090x" reads as 9090. The upper bound 65534 leaves room for the callback port at port + 1.
    const int port = std::stoi(device.GetPortNb());
    if (port < 1 || port > 65534)
        throw std::logic_error("invalid parameters : port " + device.GetPortNb());
    return port;
}

std::string DeviceHost(const EthernetDevice& device)
{
    const QHostAddress address = device.GetDeviceIpAddress();
    // Unlike the host interface in StartCallbackServer, a null reader address is an error here.
    if (address.isNull())
        throw std::logic_error("invalid parameters : device address");
    return address.toString().toStdString();
}

} // namespace detail

namespace {

// Closes the socket without flushing: after a failed call nothing buffered is worth sending.
void CloseSocket(RpcChannel& channel)
{
    if (!channel.socket)
        return;
    try {
        channel.socket->close();
    } catch (const std::exception& e) {
        qDebug("%s", e.what());
    }
}

// The generated client skips a reply whose name is not its call's and reads the next
// message as its answer; here such a reply fails the call, so the connection is treated as
// out of step and opened again before the next call.
class CallMatchingProtocol : public apache::thrift::protocol::TProtocolDecorator
{
public:
    using TProtocolDecorator::TProtocolDecorator;

    uint32_t writeMessageBegin_virt(const std::string& name, const apache::thrift::protocol::TMessageType type,
                                    const int32_t seqid) override
    {
        // Remembers the outgoing call's name so the reply read next can be checked against it.
        m_call = name;
        return TProtocolDecorator::writeMessageBegin_virt(name, type, seqid);
    }

    uint32_t readMessageBegin_virt(std::string& name, apache::thrift::protocol::TMessageType& type,
                                   int32_t& seqid) override
    {
        const uint32_t size = TProtocolDecorator::readMessageBegin_virt(name, type, seqid);
        // WRONG_METHOD_NAME is one of the types that IsOutOfStep counts as out of step.
        if (name != m_call)
            throw apache::thrift::TApplicationException(apache::thrift::TApplicationException::WRONG_METHOD_NAME,
                                                        "reply " + name + " to call " + m_call);
        return size;
    }

    // Large binary fields (the pictures) are read into pooled buffers: a fresh
    // multi-megabyte string per reply would be allocated and zero-filled before the bytes
    // arrive, and that costs more than reading them.
    uint32_t readBinary_virt(std::string& str) override
    {
        int32_t size = 0;
        // The binary protocol writes a binary field as an i32 length followed by the bytes. The
        // header is those 4 bytes.
        const uint32_t header = TProtocolDecorator::readI32_virt(size);
        using apache::thrift::protocol::TProtocolException;
        if (size < 0)
            throw TProtocolException(TProtocolException::NEGATIVE_SIZE);
        if (size > thrift::kMaxStringSize)
            throw TProtocolException(TProtocolException::SIZE_LIMIT);
        // An empty field reads no bytes and takes no pooled buffer.
        if (size == 0) {
            str.clear();
            return header;
        }
        std::string bytes = BufferPool::Instance().Take(static_cast<size_t>(size));
        // For a 3 MiB picture, 3145728 bytes are read straight into the pooled buffer, and the
        // method returns 4 + 3145728 bytes read.
        getTransport()->readAll(reinterpret_cast<uint8_t*>(&bytes[0]), static_cast<uint32_t>(size));
        // The reply now owns the pooled buffer, and str's former buffer goes back to the pool.
        str.swap(bytes);
        BufferPool::Instance().Give(std::move(bytes));
        return header + static_cast<uint32_t>(size);
    }

private:
    std::string m_call;
};

std::shared_ptr<apache::thrift::protocol::TProtocol> ClientProtocol(
    std::shared_ptr<apache::thrift::transport::TTransport> transport)
{
    // Every channel's client speaks through this decorator, so both the call-name check and the
    // pooled binary reads apply to the command and heartbeat connections alike.
    return std::make_shared<CallMatchingProtocol>(thrift::binaryProtocol(std::move(transport)));
}

} // namespace

// ---------------------------------------------------------------------------------------
// Channels and the calling discipline

std::shared_ptr<IDevice> DeviceManager::Pimpl::Device() const
{
    std::lock_guard<std::mutex> lock(stateMutex);
    return device;
}

void DeviceManager::Pimpl::SetDevice(std::shared_ptr<IDevice> newDevice)
{
    std::lock_guard<std::mutex> lock(stateMutex);
    device = std::move(newDevice);
}

bool DeviceManager::Pimpl::IsOutOfStep(const apache::thrift::TApplicationException& e)
{
    using Type = apache::thrift::TApplicationException;
    // Detected by the client itself: the reply read was not the reply to this call.
    switch (e.getType()) {
    // The client raises these when the reply it read does not belong to this call. Other types
    // come from the reader answering in step, so the connection can be kept.
    case Type::INVALID_MESSAGE_TYPE:
    case Type::WRONG_METHOD_NAME:
    case Type::BAD_SEQUENCE_ID:
    case Type::PROTOCOL_ERROR:
        return true;
    default:
        return false;
    }
}

std::shared_ptr<thrift::DeviceServiceClient> DeviceManager::Pimpl::ClientForCall(RpcChannel& channel)
{
    // Refuses a released channel with NOT_OPEN, and one that InterruptChannel marked as closing.
    std::lock_guard<std::mutex> lock(channel.objectsMutex);
    if (!channel.client || !channel.transport)
        throw TTransportException(TTransportException::NOT_OPEN, "no connection to the reader");
    if (channel.closing)
        throw TTransportException(TTransportException::NOT_OPEN, "the connection to the reader is closing");
    // If Reconnect throws, reopen stays true, so the next call tries again.
    if (channel.reopen) {
        // The previous call failed; its late reply must not be read as this call's.
        Reconnect(channel);
        channel.reopen = false;
    }
    return channel.client;
}

// Pairs with CloseAfterCall: a channel used this way is opened for each call and closed after it,
// which is how the heartbeat channel is left after Connect.
std::shared_ptr<thrift::DeviceServiceClient> DeviceManager::Pimpl::OpenForCall(RpcChannel& channel)
{
    std::lock_guard<std::mutex> lock(channel.objectsMutex);
    if (!channel.client || !channel.transport)
        throw TTransportException(TTransportException::NOT_OPEN, "no connection to the reader");
    channel.transport->open();
    return channel.client;
}

void DeviceManager::Pimpl::CloseAfterCall(RpcChannel& channel)
{
    std::lock_guard<std::mutex> lock(channel.objectsMutex);
    CloseSocket(channel);
}

void DeviceManager::Pimpl::MarkBroken(RpcChannel& channel)
{
    std::lock_guard<std::mutex> lock(channel.objectsMutex);
    // The next ClientForCall rebuilds the transport before its call.
    channel.reopen = true;
    CloseSocket(channel);
}

// Callers hold objectsMutex. The socket object is kept and reopened; only the transport, protocol
// and client are new.
void DeviceManager::Pimpl::Reconnect(RpcChannel& channel)
{
    CloseSocket(channel);
    // Fresh buffers: bytes of an unfinished reply must not reach the next call.
    channel.transport = thrift::makeBufferedTransport(channel.socket);
    channel.protocol = ClientProtocol(channel.transport);
    channel.client = std::make_shared<thrift::DeviceServiceClient>(channel.protocol);
    channel.transport->open();
}

void DeviceManager::Pimpl::InterruptChannel(RpcChannel& channel)
{
    std::lock_guard<std::mutex> lock(channel.objectsMutex);
    // closing stays set until BuildChannel resets it, so ClientForCall refuses every call
    // meanwhile.
    channel.closing = true;
    // Wakes a call that waits for its reply; the socket itself is closed by its caller.
    if (channel.socket && channel.socket->isOpen())
        ::shutdown(channel.socket->getSocketFD(), THRIFT_SHUT_RDWR);
}

void DeviceManager::Pimpl::BuildChannel(RpcChannel& channel, const std::string& host, int port, bool infiniteTimeout)
{
    Timeouts limits;
    {
        // Timeouts are copied under stateMutex, and the new objects are built before any channel
        // lock is taken.
        std::lock_guard<std::mutex> lock(stateMutex);
        limits = timeouts;
    }
    auto socket = std::make_shared<apache::thrift::transport::TSocket>(host, port, thrift::transportConfiguration());
    // With infiniteTimeout the socket keeps its default time-outs.
    if (!infiniteTimeout) {
        socket->setConnTimeout(limits.connectMs);
        socket->setRecvTimeout(limits.receiveMs);
        socket->setSendTimeout(limits.sendMs);
    }
    auto transport = thrift::makeBufferedTransport(socket);
    auto protocol = ClientProtocol(transport);
    auto client = std::make_shared<thrift::DeviceServiceClient>(protocol);

    // callMutex before objectsMutex, the order ReleaseConnections, CloseCommandChannel and
    // OpenCommandTransport also use. The old objects are replaced only once no call holds
    // callMutex.
    std::lock_guard<std::mutex> callLock(channel.callMutex);
    std::lock_guard<std::mutex> lock(channel.objectsMutex);
    CloseSocket(channel);
    channel.socket = std::move(socket);
    channel.transport = std::move(transport);
    channel.protocol = std::move(protocol);
    channel.client = std::move(client);
    // A rebuilt channel starts clean: neither marked for reopening nor closing.
    channel.hasClient = true;
    channel.reopen = false;
    channel.closing = false;
}

void DeviceManager::Pimpl::QuiesceJobs(bool withdraw)
{
    // Walks all eight job types, from kImageResultsJob (0) to kHeartBeatJob (7).
    for (int type = kImageResultsJob; type <= kHeartBeatJob; ++type) {
        ThreadJobInfo* job = registry->Job(type);
        // A job calling this from its own thread is skipped, since waiting for its own step or
        // event loop would never return.
        if (!job || QThread::currentThread() == job->Thread())
            continue;
        // Withdrawing stops each job first. Without it, only their current steps are waited for.
        if (withdraw)
            job->Stop(false);
        job->WaitForStep();
        // A stop queued before runs its on-stop function in the job's thread; wait for it.
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(job->Thread());
        // The empty blocking call returns once the job thread has run everything queued before it.
        // It is skipped for a stopped thread, whose event loop would never run the call.
        if (dispatcher && job->Thread()->isRunning())
            QMetaObject::invokeMethod(
                dispatcher, [] {}, Qt::BlockingQueuedConnection);
    }
}

// ---------------------------------------------------------------------------------------
// Opening and closing the connection

bool DeviceManager::Pimpl::Init(const std::shared_ptr<IDevice>& newDevice, bool infiniteTimeout)
{
    // A null device fails at once with Signal_InitFinished(false).
    if (!newDevice) {
        qWarning("Unexpected behavior : invalid parameters : no device");
        emit owner->Signal_InitFinished(false);
        return false;
    }
    if (const std::shared_ptr<IDevice> current = Device()) {
        // The same reader is taken as already connected: success is reported without reconnecting,
        // and readerLost keeps its value.
        if (current->uniqueId == newDevice->uniqueId) {
            emit owner->Signal_InitFinished(true);
            return true;
        }
    }
    try {
        // A new session clears the heartbeat's loss mark before anything else.
        readerLost = false;
        Connect(newDevice, infiniteTimeout);
        // The callback server listens before StartDeviceService gives the reader the host
        // interface address.
        StartCallbackServer();
        const std::string hostIp = AsEthernet(newDevice)->GetHostInterfaceIP().toString().toStdString();
        const thrift::StartServiceResultEnum started = Invoke(
            "DeviceServiceIf::StartDeviceService",
            [&](thrift::DeviceServiceClient& client) { return client.StartDeviceService(hostIp); });
        // Both the service start and the session preparation must succeed. Any other start result
        // falls through to ReleaseConnections.
        if (started == thrift::kServiceStarted && PrepareSession()) {
            if (!infiniteTimeout) {
                // The longer session time-out only replaces the set-up one; with the defaults,
                // 4000 ms becomes 40000 ms.
                const int sessionReceiveMs = owner->GetTimeouts().sessionReceiveMs;
                std::lock_guard<std::mutex> lock(command.objectsMutex);
                if (command.socket)
                    command.socket->setRecvTimeout(sessionReceiveMs);
            }
            emit owner->Signal_InitFinished(true);
            return true;
        }
    } catch (const std::exception& e) {
        qWarning("Unexpected behavior : %s", e.what());
    }
    // A refused or failed start keeps nothing: the next Init must connect again.
    ReleaseConnections();
    emit owner->Signal_InitFinished(false);
    return false;
}

void DeviceManager::Pimpl::Connect(const std::shared_ptr<IDevice>& newDevice, bool infiniteTimeout)
{
    // A manager that still has a device ends that service and releases its connections first.
    if (Device())
        EndService();
    const std::shared_ptr<EthernetDevice> ethernet = AsEthernet(newDevice);
    const std::string host = DeviceHost(*ethernet);
    const int port = RpcPort(*ethernet);

    BuildChannel(heartBeat, host, port, infiniteTimeout);
    {
        // Reachability: an unreachable reader fails here, before anything else is set up.
        std::lock_guard<std::mutex> lock(heartBeat.objectsMutex);
        // Opened only to prove the reader answers, then closed again; the heartbeat channel opens
        // per call afterwards.
        heartBeat.transport->open();
        CloseSocket(heartBeat);
    }
    OpenCommandChannel(newDevice, infiniteTimeout);
    // The device is published only after both channels are built and the command connection is
    // open.
    SetDevice(newDevice);
}

void DeviceManager::Pimpl::OpenCommandChannel(const std::shared_ptr<IDevice>& newDevice, bool infiniteTimeout)
{
    const std::shared_ptr<EthernetDevice> ethernet = AsEthernet(newDevice);
    const std::string host = DeviceHost(*ethernet);
    const int port = RpcPort(*ethernet);
    BuildChannel(command, host, port, infiniteTimeout);
    std::lock_guard<std::mutex> lock(command.objectsMutex);
    command.transport->open();
}

bool DeviceManager::Pimpl::PrepareSession()
{
    try {
        ReadDeviceInfo();
        LoadJobTemplate();
        // The heartbeat job starts only after the reader's info and job template loaded, so a
        // failed preparation leaves it stopped.
        registry->StartThread(kHeartBeatJob);
        return true;
    } catch (const std::exception& e) {
        qWarning("Unexpected behavior : %s", e.what());
        return false;
    }
}

void DeviceManager::Pimpl::ReadDeviceInfo()
{
    thrift::DeviceInfo info;
    Invoke("DeviceServiceIf::GetDeviceGeneriaInfo",
           [&](thrift::DeviceServiceClient& client) { client.GetDeviceGeneriaInfo(info); });
    const std::shared_ptr<IDevice> current = Device();
    if (!current)
        throw std::logic_error("invalid workflow, empty device");
    const std::string dummy = "dummy";
    // Any field the reader did not set is filled with "dummy".
    current->deviceName = info.__isset.deviceName ? info.deviceName : dummy;
    current->deviceModel = info.__isset.deviceModel ? info.deviceModel : dummy;
    current->bootVersion = info.__isset.bootVersion ? info.bootVersion : dummy;
    current->loaderVersion = info.__isset.loaderVersion ? info.loaderVersion : dummy;
    current->firmwareVersion = info.__isset.firmwareVersion ? info.firmwareVersion : dummy;
    current->serialNumber = info.__isset.serialNumber ? info.serialNumber : dummy;
}

void DeviceManager::Pimpl::LoadJobTemplate()
{
    thrift::JobVersion version;
    Invoke("DeviceServiceIf::GetJobTemplateVersion",
           [&](thrift::DeviceServiceClient& client) { client.GetJobTemplateVersion(version); });
    thrift::JobType job;
    Invoke("DeviceServiceIf::GetCurrentJob", [&](thrift::DeviceServiceClient& client) { client.GetCurrentJob(job); });
    // A template that does not load fails the preparation, and Init releases the connections.
    if (!TaskManager::Instance()->LoadTemplate(job.job, version.version))
        throw std::runtime_error("Failed to analyze task template");
}

void DeviceManager::Pimpl::EndService()
{
    if (Device()) {
        // Threads are stopped before the end call, and their last steps are awaited, so no job
        // call runs on the command channel during or after EndDeviceService.
        registry->StopAllThreads();
        // The jobs' last steps and on-stop calls come before the end of the service.
        QuiesceJobs(false);
        try {
            Invoke("DeviceServiceIf::EndDeviceService",
                   [](thrift::DeviceServiceClient& client) { client.EndDeviceService(); });
        } catch (const TTransportException& e) {
            emit owner->Signal_DeviceIsDisconnected(false);
            qWarning("Unexpected behavior : %s", e.what());
        }
        emit owner->Signal_DeviceIsDisconnected(true);
    }
    ReleaseConnections();
}

void DeviceManager::Pimpl::ReleaseConnections()
{
    // Nothing may still be using the connections when they go.
    QuiesceJobs(true);
    StopCallbackServer();
    {
        // Each channel is released under callMutex then objectsMutex, the same order as
        // BuildChannel. A released channel makes ClientForCall and OpenForCall throw NOT_OPEN.
        std::lock_guard<std::mutex> callLock(command.callMutex);
        std::lock_guard<std::mutex> lock(command.objectsMutex);
        CloseSocket(command);
        command.protocol.reset();
        command.transport.reset();
        command.client.reset();
        command.hasClient = false;
        command.reopen = false;
    }
    // The device is cleared between the two channels; HeartBeat checks for a device before its
    // channel.
    SetDevice(nullptr);
    {
        std::lock_guard<std::mutex> callLock(heartBeat.callMutex);
        std::lock_guard<std::mutex> lock(heartBeat.objectsMutex);
        CloseSocket(heartBeat);
        heartBeat.protocol.reset();
        heartBeat.transport.reset();
        heartBeat.client.reset();
        heartBeat.hasClient = false;
    }
}

bool DeviceManager::Pimpl::Stop()
{
    bool result = true;
    if (const std::shared_ptr<IDevice> current = Device()) {
        // Read before the stop clears the device, so the button signal can still name the card.
        const int cardIndex = current->cardIndex;
        try {
            EndService();
        } catch (const std::exception& e) {
            qWarning("Unexpected behavior : %s", e.what());
            emit owner->Signal_UnexpectedBehavior(TrManager("Devices Stop Failed!"));
            result = false;
        }
        // Cleared again because a throwing EndService may leave the device set.
        SetDevice(nullptr);
        emit owner->Signal_BtnStatusChange(cardIndex, true);
    }
    // Emitted even when no device was connected.
    emit owner->Signal_DeviceStop();
    return result;
}

bool DeviceManager::Pimpl::StopForHeartBeat()
{
    bool result = true;
    if (const std::shared_ptr<IDevice> current = Device()) {
        const int cardIndex = current->cardIndex;
        // The reader is gone: a call still waiting for its reply ends now.
        InterruptChannel(command);
        try {
            ReleaseConnections();
        } catch (const std::exception& e) {
            qWarning("Unexpected behavior : %s", e.what());
            emit owner->Signal_UnexpectedBehavior(TrManager("Devices Stop Failed!"));
            result = false;
        }
        SetDevice(nullptr);
        emit owner->Signal_BtnStatusChange(cardIndex, true);
    }
    emit owner->Signal_DeviceStop();
    // A negative pause is clamped to 0, so for example -5 ms sleeps not at all.
    QThread::msleep(static_cast<unsigned long>(std::max(0, heartBeatLossPauseMs.load())));
    emit owner->Signal_DeviceIsDisconnected(true);
    emit owner->Signal_DeviceStop();
    return result;
}

void DeviceManager::Pimpl::CloseCommandChannel()
{
    std::lock_guard<std::mutex> callLock(command.callMutex);
    std::lock_guard<std::mutex> lock(command.objectsMutex);
    // Only the socket closes; the client and transport stay, so OpenCommandTransport can reopen
    // the same channel.
    CloseSocket(command);
}

bool DeviceManager::Pimpl::OpenCommandTransport()
{
    std::lock_guard<std::mutex> callLock(command.callMutex);
    std::lock_guard<std::mutex> lock(command.objectsMutex);
    // A channel without a socket or client has been released, and no reopen is tried.
    if (!command.socket || !command.client)
        throw std::logic_error("invalid workflow, empty device");
    // A failed Reconnect throws to the caller. An open socket is kept as it is and only loses its
    // reopen mark.
    if (!command.socket->isOpen()) {
        command.reopen = true;
        Reconnect(command);
    }
    command.reopen = false;
    return command.socket->isOpen();
}

void DeviceManager::Pimpl::Shutdown()
{
    // The interrupt ends a call waiting on the reader before the jobs are withdrawn and the
    // connections released.
    InterruptChannel(command);
    QuiesceJobs(true);
    ReleaseConnections();
}

void DeviceManager::Pimpl::HeartBeat()
{
    // After a loss, hasClient is false, so later heartbeats return here until a new Init rebuilds
    // the channel.
    if (!Device() || !heartBeat.hasClient) {
        qWarning("HeartBeat invalid operation");
        return;
    }
    try {
        // Any cheap call serves as the probe; the reply itself is discarded.
        InvokeOnHeartBeatChannel("DeviceServiceIf::GetJobTemplateVersion", [](thrift::DeviceServiceClient& client) {
            thrift::JobVersion version;
            client.GetJobTemplateVersion(version);
        });
    } catch (const TException& e) {
        {
            std::lock_guard<std::mutex> lock(heartBeat.objectsMutex);
            // Cleared under objectsMutex so OpenForCall refuses further heartbeat calls with
            // NOT_OPEN.
            heartBeat.client.reset();
            heartBeat.hasClient = false;
        }
        qWarning("Heart Beat Signal Lost:%s", e.what());
        // A reader that vanished (a pulled cable) answers nothing: a call waiting for its
        // reply on the command connection would wait out its whole receive time-out, and a
        // GUI-thread call would freeze the window as long. It ends now, and no later call
        // reopens the connection; the window's lost-device road ends the session.
        readerLost = true;
        InterruptChannel(command);
        emit owner->Signal_ConnectionLost();
        // Stops every collector job, including this heartbeat, after the loss is signalled.
        registry->StopAllThreads();
    } catch (const std::exception& e) {
        // The connection ended meanwhile.
        qWarning("HeartBeat invalid operation");
        qDebug("%s", e.what());
    }
}

} // namespace model

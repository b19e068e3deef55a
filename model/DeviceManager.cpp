// Generated protocol headers first: they must not see X11's Success or glibc's major/minor.
#include "model/DeviceManagerPimpl.h"

#include "model/DeviceCallback.h"
#include "model/EthernetDevice.h"
#include "model/IDevice.h"
#include "model/ResultConversion.h"
#include "platform/CrashHandler.h"
#include "model/TaskManager.h"
#include "model/TaskRunner.h"
#include "model/ThreadJobInfo.h"
#include "model/ThreadManager.h"
#include "protocol/TransportConfig.h"
#include "view/task/SettingGroupManager.h"
#include "view/task/TaskWidget.h"

#include <thrift/TOutput.h>
#include <thrift/TProcessor.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/server/TServerFramework.h>
#include <thrift/server/TSimpleServer.h>
#include <thrift/transport/PlatformSocket.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TServerSocket.h>
#include <thrift/transport/TSocket.h>
#ifndef _WIN32
#include <sys/socket.h>
#endif

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QImageReader>
#include <QThread>

#include <condition_variable>
#include <limits>

namespace model {

using apache::thrift::TException;
using apache::thrift::transport::TTransportException;

namespace {

QString TrManager(const char* text)
{
    return QCoreApplication::translate("model::DeviceManager", text);
}

QString TrPimpl(const char* text)
{
    return QCoreApplication::translate("model::DeviceManager::Pimpl", text);
}

view::SettingGroupManager* Store()
{
    return view::SettingGroupManager::Instance();
}

std::shared_ptr<EthernetDevice> AsEthernet(const std::shared_ptr<IDevice>& device)
{
    auto ethernet = std::dynamic_pointer_cast<EthernetDevice>(device);
    if (!ethernet)
        throw std::logic_error("invalid parameters : ethernet device cannot be cast");
    return ethernet;
}

// The reader's RPC port; the callback server takes the next one.
int RpcPort(const EthernetDevice& device)
{
    const int port = std::stoi(device.GetPortNb());
    if (port < 1 || port > 65534)
        throw std::logic_error("invalid parameters : port " + device.GetPortNb());
    return port;
}

std::string DeviceHost(const EthernetDevice& device)
{
    const QHostAddress address = device.GetDeviceIpAddress();
    if (address.isNull())
        throw std::logic_error("invalid parameters : device address");
    return address.toString().toStdString();
}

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

// Lets the thread that starts the callback server learn whether it listens.
class ListenState : public apache::thrift::server::TServerEventHandler
{
public:
    void preServe() override { Finish(true, std::string()); }

    void Finish(bool listening, const std::string& error)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_done)
            return;
        m_done = true;
        m_listening = listening;
        m_error = error;
        m_changed.notify_all();
    }

    // Returns the error text, empty once the server listens.
    std::string Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_done; });
        return m_listening ? std::string() : m_error;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
    bool m_listening = false;
    std::string m_error;
};

// A request that the generated processor cannot read (or a handler failure it lets
// through) ends that one connection rather than the server thread.
class GuardedProcessor : public apache::thrift::TProcessor
{
public:
    explicit GuardedProcessor(std::shared_ptr<apache::thrift::TProcessor> inner)
        : m_inner(std::move(inner))
    {
    }

    bool process(std::shared_ptr<apache::thrift::protocol::TProtocol> in,
                 std::shared_ptr<apache::thrift::protocol::TProtocol> out, void* context) override
    {
        try {
            return m_inner->process(std::move(in), std::move(out), context);
        } catch (const TException&) {
            throw;
        } catch (const std::exception& e) {
            throw TException(std::string("callback request failed : ") + e.what());
        }
    }

private:
    std::shared_ptr<apache::thrift::TProcessor> m_inner;
};

// The RPC library reports socket errors on its own; they belong in the program's log.
void LibraryMessage(const char* message)
{
    qDebug("%s", message);
}

const char* const kStartNames[] = {"thrift::DeviceServiceIf::StartSmartAutoLearn",
                                   "thrift::DeviceServiceIf::StartCodeAutoLearnWithImage",
                                   "thrift::DeviceServiceIf::StartImageAutoLearn"};

} // namespace

// ---------------------------------------------------------------------------------------
// Private part: state, channels and the calling discipline

DeviceManager::Pimpl::Pimpl(DeviceManager* owner, ThreadManager* registry)
    : owner(owner)
    , registry(registry)
{
    RegisterResultMetaTypes();
    static std::once_flag libraryOutput;
    std::call_once(libraryOutput, [] { apache::thrift::GlobalOutput.setOutputFunction(&LibraryMessage); });
    RegisterThreads(registry);
}

DeviceManager::Pimpl::~Pimpl()
{
    Shutdown();
}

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
    std::lock_guard<std::mutex> lock(channel.objectsMutex);
    if (!channel.client || !channel.transport)
        throw TTransportException(TTransportException::NOT_OPEN, "no connection to the reader");
    if (channel.closing)
        throw TTransportException(TTransportException::NOT_OPEN, "the connection to the reader is closing");
    if (channel.reopen) {
        // The previous call failed; its late reply must not be read as this call's.
        Reconnect(channel);
        channel.reopen = false;
    }
    return channel.client;
}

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
    channel.reopen = true;
    CloseSocket(channel);
}

void DeviceManager::Pimpl::Reconnect(RpcChannel& channel)
{
    CloseSocket(channel);
    // Fresh buffers: bytes of an unfinished reply must not reach the next call.
    channel.transport = thrift::makeBufferedTransport(channel.socket);
    channel.protocol = thrift::binaryProtocol(channel.transport);
    channel.client = std::make_shared<thrift::DeviceServiceClient>(channel.protocol);
    channel.transport->open();
}

void DeviceManager::Pimpl::InterruptChannel(RpcChannel& channel)
{
    std::lock_guard<std::mutex> lock(channel.objectsMutex);
    channel.closing = true;
    // Wakes a call that waits for its reply; the socket itself is closed by its caller.
    if (channel.socket && channel.socket->isOpen())
        ::shutdown(channel.socket->getSocketFD(), THRIFT_SHUT_RDWR);
}

void DeviceManager::Pimpl::BuildChannel(RpcChannel& channel, const std::string& host, int port,
                                        bool infiniteTimeout)
{
    Timeouts limits;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        limits = timeouts;
    }
    auto socket = std::make_shared<apache::thrift::transport::TSocket>(host, port, thrift::transportConfiguration());
    if (!infiniteTimeout) {
        socket->setConnTimeout(limits.connectMs);
        socket->setRecvTimeout(limits.receiveMs);
        socket->setSendTimeout(limits.sendMs);
    }
    auto transport = thrift::makeBufferedTransport(socket);
    auto protocol = thrift::binaryProtocol(transport);
    auto client = std::make_shared<thrift::DeviceServiceClient>(protocol);

    std::lock_guard<std::mutex> callLock(channel.callMutex);
    std::lock_guard<std::mutex> lock(channel.objectsMutex);
    CloseSocket(channel);
    channel.socket = std::move(socket);
    channel.transport = std::move(transport);
    channel.protocol = std::move(protocol);
    channel.client = std::move(client);
    channel.hasClient = true;
    channel.reopen = false;
    channel.closing = false;
}

void DeviceManager::Pimpl::QuiesceJobs(bool withdraw)
{
    for (int type = kImageResultsJob; type <= kHeartBeatJob; ++type) {
        ThreadJobInfo* job = registry->Job(type);
        if (!job || QThread::currentThread() == job->Thread())
            continue;
        if (withdraw)
            job->Stop(false);
        job->WaitForStep();
        // A stop queued before runs its on-stop function in the job's thread; wait for it.
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(job->Thread());
        if (dispatcher && job->Thread()->isRunning())
            QMetaObject::invokeMethod(dispatcher, [] {}, Qt::BlockingQueuedConnection);
    }
}

// ---------------------------------------------------------------------------------------
// Opening and closing the connection

bool DeviceManager::Pimpl::Init(const std::shared_ptr<IDevice>& newDevice, bool infiniteTimeout)
{
    if (!newDevice) {
        qWarning("Unexpected behavior : invalid parameters : no device");
        emit owner->Signal_InitFinished(false);
        return false;
    }
    if (const std::shared_ptr<IDevice> current = Device()) {
        if (current->uniqueId == newDevice->uniqueId) {
            emit owner->Signal_InitFinished(true);
            return true;
        }
    }
    try {
        Connect(newDevice, infiniteTimeout);
        StartCallbackServer();
        const std::string hostIp = AsEthernet(newDevice)->GetHostInterfaceIP().toString().toStdString();
        const thrift::StartServiceResultEnum started = Invoke(
            "DeviceServiceIf::StartDeviceService",
            [&](thrift::DeviceServiceClient& client) { return client.StartDeviceService(hostIp); });
        if (started == thrift::kServiceStarted && PrepareSession()) {
            if (!infiniteTimeout) {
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
    if (Device())
        EndService();
    const std::shared_ptr<EthernetDevice> ethernet = AsEthernet(newDevice);
    const std::string host = DeviceHost(*ethernet);
    const int port = RpcPort(*ethernet);
    qDebug().noquote() << "1:" << QString::fromStdString(host) << "2:" << port;

    BuildChannel(heartBeat, host, port, infiniteTimeout);
    {
        // Reachability: an unreachable reader fails here, before anything else is set up.
        std::lock_guard<std::mutex> lock(heartBeat.objectsMutex);
        heartBeat.transport->open();
        CloseSocket(heartBeat);
    }
    OpenCommandChannel(newDevice, infiniteTimeout);
    SetDevice(newDevice);
}

void DeviceManager::Pimpl::OpenCommandChannel(const std::shared_ptr<IDevice>& newDevice, bool infiniteTimeout)
{
    const std::shared_ptr<EthernetDevice> ethernet = AsEthernet(newDevice);
    const std::string host = DeviceHost(*ethernet);
    const int port = RpcPort(*ethernet);
    qDebug().noquote() << "1:" << QString::fromStdString(host) << "2:" << port;
    BuildChannel(command, host, port, infiniteTimeout);
    std::lock_guard<std::mutex> lock(command.objectsMutex);
    command.transport->open();
}

void DeviceManager::Pimpl::StartCallbackServer()
{
    const std::shared_ptr<IDevice> current = Device();
    if (!current)
        throw std::logic_error("device is not initialzied");
    const std::shared_ptr<EthernetDevice> ethernet = AsEthernet(current);
    const int port = RpcPort(*ethernet) + 1;

    // The previous server must have let go of the port before a new one binds it.
    StopCallbackServer();

    auto handler = std::make_shared<DeviceCallback>();
    auto processor = std::make_shared<GuardedProcessor>(std::make_shared<thrift::DeviceServiceProcessor>(handler));
    const QHostAddress hostInterface = ethernet->GetHostInterfaceIP();
    auto serverSocket = hostInterface.isNull()
        ? std::make_shared<apache::thrift::transport::TServerSocket>(port)
        : std::make_shared<apache::thrift::transport::TServerSocket>(hostInterface.toString().toStdString(), port);
    auto server = std::make_shared<apache::thrift::server::TSimpleServer>(
        processor, serverSocket, thrift::bufferedTransportFactory(), thrift::binaryProtocolFactory());
    auto listenState = std::make_shared<ListenState>();
    server->setServerEventHandler(listenState);

    std::thread thread([server, listenState] {
        platform::prepareThreadForCrashReports();
        try {
            server->serve();
            listenState->Finish(false, "the callback server did not listen");
        } catch (const std::exception& e) {
            qWarning("Unexpected behavior : %s", e.what());
            listenState->Finish(false, e.what());
        } catch (...) {
            listenState->Finish(false, "the callback server failed");
        }
    });
    const std::string error = listenState->Wait();
    if (!error.empty()) {
        thread.join();
        throw TTransportException(TTransportException::NOT_OPEN, "callback server on port " + std::to_string(port) + " : " + error);
    }

    std::lock_guard<std::mutex> lock(serverMutex);
    callbackHandler = std::move(handler);
    callbackServer = std::move(server);
    serverThread = std::move(thread);
    callbackPort = port;
}

void DeviceManager::Pimpl::StopCallbackServer()
{
    std::shared_ptr<apache::thrift::server::TSimpleServer> server;
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(serverMutex);
        server = std::move(callbackServer);
        thread = std::move(serverThread);
        callbackHandler.reset();
        callbackPort = 0;
    }
    if (server) {
        try {
            server->stop();
        } catch (const std::exception& e) {
            qDebug("%s", e.what());
        }
    }
    if (thread.joinable())
        thread.join();
}

std::shared_ptr<DeviceCallback> DeviceManager::Pimpl::Handler() const
{
    std::lock_guard<std::mutex> lock(serverMutex);
    return callbackHandler;
}

int DeviceManager::Pimpl::CallbackPort() const
{
    std::lock_guard<std::mutex> lock(serverMutex);
    return callbackPort;
}

bool DeviceManager::Pimpl::PrepareSession()
{
    try {
        ReadDeviceInfo();
        LoadJobTemplate();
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
    if (!TaskManager::Instance()->LoadTemplate(job.job, version.version))
        throw std::runtime_error("Failed to analyze task template");
}

void DeviceManager::Pimpl::EndService()
{
    if (Device()) {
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
        std::lock_guard<std::mutex> callLock(command.callMutex);
        std::lock_guard<std::mutex> lock(command.objectsMutex);
        CloseSocket(command);
        command.protocol.reset();
        command.transport.reset();
        command.client.reset();
        command.hasClient = false;
        command.reopen = false;
    }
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
        const int cardIndex = current->cardIndex;
        try {
            EndService();
        } catch (const std::exception& e) {
            qWarning("Unexpected behavior : %s", e.what());
            emit owner->Signal_UnexpectedBehavior(TrManager("Devices Stop Failed!"));
            result = false;
        }
        SetDevice(nullptr);
        emit owner->Signal_BtnStatusChange(cardIndex, true);
    }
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
    QThread::msleep(static_cast<unsigned long>(std::max(0, heartBeatLossPauseMs.load())));
    emit owner->Signal_DeviceIsDisconnected(true);
    emit owner->Signal_DeviceStop();
    return result;
}

void DeviceManager::Pimpl::CloseCommandChannel()
{
    std::lock_guard<std::mutex> callLock(command.callMutex);
    std::lock_guard<std::mutex> lock(command.objectsMutex);
    CloseSocket(command);
}

bool DeviceManager::Pimpl::OpenCommandTransport()
{
    std::lock_guard<std::mutex> callLock(command.callMutex);
    std::lock_guard<std::mutex> lock(command.objectsMutex);
    if (!command.socket || !command.client)
        throw std::logic_error("invalid workflow, empty device");
    if (!command.socket->isOpen()) {
        command.reopen = true;
        Reconnect(command);
    }
    command.reopen = false;
    return command.socket->isOpen();
}

void DeviceManager::Pimpl::Shutdown()
{
    InterruptChannel(command);
    QuiesceJobs(true);
    ReleaseConnections();
}

void DeviceManager::Pimpl::HeartBeat()
{
    if (!Device() || !heartBeat.hasClient) {
        qWarning("HeartBeat invalid operation");
        return;
    }
    try {
        InvokeOnHeartBeatChannel("DeviceServiceIf::GetJobTemplateVersion", [](thrift::DeviceServiceClient& client) {
            thrift::JobVersion version;
            client.GetJobTemplateVersion(version);
        });
    } catch (const TException& e) {
        {
            std::lock_guard<std::mutex> lock(heartBeat.objectsMutex);
            heartBeat.client.reset();
            heartBeat.hasClient = false;
        }
        qWarning("Heart Beat Signal Lost:%s", e.what());
        emit owner->Signal_ConnectionLost();
        registry->StopAllThreads();
    } catch (const std::exception& e) {
        // The connection ended meanwhile.
        qWarning("HeartBeat invalid operation");
        qDebug("%s", e.what());
    }
}

// ---------------------------------------------------------------------------------------
// Images and results

void DeviceManager::Pimpl::ReportUnexpected(const char* what)
{
    emit owner->Signal_UnexpectedBehavior(TrPimpl(what));
}

void DeviceManager::Pimpl::AcquireImage(int paramId)
{
    QCoreApplication::processEvents();
    thrift::AcquireImageResult reply;
    try {
        Invoke("thrift::DeviceServiceIf::AcquireImage",
               [&](thrift::DeviceServiceClient& client) { client.AcquireImage(reply, paramId); });
    } catch (const std::exception& e) {
        qWarning("AcquireImage: %s", e.what());
        ReportUnexpected("Acquire Image Failed!");
        return;
    }
    QCoreApplication::processEvents();

    if (reply.returnType != thrift::Success) {
        qWarning("Failed to get image from server");
        return;
    }
    QImage picture;
    if (reply.image.format == thrift::Invalid) {
        qCritical("(Client) failed to create image to hold device data");
        return;
    }
    if (!ToQImage(reply.image, picture))
        return;

    ImageResult result;
    result.image = picture;
    result.paramId = paramId;
    result.raw = reply.image;
    if (const std::shared_ptr<ImageSettingGroup> group = Store()->GetSelectedGroup())
        group->SetImage(reply.image);
    Store()->AddImageResult(result, false);
    emit owner->Signal_ImageReady(paramId, false, false);
}

void DeviceManager::Pimpl::PollImageResult(int)
{
    if (!Device() || !HasCommandClient()) {
        qWarning("PollImageResult invalid operation");
        return;
    }
    try {
        thrift::ResultCollector reply;
        Invoke("thrift::DeviceServiceIf::GetImageAndResult",
               [&](thrift::DeviceServiceClient& client) { client.GetImageAndResult(reply, 0); });
        if (reply.returnType != thrift::Success) {
            qWarning("Failed to get image from server");
        } else {
            Store()->ResetTreeItemColors();
            // std::map iterates in ascending key order.
            for (const auto& entry : reply.results) {
                ImageResult result;
                ToImageResult(entry.second, entry.first, result);
                Store()->AddImageResult(result, false);
                emit owner->Signal_ImageReady(result.paramId, false, true);
            }
        }
        GetStatisticsDiagnostics();
    } catch (const std::exception& e) {
        qWarning("GetImageAndResult : %s", e.what());
        ReportUnexpected("Get Image And Result Failed!");
    }
}

void DeviceManager::Pimpl::GetStatisticsDiagnostics()
{
    if (!HasCommandClient())
        return;
    std::string statistics;
    std::string diagnostics;
    try {
        std::string text;
        Invoke("thrift::DeviceServiceIf::GetStatistics",
               [&](thrift::DeviceServiceClient& client) { client.GetStatistics(text); });
        statistics.swap(text);
        text.clear();
        Invoke("thrift::DeviceServiceIf::GetDiagnostics",
               [&](thrift::DeviceServiceClient& client) { client.GetDiagnostics(text); });
        diagnostics.swap(text);
    } catch (const std::exception& e) {
        qWarning("GetStatistics&GetDiagnostics: %s", e.what());
        ReportUnexpected("Acquire Statistics And Diagnostics Failed!");
    }
    emit owner->Signal_StatisticsDiagnosticsReady(QString::fromStdString(statistics),
                                                  QString::fromStdString(diagnostics));
}

void DeviceManager::Pimpl::PollStatisticsDiagnostics()
{
    if (!Device() || !HasCommandClient()) {
        qWarning("PollStatisticsDiagnostics invalid operation");
        return;
    }
    try {
        GetStatisticsDiagnostics();
    } catch (const std::exception& e) {
        qWarning("PollStatisticsDiagnostics : %s", e.what());
    }
}

void DeviceManager::Pimpl::ResetStatisticsDiagnostics()
{
    if (!Device() || !HasCommandClient()) {
        qWarning("ResetStatisticsDiagnostics invalid operation");
        return;
    }
    try {
        GetStatisticsDiagnostics();
        Invoke("thrift::DeviceServiceIf::ResetStatistics",
               [](thrift::DeviceServiceClient& client) { return client.ResetStatistics(); });
        Invoke("thrift::DeviceServiceIf::ResetDiagnostics",
               [](thrift::DeviceServiceClient& client) { return client.ResetDiagnostics(); });
    } catch (const std::exception& e) {
        qWarning("ResetStatistics&ResetDiagnostics: %s", e.what());
    }
}

void DeviceManager::Pimpl::ResetStatistics()
{
    try {
        Invoke("thrift::DeviceServiceIf::ResetStatistics",
               [](thrift::DeviceServiceClient& client) { return client.ResetStatistics(); });
    } catch (const std::exception& e) {
        qDebug("ResetStatistics failed : %s", e.what());
    }
}

void DeviceManager::Pimpl::ResetDiagnostics()
{
    try {
        Invoke("thrift::DeviceServiceIf::ResetDiagnostics",
               [](thrift::DeviceServiceClient& client) { return client.ResetDiagnostics(); });
    } catch (const std::exception& e) {
        qDebug("ResetDiagnostics failed : %s", e.what());
    }
}

void DeviceManager::Pimpl::StartImageRecordCycle()
{
    ResetStatisticsDiagnostics();
    const bool push = Invoke("DeviceServiceIf::HandshakeOnSwitchTriggerMode",
                             [](thrift::DeviceServiceClient& client) { return client.HandshakeOnSwitchTriggerMode(true); });
    if (!push) {
        registry->StartThread(kImageResultsJob);
        return;
    }
    if (const std::shared_ptr<DeviceCallback> handler = Handler()) {
        handler->SetPushMode(true);
        DeviceManager* manager = owner;
        handler->SetCallback([manager](int paramID, bool listPreview, bool treeItemSelect) {
            emit manager->Signal_ImageReady(paramID, listPreview, treeItemSelect);
        });
    }
    emit owner->Signal_SwitchTriggerMode(true);
    registry->StartThread(kStatisticsDiagnosticsJob);
}

void DeviceManager::Pimpl::StopImageRecordCycle()
{
    ThreadJobInfo* imageJob = registry->Job(kImageResultsJob);
    const std::shared_ptr<DeviceCallback> handler = Handler();
    if (!handler || !handler->PushMode()) {
        if (registry->IsRunning(kImageResultsJob))
            registry->StopThread(kImageResultsJob);
        else if (imageJob)
            // Nothing runs (the start failed, or the connection was lost): the cycle is
            // over all the same.
            emit imageJob->signal_jobStopped();
        return;
    }
    try {
        Invoke("DeviceServiceIf::HandshakeOnSwitchTriggerMode",
               [](thrift::DeviceServiceClient& client) { return client.HandshakeOnSwitchTriggerMode(false); });
    } catch (const std::exception& e) {
        qWarning("%s", e.what());
    }
    // The push cycle ends on this side whatever the reader answered.
    handler->SetPushMode(false);
    handler->SetCallback(nullptr);
    emit owner->Signal_SwitchTriggerMode(false);
    if (imageJob)
        emit imageJob->signal_jobStopped();
    registry->StopThread(kStatisticsDiagnosticsJob);
}

void DeviceManager::Pimpl::GetResultonExtraImage(const thrift::Image& img, int paramId, bool listPreview,
                                                 bool treeItemSelect)
{
    try {
        Invoke("thrift::DeviceServiceIf::SetExtraImage",
               [&](thrift::DeviceServiceClient& client) { return client.SetExtraImage(img); });
        thrift::ImageDecodingResult reply;
        Invoke("thrift::DeviceServiceIf::GetResultOnExtraImage",
               [&](thrift::DeviceServiceClient& client) { client.GetResultOnExtraImage(reply, paramId); });
        ImageResult result;
        ToImageResult(reply, paramId, result);
        Store()->AddImageResult(result, listPreview);
        emit owner->Signal_ImageReady(result.paramId, listPreview, treeItemSelect);
        GetStatisticsDiagnostics();
        ResetStatistics();
        ResetDiagnostics();
    } catch (const std::exception& e) {
        qDebug("GetResultonExtraImage failed : %s", e.what());
    }
}

void DeviceManager::Pimpl::SetExtraImage(const QImage& image, int paramId, bool listPreview)
{
    thrift::Image packed;
    if (!image.isNull()) {
        const QRect region = Store()->UpdateSelectedRect();
        const int w = region.width();
        const int h = region.height();
        QImage cropped = image;
        // Without a region (no settings built yet) the whole picture is sent.
        if (w > 0 && h > 0) {
            const int left = w < image.width() ? (image.width() - w) / 2 : 0;
            const int top = h < image.height() ? (image.height() - h) / 2 : 0;
            cropped = image.copy(left, top, std::min(w, image.width()), std::min(h, image.height()));
        }
        packed = ToThriftImage(cropped);
    }
    qDebug() << "img width" << packed.width;
    qDebug() << "img height" << packed.height;
    qDebug() << "img size " << packed.rawData.size();
    GetResultonExtraImage(packed, paramId, listPreview, true);
}

// ---------------------------------------------------------------------------------------
// Auto-learn

void DeviceManager::Pimpl::StartAutolearn(int job, int paramId, bool include1D, bool include2D, const QImage* image)
{
    ResetStatisticsDiagnostics();
    const int groupId = paramId / 10000 * 10000;
    autoLearnGroupId = groupId;
    {
        std::lock_guard<std::mutex> lock(learnedMutex);
        learnedParams.clear();
    }
    try {
        if (job == kImageAutoLearnJob) {
            thrift::StartImageAutolearnParameters params;
            params.__set_arrIndex(groupId);
            Invoke(kStartNames[2], [&](thrift::DeviceServiceClient& client) { return client.StartImageAutoLearn(params); });
        } else if (job == kCodeAutoLearnJob) {
            thrift::StartCodeAutoLearnParameters params;
            params.__set_arrIndex(groupId);
            params.__set_image(image && !image->isNull() ? ToThriftImage(*image) : thrift::Image());
            params.__set_include1D(include1D);
            params.__set_include2D(include2D);
            Invoke(kStartNames[1],
                   [&](thrift::DeviceServiceClient& client) { return client.StartCodeAutoLearnWithImage(params); });
        } else {
            thrift::StartSmartAutoLearnParameters params;
            params.__set_arrIndex(groupId);
            params.__set_include1D(include1D);
            params.__set_include2D(include2D);
            Invoke(kStartNames[0], [&](thrift::DeviceServiceClient& client) { return client.StartSmartAutoLearn(params); });
        }
        registry->StartThread(job);
    } catch (const std::exception& e) {
        const char* text = job == kImageAutoLearnJob ? "StartImageAutolearn failed : "
            : job == kCodeAutoLearnJob               ? "StartCodeAutolearn failed : "
                                                     : "StartSmartAutolearn failed : ";
        qDebug("%s%s", text, e.what());
    }
}

void DeviceManager::Pimpl::StopAutolearn(int job, bool saveFlag)
{
    registry->StopThread(job);
    try {
        if (job == kImageAutoLearnJob)
            Invoke("thrift::DeviceServiceIf::StopImageAutoLearn",
                   [&](thrift::DeviceServiceClient& client) { return client.StopImageAutoLearn(saveFlag); });
        else if (job == kCodeAutoLearnJob)
            Invoke("thrift::DeviceServiceIf::StopCodeAutoLearn",
                   [&](thrift::DeviceServiceClient& client) { return client.StopCodeAutoLearn(saveFlag); });
        else
            Invoke("thrift::DeviceServiceIf::StopSmartAutoLearn",
                   [&](thrift::DeviceServiceClient& client) { return client.StopSmartAutoLearn(saveFlag); });
    } catch (const std::exception& e) {
        const char* text = job == kImageAutoLearnJob ? "StopImageAutolearn failed : "
            : job == kCodeAutoLearnJob               ? "StopCodeAutolearn failed : "
                                                     : "StopSmartAutolearn failed : ";
        qDebug("%s%s", text, e.what());
    }
}

// One poll of a running auto-learn: fetch the reader's progress, stop the job at 100 %
// and hand the reply on. A reply that arrives after the job was stopped is dropped.
template <typename Reply, typename Fetch, typename Handle>
void DeviceManager::Pimpl::PollAutoLearn(const char* step, int job, const char* callName,
                                         const char* failure, Fetch fetch, Handle handle)
{
    if (!Device() || !HasCommandClient()) {
        qWarning("%s invalid operation", step);
        return;
    }
    try {
        Reply reply;
        Invoke(callName, [&](thrift::DeviceServiceClient& client) { fetch(client, reply); });
        if (!registry->IsRunning(job))
            return;
        if (reply.percent == 100)
            registry->StopThread(job);
        handle(reply);
    } catch (const std::exception& e) {
        qDebug("%s failed : %s", failure, e.what());
    }
}

void DeviceManager::Pimpl::PollSmartAutoLearn()
{
    PollAutoLearn<thrift::SmartAutoLearnResult>(
        "PollSmartAutoLearn", kSmartAutoLearnJob, "thrift::DeviceServiceIf::GetSmartAutoLearnResult",
        "GetSmartAutolearnReslut",
        [](thrift::DeviceServiceClient& client, thrift::SmartAutoLearnResult& reply) { client.GetSmartAutoLearnResult(reply); },
        [this](const thrift::SmartAutoLearnResult& reply) { HandleSmartAutoLearnResult(reply, autoLearnGroupId); });
}

void DeviceManager::Pimpl::PollCodeAutoLearn()
{
    PollAutoLearn<thrift::CodeAutoLearnResult>(
        "PollCodeAutoLearn", kCodeAutoLearnJob, "thrift::DeviceServiceIf::GetCodeAutoLearnResult",
        "GetCodeAutoLearnResult",
        [](thrift::DeviceServiceClient& client, thrift::CodeAutoLearnResult& reply) { client.GetCodeAutoLearnResult(reply); },
        [this](const thrift::CodeAutoLearnResult& reply) { HandleCodeAutoLearnResult(reply); });
}

void DeviceManager::Pimpl::PollImageAutoLearn()
{
    PollAutoLearn<thrift::ImageAutoLearnResult>(
        "PollImageAutoLearn", kImageAutoLearnJob, "thrift::DeviceServiceIf::GetImageAutoLearnResult",
        "GetImageAutoLearnResult",
        [](thrift::DeviceServiceClient& client, thrift::ImageAutoLearnResult& reply) { client.GetImageAutoLearnResult(reply); },
        [this](const thrift::ImageAutoLearnResult& reply) { HandleImageAutoLearnResult(reply, autoLearnGroupId); });
}

void DeviceManager::Pimpl::SetLearned(const std::map<int, std::string>& params)
{
    std::lock_guard<std::mutex> lock(learnedMutex);
    learnedParams = params;
}

void DeviceManager::Pimpl::HandleCodeAutoLearnResult(const thrift::CodeAutoLearnResult& reply)
{
    emit owner->Signal_Percent(reply.percent, reply.returnType == thrift::Success);
    if (reply.returnType != thrift::Success) {
        qWarning("Failed to get CodeAutoLearnResult from server");
        return;
    }
    if (reply.decodeResult.empty())
        return;

    const std::shared_ptr<ImageSettingGroup> group = Store()->GetSelectedGroup();
    const QList<QImage> history = group ? group->GetHistory() : QList<QImage>();
    if (!group || history.isEmpty()) {
        // The code auto-learn runs on the group's current picture; without one there is
        // nothing to show the codes on.
        qWarning("Code auto-learn result without a picture of the selected group");
    } else {
        ImageResult result;
        result.image = history.last();
        result.decoded = true;
        result.paramId = group->GetParamId();
        result.raw = group->GetImage();
        result.timeMs = AppendCodeResults(reply.decodeResult, result.codes);
        result.decodeOk = true;
        Store()->AddImageResult(result, false);
        Store()->UpdateGroupResult(result.paramId, result.image, true);
        emit owner->Signal_AutoLearnReady(result.paramId);
    }
    SetLearned(reply.paramResult);
}

void DeviceManager::Pimpl::HandleImageAutoLearnResult(const thrift::ImageAutoLearnResult& reply, int groupId)
{
    emit owner->Signal_Percent(reply.percent, reply.returnType == thrift::Success);
    if (reply.returnType != thrift::Success) {
        qWarning("Failed to get ImageAutoLearnResult from server");
        return;
    }
    ImageResult result;
    if (!ToQImage(reply.image, result.image))
        return;
    result.decoded = true;
    result.paramId = groupId;
    result.raw = reply.image;
    Store()->AddImageResult(result, false);
    emit owner->Signal_AutoLearnReady(groupId);
    SetLearned(reply.paramResult);
    for (const auto& entry : reply.paramResult)
        qDebug() << entry.first << QString::fromStdString(entry.second);
}

void DeviceManager::Pimpl::HandleSmartAutoLearnResult(const thrift::SmartAutoLearnResult& reply, int groupId)
{
    emit owner->Signal_Percent(reply.percent, reply.returnType == thrift::Success);
    if (reply.returnType != thrift::Success) {
        qWarning("Failed to get SmartAutoLearnResult from server");
        return;
    }
    ImageResult result;
    if (!ToQImage(reply.image, result.image))
        return;
    result.decoded = true;
    result.paramId = groupId;
    result.raw = reply.image;
    if (!reply.decodeResult.empty()) {
        result.decodeOk = true;
        result.timeMs = AppendCodeResults(reply.decodeResult, result.codes);
    }
    Store()->AddImageResult(result, false);
    emit owner->Signal_AutoLearnReady(groupId);
    SetLearned(reply.paramResult);
}

void DeviceManager::Pimpl::SaveResult()
{
    std::map<int, std::string> learned;
    {
        std::lock_guard<std::mutex> lock(learnedMutex);
        learned = learnedParams;
    }
    for (const auto& entry : learned) {
        auto* widget = qobject_cast<view::TaskWidget*>(Store()->ParamWidget(QString::number(entry.first)));
        if (widget)
            widget->setValue(QString::fromStdString(entry.second));
    }
}

// ---------------------------------------------------------------------------------------
// Parameters and maintenance

void DeviceManager::Pimpl::SetValueByXML(const std::string& content)
{
    if (!Device()) {
        qWarning("invalid operation");
        return;
    }
    try {
        if (content.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
            throw std::length_error("parameter fragment too long");
        const auto length = static_cast<int32_t>(content.size());
        Invoke("thrift::DeviceServiceIf::SetParameterByXML",
               [&](thrift::DeviceServiceClient& client) { return client.SetParameterByXML(content, length); });
    } catch (const std::exception& e) {
        qWarning("Unexpected behavior : %s", e.what());
        emit owner->Signal_UnexpectedBehavior(TrManager("Set Value Failed!"));
    }
}

void DeviceManager::Pimpl::DoTask(TaskFunc& taskFunc, std::string& taskContent, bool isCapture, bool isDecode)
{
    try {
        taskFunc(taskContent);
        const int paramId = Store()->CurrentGroupParamId();
        if (isCapture)
            AcquireImage(paramId);
        QCoreApplication::processEvents();
        if (isDecode) {
            std::shared_ptr<ImageSettingGroup> group = Store()->GetSelectedGroup();
            if (!group) {
                qWarning("DoTask: no image-settings group is selected");
            } else {
                if (group->GetHistory().isEmpty())
                    AcquireImage(paramId);
                GetResultonExtraImage(group->GetImage(), paramId, true, false);
            }
        }
    } catch (const std::exception& e) {
        qWarning("Unexpected behavior : %s", e.what());
    }
    // The settings editor's busy dialog waits for exactly this one signal.
    emit owner->Signal_DoTask();
}

void DeviceManager::Pimpl::BackupTransfer(bool package, std::string& out)
{
    if (!Device()) {
        qWarning("invalid operation");
        return;
    }
    bool success = false;
    try {
        thrift::PackageType reply;
        if (package)
            Invoke("thrift::DeviceServiceIf::BackupPackage",
                   [&](thrift::DeviceServiceClient& client) { client.BackupPackage(reply); });
        else
            Invoke("thrift::DeviceServiceIf::BackupJobConfiguration",
                   [&](thrift::DeviceServiceClient& client) { client.BackupJobConfiguration(reply); });
        if (reply.__isset.result) {
            out = std::move(reply.pack);
            success = true;
        }
    } catch (const std::exception& e) {
        if (package)
            qWarning("Unexpected behavior : %s", e.what());
    }
    emit owner->Signal_DataTransferFinished(success);
}

void DeviceManager::Pimpl::UploadTransfer(bool package, const std::string& bytes)
{
    if (!Device() || (package && !HasCommandClient())) {
        qWarning("invalid operation");
        return;
    }
    bool success = false;
    try {
        thrift::PackageType request;
        request.pack = bytes;
        thrift::ReturnType answer;
        if (package)
            answer = Invoke("thrift::DeviceServiceIf::UploadPackage",
                            [&](thrift::DeviceServiceClient& client) { return client.UploadPackage(request); });
        else
            answer = Invoke("thrift::DeviceServiceIf::UploadJobConfiguration",
                            [&](thrift::DeviceServiceClient& client) { return client.UploadJobConfiguration(request); });
        success = answer == thrift::Success;
    } catch (const std::exception& e) {
        if (package)
            qWarning("Unexpected behavior : %s", e.what());
    }
    emit owner->Signal_DataTransferFinished(success);
}

void DeviceManager::Pimpl::Reset()
{
    if (!Device() || !HasCommandClient()) {
        qWarning("invalid operation");
        return;
    }
    bool success = false;
    try {
        thrift::DeviceNetEnvironment environment;
        environment.returnType = thrift::Success;
        const thrift::ReturnType answer = Invoke(
            "thrift::DeviceServiceIf::SetDeviceEnvironment",
            [&](thrift::DeviceServiceClient& client) { return client.SetDeviceEnvironment(environment); });
        success = answer == thrift::Success;
    } catch (const std::exception&) {
    }
    emit owner->Signal_DataTransferFinished(success);
}

void DeviceManager::Pimpl::RestartDevice()
{
    if (!Device()) {
        qWarning("invalid operation");
        return;
    }
    bool success = false;
    try {
        Invoke("thrift::DeviceServiceIf::RestartDevice", [](thrift::DeviceServiceClient& client) { client.RestartDevice(); });
        success = true;
    } catch (const std::exception&) {
    }
    emit owner->Signal_DataTransferFinished(success);
}

// ---------------------------------------------------------------------------------------
// Collector jobs

void DeviceManager::Pimpl::PollNetAutoset()
{
    emit owner->Signal_NetAutosetProgress(1);
}

void DeviceManager::Pimpl::PollDPMAutoLearn()
{
}

void DeviceManager::Pimpl::RegisterThreads(ThreadManager* jobs)
{
    MyThreads* steps = this;
    jobs->RegisterThread(kImageResultsJob, std::bind(&MyThreads::PollImageResult, steps, 0), 10,
                         QStringLiteral("ImageResultsCollector"),
                         std::bind(&MyThreads::ResetStatisticsDiagnostics, steps));
    jobs->RegisterThread(kStatisticsDiagnosticsJob, std::bind(&MyThreads::PollStatisticsDiagnostics, steps), 1000,
                         QStringLiteral("StatisticsDiagnosticsCollector"),
                         std::bind(&MyThreads::ResetStatisticsDiagnostics, steps));
    jobs->RegisterThread(kNetAutosetJob, std::bind(&MyThreads::PollNetAutoset, steps), 500,
                         QStringLiteral("NetAutosetCollector"));
    jobs->RegisterThread(kDPMAutoLearnJob, std::bind(&MyThreads::PollDPMAutoLearn, steps), 100,
                         QStringLiteral("DPMAutoLearnCollector"));
    jobs->RegisterThread(kSmartAutoLearnJob, std::bind(&MyThreads::PollSmartAutoLearn, steps), 50,
                         QStringLiteral("SmartAutoLearnCollector"));
    jobs->RegisterThread(kCodeAutoLearnJob, std::bind(&MyThreads::PollCodeAutoLearn, steps), 50,
                         QStringLiteral("CodeAutoLearnCollector"));
    jobs->RegisterThread(kImageAutoLearnJob, std::bind(&MyThreads::PollImageAutoLearn, steps), 50,
                         QStringLiteral("ImageAutoLearnCollector"));
    jobs->RegisterThread(kHeartBeatJob, std::bind(&MyThreads::HeartBeat, steps), 3000, QStringLiteral("HeartBeat"));
}

// ---------------------------------------------------------------------------------------
// The manager: slots forward to the private part; nothing thrown leaves a slot.

namespace {

template <typename F>
void Guarded(const char* operation, F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        qWarning("Unexpected behavior : %s: %s", operation, e.what());
    } catch (...) {
        qWarning("Unexpected behavior : %s failed", operation);
    }
}

} // namespace

DeviceManager* DeviceManager::Instance()
{
    static DeviceManager* const instance = new DeviceManager(ThreadManager::Instance());
    return instance;
}

DeviceManager::DeviceManager(ThreadManager* registry, QObject* parent)
    : QObject(parent)
    , d(std::make_shared<Pimpl>(this, registry))
{
    connect(&m_reconnectTimer, &QTimer::timeout, this, &DeviceManager::TryConnect);
    m_reconnectDelay.setSingleShot(true);
    m_reconnectDelay.setTimerType(Qt::CoarseTimer);
    connect(&m_reconnectDelay, &QTimer::timeout, this,
            [this] { m_reconnectTimer.start(m_reconnectTiming.intervalMs); });
}

DeviceManager::~DeviceManager()
{
    m_reconnectDelay.stop();
    m_reconnectTimer.stop();
    // No job may run a step on the private part, nor emit on this object, once it goes.
    d->Shutdown();
}

void DeviceManager::SetTimeouts(const Timeouts& timeouts)
{
    std::lock_guard<std::mutex> lock(d->stateMutex);
    d->timeouts = timeouts;
}

DeviceManager::Timeouts DeviceManager::GetTimeouts() const
{
    std::lock_guard<std::mutex> lock(d->stateMutex);
    return d->timeouts;
}

void DeviceManager::SetReconnectTiming(const ReconnectTiming& timing)
{
    m_reconnectTiming = timing;
}

DeviceManager::ReconnectTiming DeviceManager::GetReconnectTiming() const
{
    return m_reconnectTiming;
}

void DeviceManager::SetHeartBeatLossPause(int ms)
{
    d->heartBeatLossPauseMs = ms;
}

void DeviceManager::SetJobPeriod(int type, int periodMs)
{
    if (ThreadJobInfo* job = d->registry->Job(type))
        job->SetPeriod(periodMs);
}

int DeviceManager::CallbackPort() const
{
    return d->CallbackPort();
}

ThreadManager* DeviceManager::getThreadManager()
{
    return d->registry;
}

std::shared_ptr<IDevice> DeviceManager::GetDevice()
{
    return d->Device();
}

bool DeviceManager::Init(std::shared_ptr<IDevice> device, bool infiniteTimeout)
{
    bool result = false;
    Guarded("Init", [&] { result = d->Init(device, infiniteTimeout); });
    return result;
}

bool DeviceManager::Stop()
{
    bool result = false;
    Guarded("Stop", [&] { result = d->Stop(); });
    return result;
}

bool DeviceManager::Stop_ForHeartBeat()
{
    bool result = false;
    Guarded("Stop_ForHeartBeat", [&] { result = d->StopForHeartBeat(); });
    return result;
}

void DeviceManager::Disconnect()
{
    Guarded("Disconnect", [&] {
        emit TaskRunner::Instance()->TaskBeginSignal(tr("Synchronizing..."));
        d->registry->WithdrawWorkSync(kHeartBeatJob);
        d->CloseCommandChannel();
        m_reconnectFailures = 0;
        m_reconnectTimer.stop();
        m_reconnectDelay.start(m_reconnectTiming.delayMs);
    });
}

void DeviceManager::TryConnect()
{
    try {
        if (d->OpenCommandTransport()) {
            m_reconnectTimer.stop();
            emit TaskRunner::Instance()->TaskEndSignal(tr("Succeed to update."), true);
        }
    } catch (const std::exception& e) {
        qDebug("%s", e.what());
        if (++m_reconnectFailures > m_reconnectTiming.maxFailures) {
            m_reconnectTimer.stop();
            emit TaskRunner::Instance()->TaskEndSignal(tr("Succeed to update, Please reboot device!"), true);
        }
    }
}

void DeviceManager::AcquireImage(int paramId)
{
    Guarded("AcquireImage", [&] { d->AcquireImage(paramId); });
}

void DeviceManager::GetImageAndResult(int paramId)
{
    Guarded("GetImageAndResult", [&] {
        d->PollImageResult(paramId);
        d->GetStatisticsDiagnostics();
        d->ResetStatistics();
        d->ResetDiagnostics();
    });
}

void DeviceManager::StartImageRecordCycle()
{
    try {
        d->StartImageRecordCycle();
    } catch (const std::exception& e) {
        qWarning("Unexpected behavior : %s", e.what());
        // Posted, so that a caller that starts listening right after this call hears it.
        QMetaObject::invokeMethod(
            this, [this] { emit Signal_UnexpectedBehavior(TrPimpl("Get Image And Result Failed!")); },
            Qt::QueuedConnection);
    }
}

void DeviceManager::StopImageRecordCycle()
{
    Guarded("StopImageRecordCycle", [&] { d->StopImageRecordCycle(); });
}

void DeviceManager::GetResultonExtraImage(thrift::Image img, int paramId, bool listPreview, bool treeItemSelect)
{
    Guarded("GetResultonExtraImage", [&] { d->GetResultonExtraImage(img, paramId, listPreview, treeItemSelect); });
}

void DeviceManager::SetExtraImage(QImage image, int paramId)
{
    Guarded("SetExtraImage", [&] { d->SetExtraImage(image, paramId, true); });
}

void DeviceManager::SetExtraImage(QString loadDir, int paramId)
{
    Guarded("SetExtraImage", [&] {
        QImageReader reader(loadDir);
        reader.setDecideFormatFromContent(true);
        d->SetExtraImage(reader.read(), paramId, false);
    });
}

void DeviceManager::ResetStatistics()
{
    Guarded("ResetStatistics", [&] { d->ResetStatistics(); });
}

void DeviceManager::ResetDiagnostics()
{
    Guarded("ResetDiagnostics", [&] { d->ResetDiagnostics(); });
}

void DeviceManager::StartNetAutoset()
{
}

void DeviceManager::StopNetAutoset()
{
}

void DeviceManager::StartImageAutolearn(int paramId)
{
    Guarded("StartImageAutolearn", [&] { d->StartAutolearn(kImageAutoLearnJob, paramId, false, false, nullptr); });
}

void DeviceManager::StopImageAutolearn(bool saveFlag)
{
    Guarded("StopImageAutolearn", [&] { d->StopAutolearn(kImageAutoLearnJob, saveFlag); });
}

void DeviceManager::StartCodeAutolearn(int paramId, bool include1D, bool include2D, QImage& image)
{
    Guarded("StartCodeAutolearn", [&] { d->StartAutolearn(kCodeAutoLearnJob, paramId, include1D, include2D, &image); });
}

void DeviceManager::ResumeCodeAutolearn()
{
}

void DeviceManager::StopCodeAutolearn(bool saveFlag)
{
    Guarded("StopCodeAutolearn", [&] { d->StopAutolearn(kCodeAutoLearnJob, saveFlag); });
}

void DeviceManager::StartDPMAutolearn()
{
}

void DeviceManager::StopDPMAutolearn()
{
}

void DeviceManager::StartSmartAutolearn(int paramId, bool include1D, bool include2D)
{
    Guarded("StartSmartAutolearn", [&] { d->StartAutolearn(kSmartAutoLearnJob, paramId, include1D, include2D, nullptr); });
}

void DeviceManager::StopSmartAutolearn(bool saveFlag)
{
    Guarded("StopSmartAutolearn", [&] { d->StopAutolearn(kSmartAutoLearnJob, saveFlag); });
}

void DeviceManager::SaveResult()
{
    Guarded("SaveResult", [&] { d->SaveResult(); });
}

void DeviceManager::RestoreDefaults()
{
}

void DeviceManager::GetVersion()
{
}

void DeviceManager::GetCurrentJob(std::string&)
{
}

void DeviceManager::SetDeviceJob(std::string)
{
}

void DeviceManager::GetDevicePakcage(std::string& package)
{
    Guarded("GetDevicePakcage", [&] { d->BackupTransfer(true, package); });
}

void DeviceManager::SetDevicePakcage(std::string& package)
{
    Guarded("SetDevicePakcage", [&] { d->UploadTransfer(true, package); });
}

void DeviceManager::RetrieveDeviceConfiguration(std::string& config)
{
    Guarded("RetrieveDeviceConfiguration", [&] { d->BackupTransfer(false, config); });
}

void DeviceManager::SendDeviceConfiguration(std::string& config)
{
    Guarded("SendDeviceConfiguration", [&] { d->UploadTransfer(false, config); });
}

void DeviceManager::Reset()
{
    Guarded("Reset", [&] { d->Reset(); });
}

void DeviceManager::RestartDevice()
{
    Guarded("RestartDevice", [&] { d->RestartDevice(); });
}

void DeviceManager::SetValueByXML(std::string content)
{
    Guarded("SetValueByXML", [&] { d->SetValueByXML(content); });
}

void DeviceManager::DoTask(model::TaskFunc& taskFunc, std::string& taskContent, bool isCapture, bool isDecode)
{
    Guarded("DoTask", [&] { d->DoTask(taskFunc, taskContent, isCapture, isDecode); });
}

} // namespace model

#pragma once

// Generated protocol headers first: they must not see X11's Success or glibc's major/minor.
#include "protocol/DeviceService.h"

#include "model/DeviceManager.h"
#include "model/MyThreads.h"

#include <thrift/TApplicationException.h>
#include <thrift/transport/TTransportException.h>

#include <QDebug>
#include <QObject>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace apache {
namespace thrift {
namespace protocol {
class TProtocol;
}
namespace server {
class TSimpleServer;
}
namespace transport {
class TSocket;
class TTransport;
} // namespace transport
} // namespace thrift
} // namespace apache

namespace model {

class DeviceCallback;
class EthernetDevice;
class IImageStore;
class ThreadJobInfo;
struct ImageResult;

// Helpers shared by the files of the device manager.
namespace detail {
QString TrManager(const char* text);
QString TrPimpl(const char* text);
std::shared_ptr<EthernetDevice> AsEthernet(const std::shared_ptr<IDevice>& device);
int RpcPort(const EthernetDevice& device);
std::string DeviceHost(const EthernetDevice& device);
// Processes pending events when called on the GUI thread; elsewhere does nothing.
void ProcessEventsOnGuiThread();
} // namespace detail

// One RPC connection to the reader: socket, buffered transport, binary protocol, client.
struct RpcChannel
{
    // Held for the whole of every call, and while the connection is replaced or released.
    std::mutex callMutex;
    // Guards the pointers and every open or close of the socket; never held during a call,
    // so a teardown can interrupt a call that waits for its reply.
    std::mutex objectsMutex;
    std::shared_ptr<apache::thrift::transport::TSocket> socket;
    std::shared_ptr<apache::thrift::transport::TTransport> transport;
    std::shared_ptr<apache::thrift::protocol::TProtocol> protocol;
    std::shared_ptr<thrift::DeviceServiceClient> client;
    // Readable without a lock by the collector steps' precondition.
    std::atomic<bool> hasClient{false};
    // A call failed: its reply may still arrive, so the connection is reopened before the
    // next call (under callMutex).
    bool reopen = false;
    // The connection is being torn down: no call may reopen it.
    bool closing = false;
};

class DeviceManager::Pimpl : public QObject, public MyThreads
{
public:
    Pimpl(DeviceManager* owner, ThreadManager* registry);
    ~Pimpl() override;

    Pimpl(const Pimpl&) = delete;
    Pimpl& operator=(const Pimpl&) = delete;

    // Calling discipline of the command connection: logs `name`, needs a current device,
    // holds the connection for the whole call. A failure other than a library one (a
    // garbled reply running out of memory, say) comes out as a library exception, so that
    // every operation reports it as its own failure.
    template <typename F>
    auto Invoke(const char* name, F&& call) -> decltype(call(std::declval<thrift::DeviceServiceClient&>()))
    {
        qDebug("%s", name);
        if (!Device())
            throw std::logic_error("invalid workflow, empty device");
        std::lock_guard<std::mutex> lock(command.callMutex);
        const std::shared_ptr<thrift::DeviceServiceClient> client = ClientForCall(command);
        try {
            return call(*client);
        } catch (const apache::thrift::TApplicationException& e) {
            if (IsOutOfStep(e))
                MarkBroken(command);
            throw;
        } catch (const apache::thrift::TException&) {
            MarkBroken(command);
            throw;
        } catch (const std::exception& e) {
            MarkBroken(command);
            throw apache::thrift::TException(std::string(name) + " : " + e.what());
        }
    }

    // The heartbeat connection is connected only for the length of one call.
    template <typename F>
    void InvokeOnHeartBeatChannel(const char* name, F&& call)
    {
        qDebug("%s", name);
        if (!Device())
            throw std::logic_error("invalid workflow, empty device");
        std::lock_guard<std::mutex> lock(heartBeat.callMutex);
        const std::shared_ptr<thrift::DeviceServiceClient> client = OpenForCall(heartBeat);
        try {
            call(*client);
        } catch (const apache::thrift::TException&) {
            CloseAfterCall(heartBeat);
            throw;
        } catch (const std::exception& e) {
            CloseAfterCall(heartBeat);
            throw apache::thrift::TException(std::string(name) + " : " + e.what());
        }
        CloseAfterCall(heartBeat);
    }

    std::shared_ptr<IDevice> Device() const;
    void SetDevice(std::shared_ptr<IDevice> device);
    bool HasCommandClient() const { return command.hasClient.load(); }

    // Connection
    bool Init(const std::shared_ptr<IDevice>& device, bool infiniteTimeout);
    void Connect(const std::shared_ptr<IDevice>& device, bool infiniteTimeout);
    void OpenCommandChannel(const std::shared_ptr<IDevice>& device, bool infiniteTimeout);
    void StartCallbackServer();
    void StopCallbackServer();
    bool PrepareSession();
    void ReadDeviceInfo();
    void LoadJobTemplate();
    void EndService();
    void ReleaseConnections();
    bool Stop();
    bool StopForHeartBeat();
    void CloseCommandChannel();
    bool OpenCommandTransport();
    // Ends a call that waits for its reply on `channel` and keeps calls from reopening it.
    void InterruptChannel(RpcChannel& channel);
    // Waits until no collector step runs and every queued stop has run in its job thread.
    void QuiesceJobs(bool withdraw);
    // Stops everything without talking to the reader; the manager is going.
    void Shutdown();

    // Images and results
    void AcquireImage(int paramId);
    void GetStatisticsDiagnostics();
    void StartImageRecordCycle();
    void StopImageRecordCycle();
    void GetResultonExtraImage(const thrift::Image& img, int paramId, bool listPreview, bool treeItemSelect);
    void SetExtraImage(const QImage& image, int paramId, bool listPreview);
    void ResetStatistics();
    void ResetDiagnostics();
    void ReportUnexpected(const char* what);

    // Auto-learn
    void StartAutolearn(int kind, int paramId, bool include1D, bool include2D, const QImage* image);
    void StopAutolearn(int kind, bool saveFlag);
    void HandleCodeAutoLearnResult(const thrift::CodeAutoLearnResult& result);
    void HandleImageAutoLearnResult(const thrift::ImageAutoLearnResult& result, int groupId);
    void HandleSmartAutoLearnResult(const thrift::SmartAutoLearnResult& result, int groupId);
    template <typename Reply, typename Fetch, typename Handle>
    void PollAutoLearn(const char* step, int job, const char* callName, const char* failure, Fetch fetch,
                       Handle handle);
    void SetLearned(const std::map<int, std::string>& params);
    void SaveResult();

    // Parameters and maintenance
    void SetValueByXML(const std::string& content);
    void DoTask(TaskFunc& taskFunc, std::string& taskContent, bool isCapture, bool isDecode);
    void BackupTransfer(bool package, std::string& out);
    void UploadTransfer(bool package, const std::string& bytes);
    void Reset();
    void RestartDevice();

    // Collector steps
    void PollImageResult(int paramId) override;
    void PollStatisticsDiagnostics() override;
    void ResetStatisticsDiagnostics() override;
    void PollNetAutoset() override;
    void PollDPMAutoLearn() override;
    void PollSmartAutoLearn() override;
    void PollCodeAutoLearn() override;
    void PollImageAutoLearn() override;
    void HeartBeat() override;
    void RegisterThreads(ThreadManager* registry) override;

    std::shared_ptr<DeviceCallback> Handler() const;
    // The store handed to the manager, else the program's; throws when there is none.
    IImageStore* Store() const;
    int CallbackPort() const;

    DeviceManager* owner;
    RpcChannel command;
    RpcChannel heartBeat;
    ThreadManager* registry;

    mutable std::mutex stateMutex;
    std::shared_ptr<IDevice> device;
    Timeouts timeouts;
    std::atomic<int> heartBeatLossPauseMs{1000};
    // Set by the heartbeat when the reader stops answering; cleared when a session starts.
    std::atomic<bool> readerLost{false};
    std::atomic<IImageStore*> store{nullptr};

    // The callback server, its thread and its handler; replaced by each StartCallbackServer.
    mutable std::mutex serverMutex;
    std::shared_ptr<apache::thrift::server::TSimpleServer> callbackServer;
    std::shared_ptr<DeviceCallback> callbackHandler;
    std::thread serverThread;
    int callbackPort = 0;

    std::atomic<int> autoLearnGroupId{0};
    std::mutex learnedMutex;
    std::map<int, std::string> learnedParams;

private:
    static bool IsOutOfStep(const apache::thrift::TApplicationException& e);
    std::shared_ptr<thrift::DeviceServiceClient> ClientForCall(RpcChannel& channel);
    std::shared_ptr<thrift::DeviceServiceClient> OpenForCall(RpcChannel& channel);
    void CloseAfterCall(RpcChannel& channel);
    void MarkBroken(RpcChannel& channel);
    // Reopens the socket under new buffers; objectsMutex held.
    void Reconnect(RpcChannel& channel);
    void BuildChannel(RpcChannel& channel, const std::string& host, int port, bool infiniteTimeout);
    void StoreAndAnnounce(const ImageResult& result, bool noHistory, bool listPreview, bool treeItemSelect);
};

} // namespace model

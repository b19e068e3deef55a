#pragma once

// Generated protocol headers first: they must not see X11's Success or glibc's major/minor.
#include "protocol/DeviceService_types.h"

#include "model/IDeviceCommunicationAPI.h"
#include "model/TaskFunc.h"

#include <QImage>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <string>

namespace model {

class IDevice;
class IImageStore;
class ThreadManager;

// Types of the collector jobs that the device manager registers.
enum CollectorJob {
    kImageResultsJob = 0,
    kStatisticsDiagnosticsJob = 1,
    kNetAutosetJob = 2,
    kDPMAutoLearnJob = 3,
    kSmartAutoLearnJob = 4,
    kCodeAutoLearnJob = 5,
    kImageAutoLearnJob = 6,
    kHeartBeatJob = 7
};

// The one way of the user interface to the connected reader: two RPC connections (commands
// and heartbeat), the callback server to which the reader pushes results, and the collector
// jobs. Results and failures come back only through the signals.
class DeviceManager : public QObject, public IDeviceCommunicationAPI
{
    Q_OBJECT

public:
    class Pimpl;

    // Time-outs of both connections' sockets.
    struct Timeouts
    {
        int connectMs = 1000;
        int receiveMs = 4000;
        int sendMs = 2000;
        // The command connection's receive time-out once a session runs.
        int sessionReceiveMs = 40000;
    };

    // After a configuration or package upload: wait, then try to reopen the command
    // connection every interval until it opens or more than maxFailures attempts failed.
    struct ReconnectTiming
    {
        int delayMs = 10000;
        int intervalMs = 1000;
        int maxFailures = 20;
    };

    // The program's manager, on the process-wide job registry. Never destroyed.
    static DeviceManager* Instance();

    // Registers the eight collector jobs with `registry`, which must outlive the manager
    // and serve no other manager.
    explicit DeviceManager(ThreadManager* registry, QObject* parent = nullptr);
    ~DeviceManager() override;

    DeviceManager(const DeviceManager&) = delete;
    DeviceManager& operator=(const DeviceManager&) = delete;

    void SetTimeouts(const Timeouts& timeouts);
    Timeouts GetTimeouts() const;
    void SetReconnectTiming(const ReconnectTiming& timing);
    ReconnectTiming GetReconnectTiming() const;
    // How long the teardown after a lost heartbeat pauses (1000 ms).
    void SetHeartBeatLossPause(int ms);
    // Period of collector job `type` (the registered periods are the defaults).
    void SetJobPeriod(int type, int periodMs);
    // The port the callback server listens on, or 0 when none runs.
    int CallbackPort() const;
    // Where results go; null (the default) means the program's store. Set before Init.
    void SetImageStore(IImageStore* store);
    // The heartbeat has found the connected reader gone, and no session has started since.
    // A call of that session that fails meanwhile fails because of the loss, which is
    // reported on its own (Signal_ConnectionLost); callers need not tell the operator again.
    bool ReaderLost() const;

public slots:
    ThreadManager* getThreadManager();
    std::shared_ptr<IDevice> GetDevice();

    bool Init(std::shared_ptr<IDevice> device, bool infiniteTimeout = false) override;
    bool Stop() override;
    bool Stop_ForHeartBeat();
    void Disconnect();
    void TryConnect();

    void AcquireImage(int paramId) override;
    void GetImageAndResult(int paramId);
    void StartImageRecordCycle() override;
    void StopImageRecordCycle() override;
    void GetResultonExtraImage(thrift::Image img, int paramId, bool listPreview = false, bool treeItemSelect = true);
    void SetExtraImage(QImage image, int paramId);
    void SetExtraImage(QString loadDir, int paramId);
    void ResetStatistics() override;
    void ResetDiagnostics() override;

    void StartNetAutoset() override;
    void StopNetAutoset() override;
    void StartImageAutolearn(int paramId) override;
    void StopImageAutolearn(bool saveFlag) override;
    void StartCodeAutolearn(int paramId, bool include1D, bool include2D, QImage& image) override;
    void ResumeCodeAutolearn() override;
    void StopCodeAutolearn(bool saveFlag) override;
    void StartDPMAutolearn() override;
    void StopDPMAutolearn() override;
    void StartSmartAutolearn(int paramId, bool include1D, bool include2D) override;
    void StopSmartAutolearn(bool saveFlag) override;
    void SaveResult();

    void RestoreDefaults() override;
    void GetVersion() override;
    void GetCurrentJob(std::string& jobContent) override;
    void SetDeviceJob(std::string jobContent) override;
    void GetDevicePakcage(std::string& package) override;
    void SetDevicePakcage(std::string& package) override;
    void RetrieveDeviceConfiguration(std::string& config) override;
    void SendDeviceConfiguration(std::string& config) override;
    void Reset() override;
    void RestartDevice() override;
    void SetValueByXML(std::string content) override;
    void DoTask(model::TaskFunc& taskFunc, std::string& taskContent, bool isCapture, bool isDecode);

signals:
    void Signal_InitFinished(bool result);
    void Signal_UnexpectedBehavior(QString what);
    void Signal_ConnectionLost();
    void Signal_DeviceIsDisconnected(bool result);
    void Signal_ImageReady(int paramID, bool listPreview = false, bool treeItemSelect = true);
    void Signal_AutoLearnReady(int paramID);
    void Signal_SwitchTriggerMode(bool);
    void Signal_StatisticsDiagnosticsReady(QString statData, QString diagData);
    void Signal_NetAutosetProgress(int);
    void Signal_DataTransferFinished(bool success);
    void Signal_BtnStatusChange(int id, bool flag);
    void Signal_DeviceStop();
    void Signal_Percent(int percent, bool successFlag);
    void Signal_DoTask();
    // Learned values to show in the settings widgets, by parameter id; from SaveResult.
    void Signal_LearnedValues(QMap<int, QString> values);

private:
    std::shared_ptr<Pimpl> d;
    QTimer m_reconnectTimer;
    QTimer m_reconnectDelay;
    int m_reconnectFailures = 0;
    ReconnectTiming m_reconnectTiming;
};

} // namespace model

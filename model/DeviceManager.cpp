// Generated protocol headers first: they must not see X11's Success or glibc's major/minor.
#include "model/DeviceManagerPimpl.h"

#include "model/ResultConversion.h"
#include "model/TaskRunner.h"
#include "model/ThreadJobInfo.h"
#include "model/ThreadManager.h"

#include <thrift/TOutput.h>

#include <QCoreApplication>
#include <QImageReader>

namespace model {

using apache::thrift::TException;
using apache::thrift::transport::TTransportException;
using namespace detail;

namespace detail {

// Uses the same context string that tr() has inside DeviceManager, so one translation entry serves
// both this helper and the manager's own tr() calls.
QString TrManager(const char* text)
{
    return QCoreApplication::translate("model::DeviceManager", text);
}

// Looks text up under the private part's context; StartImageRecordCycle uses it for its failure
// message, which is therefore translated under that context and not the manager's.
QString TrPimpl(const char* text)
{
    return QCoreApplication::translate("model::DeviceManager::Pimpl", text);
}

} // namespace detail

namespace {

// The RPC library reports socket errors on its own; they belong in the program's log.
void LibraryMessage(const char* message)
{
    // Passing the text through "%s" keeps any percent sign in the library's message from being
    // read as a format directive.
    qDebug("%s", message);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Private part: state, channels and the calling discipline

DeviceManager::Pimpl::Pimpl(DeviceManager* owner, ThreadManager* registry)
    : owner(owner)
    , registry(registry)
{
    RegisterResultMetaTypes();
    // The library's output hook is process-wide, so call_once installs it a single time even when
    // several private parts are constructed.
    static std::once_flag libraryOutput;
    std::call_once(libraryOutput, [] { apache::thrift::GlobalOutput.setOutputFunction(&LibraryMessage); });
    // Every job step is bound to this object's raw pointer, with no ownership, so the jobs must be
    // stopped before this object's members are destroyed.
    RegisterThreads(registry);
}

DeviceManager::Pimpl::~Pimpl()
{
    // Shutdown runs first, before any member is torn down, because the registered jobs still hold
    // pointers to this object.
    Shutdown();
}

// ---------------------------------------------------------------------------------------
// Collector jobs

void DeviceManager::Pimpl::PollNetAutoset()
{
    // Reports a fixed progress value of 1 on every poll of the net-autoset job, which runs every
    // 500 ms.
    emit owner->Signal_NetAutosetProgress(1);
}

void DeviceManager::Pimpl::PollDPMAutoLearn() { }

// Each job gets an id, a step, a period in milliseconds, a name and, for the first two, a reset
// step. For example, image results are polled every 10 ms, statistics every 1000 ms and the
// heartbeat every 3000 ms.
void DeviceManager::Pimpl::RegisterThreads(ThreadManager* jobs)
{
    MyThreads* steps = this;
    // The image-result step is bound with paramId 0. Its reset step is the same one the statistics
    // job uses.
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
    // The heartbeat is registered without a reset step.
    jobs->RegisterThread(kHeartBeatJob, std::bind(&MyThreads::HeartBeat, steps), 3000, QStringLiteral("HeartBeat"));
}

// ---------------------------------------------------------------------------------------
// The manager: slots forward to the private part; nothing thrown leaves a slot.

namespace {

// Runs f and logs any exception under the operation's name instead of letting it leave the slot. A
// caller's result variable keeps its default, false for Init and Stop, when f throws.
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
    // A function-local static is initialised once, even with concurrent first calls. The object is
    // never deleted, so its destructor does not run at exit.
    static DeviceManager* const instance = new DeviceManager(ThreadManager::Instance());
    return instance;
}

DeviceManager::DeviceManager(ThreadManager* registry, QObject* parent)
    : QObject(parent)
    , d(std::make_shared<Pimpl>(this, registry))
{
    // m_reconnectTimer repeats TryConnect every intervalMs. m_reconnectDelay fires once after
    // delayMs and only then starts those repeats.
    connect(&m_reconnectTimer, &QTimer::timeout, this, &DeviceManager::TryConnect);
    m_reconnectDelay.setSingleShot(true);
    m_reconnectDelay.setTimerType(Qt::CoarseTimer);
    // The interval is read when the delay fires, so a SetReconnectTiming call made between
    // Disconnect and that moment still takes effect.
    connect(&m_reconnectDelay, &QTimer::timeout, this,
            [this] { m_reconnectTimer.start(m_reconnectTiming.intervalMs); });
}

DeviceManager::~DeviceManager()
{
    // The timers are stopped before Shutdown so that no TryConnect is queued against a private
    // part that is shutting down.
    m_reconnectDelay.stop();
    m_reconnectTimer.stop();
    // No job may run a step on the private part, nor emit on this object, once it goes.
    d->Shutdown();
}

void DeviceManager::SetTimeouts(const Timeouts& timeouts)
{
    // The whole struct is replaced under stateMutex, the same lock GetTimeouts takes, so a reader
    // never sees a half-written set.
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
    // Taken without a lock: the reconnect timing is read only by this object's timers and by
    // Disconnect and TryConnect.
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
    // Job returns null for an unknown type, and then nothing changes.
    if (ThreadJobInfo* job = d->registry->Job(type))
        job->SetPeriod(periodMs);
}

int DeviceManager::CallbackPort() const
{
    return d->CallbackPort();
}

void DeviceManager::SetImageStore(IImageStore* store)
{
    d->store = store;
}

ThreadManager* DeviceManager::getThreadManager()
{
    return d->registry;
}

std::shared_ptr<IDevice> DeviceManager::GetDevice()
{
    return d->Device();
}

bool DeviceManager::ReaderLost() const
{
    // readerLost is atomic, so this read needs no stateMutex.
    return d->readerLost.load();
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
        // Opens a task that TryConnect later closes with TaskEndSignal. The heartbeat job is
        // withdrawn synchronously before the command channel closes, so no heartbeat runs on a
        // closed channel.
        emit TaskRunner::Instance()->TaskBeginSignal(tr("Synchronizing..."));
        d->registry->WithdrawWorkSync(kHeartBeatJob);
        d->CloseCommandChannel();
        // The failure count restarts at zero on every disconnect, and retries begin only after
        // delayMs.
        m_reconnectFailures = 0;
        m_reconnectTimer.stop();
        m_reconnectDelay.start(m_reconnectTiming.delayMs);
    });
}

// A successful open stops the retries and ends the task. A false return without an exception
// neither counts as a failure nor stops anything. Each exception counts once; with maxFailures 3,
// the fourth exception stops the retries and still ends the task with true, asking for a reboot.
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
        // Statistics and diagnostics are read before they are reset, so the read sees what
        // accumulated up to this poll.
        d->PollImageResult(paramId);
        d->GetStatisticsDiagnostics();
        d->ResetStatistics();
        d->ResetDiagnostics();
    });
}

void DeviceManager::StartImageRecordCycle()
{
    // Not wrapped in Guarded, because a failure here must also be reported to listeners and not
    // only logged.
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
    // The third argument is true for an image handed in by the caller and false for one loaded
    // from disk.
    Guarded("SetExtraImage", [&] { d->SetExtraImage(image, paramId, true); });
}

void DeviceManager::SetExtraImage(QString loadDir, int paramId)
{
    Guarded("SetExtraImage", [&] {
        QImageReader reader(loadDir);
        // The format is decided from the file's bytes rather than its extension. A failed read
        // yields a null QImage, which is still passed on.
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

void DeviceManager::StartNetAutoset() { }

void DeviceManager::StopNetAutoset() { }

void DeviceManager::StartImageAutolearn(int paramId)
{
    // Every autolearn start goes through StartAutolearn with its job id. Image autolearn passes no
    // 1D/2D flags and no image, while code autolearn alone hands over the caller's image by
    // address.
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

void DeviceManager::ResumeCodeAutolearn() { }

void DeviceManager::StopCodeAutolearn(bool saveFlag)
{
    Guarded("StopCodeAutolearn", [&] { d->StopAutolearn(kCodeAutoLearnJob, saveFlag); });
}

void DeviceManager::StartDPMAutolearn() { }

void DeviceManager::StopDPMAutolearn() { }

void DeviceManager::StartSmartAutolearn(int paramId, bool include1D, bool include2D)
{
    Guarded("StartSmartAutolearn",
            [&] { d->StartAutolearn(kSmartAutoLearnJob, paramId, include1D, include2D, nullptr); });
}

void DeviceManager::StopSmartAutolearn(bool saveFlag)
{
    Guarded("StopSmartAutolearn", [&] { d->StopAutolearn(kSmartAutoLearnJob, saveFlag); });
}

void DeviceManager::SaveResult()
{
    Guarded("SaveResult", [&] { d->SaveResult(); });
}

void DeviceManager::RestoreDefaults() { }

void DeviceManager::GetVersion() { }

void DeviceManager::GetCurrentJob(std::string&) { }

void DeviceManager::SetDeviceJob(std::string) { }

void DeviceManager::GetDevicePakcage(std::string& package)
{
    // Packages and configurations share the same two transfers, told apart by the first argument:
    // true for a package and false for a configuration. Get and Retrieve go through
    // BackupTransfer, Set and Send through UploadTransfer.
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
    // The task function and content are passed by reference into the private part, with the
    // capture and decode flags unchanged.
    Guarded("DoTask", [&] { d->DoTask(taskFunc, taskContent, isCapture, isDecode); });
}

} // namespace model

// Generated protocol headers first: they must not see X11's Success or glibc's major/minor.
#include "model/DeviceManagerPimpl.h"

#include "model/DeviceCallback.h"
#include "model/ResultConversion.h"
#include "model/ThreadJobInfo.h"
#include "model/ThreadManager.h"
#include "model/ImageStore.h"

#include <QCoreApplication>
#include <QThread>

namespace model {

using apache::thrift::TException;
using apache::thrift::transport::TTransportException;
using namespace detail;

// ---------------------------------------------------------------------------------------
// Images and results

namespace detail {

// AcquireImage calls it on both sides of its remote call, and DoTask calls it between capture and
// decode.
void ProcessEventsOnGuiThread()
{
    // Keeps the window painted around a remote call made on the GUI thread. On a worker
    // thread it would run that thread's other queued work (a busy-dialog job such as Stop)
    // in the middle of the call, so there it is left out.
    const QCoreApplication* application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread())
        QCoreApplication::processEvents();
}

} // namespace detail

// Translates what through TrPimpl and passes it to the owner's Signal_UnexpectedBehavior.
void DeviceManager::Pimpl::ReportUnexpected(const char* what)
{
    emit owner->Signal_UnexpectedBehavior(TrPimpl(what));
}

// Fetches one image for paramId, converts it to a QImage and records it both as the selected
// group's image and as a new result. Each failure returns before the store is touched and sends no
// Signal_ImageReady; only a thrown call also goes through ReportUnexpected.
void DeviceManager::Pimpl::AcquireImage(int paramId)
{
    ProcessEventsOnGuiThread();
    thrift::AcquireImageResult reply;
    try {
        Invoke("thrift::DeviceServiceIf::AcquireImage",
               [&](thrift::DeviceServiceClient& client) { client.AcquireImage(reply, paramId); });
    } catch (const std::exception& e) {
        qWarning("AcquireImage: %s", e.what());
        ReportUnexpected("Acquire Image Failed!");
        return;
    }
    ProcessEventsOnGuiThread();

    // A reply that is not Success is only logged.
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
    // Runs before MoveImage takes reply.image as an rvalue, so the store gets the image while it
    // still holds the received data.
    Store()->SetSelectedGroupImage(reply.image);
    MoveImage(std::move(reply.image), result.raw);
    Store()->AddImageResult(std::move(result), false);
    // listPreview and treeItemSelect are both false here; polled results select the tree item.
    emit owner->Signal_ImageReady(paramId, false, false);
}

// Collector step of the pull cycle; its argument is ignored and 0 is sent. Each entry of the
// results map becomes one stored result and one Signal_ImageReady with treeItemSelect true, after
// the tree colors are reset once for the whole batch.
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
            for (auto& entry : reply.results) {
                ImageResult result;
                // The received bytes become the stored protocol image; the reply is done with them.
                ToImageResult(std::move(entry.second), entry.first, result);
                // Read here because result is moved into the store on the next line.
                const int paramId = result.paramId;
                Store()->AddImageResult(std::move(result), false);
                emit owner->Signal_ImageReady(paramId, false, true);
            }
        }
        // Runs even when the reply is not Success; pull mode has no statistics job, since
        // StartImageRecordCycle starts one only for push.
        GetStatisticsDiagnostics();
    } catch (const std::exception& e) {
        // GetStatisticsDiagnostics catches its own failures, so this catch takes a failed
        // GetImageAndResult or a missing store.
        qWarning("GetImageAndResult : %s", e.what());
        ReportUnexpected("Get Image And Result Failed!");
    }
}

// Emits Signal_StatisticsDiagnosticsReady whenever a command client exists, carrying whatever
// arrived: if GetDiagnostics throws, the statistics go out with empty diagnostics; if
// GetStatistics throws, both are empty.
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
        // The swap left text holding the old empty string; clearing makes sure GetDiagnostics
        // writes into an empty one.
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

// Reports the counters before clearing them, so nothing counted so far is lost; a failed
// ResetStatistics skips ResetDiagnostics.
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

// No precondition here: without a device Invoke throws logic_error, which is logged at debug level
// only.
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

// Reports and clears the counters, then lets the reader's answer to the handshake pick the mode:
// pull, where the image-results job polls, or push, where the callback handler delivers images. A
// throwing handshake is not caught here, so nothing starts.
void DeviceManager::Pimpl::StartImageRecordCycle()
{
    ResetStatisticsDiagnostics();
    const bool push = Invoke("DeviceServiceIf::HandshakeOnSwitchTriggerMode", [](thrift::DeviceServiceClient& client) {
        return client.HandshakeOnSwitchTriggerMode(true);
    });
    // Pull mode: PollImageResult reports statistics itself, so only the image job starts.
    if (!push) {
        registry->StartThread(kImageResultsJob);
        return;
    }
    if (const std::shared_ptr<DeviceCallback> handler = Handler()) {
        handler->SetPushMode(true);
        DeviceManager* manager = owner;
        // Captures the manager rather than this, and forwards each pushed image as the same
        // Signal_ImageReady that the pull path emits.
        handler->SetCallback([manager](int paramID, bool listPreview, bool treeItemSelect) {
            emit manager->Signal_ImageReady(paramID, listPreview, treeItemSelect);
        });
    }
    emit owner->Signal_SwitchTriggerMode(true);
    // Stopped again only on the push branch of StopImageRecordCycle.
    registry->StartThread(kStatisticsDiagnosticsJob);
}

// Chooses the branch by the handler's push flag: pull stops the image job, while push tells the
// reader to switch back and clears the handler.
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
    // The push branch never started the image job, so its stop signal is emitted directly.
    if (imageJob)
        emit imageJob->signal_jobStopped();
    registry->StopThread(kStatisticsDiagnosticsJob);
}

// Sends img, asks for its decoding result under paramId, stores and announces it, then reports and
// clears the counters so the next report starts from zero. Any failure stops the remaining steps
// and is logged at debug level only.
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
        ToImageResult(std::move(reply), paramId, result);
        const int resultParamId = result.paramId;
        Store()->AddImageResult(std::move(result), listPreview);
        emit owner->Signal_ImageReady(resultParamId, listPreview, treeItemSelect);
        GetStatisticsDiagnostics();
        ResetStatistics();
        ResetDiagnostics();
    } catch (const std::exception& e) {
        qDebug("GetResultonExtraImage failed : %s", e.what());
    }
}

// Crops image to the size of the selected rect, centered, and decodes it with treeItemSelect true;
// a null image sends a default thrift::Image without cropping.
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
            // Example: 1280x960 with a 640x480 region gives left 320, top 240 and a 640x480 crop;
            // a region 2000 wide gives left 0 and the full 1280 width.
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

} // namespace model

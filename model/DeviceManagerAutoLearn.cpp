// Generated protocol headers first: they must not see X11's Success or glibc's major/minor.
#include "model/DeviceManagerPimpl.h"

#include "model/ResultConversion.h"
#include "model/ThreadManager.h"
#include "model/ImageStore.h"

namespace model {

using apache::thrift::TException;
using apache::thrift::transport::TTransportException;
using namespace detail;

namespace {

// Call names handed to Invoke for the three start calls, indexed as StartAutolearn uses them: 0
// smart, 1 code with an image, 2 image.
const char* const kStartNames[] = {"thrift::DeviceServiceIf::StartSmartAutoLearn",
                                   "thrift::DeviceServiceIf::StartCodeAutoLearnWithImage",
                                   "thrift::DeviceServiceIf::StartImageAutoLearn"};

} // namespace

// ---------------------------------------------------------------------------------------
// Auto-learn

void DeviceManager::Pimpl::StartAutolearn(int job, int paramId, bool include1D, bool include2D, const QImage* image)
{
    ResetStatisticsDiagnostics();
    // Integer division rounds the parameter id down to its group's base id. For example, 23456 /
    // 10000 = 2, and 2 * 10000 = 20000, so 23456 and 20000 start the same group.
    const int groupId = paramId / 10000 * 10000;
    // The smart and image poll handlers report their results under this group id. The code handler
    // uses the store's selected group instead.
    autoLearnGroupId = groupId;
    {
        // Same mutex that SetLearned and SaveResult take. A SaveResult before the first poll reply
        // of this learn emits an empty map.
        std::lock_guard<std::mutex> lock(learnedMutex);
        learnedParams.clear();
    }
    try {
        // Any job other than image or code is started as a smart auto-learn.
        if (job == kImageAutoLearnJob) {
            thrift::StartImageAutolearnParameters params;
            params.__set_arrIndex(groupId);
            Invoke(kStartNames[2],
                   [&](thrift::DeviceServiceClient& client) { return client.StartImageAutoLearn(params); });
        } else if (job == kCodeAutoLearnJob) {
            thrift::StartCodeAutoLearnParameters params;
            params.__set_arrIndex(groupId);
            // A null pointer or a null QImage sends a default-constructed thrift::Image.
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
            Invoke(kStartNames[0],
                   [&](thrift::DeviceServiceClient& client) { return client.StartSmartAutoLearn(params); });
        }
        // The poll job starts only after the start call returned without throwing. A failed start
        // leaves it stopped.
        registry->StartThread(job);
    } catch (const std::exception& e) {
        // A failed start is only logged; no signal tells the caller.
        const char* text = job == kImageAutoLearnJob  ? "StartImageAutolearn failed : "
                           : job == kCodeAutoLearnJob ? "StartCodeAutolearn failed : "
                                                      : "StartSmartAutolearn failed : ";
        qDebug("%s%s", text, e.what());
    }
}

void DeviceManager::Pimpl::StopAutolearn(int job, bool saveFlag)
{
    // The poll job stops before the stop call goes out. A poll whose reply arrives after this is
    // dropped by PollAutoLearn's IsRunning check instead of being handled after the learn ended.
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
        const char* text = job == kImageAutoLearnJob  ? "StopImageAutolearn failed : "
                           : job == kCodeAutoLearnJob ? "StopCodeAutolearn failed : "
                                                      : "StopSmartAutolearn failed : ";
        qDebug("%s%s", text, e.what());
    }
}

// One poll of a running auto-learn: fetch the reader's progress, stop the job at 100 %
// and hand the reply on. A reply that arrives after the job was stopped is dropped.
template <typename Reply, typename Fetch, typename Handle>
void DeviceManager::Pimpl::PollAutoLearn(const char* step, int job, const char* callName, const char* failure,
                                         Fetch fetch, Handle handle)
{
    // With no device or no command client, the poll makes no call.
    if (!Device() || !HasCommandClient()) {
        qWarning("%s invalid operation", step);
        return;
    }
    try {
        Reply reply;
        // fetch fills reply in place through the client.
        Invoke(callName, [&](thrift::DeviceServiceClient& client) { fetch(client, reply); });
        // Checked after the call returns, because StopAutolearn may have stopped the job while the
        // call was waiting for its reply.
        if (!registry->IsRunning(job))
            return;
        // The job stops itself at 100 % but the final reply is still handled, so the view sees the
        // 100 % once.
        if (reply.percent == 100)
            registry->StopThread(job);
        handle(reply);
    } catch (const std::exception& e) {
        // Failures of a poll, including those from the handler (such as Store() finding no store),
        // are only logged; the job keeps its period.
        qDebug("%s failed : %s", failure, e.what());
    }
}

void DeviceManager::Pimpl::PollSmartAutoLearn()
{
    // The handler reads autoLearnGroupId when each reply is handled, so it uses the group of the
    // latest StartAutolearn.
    PollAutoLearn<thrift::SmartAutoLearnResult>(
        "PollSmartAutoLearn", kSmartAutoLearnJob, "thrift::DeviceServiceIf::GetSmartAutoLearnResult",
        "GetSmartAutolearnReslut",
        [](thrift::DeviceServiceClient& client, thrift::SmartAutoLearnResult& reply) {
            client.GetSmartAutoLearnResult(reply);
        },
        [this](const thrift::SmartAutoLearnResult& reply) { HandleSmartAutoLearnResult(reply, autoLearnGroupId); });
}

void DeviceManager::Pimpl::PollCodeAutoLearn()
{
    PollAutoLearn<thrift::CodeAutoLearnResult>(
        "PollCodeAutoLearn", kCodeAutoLearnJob, "thrift::DeviceServiceIf::GetCodeAutoLearnResult",
        "GetCodeAutoLearnResult",
        [](thrift::DeviceServiceClient& client, thrift::CodeAutoLearnResult& reply) {
            client.GetCodeAutoLearnResult(reply);
        },
        [this](const thrift::CodeAutoLearnResult& reply) { HandleCodeAutoLearnResult(reply); });
}

void DeviceManager::Pimpl::PollImageAutoLearn()
{
    PollAutoLearn<thrift::ImageAutoLearnResult>(
        "PollImageAutoLearn", kImageAutoLearnJob, "thrift::DeviceServiceIf::GetImageAutoLearnResult",
        "GetImageAutoLearnResult",
        [](thrift::DeviceServiceClient& client, thrift::ImageAutoLearnResult& reply) {
            client.GetImageAutoLearnResult(reply);
        },
        [this](const thrift::ImageAutoLearnResult& reply) { HandleImageAutoLearnResult(reply, autoLearnGroupId); });
}

// Replaces the whole map rather than merging, so the latest successful reply's values are the ones
// SaveResult reports.
void DeviceManager::Pimpl::SetLearned(const std::map<int, std::string>& params)
{
    std::lock_guard<std::mutex> lock(learnedMutex);
    learnedParams = params;
}

void DeviceManager::Pimpl::HandleCodeAutoLearnResult(const thrift::CodeAutoLearnResult& reply)
{
    // The percentage is emitted even for a failed reply, with the flag false. A failed reply keeps
    // no learned values.
    emit owner->Signal_Percent(reply.percent, reply.returnType == thrift::Success);
    if (reply.returnType != thrift::Success) {
        qWarning("Failed to get CodeAutoLearnResult from server");
        return;
    }
    // A reply without decoded codes returns before SetLearned, so its learned values are not kept.
    if (reply.decodeResult.empty())
        return;

    GroupSnapshot group;
    // The codes are shown on the last picture of the selected group's history, not on an image
    // from the reply.
    if (!Store()->SelectedGroup(group) || group.history.isEmpty()) {
        // The code auto-learn runs on the group's current picture; without one there is
        // nothing to show the codes on.
        qWarning("Code auto-learn result without a picture of the selected group");
    } else {
        ImageResult result;
        result.image = group.history.last();
        result.decoded = true;
        result.paramId = group.paramId;
        result.raw = group.image;
        // AppendCodeResults fills result.codes, and its return value is stored as the result's
        // time.
        result.timeMs = AppendCodeResults(reply.decodeResult, result.codes);
        result.decodeOk = true;
        Store()->AddImageResult(result, false);
        Store()->UpdateGroupResult(result.paramId, result.image, true);
        emit owner->Signal_AutoLearnReady(result.paramId);
    }
    // The learned values are kept even when no picture was found for the codes.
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
    // A reply whose picture does not convert ends here, before any result or learned value is
    // kept.
    if (!ToQImage(reply.image, result.image))
        return;
    result.decoded = true;
    result.paramId = groupId;
    result.raw = reply.image;
    Store()->AddImageResult(result, false);
    emit owner->Signal_AutoLearnReady(groupId);
    SetLearned(reply.paramResult);
    // Logs each learned id and value pair.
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
    // Without decoded codes, decodeOk and timeMs keep their defaults and the picture is stored
    // undecoded.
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
        // Copied under the lock and converted outside it, so the lock is not held while the signal
        // is emitted. Keys are unique in the std::map, so no QMap entry is overwritten.
        learned = learnedParams;
    }
    QMap<int, QString> values;
    for (const auto& entry : learned)
        values.insert(entry.first, QString::fromStdString(entry.second));
    // The settings widgets belong to the view; it shows the values on the GUI thread.
    emit owner->Signal_LearnedValues(values);
}

} // namespace model

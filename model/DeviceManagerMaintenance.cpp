// Generated protocol headers first: they must not see X11's Success or glibc's major/minor.
#include "model/DeviceManagerPimpl.h"

#include "model/ImageStore.h"

#include <limits>

namespace model {

using apache::thrift::TException;
using apache::thrift::transport::TTransportException;
using namespace detail;

// ---------------------------------------------------------------------------------------
// Parameters and maintenance

void DeviceManager::Pimpl::SetValueByXML(const std::string& content)
{
    // Any thrown failure, the length check included, ends as Signal_UnexpectedBehavior with the
    // translated "Set Value Failed!".
    if (!Device()) {
        qWarning("invalid operation");
        return;
    }
    try {
        // The length travels as int32_t, so a longer fragment is refused before the cast could
        // wrap.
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
    // Runs the task, then optionally captures into the current group, then optionally decodes the
    // selected group's image. AcquireImage catches its own failures, so a failed capture does not
    // stop the decode.
    try {
        taskFunc(taskContent);
        // Read once and used by every capture and by the decode below.
        const int paramId = Store()->CurrentGroupParamId();
        if (isCapture)
            AcquireImage(paramId);
        ProcessEventsOnGuiThread();
        if (isDecode) {
            GroupSnapshot group;
            if (!Store()->SelectedGroup(group)) {
                qWarning("DoTask: no image-settings group is selected");
            } else {
                // With an empty history an image is captured first; AcquireImage stores it as the
                // selected group's image, and the snapshot is taken again so group.image carries
                // it.
                if (group.history.isEmpty()) {
                    AcquireImage(paramId);
                    Store()->SelectedGroup(group);
                }
                // Decoded as a list preview, without selecting the tree item.
                GetResultonExtraImage(group.image, paramId, true, false);
            }
        }
    } catch (const std::exception& e) {
        qWarning("Unexpected behavior : %s", e.what());
    }
    // The settings editor's busy dialog waits for exactly this one signal.
    emit owner->Signal_DoTask();
}

// Fetches the whole package or only the job configuration into out, depending on package.
void DeviceManager::Pimpl::BackupTransfer(bool package, std::string& out)
{
    // Without a device it returns without Signal_DataTransferFinished, which every later path
    // emits.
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
        // Success needs the result field marked as set; otherwise out is left unchanged and false
        // is reported.
        if (reply.__isset.result) {
            out = std::move(reply.pack);
            success = true;
        }
    } catch (const std::exception& e) {
        // Only package failures are logged; a configuration failure shows only as the false
        // signal.
        if (package)
            qWarning("Unexpected behavior : %s", e.what());
    }
    emit owner->Signal_DataTransferFinished(success);
}

void DeviceManager::Pimpl::UploadTransfer(bool package, const std::string& bytes)
{
    // Package uploads also need the command client.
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
            answer = Invoke(
                "thrift::DeviceServiceIf::UploadJobConfiguration",
                [&](thrift::DeviceServiceClient& client) { return client.UploadJobConfiguration(request); });
        // Any answer but Success reports false, as a thrown call does.
        success = answer == thrift::Success;
    } catch (const std::exception& e) {
        if (package)
            qWarning("Unexpected behavior : %s", e.what());
    }
    emit owner->Signal_DataTransferFinished(success);
}

// Reports through the same Signal_DataTransferFinished as the transfers.
void DeviceManager::Pimpl::Reset()
{
    if (!Device() || !HasCommandClient()) {
        qWarning("invalid operation");
        return;
    }
    bool success = false;
    try {
        // Only returnType is set; the other fields keep their default values.
        thrift::DeviceNetEnvironment environment;
        environment.returnType = thrift::Success;
        const thrift::ReturnType answer = Invoke(
            "thrift::DeviceServiceIf::SetDeviceEnvironment",
            [&](thrift::DeviceServiceClient& client) { return client.SetDeviceEnvironment(environment); });
        success = answer == thrift::Success;
    } catch (const std::exception& e) {
        qDebug("Reset failed : %s", e.what());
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
        Invoke("thrift::DeviceServiceIf::RestartDevice",
               [](thrift::DeviceServiceClient& client) { client.RestartDevice(); });
        // Success means only that the call returned without throwing.
        success = true;
    } catch (const std::exception& e) {
        qDebug("RestartDevice failed : %s", e.what());
    }
    emit owner->Signal_DataTransferFinished(success);
}

} // namespace model

/*
 * Abstract set of commands to a connected reader. The device to talk to is handed over in Init as
 * a shared pointer. Reads hand their results back through non-const string references rather than
 * return values.
 */
#pragma once

#include <memory>
#include <string>

// Forward declarations suffice because only references and shared pointers of these types appear.
class QImage;

namespace model {

class IDevice;

// What the user interface may ask of the connected reader. Operations of readers this
// program does not drive are accepted and do nothing.
class IDeviceCommunicationAPI
{
public:
    // Virtual so that an implementation can be deleted through this interface.
    virtual ~IDeviceCommunicationAPI() = default;

    // A default argument of a virtual comes from the static type, so calls through this interface
    // get false unless another value is passed.
    virtual bool Init(std::shared_ptr<IDevice> device, bool infiniteTimeout = false) = 0;
    virtual bool Stop() = 0;
    virtual void AcquireImage(int paramId) = 0;
    virtual void StartImageRecordCycle() = 0;
    virtual void StopImageRecordCycle() = 0;
    virtual void StartNetAutoset() = 0;
    virtual void StopNetAutoset() = 0;
    virtual void StartImageAutolearn(int paramId) = 0;
    virtual void StopImageAutolearn(bool saveFlag) = 0;
    // image is a non-const reference, so the callee may write to it.
    virtual void StartCodeAutolearn(int paramId, bool include1D, bool include2D, QImage& image) = 0;
    virtual void ResumeCodeAutolearn() = 0;
    virtual void StopCodeAutolearn(bool saveFlag) = 0;
    virtual void StartDPMAutolearn() = 0;
    virtual void StopDPMAutolearn() = 0;
    virtual void StartSmartAutolearn(int paramId, bool include1D, bool include2D) = 0;
    virtual void StopSmartAutolearn(bool saveFlag) = 0;
    virtual void ResetStatistics() = 0;
    virtual void ResetDiagnostics() = 0;
    virtual void RestoreDefaults() = 0;
    virtual void GetVersion() = 0;
    // The job is written into jobContent rather than returned.
    virtual void GetCurrentJob(std::string& jobContent) = 0;
    virtual void SetDeviceJob(std::string jobContent) = 0;
    virtual void GetDevicePakcage(std::string& package) = 0;
    virtual void SetDevicePakcage(std::string& package) = 0;
    virtual void RetrieveDeviceConfiguration(std::string& config) = 0;
    virtual void SendDeviceConfiguration(std::string& config) = 0;
    virtual void Reset() = 0;
    virtual void RestartDevice() = 0;
    virtual void SetValueByXML(std::string content) = 0;
};

} // namespace model

#pragma once

// Every two-way call of the device service, in one list for the client target (which reads
// a reply for the call its first input byte picks) and the seed generator (which writes a
// reply for each).

// X(name, type): calls whose reply carries a struct or string, read into a value of that
// type; V(name): calls whose reply is a plain value. SetTimeStamp, whose reply carries
// nothing, comes last in both users.
#define FUZZ_CLIENT_CALLS(X, V)                                                                                        \
    V(StartDeviceService)                                                                                              \
    X(GetDeviceGeneriaInfo, DeviceInfo)                                                                                \
    X(GetDeviceEnvironment, DeviceNetEnvironment)                                                                      \
    V(SetDeviceEnvironment)                                                                                            \
    X(GetJobTemplateVersion, JobVersion)                                                                               \
    V(UploadPackage)                                                                                                   \
    X(BackupPackage, PackageType)                                                                                      \
    V(UploadJobConfiguration)                                                                                          \
    X(BackupJobConfiguration, PackageType)                                                                             \
    X(GetCurrentJob, JobType)                                                                                          \
    V(SetCurrentJob)                                                                                                   \
    V(SetParameterByXML)                                                                                               \
    V(StartNetAutoSet)                                                                                                 \
    V(AbortNetAutoSet)                                                                                                 \
    X(GetStatistics, std::string)                                                                                      \
    X(GetDiagnostics, std::string)                                                                                     \
    V(ResetStatistics)                                                                                                 \
    V(ResetDiagnostics)                                                                                                \
    X(AcquireImage, AcquireImageResult)                                                                                \
    X(GetImageAndResult, ResultCollector)                                                                              \
    V(SetExtraImage)                                                                                                   \
    X(GetResultOnExtraImage, ImageDecodingResult)                                                                      \
    V(SendImageAndResult)                                                                                              \
    V(HandshakeOnSwitchTriggerMode)                                                                                    \
    V(StartImageAutoLearn)                                                                                             \
    X(GetImageAutoLearnResult, ImageAutoLearnResult)                                                                   \
    V(StopImageAutoLearn)                                                                                              \
    V(StartCodeAutoLearnWithImage)                                                                                     \
    X(GetCodeAutoLearnResult, CodeAutoLearnResult)                                                                     \
    V(StopCodeAutoLearn)                                                                                               \
    V(StartSmartAutoLearn)                                                                                             \
    X(GetSmartAutoLearnResult, SmartAutoLearnResult)                                                                   \
    V(StopSmartAutoLearn)                                                                                              \
    X(GetTimestamp, std::string)

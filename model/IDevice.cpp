/*
 * Base reader record. Each newly constructed record takes an id from a process-wide counter, while
 * copies and assignments carry every field across, the id included, so a copy stands for the same
 * reader. GetDeviceProperties lists the common fields as translated rows, and SerialDevice only
 * flags its kind.
 */
#include "model/IDevice.h"

#include <QObject>

namespace model {

namespace {
// fetch_add returns the prior value, so the first record gets "0" and the next "1", with no
// duplicates across threads.
std::atomic<int> nextUniqueId{0};
}

IDevice::IDevice()
    : uniqueId(std::to_string(nextUniqueId.fetch_add(1)))
{
}

// Written out because std::atomic cannot be copied; pingsAnswered is read once with load().
IDevice::IDevice(const IDevice& other)
    : deviceName(other.deviceName)
    , deviceModel(other.deviceModel)
    , firmwareVersion(other.firmwareVersion)
    , bootVersion(other.bootVersion)
    , loaderVersion(other.loaderVersion)
    , serialNumber(other.serialNumber)
    , macAddress(other.macAddress)
    , busy(other.busy)
    , canConnect(other.canConnect)
    , isSerial(other.isSerial)
    , cardIndex(other.cardIndex)
    , pingsStarted(other.pingsStarted)
    , pingsAnswered(other.pingsAnswered.load())
    , uniqueId(other.uniqueId)
{
}

IDevice& IDevice::operator=(const IDevice& other)
{
    if (this == &other)
        return *this;
    deviceName = other.deviceName;
    deviceModel = other.deviceModel;
    firmwareVersion = other.firmwareVersion;
    bootVersion = other.bootVersion;
    loaderVersion = other.loaderVersion;
    serialNumber = other.serialNumber;
    macAddress = other.macAddress;
    busy = other.busy;
    canConnect = other.canConnect;
    isSerial = other.isSerial;
    cardIndex = other.cardIndex;
    pingsStarted = other.pingsStarted;
    // The atomic takes a single loaded value from the source.
    pingsAnswered = other.pingsAnswered.load();
    uniqueId = other.uniqueId;
    return *this;
}

IDevice::~IDevice() = default;

void IDevice::GetDeviceProperties(PropertyRows& rows)
{
    // Clearing first keeps repeated calls from piling up rows. Subclasses that add rows call this
    // before appending theirs.
    rows.clear();
    const auto row = [&rows](const char* label, const std::string& value) {
        // tr runs on every call, so the labels follow the language loaded at that moment.
        rows.emplace_back(QObject::tr(label).toUtf8().toStdString(), value);
    };
    // Marked in the context that QObject::tr looks them up in.
    row(QT_TRANSLATE_NOOP("QObject", "Device Name"), deviceName);
    row(QT_TRANSLATE_NOOP("QObject", "Device Model"), deviceModel);
    row(QT_TRANSLATE_NOOP("QObject", "Firmware Version"), firmwareVersion);
    row(QT_TRANSLATE_NOOP("QObject", "Boot Version"), bootVersion);
    row(QT_TRANSLATE_NOOP("QObject", "Loader Version"), loaderVersion);
    row(QT_TRANSLATE_NOOP("QObject", "Serial Number"), serialNumber);
}

SerialDevice::SerialDevice()
{
    // Marks the record as the serial kind after the base constructor has assigned its id.
    isSerial = true;
}

} // namespace model

#pragma once

// A barcode reader on 127.0.0.1 for tests: a real threaded Thrift server of the device
// service (buffered transport, binary protocol, one thread per connection) with the answers
// of a healthy reader, scripted replies, faults per operation, a record of every call and
// connection, and pushes into the program's callback server.

#include "protocol/DeviceService.h" // first: the generated headers clash with X11 macros
#include "Slack.h"

#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

namespace test {

enum class Fault {
    None,
    Refuse,            // all operations only: stop listening, connections are refused
    Silent,            // read the call, never answer it (the connection stays served)
    Delay,             // answer after `value` ms
    ExceptionReply,    // answer with a TApplicationException (UNKNOWN, exception text)
    Drop,              // read the call, then close its connection without answering
    DropAfterN,        // all operations only: answer `value` calls per connection, then drop
    WrongVersion,      // GetJobTemplateVersion answers a version the template does not hold
    MalformedTemplate, // GetCurrentJob answers XML cut short
    RefuseService,     // StartDeviceService answers kFailed_ConfigurationSessionActive
    BadImage,          // images in answers carry one byte less than their size declares
    WrongMethodName,   // answer under the name of another operation (GetTimestamp)
};

enum class AutoLearnKind { Image, Code, Smart };

// The two arguments of SetParameterByXML.
struct ParameterXml
{
    std::string content;
    int32_t contengLength = 0;
};

struct ReceivedCall
{
    std::string operation;
    std::string arguments; // printed, with images and packages summarised
    // The argument as received: empty for operations without one, ParameterXml for
    // SetParameterByXML, else the one argument's type (int32_t attIndex, bool switchon,
    // std::string clientIp, thrift::PackageType, thrift::Image, the auto-learn parameters...).
    std::any args;
    int connection = 0; // id of the connection it came on, from 1
    std::chrono::steady_clock::time_point time;

    template <typename T>
    const T &arg() const
    {
        return std::any_cast<const T &>(args);
    } // throws std::bad_any_cast
};

struct ConnectionRecord
{
    int id = 0;
    bool open = true;
    std::uint64_t bytesReceived = 0;
    std::uint64_t bytesSent = 0;
    int calls = 0;
    std::chrono::steady_clock::time_point opened;
    std::chrono::steady_clock::time_point closed; // valid once !open
};

struct PushOutcome
{
    bool delivered = false; // the call was answered
    bool answer = false;    // what SendImageAndResult answered
    std::string error;      // why it was not delivered
};

class ReaderEmulator
{
public:
    static constexpr int kDefaultGroup = 1210000; // first image-settings group of the fixture

    // Loads the default template (tests/data/job_template.xml); does not listen yet.
    ReaderEmulator();
    ~ReaderEmulator(); // stop()
    ReaderEmulator(const ReaderEmulator &) = delete;
    ReaderEmulator &operator=(const ReaderEmulator &) = delete;

    // Life. start() listens on 127.0.0.1 (or the address set before) and throws when the
    // port is taken; port 0 picks a free even port in 20000-32000 (below the ephemeral
    // range) whose successor is free too, for the program's callback server. stop() closes every connection, joins
    // every thread and frees the port; it is safe twice. port() stays valid after stop() and while refusing.
    void setListenAddress(const std::string &address);
    void start(int port = 0);
    void stop();
    int port() const;
    bool isListening() const;

    // Faults. A fault set for one operation wins over the one set for all operations;
    // `times` > 0 applies it to that many calls of the operation, after which it answers
    // normally again (failNext: once). `value`: ms for Delay, calls for DropAfterN.
    // Refuse and DropAfterN apply to all operations only. setFault(operation, Fault::None)
    // removes the operation's faults; clearFaults() removes all and listens again.
    void setFault(Fault fault, int value = 0);
    void setFault(const std::string &operation, Fault fault, int value = 0, int times = -1);
    void failNext(const std::string &operation, Fault fault, int value = 0);
    void setExceptionText(const std::string &text);
    void clearFaults();
    // Closes every open connection, as a reader that goes away; listening goes on.
    void dropConnections();
    // Drops every connection and refuses new ones for downMs, then listens again.
    void simulateReboot(int downMs);
    // As a real reader does after an acknowledged package or configuration upload or a
    // factory reset: afterMs later, reboot as simulateReboot(downMs). afterMs < 0 turns it
    // off; any new setting ends a reboot in progress, which then listens again at once.
    void setRebootAfterUpdate(int afterMs, int downMs);

    // Answers. A two-way operation answers with the next reply queued for it, else the
    // reply set for it, else the built-in answer of a healthy reader. R is the operation's
    // result type (bool, thrift::ReturnType, thrift::StartServiceResultEnum, std::string or
    // the result structure); another type throws std::invalid_argument.
    template <typename R>
    void queueReply(const std::string &operation, R reply)
    {
        addReply(operation, std::any(std::move(reply)), typeid(R), true);
    }
    template <typename R>
    void setReply(const std::string &operation, R reply)
    {
        addReply(operation, std::any(std::move(reply)), typeid(R), false);
    }
    void clearReplies(const std::string &operation = {});

    // The healthy reader's state behind the built-in answers.
    void setDeviceInfo(const thrift::DeviceInfo &info);
    // The job (GetCurrentJob) and template; the version becomes parameter id 1's value.
    void setTemplate(const std::string &xml);
    void setTemplateVersion(const std::string &version);
    std::string templateXml() const;
    std::string templateVersion() const;
    // Image results when nothing is queued for GetImageAndResult: the generator's, or
    // NewResultNotReady without one. The default makes a fresh 64 x 48 grey image with one
    // QR code "EMU-<sequence>" under kDefaultGroup for every call.
    void setImageResultGenerator(std::function<thrift::ResultCollector(int sequence)> generator);
    // The answer to HandshakeOnSwitchTriggerMode(true): false (default) asks the program
    // to poll, true says the reader pushes. With autoPushMs > 0 the emulator then pushes a
    // generated result every autoPushMs until HandshakeOnSwitchTriggerMode(false).
    void setPushMode(bool push, int autoPushMs = 0);
    // Percent steps of every auto-learn poll after a start; default 25, 50, 75, 100. Polls
    // after the last step repeat it; the last step carries the learned parameters.
    void setAutoLearnSteps(const std::vector<int> &percents);
    void setLearnedParameters(const std::map<int32_t, std::string> &params);
    // Bytes of BackupPackage and BackupJobConfiguration; uploads replace them.
    void setPackage(const std::string &bytes);
    void setConfiguration(const std::string &bytes);
    std::string package() const;
    std::string configuration() const;

    // The record. Every call is recorded when it arrives, whatever its fault.
    std::vector<ReceivedCall> calls(const std::string &operation = {}) const;
    int callCount(const std::string &operation = {}) const;
    ReceivedCall lastCall(const std::string &operation) const; // throws std::out_of_range
    std::vector<ConnectionRecord> connections() const;
    ConnectionRecord connection(int id) const; // throws std::out_of_range
    int acceptedConnections() const;
    int openConnections() const;
    void clearRecord(); // calls and closed connections

    // Waiting. Each returns whether the condition held within timeoutMs. On the thread of
    // the QCoreApplication they process its events meanwhile, so queued signals arrive.
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = waitMs(10000)) const;
    bool waitForCall(const std::string &operation, int count = 1, int timeoutMs = waitMs(10000)) const;
    bool waitForConnections(int accepted, int timeoutMs = waitMs(10000)) const;

    // Pushes, as the reader does in trigger mode: a Thrift client to the program's callback
    // server on 127.0.0.1 (port 0: this emulator's port + 1), one connection per call.
    PushOutcome pushImageResult(const thrift::ResultCollector &collector, int callbackPort = 0,
                                int timeoutMs = waitMs(5000)) const;
    PushOutcome queryTimestamp(std::string &time, int callbackPort = 0, int timeoutMs = waitMs(5000)) const;
    int autoPushesDelivered() const;

    // Builders for answers.
    static thrift::Image grayImage(int width, int height, int seed = 0);
    static thrift::BarcodeResult code(thrift::Symbology2D symbology, const std::string &content, int x = 10, int y = 10,
                                      int size = 20);
    static thrift::BarcodeResult code(thrift::Symbology1D symbology, const std::string &content, int x = 10, int y = 10,
                                      int size = 20);
    static thrift::ImageDecodingResult decodedEntry(const thrift::Image &image,
                                                    const std::vector<thrift::BarcodeResult> &codes,
                                                    thrift::DecodeStatus status = thrift::kDecodeSuccess,
                                                    int processTimeMs = 12);
    static thrift::ResultCollector collector(const std::map<int32_t, thrift::ImageDecodingResult> &entries,
                                             thrift::ReturnType returnType = thrift::Success);
    // The default generator's result for a sequence number (see setImageResultGenerator).
    static thrift::ResultCollector defaultResult(int sequence);
    // The value of parameter id 1's first value element, or "" when there is none.
    static std::string versionOfTemplate(const std::string &xml);
    static std::string defaultTemplatePath();

    struct Impl; // internal

private:
    void addReply(const std::string &operation, std::any reply, std::type_index type, bool queued);
    std::shared_ptr<Impl> d;
};

// One push to a callback server on 127.0.0.1:port, without an emulator.
PushOutcome pushImageResult(int port, const thrift::ResultCollector &collector, int timeoutMs = waitMs(5000));

} // namespace test

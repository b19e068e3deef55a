/*
 * Emulates a barcode reader's Thrift device service on TCP for tests. An accept thread takes
 * connections and gives each a worker thread, which runs the generated processor over a
 * byte-counting, buffered transport and a reply-renaming output protocol, with a per-connection
 * handler. Every handler call first goes through Impl::enter, which records the call and applies
 * the fault rules. The handler then takes a scripted reply (queued first, then fixed) or builds a
 * default from shared state. All Impl state is guarded by mutex `m`, and each change is signalled
 * through bump on `changed`, which waitFor, the pusher and the reboot threads wait on. Mutex
 * `life` serialises opening and closing the listener; where both are held, `life` is taken first.
 */
#include "tests/support/ReaderEmulator.h"

#include "protocol/TransportConfig.h"

#include <thrift/TApplicationException.h>
#include <thrift/TConfiguration.h>
#include <thrift/protocol/TProtocolDecorator.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TServerSocket.h>
#include <thrift/transport/TSocket.h>
#include <thrift/transport/TTransportException.h>

#include <QCoreApplication>
#include <QDebug>
#include <QThread>
#include <QTime>
#include <QXmlStreamReader>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <list>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

using apache::thrift::transport::TServerSocket;
using apache::thrift::transport::TSocket;
using apache::thrift::transport::TTransport;
using apache::thrift::transport::TTransportException;
using Clock = std::chrono::steady_clock;

namespace test {

namespace {

// Thrown through the processor (not std::exceptions, so it does not turn them into
// exception replies) to the connection's loop.
struct NoReply
{
};
// serve catches DropConnection outside its processing loop, so the connection ends. NoReply is
// caught inside the loop, so the next call is read on the same connection.
struct DropConnection
{
};

// Maps each operation that returns a value to the C++ type of its result. addReply checks a
// scripted reply's type against this map, which keeps the any_cast in scripted from failing. The
// operations without a result are absent, so they can take faults but no replies.
const std::map<std::string, std::type_index> &resultTypes()
{
    static const std::map<std::string, std::type_index> types = {
        {"StartDeviceService", typeid(thrift::StartServiceResultEnum)},
        {"GetDeviceGeneriaInfo", typeid(thrift::DeviceInfo)},
        {"GetDeviceEnvironment", typeid(thrift::DeviceNetEnvironment)},
        {"SetDeviceEnvironment", typeid(thrift::ReturnType)},
        {"GetJobTemplateVersion", typeid(thrift::JobVersion)},
        {"UploadPackage", typeid(thrift::ReturnType)},
        {"BackupPackage", typeid(thrift::PackageType)},
        {"UploadJobConfiguration", typeid(thrift::ReturnType)},
        {"BackupJobConfiguration", typeid(thrift::PackageType)},
        {"GetCurrentJob", typeid(thrift::JobType)},
        {"SetCurrentJob", typeid(thrift::ReturnType)},
        {"SetParameterByXML", typeid(thrift::ReturnType)},
        {"StartNetAutoSet", typeid(bool)},
        {"AbortNetAutoSet", typeid(bool)},
        {"GetStatistics", typeid(std::string)},
        {"GetDiagnostics", typeid(std::string)},
        {"ResetStatistics", typeid(bool)},
        {"ResetDiagnostics", typeid(bool)},
        {"AcquireImage", typeid(thrift::AcquireImageResult)},
        {"GetImageAndResult", typeid(thrift::ResultCollector)},
        {"SetExtraImage", typeid(bool)},
        {"GetResultOnExtraImage", typeid(thrift::ImageDecodingResult)},
        {"SendImageAndResult", typeid(bool)},
        {"HandshakeOnSwitchTriggerMode", typeid(bool)},
        {"StartImageAutoLearn", typeid(thrift::ReturnType)},
        {"GetImageAutoLearnResult", typeid(thrift::ImageAutoLearnResult)},
        {"StopImageAutoLearn", typeid(thrift::ReturnType)},
        {"StartCodeAutoLearnWithImage", typeid(thrift::ReturnType)},
        {"GetCodeAutoLearnResult", typeid(thrift::CodeAutoLearnResult)},
        {"StopCodeAutoLearn", typeid(thrift::ReturnType)},
        {"StartSmartAutoLearn", typeid(thrift::ReturnType)},
        {"GetSmartAutoLearnResult", typeid(thrift::SmartAutoLearnResult)},
        {"StopSmartAutoLearn", typeid(thrift::ReturnType)},
        {"GetTimestamp", typeid(std::string)},
    };
    return types;
}

// Used by the per-operation setFault. It also accepts the three void operations, which resultTypes
// leaves out.
bool isOperation(const std::string &name)
{
    return resultTypes().count(name) || name == "EndDeviceService" || name == "RestartDevice" || name == "SetTimeStamp";
}

// Needs an operator<< for T; used for arguments that have no describe overload of their own.
template <typename T>
std::string printed(const T &value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// Summarises an image by its size instead of its pixels, so the call record stays short; a 64x48
// image gives "3072 bytes".
std::string describe(const thrift::Image &image)
{
    std::ostringstream out;
    out << "Image(" << image.width << "x" << image.height << " " << image.format << ", " << image.rawData.size()
        << " bytes)";
    return out.str();
}

// The result flag is shown only when its __isset bit is set, so an unset flag is told apart from
// false.
std::string describe(const thrift::PackageType &pack)
{
    std::ostringstream out;
    out << "PackageType(pack: " << pack.pack.size() << " bytes";
    if (pack.__isset.result)
        out << ", result: " << (pack.result ? "true" : "false");
    out << ")";
    return out.str();
}

// Writes one group key per entry, followed by an image summary when the image is set and then the
// number of codes.
std::string describe(const thrift::ResultCollector &collector)
{
    std::ostringstream out;
    out << "ResultCollector(returnType: " << collector.returnType << ", results:";
    for (const auto &entry : collector.results) {
        out << " " << entry.first;
        if (entry.second.__isset.image)
            out << " " << describe(entry.second.image);
        out << " " << entry.second.imageResult.size() << " codes";
    }
    out << ")";
    return out.str();
}

// Lists only the optional fields that are set, joined by ", ". `sep` is empty before the first
// field, so arrIndex and include2D give "StartCodeAutoLearnParameters(arrIndex=2, include2D=1)",
// since bools print as numbers.
std::string describe(const thrift::StartCodeAutoLearnParameters &p)
{
    std::ostringstream out;
    out << "StartCodeAutoLearnParameters(";
    const char *sep = "";
    if (p.__isset.arrIndex) {
        out << sep << "arrIndex=" << p.arrIndex;
        sep = ", ";
    }
    if (p.__isset.image) {
        out << sep << "image=" << describe(p.image);
        sep = ", ";
    }
    if (p.__isset.include1D) {
        out << sep << "include1D=" << p.include1D;
        sep = ", ";
    }
    if (p.__isset.include2D) {
        out << sep << "include2D=" << p.include2D;
        sep = ", ";
    }
    if (p.__isset.quadrilateral) {
        out << sep << "quadrilateral=" << p.quadrilateral;
    }
    out << ")";
    return out.str();
}

std::string quoted(const std::string &text)
{
    return "\"" + text + "\"";
}

// Carries out the BadImage fault. An image with data loses its last byte, so the data no longer
// matches width times height. An image without data gets a 16x16 Grayscale8 header with no bytes,
// which claims 256 bytes against 0.
void corrupt(thrift::Image &image)
{
    if (!image.rawData.empty()) {
        image.rawData.pop_back();
    } else {
        image.width = 16;
        image.height = 16;
        image.format = thrift::Grayscale8;
    }
}

// The corners run from (x, y) along the top edge, then down and back. For x=10, y=20, size=30 this
// gives (10,20), (40,20), (40,50), (10,50). Each coordinate is truncated to int16.
thrift::Quadrilateral square(int x, int y, int size)
{
    thrift::Quadrilateral q;
    auto point = [](int px, int py) {
        thrift::Point2D p;
        p.x = int16_t(px);
        p.y = int16_t(py);
        return p;
    };
    q.corner1 = point(x, y);
    q.corner2 = point(x + size, y);
    q.corner3 = point(x + size, y + size);
    q.corner4 = point(x, y + size);
    return q;
}

// Returns even ports from 20000 to 32000. For example, a draw of 12345 gives 24690, and the
// callback port is then 24691. The engine is seeded once per process.
int pickPort()
{
    static std::mt19937 random{std::random_device{}()};
    // Below Linux's ephemeral range, so outgoing connections never take these ports; even
    // only, so that the odd successor, where the program under test puts its callback
    // server, is never the port of another emulator running in parallel.
    std::uniform_int_distribution<int> range(10000, 16000);
    return 2 * range(random);
}

// Probes by binding a TCP socket on every IPv4 address and closing it at once. A failing socket()
// counts as not free.
bool portFree(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool free = ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    return free;
}

// A Thrift client to a callback server on 127.0.0.1.
struct CallbackClient
{
    // Connects in the constructor, so a refused or timed-out connection throws from here. The same
    // timeout bounds connecting, sending and receiving.
    CallbackClient(int port, int timeoutMs)
    {
        socket = std::make_shared<TSocket>("127.0.0.1", port, thrift::transportConfiguration());
        socket->setConnTimeout(timeoutMs);
        socket->setRecvTimeout(timeoutMs);
        socket->setSendTimeout(timeoutMs);
        transport = thrift::makeBufferedTransport(socket);
        transport->open();
        client = std::make_unique<thrift::DeviceServiceClient>(thrift::binaryProtocol(transport));
    }
    // A failed close is only logged, so the destructor does not throw.
    ~CallbackClient()
    {
        try {
            transport->close();
        } catch (const std::exception &e) {
            qDebug("emulator push connection: close failed: %s", e.what());
        }
    }
    std::shared_ptr<TSocket> socket;
    std::shared_ptr<TTransport> transport;
    std::unique_ptr<thrift::DeviceServiceClient> client;
};

} // namespace

// Makes one connection for a single push. `delivered` is true only when the call returned, and
// `answer` carries the server's bool. Any std::exception, from connecting, a timeout or an
// exception reply, ends up in `error`.
PushOutcome pushImageResult(int port, const thrift::ResultCollector &collector, int timeoutMs)
{
    PushOutcome outcome;
    try {
        CallbackClient c(port, timeoutMs);
        outcome.answer = c.client->SendImageAndResult(collector);
        outcome.delivered = true;
    } catch (const std::exception &e) {
        outcome.error = e.what();
    }
    return outcome;
}

// Holds all emulator state. It is shared by the public object and by the accept, worker, pusher
// and reboot threads.
struct ReaderEmulator::Impl
{
    // `times` is -1 for no limit; a positive count is used up one call at a time. `value` depends
    // on the fault: milliseconds for Delay, the number of passing calls for DropAfterN.
    struct Rule
    {
        Fault fault = Fault::None;
        int value = 0;
        int times = -1;
    };
    // `done` is shared with the thread's lambda, so the accept loop can join finished workers
    // without blocking on running ones.
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    // `step` indexes `steps` for the next poll. start sets `started` and resets `step`; stop
    // clears `started`.
    struct Learning
    {
        bool started = false;
        size_t step = 0;
    };

    // Everything below `m` is guarded by it; `life` serialises listening and tearing down.
    mutable std::mutex m;
    // Notified by bump after each change of state; waiters either check `changes` or re-test a
    // predicate.
    mutable std::condition_variable changed;
    // Counts changes, so waitFor can see one that happens between testing its condition and
    // starting to wait.
    std::uint64_t changes = 0;

    std::mutex life;
    // Read only when a listener is opened, so a new address takes effect at the next start or
    // relisten.
    std::string address = "127.0.0.1";
    // Atomic because port() and the pusher read it without `life`. It keeps the last port while
    // the listener is closed.
    std::atomic<int> port{0};
    // Null whenever nothing listens: refusing, during a reboot, or stopped. isListening reports
    // exactly this.
    std::shared_ptr<TServerSocket> server;
    std::thread acceptThread;
    std::atomic<bool> acceptStop{false};
    std::thread rebootThread;
    std::thread pusherThread;
    // Reboots after an acknowledged update: off while rebootAfterMs < 0. A new setting
    // (a new generation) ends the waits of the earlier ones.
    int rebootAfterMs = -1;
    int rebootDownMs = 0;
    // Each reboot thread captures the generation current at its start. Its waits end early once
    // the generation moves on.
    std::uint64_t rebootGeneration = 0;
    // Threads from rebootAfterUpdate, which stop swaps out and joins.
    std::list<std::thread> updateReboots;
    // `stopping` is raised by stop so that delays, reboots and the pusher give up. `refusing`
    // keeps relisten from reopening while the Refuse fault holds.
    bool running = false;
    bool stopping = false;
    bool refusing = false;
    Clock::time_point started = Clock::now();

    // Connection ids start at 1 and are never reused, not even after clearRecord.
    int nextConnection = 0;
    // `connections` keeps records of closed connections as well, until clearRecord. `liveSockets`
    // holds only those whose worker is still serving.
    std::map<int, ConnectionRecord> connections;
    std::map<int, std::shared_ptr<TSocket>> liveSockets;
    // Marked by the WrongMethodName fault and consumed by RenamingProtocol at the connection's
    // next reply.
    std::set<int> renameNextReply; // connection ids
    std::list<Worker> workers;
    std::vector<ReceivedCall> calls;

    // Applies to any call whose operation has no per-operation rule waiting.
    Rule global;
    // Per-operation rules are used front first. A rule with a positive count stays at the front
    // until its count is used up.
    std::map<std::string, std::deque<Rule>> perOperation;
    std::string exceptionText = "emulated reader failure";

    // `queued` replies are each used once, in order. The `fixed` reply answers every call once the
    // queue is empty.
    std::map<std::string, std::deque<std::any>> queued;
    std::map<std::string, std::any> fixed;

    thrift::DeviceInfo info;
    std::string templateXml;
    std::string version;
    // When empty, generated answers NewResultNotReady.
    std::function<thrift::ResultCollector(int)> generator;
    // Shared by image seeds, default results and pushes, so each of them gets a distinct number.
    int sequence = 0;
    bool pushMode = false;
    int autoPushMs = 0;
    // Set by HandshakeOnSwitchTriggerMode and read by pushLoop. `autoPushes` counts only the
    // pushes that were delivered.
    bool pushing = false;
    int autoPushes = 0;
    // Percent values returned by successive auto-learn polls.
    std::vector<int> steps{25, 50, 75, 100};
    // The parameter map returned with the last auto-learn step.
    std::map<int32_t, std::string> learned{{1211001, "800"}, {1211002, "6"}};
    // Indexed by int(AutoLearnKind) for the Image, Code and Smart runs.
    Learning learning[3];
    std::string package = "EMULATED-PACKAGE";
    std::string configuration = "EMULATED-CONFIGURATION";
    thrift::Image extraImage;
    bool haveExtraImage = false;
    // Counted by countResult and reported by GetStatistics. ResetStatistics clears these three.
    int triggers = 0;
    int goodReads = 0;
    int noReads = 0;
    int diagnosticsResets = 0;

    // Callers must hold `m`, so a waiter cannot miss the notification between its check and its
    // wait.
    void bump() // with m held
    {
        ++changes;
        changed.notify_all();
    }

    int nextSequence()
    {
        std::lock_guard<std::mutex> lock(m);
        return ++sequence;
    }

    // Copies the generator under the lock and calls it without the lock. A generator may therefore
    // call emulator methods that lock `m`, and a slow generator does not hold up other threads.
    thrift::ResultCollector generated(int seq)
    {
        std::function<thrift::ResultCollector(int)> gen;
        {
            std::lock_guard<std::mutex> lock(m);
            gen = generator;
        }
        if (!gen) {
            thrift::ResultCollector none;
            none.returnType = thrift::NewResultNotReady;
            return none;
        }
        return gen(seq);
    }

    // ---- listening (with `life` held) ----

    void listenOn(int wanted)
    {
        // listen throws TTransportException on failure, and `server` and `port` are set only after
        // it succeeds. With children not interruptible, interrupt() stops only accept and leaves
        // accepted sockets alone. The thread holds its own pointer to the socket, so resetting
        // `server` does not free it under the thread.
        auto socket = std::make_shared<TServerSocket>(address, wanted);
        socket->setInterruptableChildren(false);
        socket->listen();
        server = socket;
        port = socket->getPort();
        acceptStop = false;
        acceptThread = std::thread([this, socket] { acceptLoop(socket); });
    }

    // acceptStop is set before interrupt, so the failing accept returns instead of retrying. The
    // thread is joined before the socket is closed. Accepted connections stay open;
    // shutdownLiveSockets handles them.
    void closeListener()
    {
        if (!server)
            return;
        acceptStop = true;
        server->interrupt();
        if (acceptThread.joinable())
            acceptThread.join();
        try {
            server->close();
        } catch (const std::exception &e) {
            qDebug("emulator: closing the listening socket failed: %s", e.what());
        }
        server.reset();
    }

    // Tries up to 200 even ports. A port is skipped when its odd successor is taken, or when
    // listening on it throws; for example, 24690 is used only if 24691 is free.
    void listenWithFreeSuccessor()
    {
        for (int attempt = 0; attempt < 200; ++attempt) {
            const int candidate = pickPort();
            if (!portFree(candidate + 1))
                continue;
            try {
                listenOn(candidate);
            } catch (const TTransportException &) {
                continue;
            }
            return;
        }
        throw std::runtime_error("ReaderEmulator: no free pair of ports found");
    }

    // Does nothing when stopped, stopping, refusing or already listening. It reuses the previous
    // port so clients reconnect to the same address, and it throws if another process has taken
    // that port.
    void relisten()
    {
        std::lock_guard<std::mutex> guard(life);
        {
            std::lock_guard<std::mutex> lock(m);
            if (!running || stopping || refusing || server)
                return;
        }
        listenOn(port);
    }

    // An accept that throws ends the loop only after closeListener has set acceptStop. Any other
    // error is retried after 5 ms. Under `m`, each accepted socket first reaps the finished
    // workers, then gets a record and a live-socket entry before its worker starts.
    void acceptLoop(std::shared_ptr<TServerSocket> socket)
    {
        for (;;) {
            std::shared_ptr<TTransport> accepted;
            try {
                accepted = socket->accept();
            } catch (const std::exception &) {
                if (acceptStop)
                    return;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            auto client = std::dynamic_pointer_cast<TSocket>(accepted);
            if (!client)
                continue;
            client->setConfiguration(thrift::transportConfiguration());
            std::lock_guard<std::mutex> lock(m);
            for (auto it = workers.begin(); it != workers.end();) {
                if (*it->done) {
                    it->thread.join();
                    it = workers.erase(it);
                } else {
                    ++it;
                }
            }
            const int id = ++nextConnection;
            ConnectionRecord record;
            record.id = id;
            record.opened = Clock::now();
            connections[id] = record;
            liveSockets[id] = client;
            Worker worker;
            worker.done = std::make_shared<std::atomic<bool>>(false);
            auto done = worker.done;
            // The worker sets `done` after serve has finished its bookkeeping, so a later accept
            // can join it at once.
            worker.thread = std::thread([this, id, client, done] {
                serve(id, client);
                *done = true;
            });
            workers.push_back(std::move(worker));
            bump();
        }
    }

    // An update was acknowledged: reboot as a real reader does. With m held.
    void rebootAfterUpdate()
    {
        if (rebootAfterMs < 0 || stopping)
            return;
        updateReboots.emplace_back(
            [this, afterMs = rebootAfterMs, downMs = rebootDownMs, generation = rebootGeneration] {
                // A new generation cuts the down time short as well: the thread then relistens at
                // once, and returns only when stopping.
                const auto overOrChanged = [this, generation] { return stopping || rebootGeneration != generation; };
                {
                    std::unique_lock<std::mutex> lock(m);
                    if (changed.wait_for(lock, std::chrono::milliseconds(afterMs), overOrChanged))
                        return;
                }
                {
                    std::lock_guard<std::mutex> guard(life);
                    {
                        std::lock_guard<std::mutex> lock(m);
                        if (!running || stopping)
                            return;
                        shutdownLiveSockets();
                    }
                    closeListener();
                }
                {
                    std::unique_lock<std::mutex> lock(m);
                    changed.wait_for(lock, std::chrono::milliseconds(downMs), overOrChanged);
                    if (stopping)
                        return;
                }
                try {
                    relisten();
                } catch (const std::exception &) {
                    // the port was taken meanwhile: the reader stays away
                }
            });
    }

    // Uses shutdown rather than close, so the blocked reads in the workers fail and serve closes
    // each socket itself.
    void shutdownLiveSockets() // with m held, so no socket is closed (and its fd reused) meanwhile
    {
        for (auto &entry : liveSockets)
            ::shutdown(entry.second->getSocketFD(), SHUT_RDWR);
    }

    void serve(int id, std::shared_ptr<TSocket> socket);

    // Called for every read and write, so waitFor also wakes on traffic.
    void count(int id, std::uint64_t in, std::uint64_t out)
    {
        std::lock_guard<std::mutex> lock(m);
        auto it = connections.find(id);
        if (it != connections.end()) {
            it->second.bytesReceived += in;
            it->second.bytesSent += out;
        }
        bump();
    }

    // ---- calls ----

    Rule takeRule(const std::string &operation, int callsOnConnection) // with m held
    {
        auto it = perOperation.find(operation);
        if (it != perOperation.end() && !it->second.empty()) {
            Rule rule = it->second.front();
            if (it->second.front().times > 0 && --it->second.front().times == 0)
                it->second.pop_front();
            return rule;
        }
        if (global.fault == Fault::DropAfterN)
            return callsOnConnection > global.value ? Rule{Fault::Drop, 0, -1} : Rule{};
        return global;
    }

    // Records the call and carries out the fault that applies to it; returns the fault
    // that the answer must show (the scenario faults).
    Fault enter(int id, const char *operation, std::any args, std::string arguments)
    {
        Rule rule;
        std::string text;
        {
            std::lock_guard<std::mutex> lock(m);
            ReceivedCall call;
            call.operation = operation;
            call.arguments = std::move(arguments);
            call.args = std::move(args);
            call.connection = id;
            call.time = Clock::now();
            calls.push_back(std::move(call));
            int onConnection = 0;
            auto it = connections.find(id);
            if (it != connections.end())
                onConnection = ++it->second.calls;
            bump();
            rule = takeRule(operation, onConnection);
            text = exceptionText;
        }
        switch (rule.fault) {
        case Fault::Delay: {
            std::unique_lock<std::mutex> lock(m);
            if (changed.wait_for(lock, std::chrono::milliseconds(rule.value), [this] { return stopping; }))
                throw DropConnection();
            return Fault::None;
        }
        case Fault::Silent:
            throw NoReply();
        case Fault::Drop:
            throw DropConnection();
        case Fault::ExceptionReply:
            // A std::exception reaches the processor, which turns it into an exception reply,
            // unlike NoReply and DropConnection.
            throw std::runtime_error(text);
        case Fault::WrongMethodName: {
            std::lock_guard<std::mutex> lock(m);
            // Only a mark; the reply itself is written normally, and RenamingProtocol changes its
            // name.
            renameNextReply.insert(id);
            return Fault::None;
        }
        default:
            return rule.fault;
        }
    }

    // Returns false and leaves `out` untouched when nothing is scripted, so the handler's default
    // value stays.
    template <typename R>
    bool scripted(const std::string &operation, R &out)
    {
        std::lock_guard<std::mutex> lock(m);
        auto q = queued.find(operation);
        if (q != queued.end() && !q->second.empty()) {
            out = std::any_cast<R>(q->second.front());
            q->second.pop_front();
            return true;
        }
        auto f = fixed.find(operation);
        if (f != fixed.end()) {
            out = std::any_cast<R>(f->second);
            return true;
        }
        return false;
    }

    // A missing status counts as a good read. A status that is neither success nor failure counts
    // only as a trigger.
    void countResult(const thrift::ImageDecodingResult &entry) // with m held
    {
        ++triggers;
        if (!entry.__isset.status || entry.status == thrift::kDecodeSuccess)
            ++goodReads;
        else if (entry.status == thrift::kDecodeFailure)
            ++noReads;
    }

    // Auto-learn progress: the next step of `kind`; false while it is not started.
    bool nextStep(AutoLearnKind kind, int &percent, bool &last)
    {
        std::lock_guard<std::mutex> lock(m);
        Learning &l = learning[int(kind)];
        if (!l.started || steps.empty())
            return false;
        const size_t index = std::min(l.step, steps.size() - 1);
        percent = steps[index];
        last = index + 1 == steps.size();
        if (l.step < steps.size())
            ++l.step;
        return true;
    }

    void pushLoop();
};

namespace {

// One per connection. Each method calls enter first, then takes a scripted reply or a default
// built from Impl state, and finally applies the scenario fault that enter returned.
class ConnectionHandler : public thrift::DeviceServiceIf
{
public:
    ConnectionHandler(ReaderEmulator::Impl &d, int id)
        : d(d)
        , id(id)
    {
    }

    // RefuseService overrides a scripted answer too.
    thrift::StartServiceResultEnum StartDeviceService(const std::string &clientIp) override
    {
        const Fault fault = d.enter(id, "StartDeviceService", clientIp, "clientIp=" + quoted(clientIp));
        thrift::StartServiceResultEnum answer = thrift::kServiceStarted;
        d.scripted("StartDeviceService", answer);
        if (fault == Fault::RefuseService)
            answer = thrift::kFailed_ConfigurationSessionActive;
        return answer;
    }

    void EndDeviceService() override { d.enter(id, "EndDeviceService", std::any(), ""); }

    // Takes the default from `info` under the lock only when nothing is scripted.
    void GetDeviceGeneriaInfo(thrift::DeviceInfo &r) override
    {
        d.enter(id, "GetDeviceGeneriaInfo", std::any(), "");
        if (!d.scripted("GetDeviceGeneriaInfo", r)) {
            std::lock_guard<std::mutex> lock(d.m);
            r = d.info;
        }
    }

    // The default describes a loopback setup and is built fresh on each call.
    void GetDeviceEnvironment(thrift::DeviceNetEnvironment &r) override
    {
        d.enter(id, "GetDeviceEnvironment", std::any(), "");
        if (d.scripted("GetDeviceEnvironment", r))
            return;
        r.returnType = thrift::Success;
        thrift::Ethernet e;
        e.__set_ipAddress("127.0.0.1");
        e.__set_subNetMask("255.0.0.0");
        e.__set_dhcpFlag(false);
        e.__set_gateWayAddress("127.0.0.1");
        e.__set_dns1Address("127.0.0.1");
        e.__set_dns2Address("");
        r.__set_ethernet(e);
    }

    // Only Success, by default or scripted, schedules a reboot. The environment is not stored, so
    // later reads still give the loopback default unless scripted.
    thrift::ReturnType SetDeviceEnvironment(const thrift::DeviceNetEnvironment &env) override
    {
        d.enter(id, "SetDeviceEnvironment", env, "env=" + printed(env));
        const thrift::ReturnType r = answer("SetDeviceEnvironment");
        if (r == thrift::Success) {
            std::lock_guard<std::mutex> lock(d.m);
            d.rebootAfterUpdate();
        }
        return r;
    }

    // "2.3.4" becomes major 2, minor 3, revision 4, and missing parts stay 0, so "7" gives 7, 0,
    // 0. A part without leading digits is logged and left 0; stoi reads "3rc" as 3.
    void GetJobTemplateVersion(thrift::JobVersion &r) override
    {
        const Fault fault = d.enter(id, "GetJobTemplateVersion", std::any(), "");
        if (!d.scripted("GetJobTemplateVersion", r)) {
            std::string version;
            {
                std::lock_guard<std::mutex> lock(d.m);
                version = d.version;
            }
            r.version = version;
            int parts[3] = {0, 0, 0};
            std::istringstream in(version);
            std::string part;
            for (int i = 0; i < 3 && std::getline(in, part, '.'); ++i) {
                try {
                    parts[i] = std::stoi(part);
                } catch (const std::exception &e) {
                    qDebug("emulator: template version part '%s' is no number: %s", part.c_str(), e.what());
                }
            }
            r.__set_major(int16_t(parts[0]));
            r.__set_minor(int16_t(parts[1]));
            r.__set_revision(int16_t(parts[2]));
        }
        // WrongVersion also changes a scripted reply.
        if (fault == Fault::WrongVersion)
            r.version = "wrong-" + r.version;
    }

    // The package is stored only on Success and becomes BackupPackage's default reply.
    thrift::ReturnType UploadPackage(const thrift::PackageType &pack) override
    {
        d.enter(id, "UploadPackage", pack, "pack=" + describe(pack));
        const thrift::ReturnType r = answer("UploadPackage");
        if (r == thrift::Success) {
            std::lock_guard<std::mutex> lock(d.m);
            d.package = pack.pack;
            d.rebootAfterUpdate();
        }
        return r;
    }

    // Returns the last stored package, or the initial bytes, with result set to true.
    void BackupPackage(thrift::PackageType &r) override
    {
        d.enter(id, "BackupPackage", std::any(), "");
        if (d.scripted("BackupPackage", r))
            return;
        std::lock_guard<std::mutex> lock(d.m);
        r.pack = d.package;
        r.__set_result(true);
    }

    // Same as UploadPackage, but for the configuration that BackupJobConfiguration returns.
    thrift::ReturnType UploadJobConfiguration(const thrift::PackageType &pack) override
    {
        d.enter(id, "UploadJobConfiguration", pack, "pack=" + describe(pack));
        const thrift::ReturnType r = answer("UploadJobConfiguration");
        if (r == thrift::Success) {
            std::lock_guard<std::mutex> lock(d.m);
            d.configuration = pack.pack;
            d.rebootAfterUpdate();
        }
        return r;
    }

    void BackupJobConfiguration(thrift::PackageType &r) override
    {
        d.enter(id, "BackupJobConfiguration", std::any(), "");
        if (d.scripted("BackupJobConfiguration", r))
            return;
        std::lock_guard<std::mutex> lock(d.m);
        r.pack = d.configuration;
        r.__set_result(true);
    }

    // MalformedTemplate keeps the first half of the text, so 1000 bytes become 500 and the XML is
    // cut mid-document.
    void GetCurrentJob(thrift::JobType &r) override
    {
        const Fault fault = d.enter(id, "GetCurrentJob", std::any(), "");
        if (!d.scripted("GetCurrentJob", r)) {
            std::lock_guard<std::mutex> lock(d.m);
            r.job = d.templateXml;
        }
        if (fault == Fault::MalformedTemplate)
            r.job = r.job.substr(0, r.job.size() / 2);
    }

    // Records only the job's size; the stored template is not replaced.
    thrift::ReturnType SetCurrentJob(const thrift::JobType &job) override
    {
        d.enter(id, "SetCurrentJob", job, "job=JobType(job: " + std::to_string(job.job.size()) + " bytes)");
        return answer("SetCurrentJob");
    }

    thrift::ReturnType SetParameterByXML(const std::string &content, const int32_t contengLength) override
    {
        d.enter(id, "SetParameterByXML", ParameterXml{content, contengLength},
                "content=" + quoted(content) + ", contengLength=" + std::to_string(contengLength));
        return answer("SetParameterByXML");
    }

    bool StartNetAutoSet() override
    {
        d.enter(id, "StartNetAutoSet", std::any(), "");
        return boolAnswer("StartNetAutoSet", true);
    }

    bool AbortNetAutoSet() override
    {
        d.enter(id, "AbortNetAutoSet", std::any(), "");
        return boolAnswer("AbortNetAutoSet", true);
    }

    // Reports the counters that countResult keeps, one "Name: value" line each.
    void GetStatistics(std::string &r) override
    {
        d.enter(id, "GetStatistics", std::any(), "");
        if (d.scripted("GetStatistics", r))
            return;
        std::lock_guard<std::mutex> lock(d.m);
        r = "Triggers: " + std::to_string(d.triggers) + "\nGood Reads: " + std::to_string(d.goodReads)
            + "\nNo Reads: " + std::to_string(d.noReads) + "\n";
    }

    // Uptime counts whole seconds since the last start().
    void GetDiagnostics(std::string &r) override
    {
        d.enter(id, "GetDiagnostics", std::any(), "");
        if (d.scripted("GetDiagnostics", r))
            return;
        std::lock_guard<std::mutex> lock(d.m);
        const auto up = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - d.started);
        r = "Temperature: 41 C\nUptime: " + std::to_string(up.count())
            + " s\nDiagnostics Resets: " + std::to_string(d.diagnosticsResets) + "\n";
    }

    // The counters are cleared even when the scripted answer is false.
    bool ResetStatistics() override
    {
        d.enter(id, "ResetStatistics", std::any(), "");
        const bool r = boolAnswer("ResetStatistics", true);
        std::lock_guard<std::mutex> lock(d.m);
        d.triggers = d.goodReads = d.noReads = 0;
        return r;
    }

    bool ResetDiagnostics() override
    {
        d.enter(id, "ResetDiagnostics", std::any(), "");
        const bool r = boolAnswer("ResetDiagnostics", true);
        std::lock_guard<std::mutex> lock(d.m);
        ++d.diagnosticsResets;
        return r;
    }

    // Each default image takes the next sequence, so consecutive acquisitions differ in their
    // pixels.
    void AcquireImage(thrift::AcquireImageResult &r, const int32_t attIndex) override
    {
        const Fault fault = d.enter(id, "AcquireImage", attIndex, "attIndex=" + std::to_string(attIndex));
        if (!d.scripted("AcquireImage", r)) {
            r.returnType = thrift::Success;
            r.__set_image(ReaderEmulator::grayImage(64, 48, d.nextSequence()));
            thrift::Fov fov;
            fov.widthMm = 120;
            fov.heightMm = 90;
            r.__set_fov(fov);
        }
        if (fault == Fault::BadImage)
            corrupt(r.image);
    }

    // Results count toward the statistics only when returnType is Success, after any BadImage
    // damage.
    void GetImageAndResult(thrift::ResultCollector &r, const int32_t attIndex) override
    {
        const Fault fault = d.enter(id, "GetImageAndResult", attIndex, "attIndex=" + std::to_string(attIndex));
        if (!d.scripted("GetImageAndResult", r))
            r = d.generated(d.nextSequence());
        if (fault == Fault::BadImage) {
            for (auto &entry : r.results)
                corrupt(entry.second.image);
        }
        if (r.returnType == thrift::Success) {
            std::lock_guard<std::mutex> lock(d.m);
            for (const auto &entry : r.results)
                d.countResult(entry.second);
        }
    }

    // The image is stored before the answer is chosen, so it stays even when the scripted answer
    // is false. GetResultOnExtraImage then uses it.
    bool SetExtraImage(const thrift::Image &image) override
    {
        d.enter(id, "SetExtraImage", image, "image=" + describe(image));
        {
            std::lock_guard<std::mutex> lock(d.m);
            d.extraImage = image;
            d.haveExtraImage = true;
        }
        return boolAnswer("SetExtraImage", true);
    }

    // Without a stored extra image, it decodes a fresh gray image. The result counts toward the
    // statistics in every case.
    void GetResultOnExtraImage(thrift::ImageDecodingResult &r, const int32_t attIndex) override
    {
        const Fault fault = d.enter(id, "GetResultOnExtraImage", attIndex, "attIndex=" + std::to_string(attIndex));
        if (!d.scripted("GetResultOnExtraImage", r)) {
            thrift::Image image;
            bool have = false;
            {
                std::lock_guard<std::mutex> lock(d.m);
                have = d.haveExtraImage;
                image = d.extraImage;
            }
            if (!have)
                image = ReaderEmulator::grayImage(64, 48, d.nextSequence());
            r = ReaderEmulator::decodedEntry(image, {ReaderEmulator::code(thrift::QR, "EMU-EXTRA")});
        }
        if (fault == Fault::BadImage)
            corrupt(r.image);
        std::lock_guard<std::mutex> lock(d.m);
        d.countResult(r);
    }

    // Lets the emulator itself serve as a callback target for pushImageResult.
    bool SendImageAndResult(const thrift::ResultCollector &imageResult) override
    {
        d.enter(id, "SendImageAndResult", imageResult, "imageResult=" + describe(imageResult));
        return boolAnswer("SendImageAndResult", true);
    }

    // Switching on answers `pushMode`, and switching off answers true, unless a reply is scripted.
    // Automatic pushes start only when switched on, answered true, and autoPushMs > 0; bump wakes
    // pushLoop.
    bool HandshakeOnSwitchTriggerMode(const bool switchon) override
    {
        d.enter(id, "HandshakeOnSwitchTriggerMode", switchon, std::string("switchon=") + (switchon ? "true" : "false"));
        bool push = false;
        {
            std::lock_guard<std::mutex> lock(d.m);
            push = switchon ? d.pushMode : true;
        }
        const bool r = boolAnswer("HandshakeOnSwitchTriggerMode", push);
        std::lock_guard<std::mutex> lock(d.m);
        d.pushing = switchon && r && d.autoPushMs > 0;
        d.bump();
        return r;
    }

    thrift::ReturnType StartImageAutoLearn(const thrift::StartImageAutolearnParameters &param) override
    {
        d.enter(id, "StartImageAutoLearn", param, "param=" + printed(param));
        return start(AutoLearnKind::Image, "StartImageAutoLearn");
    }

    // One progress poll of an auto-learn: the scripted reply, or the next step of the run
    // (not started before the first step; the last step carries the learned settings).
    template <typename Result, typename OnStep>
    Fault learnStep(AutoLearnKind kind, const char *operation, Result &r, OnStep onStep)
    {
        const Fault fault = d.enter(id, operation, std::any(), "");
        if (d.scripted(operation, r))
            return fault;
        int percent = 0;
        bool last = false;
        if (!d.nextStep(kind, percent, last)) {
            r.returnType = thrift::AutolearnNotStarted;
            r.__set_percent(0);
            return fault;
        }
        r.returnType = thrift::Success;
        r.__set_percent(int16_t(percent));
        onStep(percent, last);
        return fault;
    }

    // The image is seeded with the percent, so each step's image differs. The learned parameters
    // come only with the last step.
    void GetImageAutoLearnResult(thrift::ImageAutoLearnResult &r) override
    {
        const Fault fault = learnStep(AutoLearnKind::Image, "GetImageAutoLearnResult", r, [&](int percent, bool last) {
            r.__set_image(ReaderEmulator::grayImage(64, 48, percent));
            if (last)
                r.__set_paramResult(learnedParameters());
        });
        if (fault == Fault::BadImage)
            corrupt(r.image);
    }

    thrift::ReturnType StopImageAutoLearn(const bool acceptResult) override
    {
        d.enter(id, "StopImageAutoLearn", acceptResult,
                std::string("acceptResult=") + (acceptResult ? "true" : "false"));
        return stop(AutoLearnKind::Image, "StopImageAutoLearn");
    }

    thrift::ReturnType StartCodeAutoLearnWithImage(const thrift::StartCodeAutoLearnParameters &param) override
    {
        d.enter(id, "StartCodeAutoLearnWithImage", param, "param=" + describe(param));
        return start(AutoLearnKind::Code, "StartCodeAutoLearnWithImage");
    }

    void GetCodeAutoLearnResult(thrift::CodeAutoLearnResult &r) override
    {
        learnStep(AutoLearnKind::Code, "GetCodeAutoLearnResult", r, [&](int, bool last) {
            if (last) {
                r.__set_decodeResult({ReaderEmulator::code(thrift::QR, "EMU-LEARN")});
                r.__set_paramResult(learnedParameters());
            }
        });
    }

    thrift::ReturnType StopCodeAutoLearn(const bool acceptResult) override
    {
        d.enter(id, "StopCodeAutoLearn", acceptResult,
                std::string("acceptResult=") + (acceptResult ? "true" : "false"));
        return stop(AutoLearnKind::Code, "StopCodeAutoLearn");
    }

    thrift::ReturnType StartSmartAutoLearn(const thrift::StartSmartAutoLearnParameters &param) override
    {
        d.enter(id, "StartSmartAutoLearn", param, "param=" + printed(param));
        return start(AutoLearnKind::Smart, "StartSmartAutoLearn");
    }

    void GetSmartAutoLearnResult(thrift::SmartAutoLearnResult &r) override
    {
        const Fault fault = learnStep(AutoLearnKind::Smart, "GetSmartAutoLearnResult", r, [&](int percent, bool last) {
            r.__set_image(ReaderEmulator::grayImage(64, 48, percent));
            if (last) {
                r.__set_decodeResult({ReaderEmulator::code(thrift::DATA_MATRIX_ECC200, "EMU-SMART")});
                r.__set_paramResult(learnedParameters());
            }
        });
        if (fault == Fault::BadImage)
            corrupt(r.image);
    }

    thrift::ReturnType StopSmartAutoLearn(const bool acceptResult) override
    {
        d.enter(id, "StopSmartAutoLearn", acceptResult,
                std::string("acceptResult=") + (acceptResult ? "true" : "false"));
        return stop(AutoLearnKind::Smart, "StopSmartAutoLearn");
    }

    // Only recorded. simulateReboot is what closes the listener and connections.
    void RestartDevice() override { d.enter(id, "RestartDevice", std::any(), ""); }

    // Defaults to local time in Qt::TextDate form.
    void GetTimestamp(std::string &r) override
    {
        d.enter(id, "GetTimestamp", std::any(), "");
        if (!d.scripted("GetTimestamp", r))
            r = QTime::currentTime().toString(Qt::TextDate).toStdString();
    }

    void SetTimeStamp(const std::string &timeStamp) override
    {
        d.enter(id, "SetTimeStamp", timeStamp, "timeStamp=" + quoted(timeStamp));
    }

private:
    // Success unless a reply is scripted.
    thrift::ReturnType answer(const char *operation)
    {
        thrift::ReturnType r = thrift::Success;
        d.scripted(operation, r);
        return r;
    }

    // `healthy` is each operation's default when nothing is scripted.
    bool boolAnswer(const char *operation, bool healthy)
    {
        bool r = healthy;
        d.scripted(operation, r);
        return r;
    }

    std::map<int32_t, std::string> learnedParameters()
    {
        std::lock_guard<std::mutex> lock(d.m);
        return d.learned;
    }

    // The run starts only on Success. `step` is reset, so a restart begins at the first step
    // again.
    thrift::ReturnType start(AutoLearnKind kind, const char *operation)
    {
        const thrift::ReturnType r = answer(operation);
        std::lock_guard<std::mutex> lock(d.m);
        auto &l = d.learning[int(kind)];
        l.started = r == thrift::Success;
        l.step = 0;
        return r;
    }

    // The run ends whatever the answer is.
    thrift::ReturnType stop(AutoLearnKind kind, const char *operation)
    {
        const thrift::ReturnType r = answer(operation);
        std::lock_guard<std::mutex> lock(d.m);
        d.learning[int(kind)].started = false;
        return r;
    }

    ReaderEmulator::Impl &d;
    const int id;
};

// Writes a reply under another operation's name when its call asked for it.
class RenamingProtocol : public apache::thrift::protocol::TProtocolDecorator
{
public:
    RenamingProtocol(std::shared_ptr<apache::thrift::protocol::TProtocol> inner, ReaderEmulator::Impl &d, int id)
        : TProtocolDecorator(std::move(inner))
        , d(d)
        , id(id)
    {
    }
    // Only replies pass through the output protocol. Erasing the mark consumes it, so exactly one
    // reply per WrongMethodName is renamed.
    uint32_t writeMessageBegin_virt(const std::string &name, const apache::thrift::protocol::TMessageType type,
                                    const int32_t seqid) override
    {
        bool rename = false;
        {
            std::lock_guard<std::mutex> lock(d.m);
            rename = d.renameNextReply.erase(id) > 0;
        }
        return TProtocolDecorator::writeMessageBegin_virt(rename ? "GetTimestamp" : name, type, seqid);
    }

private:
    ReaderEmulator::Impl &d;
    const int id;
};

// Counts the bytes that pass between the socket and the buffer above it.
class CountingTransport : public TTransport
{
public:
    CountingTransport(std::shared_ptr<TSocket> inner, ReaderEmulator::Impl &d, int id)
        : TTransport(thrift::transportConfiguration())
        , inner(std::move(inner))
        , d(d)
        , id(id)
    {
    }
    bool isOpen() const override { return inner->isOpen(); }
    bool peek() override { return inner->peek(); }
    void open() override { inner->open(); }
    void close() override { inner->close(); }
    void flush() override { inner->flush(); }
    // Counts the bytes actually read, which may be fewer than `len`.
    uint32_t read_virt(uint8_t *buf, uint32_t len) override
    {
        const uint32_t n = inner->read(buf, len);
        d.count(id, n, 0);
        return n;
    }
    void write_virt(const uint8_t *buf, uint32_t len) override
    {
        inner->write(buf, len);
        d.count(id, 0, len);
    }

private:
    std::shared_ptr<TSocket> inner;
    ReaderEmulator::Impl &d;
    const int id;
};

} // namespace

// The layers run from the socket up through counting, buffering and the binary protocol. Replies
// go through the renaming decorator over the same protocol. The cleanup at the end runs however
// the loop ended: under `m`, the record is marked closed, the socket leaves liveSockets, and only
// then is it closed.
void ReaderEmulator::Impl::serve(int id, std::shared_ptr<TSocket> socket)
{
    try {
        auto counting = std::make_shared<CountingTransport>(socket, *this, id);
        auto buffered = thrift::makeBufferedTransport(counting);
        auto protocol = thrift::binaryProtocol(buffered);
        auto output = std::make_shared<RenamingProtocol>(protocol, *this, id);
        thrift::DeviceServiceProcessor processor(std::make_shared<ConnectionHandler>(*this, id));
        for (;;) {
            try {
                // Ends the connection when the processor reports it cannot go on.
                if (!processor.process(protocol, output, nullptr))
                    break;
            } catch (const NoReply &) {
                qDebug("emulator connection %d: call left unanswered", id);
            }
        }
    } catch (const DropConnection &) {
        qDebug("emulator connection %d: dropped", id);
    } catch (const std::exception &e) {
        // end of stream, a shutdown from stop(), or bytes the processor rejects
        qDebug("emulator connection %d: ended: %s", id, e.what());
    } catch (...) {
        qDebug("emulator connection %d: ended by an unknown failure", id);
    }
    std::lock_guard<std::mutex> lock(m);
    auto it = connections.find(id);
    if (it != connections.end()) {
        it->second.open = false;
        it->second.closed = Clock::now();
    }
    liveSockets.erase(id);
    renameNextReply.erase(id);
    try {
        socket->close();
    } catch (const std::exception &e) {
        qDebug("emulator connection %d: close failed: %s", id, e.what());
    }
    bump();
}

// Holds `m` except while generating and sending. While pushing, it waits autoPushMs (at least 1),
// takes the next sequence and sends one result to port+1. A NewResultNotReady result is skipped. A
// failed send drops the client so the next round reconnects, and the client is also dropped
// whenever pushing stops.
void ReaderEmulator::Impl::pushLoop()
{
    std::unique_ptr<CallbackClient> client;
    std::unique_lock<std::mutex> lock(m);
    while (!stopping) {
        if (!pushing) {
            client.reset();
            changed.wait(lock, [this] { return stopping || pushing; });
            continue;
        }
        const int interval = std::max(1, autoPushMs);
        if (changed.wait_for(lock, std::chrono::milliseconds(interval), [this] { return stopping || !pushing; }))
            continue;
        // Read under the lock before it is released, so the target and sequence belong to the same
        // round.
        const int target = port + 1;
        const int seq = ++sequence;
        lock.unlock();
        bool delivered = false;
        try {
            thrift::ResultCollector collector = generated(seq);
            if (collector.returnType == thrift::Success) {
                if (!client)
                    client = std::make_unique<CallbackClient>(target, 2000);
                client->client->SendImageAndResult(collector);
                delivered = true;
            }
        } catch (const std::exception &) {
            client.reset();
        }
        lock.lock();
        if (delivered) {
            ++autoPushes;
            bump();
        }
    }
}

// ---- ReaderEmulator ----

ReaderEmulator::ReaderEmulator()
    : d(std::make_shared<Impl>())
{
    // The default template is read at construction, and a missing file throws.
    std::ifstream in(defaultTemplatePath(), std::ios::binary);
    if (!in)
        throw std::runtime_error("ReaderEmulator: cannot read " + defaultTemplatePath());
    std::ostringstream text;
    text << in.rdbuf();
    setTemplate(text.str());

    // Default identity returned by GetDeviceGeneriaInfo until setDeviceInfo replaces it.
    thrift::DeviceInfo info;
    info.__set_loaderVersion("1.0.2");
    info.__set_bootVersion("1.1.0");
    info.__set_firmwareVersion("2.3.4");
    info.__set_serialNumber("EMU0001");
    info.__set_deviceModel("BR-EMU");
    info.__set_deviceName("Emulated Reader");
    d->info = info;

    d->generator = &ReaderEmulator::defaultResult;
}

// One group with an image seeded by the sequence and one QR code; sequence 3 gives the content
// "EMU-3".
thrift::ResultCollector ReaderEmulator::defaultResult(int sequence)
{
    return collector({{kDefaultGroup,
                       decodedEntry(grayImage(64, 48, sequence), {code(thrift::QR, "EMU-" + std::to_string(sequence))})}});
}

ReaderEmulator::~ReaderEmulator()
{
    stop();
}

// The path is fixed at build time by READER_EMULATOR_TEMPLATE.
std::string ReaderEmulator::defaultTemplatePath()
{
    return READER_EMULATOR_TEMPLATE;
}

// Used at the next listen, not by a listener already open.
void ReaderEmulator::setListenAddress(const std::string &address)
{
    std::lock_guard<std::mutex> guard(d->life);
    d->address = address;
}

// Throws logic_error when already running. Port 0 picks a random even port with a free successor.
// When Refuse was set before start, the listener is opened just long enough to learn the port and
// then closed, so port() is still valid. The pusher thread starts last, with `running` set.
void ReaderEmulator::start(int port)
{
    std::lock_guard<std::mutex> guard(d->life);
    {
        std::lock_guard<std::mutex> lock(d->m);
        if (d->running)
            throw std::logic_error("ReaderEmulator: already started");
        d->stopping = false;
        d->refusing = d->global.fault == Fault::Refuse;
        d->started = Clock::now();
    }
    if (port == 0)
        d->listenWithFreeSuccessor();
    else
        d->listenOn(port);
    bool refusing = false;
    {
        std::lock_guard<std::mutex> lock(d->m);
        refusing = d->refusing;
    }
    if (refusing)
        d->closeListener(); // the port is known now, and refused
    std::lock_guard<std::mutex> lock(d->m);
    d->running = true;
    d->pusherThread = std::thread([impl = d.get()] { impl->pushLoop(); });
}

// Raises `stopping` first, so the waits in the delays, reboots and pusher end. Those threads are
// joined before `life` is taken. Only then are the listener and connections closed and the workers
// joined. The flags are reset at the end, so start may run again.
void ReaderEmulator::stop()
{
    {
        std::lock_guard<std::mutex> lock(d->m);
        if (!d->running)
            return;
        d->stopping = true;
        d->pushing = false;
        d->bump();
    }
    // Both threads may need `life` (a reboot listens again), so they end before we take it.
    if (d->rebootThread.joinable())
        d->rebootThread.join();
    if (d->pusherThread.joinable())
        d->pusherThread.join();
    std::list<std::thread> reboots;
    {
        std::lock_guard<std::mutex> lock(d->m);
        reboots.swap(d->updateReboots);
    }
    for (std::thread &reboot : reboots)
        reboot.join();

    std::lock_guard<std::mutex> guard(d->life);
    d->closeListener();
    std::list<Impl::Worker> workers;
    {
        std::lock_guard<std::mutex> lock(d->m);
        d->shutdownLiveSockets();
        workers.swap(d->workers);
    }
    for (auto &worker : workers)
        worker.thread.join();
    std::lock_guard<std::mutex> lock(d->m);
    d->running = false;
    d->stopping = false;
    d->refusing = false;
    d->bump();
}

// The last port, also while nothing listens.
int ReaderEmulator::port() const
{
    return d->port;
}

bool ReaderEmulator::isListening() const
{
    std::lock_guard<std::mutex> guard(d->life);
    return bool(d->server);
}

// Refuse closes the listener at once. Leaving Refuse reopens it on the same port through relisten,
// which does nothing while the emulator is stopped; start derives `refusing` again from `global`.
void ReaderEmulator::setFault(Fault fault, int value)
{
    if (fault == Fault::Refuse) {
        std::lock_guard<std::mutex> guard(d->life);
        {
            std::lock_guard<std::mutex> lock(d->m);
            d->global = Impl::Rule{fault, value, -1};
            d->refusing = true;
        }
        d->closeListener();
        return;
    }
    bool wasRefusing = false;
    {
        std::lock_guard<std::mutex> lock(d->m);
        wasRefusing = d->global.fault == Fault::Refuse;
        d->global = Impl::Rule{fault, value, -1};
        if (wasRefusing)
            d->refusing = false;
    }
    if (wasRefusing)
        d->relisten();
}

// None with a negative count clears the operation's rules, and a count of 0 means no limit. Other
// rules are appended. A rule without limit never leaves the queue, so rules added after it apply
// only once the queue is cleared. For example, failNext(Drop) followed by a Delay with count 2
// drops one call and then delays the next two.
void ReaderEmulator::setFault(const std::string &operation, Fault fault, int value, int times)
{
    if (!isOperation(operation))
        throw std::invalid_argument("ReaderEmulator: no operation " + operation);
    if (fault == Fault::Refuse || fault == Fault::DropAfterN)
        throw std::invalid_argument("ReaderEmulator: Refuse and DropAfterN apply to all operations only");
    std::lock_guard<std::mutex> lock(d->m);
    auto &rules = d->perOperation[operation];
    if (fault == Fault::None && times < 0)
        rules.clear();
    else
        rules.push_back(Impl::Rule{fault, value, times == 0 ? -1 : times});
}

// One use of the fault on the operation's next call.
void ReaderEmulator::failNext(const std::string &operation, Fault fault, int value)
{
    setFault(operation, fault, value, 1);
}

// Read by each call as it enters, so it applies to calls that arrive from now on.
void ReaderEmulator::setExceptionText(const std::string &text)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->exceptionText = text;
}

// Also ends Refuse through setFault(None), which listens again.
void ReaderEmulator::clearFaults()
{
    {
        std::lock_guard<std::mutex> lock(d->m);
        d->perOperation.clear();
    }
    setFault(Fault::None);
}

// The listener stays open, so clients can reconnect at once.
void ReaderEmulator::dropConnections()
{
    std::lock_guard<std::mutex> lock(d->m);
    d->shutdownLiveSockets();
}

// A previous reboot thread is joined first. The emulator is down at once and comes back after
// downMs unless stop intervenes. If the port was taken in the meantime, the failure is only
// logged.
void ReaderEmulator::simulateReboot(int downMs)
{
    if (d->rebootThread.joinable())
        d->rebootThread.join();
    {
        std::lock_guard<std::mutex> guard(d->life);
        {
            std::lock_guard<std::mutex> lock(d->m);
            if (!d->running)
                return;
            d->shutdownLiveSockets();
        }
        d->closeListener();
    }
    d->rebootThread = std::thread([impl = d.get(), downMs] {
        {
            std::unique_lock<std::mutex> lock(impl->m);
            if (impl->changed.wait_for(lock, std::chrono::milliseconds(downMs), [impl] { return impl->stopping; }))
                return;
        }
        try {
            impl->relisten();
        } catch (const std::exception &e) {
            // the port was taken meanwhile: the reader stays away
            qDebug("emulator: listening again failed: %s", e.what());
        }
    });
}

// A negative afterMs turns the reboot off. The new generation ends the waits of reboots already
// pending.
void ReaderEmulator::setRebootAfterUpdate(int afterMs, int downMs)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->rebootAfterMs = afterMs;
    d->rebootDownMs = downMs;
    ++d->rebootGeneration;
    d->bump();
}

// Only operations with a result take replies, and the type must match resultTypes. Queued replies
// are used once each in order; a fixed reply answers every call after the queue is empty.
void ReaderEmulator::addReply(const std::string &operation, std::any reply, std::type_index type, bool queued)
{
    auto it = resultTypes().find(operation);
    if (it == resultTypes().end())
        throw std::invalid_argument("ReaderEmulator: " + operation + " has no result");
    if (it->second != type)
        throw std::invalid_argument("ReaderEmulator: wrong result type for " + operation);
    std::lock_guard<std::mutex> lock(d->m);
    if (queued)
        d->queued[operation].push_back(std::move(reply));
    else
        d->fixed[operation] = std::move(reply);
}

// An empty operation name clears every operation's replies.
void ReaderEmulator::clearReplies(const std::string &operation)
{
    std::lock_guard<std::mutex> lock(d->m);
    if (operation.empty()) {
        d->queued.clear();
        d->fixed.clear();
    } else {
        d->queued.erase(operation);
        d->fixed.erase(operation);
    }
}

void ReaderEmulator::setDeviceInfo(const thrift::DeviceInfo &info)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->info = info;
}

// The version is parsed outside the lock; the XML and the version are then replaced together.
void ReaderEmulator::setTemplate(const std::string &xml)
{
    const std::string version = versionOfTemplate(xml);
    std::lock_guard<std::mutex> lock(d->m);
    d->templateXml = xml;
    d->version = version;
}

// Changes only the reported version, so it may disagree with the stored XML.
void ReaderEmulator::setTemplateVersion(const std::string &version)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->version = version;
}

std::string ReaderEmulator::templateXml() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->templateXml;
}

std::string ReaderEmulator::templateVersion() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->version;
}

// An empty function makes the default results NewResultNotReady.
void ReaderEmulator::setImageResultGenerator(std::function<thrift::ResultCollector(int)> generator)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->generator = std::move(generator);
}

// Switching push off, or an autoPushMs of zero or less, stops automatic pushes at once. Negative
// values become 0. Pushes start again only through the handshake.
void ReaderEmulator::setPushMode(bool push, int autoPushMs)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->pushMode = push;
    d->autoPushMs = push ? std::max(0, autoPushMs) : 0;
    if (d->autoPushMs == 0)
        d->pushing = false;
    d->bump();
}

// nextStep reads the steps at each poll, so runs in progress see the new list.
void ReaderEmulator::setAutoLearnSteps(const std::vector<int> &percents)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->steps = percents;
}

void ReaderEmulator::setLearnedParameters(const std::map<int32_t, std::string> &params)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->learned = params;
}

void ReaderEmulator::setPackage(const std::string &bytes)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->package = bytes;
}

void ReaderEmulator::setConfiguration(const std::string &bytes)
{
    std::lock_guard<std::mutex> lock(d->m);
    d->configuration = bytes;
}

std::string ReaderEmulator::package() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->package;
}

std::string ReaderEmulator::configuration() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->configuration;
}

// An empty operation name returns every recorded call.
std::vector<ReceivedCall> ReaderEmulator::calls(const std::string &operation) const
{
    std::lock_guard<std::mutex> lock(d->m);
    if (operation.empty())
        return d->calls;
    std::vector<ReceivedCall> out;
    for (const auto &call : d->calls) {
        if (call.operation == operation)
            out.push_back(call);
    }
    return out;
}

int ReaderEmulator::callCount(const std::string &operation) const
{
    std::lock_guard<std::mutex> lock(d->m);
    if (operation.empty())
        return int(d->calls.size());
    int n = 0;
    for (const auto &call : d->calls)
        n += call.operation == operation;
    return n;
}

// Searches from the newest call, and throws out_of_range when the operation was never called.
ReceivedCall ReaderEmulator::lastCall(const std::string &operation) const
{
    std::lock_guard<std::mutex> lock(d->m);
    for (auto it = d->calls.rbegin(); it != d->calls.rend(); ++it) {
        if (it->operation == operation)
            return *it;
    }
    throw std::out_of_range("ReaderEmulator: no call of " + operation);
}

std::vector<ConnectionRecord> ReaderEmulator::connections() const
{
    std::lock_guard<std::mutex> lock(d->m);
    std::vector<ConnectionRecord> out;
    for (const auto &entry : d->connections)
        out.push_back(entry.second);
    return out;
}

ConnectionRecord ReaderEmulator::connection(int id) const
{
    std::lock_guard<std::mutex> lock(d->m);
    auto it = d->connections.find(id);
    if (it == d->connections.end())
        throw std::out_of_range("ReaderEmulator: no connection " + std::to_string(id));
    return it->second;
}

int ReaderEmulator::acceptedConnections() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return int(d->connections.size());
}

int ReaderEmulator::openConnections() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return int(d->liveSockets.size());
}

// Records of open connections stay, so serve can still mark them closed; their counters are kept.
void ReaderEmulator::clearRecord()
{
    std::lock_guard<std::mutex> lock(d->m);
    d->calls.clear();
    for (auto it = d->connections.begin(); it != d->connections.end();) {
        if (it->second.open)
            ++it;
        else
            it = d->connections.erase(it);
    }
    d->bump();
}

// `changes` is read before the condition is tested, so a change in between ends the next wait at
// once. The condition runs without `m` held, which callCount and similar calls need. On the Qt
// main thread, events are pumped so the program under test can react; waits are sliced to 5 or 20
// ms.
bool ReaderEmulator::waitFor(const std::function<bool()> &condition, int timeoutMs) const
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    QCoreApplication *app = QCoreApplication::instance();
    const bool pumpEvents = app && QThread::currentThread() == app->thread();
    for (;;) {
        std::uint64_t seen = 0;
        {
            std::lock_guard<std::mutex> lock(d->m);
            seen = d->changes;
        }
        if (condition())
            return true;
        const auto now = Clock::now();
        if (now >= deadline)
            return false;
        if (pumpEvents)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Conditions may also depend on state outside the emulator: look again soon.
        const auto slice = std::min(deadline, Clock::now() + std::chrono::milliseconds(pumpEvents ? 5 : 20));
        std::unique_lock<std::mutex> lock(d->m);
        d->changed.wait_until(lock, slice, [&] { return d->changes != seen; });
    }
}

bool ReaderEmulator::waitForCall(const std::string &operation, int count, int timeoutMs) const
{
    return waitFor([&] { return callCount(operation) >= count; }, timeoutMs);
}

bool ReaderEmulator::waitForConnections(int accepted, int timeoutMs) const
{
    return waitFor([&] { return acceptedConnections() >= accepted; }, timeoutMs);
}

// A callbackPort of 0 means port()+1, the odd successor kept free by listenWithFreeSuccessor.
PushOutcome ReaderEmulator::pushImageResult(const thrift::ResultCollector &collector, int callbackPort,
                                            int timeoutMs) const
{
    return test::pushImageResult(callbackPort ? callbackPort : port() + 1, collector, timeoutMs);
}

// `answer` is true whenever the call returned, since GetTimestamp yields only the text.
PushOutcome ReaderEmulator::queryTimestamp(std::string &time, int callbackPort, int timeoutMs) const
{
    PushOutcome outcome;
    try {
        CallbackClient c(callbackPort ? callbackPort : port() + 1, timeoutMs);
        c.client->GetTimestamp(time);
        outcome.delivered = true;
        outcome.answer = true;
    } catch (const std::exception &e) {
        outcome.error = e.what();
    }
    return outcome;
}

int ReaderEmulator::autoPushesDelivered() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return d->autoPushes;
}

// Each pixel is (4x + 2y + 16*seed) & 0xff; for x=1, y=2, seed=3 that is 4 + 4 + 48 = 56. A
// negative size gives no data but keeps the given width and height.
thrift::Image ReaderEmulator::grayImage(int width, int height, int seed)
{
    thrift::Image image;
    image.width = width;
    image.height = height;
    image.format = thrift::Grayscale8;
    image.rawData.resize(size_t(std::max(0, width)) * size_t(std::max(0, height)));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.rawData[size_t(y) * size_t(width) + size_t(x)] = char((x * 4 + y * 2 + seed * 16) & 0xff);
    }
    return image;
}

// Builds a 2D code whose corners come from square, with fixed decoding time and match flag.
thrift::BarcodeResult ReaderEmulator::code(thrift::Symbology2D symbology, const std::string &content, int x, int y,
                                           int size)
{
    thrift::BarcodeResult r;
    r.symbologyType = thrift::k2DSymbology;
    r.__set_symbology2D(symbology);
    r.__set_quadrilateral(square(x, y, size));
    r.__set_codeContent(content);
    r.__set_decodingTimeMs(5);
    r.__set_contentMatched(true);
    return r;
}

// The 1D variant sets symbology1D and the 1D symbology type instead.
thrift::BarcodeResult ReaderEmulator::code(thrift::Symbology1D symbology, const std::string &content, int x, int y,
                                           int size)
{
    thrift::BarcodeResult r;
    r.symbologyType = thrift::k1DSymbology;
    r.__set_symbology1D(symbology);
    r.__set_quadrilateral(square(x, y, size));
    r.__set_codeContent(content);
    r.__set_decodingTimeMs(5);
    r.__set_contentMatched(true);
    return r;
}

// The acquiring time is fixed at 3 ms; the processing time and status are the caller's.
thrift::ImageDecodingResult ReaderEmulator::decodedEntry(const thrift::Image &image,
                                                         const std::vector<thrift::BarcodeResult> &codes,
                                                         thrift::DecodeStatus status, int processTimeMs)
{
    thrift::ImageDecodingResult entry;
    entry.__set_image(image);
    entry.__set_imageResult(codes);
    entry.__set_processTimeMs(processTimeMs);
    entry.__set_imageAcquiringTimeMs(3);
    entry.__set_status(status);
    return entry;
}

// Keys of `entries` become the result groups.
thrift::ResultCollector ReaderEmulator::collector(const std::map<int32_t, thrift::ImageDecodingResult> &entries,
                                                  thrift::ReturnType returnType)
{
    thrift::ResultCollector c;
    c.returnType = returnType;
    c.__set_results(entries);
    return c;
}

// Finds the first start element whose paramId attribute is "1". Inside it, returns the text of the
// first element named value at any depth. The depth count stops the search when the paramId
// element closes. For example, in <p paramId="1"><a/><value>2.3.4</value></p>, <a/> raises the
// depth to 2 and drops it back to 1, and then "2.3.4" is returned. Later paramId elements are
// never examined, and no match gives an empty string.
std::string ReaderEmulator::versionOfTemplate(const std::string &xml)
{
    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement
            || reader.attributes().value(QLatin1String("paramId")) != QLatin1String("1"))
            continue;
        int depth = 1;
        while (!reader.atEnd() && depth > 0) {
            const auto token = reader.readNext();
            if (token == QXmlStreamReader::StartElement) {
                if (reader.name() == QLatin1String("value"))
                    return reader.readElementText(QXmlStreamReader::IncludeChildElements).toStdString();
                ++depth;
            } else if (token == QXmlStreamReader::EndElement) {
                --depth;
            }
        }
        return {};
    }
    return {};
}

} // namespace test

// Generated protocol headers first: they must not see X11's Success or glibc's major/minor.
#include "model/DeviceManagerPimpl.h"

#include "model/DeviceCallback.h"
#include "model/EthernetDevice.h"
#include "model/ImageStore.h"
#include "platform/CrashHandler.h"
#include "protocol/TransportConfig.h"

#include <thrift/TProcessor.h>
#include <thrift/server/TServerFramework.h>
#include <thrift/server/TSimpleServer.h>
#include <thrift/transport/TServerSocket.h>
#include <thrift/transport/TSocket.h>

#include <condition_variable>

namespace model {

using apache::thrift::TException;
using apache::thrift::transport::TTransportException;
using namespace detail;

namespace {

// Lets the thread that starts the callback server learn whether it listens.
class ListenState : public apache::thrift::server::TServerEventHandler
{
public:
    // The Thrift server calls preServe once its socket listens, which tells the waiting starter
    // that the start succeeded.
    void preServe() override { Finish(true, std::string()); }

    // Only the first report counts. When serve() later returns after a stop, its Finish(false, …)
    // is ignored, so a server that listened never turns into a start error.
    void Finish(bool listening, const std::string& error)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_done)
            return;
        m_done = true;
        m_listening = listening;
        m_error = error;
        m_changed.notify_all();
    }

    // Returns the error text, empty once the server listens.
    std::string Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Every exit path of the server thread calls Finish, so this wait ends whether or not the
        // server listened.
        m_changed.wait(lock, [this] { return m_done; });
        return m_listening ? std::string() : m_error;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done = false;
    bool m_listening = false;
    std::string m_error;
};

// A request that the generated processor cannot read (or a handler failure it lets
// through) ends that one connection rather than the server thread.
class GuardedProcessor : public apache::thrift::TProcessor
{
public:
    explicit GuardedProcessor(std::shared_ptr<apache::thrift::TProcessor> inner)
        : m_inner(std::move(inner))
    {
    }

    bool process(std::shared_ptr<apache::thrift::protocol::TProtocol> in,
                 std::shared_ptr<apache::thrift::protocol::TProtocol> out, void* context) override
    {
        // Thrift exceptions pass through unchanged. Other std::exception failures are rewrapped as
        // TException with their text. Anything not derived from std::exception passes through as
        // is.
        try {
            return m_inner->process(std::move(in), std::move(out), context);
        } catch (const TException&) {
            throw;
        } catch (const std::exception& e) {
            throw TException(std::string("callback request failed : ") + e.what());
        }
    }

private:
    std::shared_ptr<apache::thrift::TProcessor> m_inner;
};

// The callback port listens on the host interface, where any machine of the network can
// reach it; only the connected reader may take the one connection the server serves.
class ReaderOnlyServerSocket : public apache::thrift::transport::TServerSocket
{
public:
    ReaderOnlyServerSocket(int port, const QHostAddress& reader)
        : TServerSocket(port)
        , m_reader(reader)
    {
    }
    ReaderOnlyServerSocket(const std::string& address, int port, const QHostAddress& reader)
        : TServerSocket(address, port)
        , m_reader(reader)
    {
    }

protected:
    std::shared_ptr<apache::thrift::transport::TTransport> acceptImpl() override
    {
        // Accepts until the reader itself connects. Each other peer is closed and the loop waits
        // for the next connection. An exception from the accept, for example on a stop, leaves the
        // loop.
        for (;;) {
            std::shared_ptr<apache::thrift::transport::TTransport> client = TServerSocket::acceptImpl();
            const auto socket = std::dynamic_pointer_cast<apache::thrift::transport::TSocket>(client);
            const std::string peer = socket ? socket->getPeerAddress() : std::string();
            // Converting IPv4-mapped addresses lets a peer seen as an IPv4-mapped IPv6 address
            // match the reader's IPv4 address. A non-TSocket client yields an empty peer text.
            if (QHostAddress(QString::fromStdString(peer)).isEqual(m_reader, QHostAddress::ConvertV4MappedToIPv4))
                return client;
            qDebug("callback connection from %s refused: not the reader", peer.c_str());
            try {
                client->close();
            } catch (const std::exception& e) {
                qDebug("%s", e.what());
            }
        }
    }

private:
    const QHostAddress m_reader;
};

} // namespace

// ---------------------------------------------------------------------------------------
// The callback server

void DeviceManager::Pimpl::StartCallbackServer()
{
    const std::shared_ptr<IDevice> current = Device();
    if (!current)
        throw std::logic_error("device is not initialzied");
    const std::shared_ptr<EthernetDevice> ethernet = AsEthernet(current);
    // RpcPort rejects 65535, so the sum stays a valid port. For example, an RPC port of 9090 gives
    // a callback port of 9091.
    const int port = RpcPort(*ethernet) + 1;

    // The previous server must have let go of the port before a new one binds it.
    StopCallbackServer();

    // The handler takes the store pointer as it is now, possibly null. A store set later does not
    // reach a running server.
    auto handler = std::make_shared<DeviceCallback>(store.load());
    auto processor = std::make_shared<GuardedProcessor>(std::make_shared<thrift::DeviceServiceProcessor>(handler));
    const QHostAddress hostInterface = ethernet->GetHostInterfaceIP();
    const QHostAddress reader = ethernet->GetDeviceIpAddress();
    // With no host interface, the socket binds every interface. Otherwise it binds only the host
    // interface's address.
    auto serverSocket = hostInterface.isNull() ? std::make_shared<ReaderOnlyServerSocket>(port, reader)
                                               : std::make_shared<ReaderOnlyServerSocket>(
                                                   hostInterface.toString().toStdString(), port, reader);
    // A connection that stops sending must not hold the one connection served for longer
    // than a call of the session may take.
    serverSocket->setRecvTimeout(owner->GetTimeouts().sessionReceiveMs);
    // TSimpleServer serves one connection at a time on its own thread.
    auto server = std::make_shared<apache::thrift::server::TSimpleServer>(
        processor, serverSocket, thrift::bufferedTransportFactory(), thrift::binaryProtocolFactory());
    auto listenState = std::make_shared<ListenState>();
    server->setServerEventHandler(listenState);

    // The thread holds its own shared pointers to the server and the listen state, so both live as
    // long as the thread needs them.
    std::thread thread([server, listenState] {
        platform::prepareThreadForCrashReports();
        try {
            server->serve();
            listenState->Finish(false, "the callback server did not listen");
        } catch (const std::exception& e) {
            qWarning("Unexpected behavior : %s", e.what());
            listenState->Finish(false, e.what());
        } catch (...) {
            listenState->Finish(false, "the callback server failed");
        }
    });
    // Blocks the caller until the server listens or fails. On failure serve() has already
    // returned, so the join does not wait long.
    const std::string error = listenState->Wait();
    if (!error.empty()) {
        thread.join();
        throw TTransportException(TTransportException::NOT_OPEN,
                                  "callback server on port " + std::to_string(port) + " : " + error);
    }

    // The server is published only once it listens. Until then Handler() and CallbackPort() still
    // return the cleared values.
    std::lock_guard<std::mutex> lock(serverMutex);
    callbackHandler = std::move(handler);
    callbackServer = std::move(server);
    serverThread = std::move(thread);
    callbackPort = port;
}

void DeviceManager::Pimpl::StopCallbackServer()
{
    // Taken out under the lock, then stopped and joined outside it, so callers of Handler() and
    // CallbackPort() are not blocked while the server thread winds down. A second call finds
    // nothing to stop.
    std::shared_ptr<apache::thrift::server::TSimpleServer> server;
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(serverMutex);
        server = std::move(callbackServer);
        thread = std::move(serverThread);
        callbackHandler.reset();
        callbackPort = 0;
    }
    if (server) {
        try {
            server->stop();
        } catch (const std::exception& e) {
            qDebug("%s", e.what());
        }
    }
    if (thread.joinable())
        thread.join();
}

std::shared_ptr<DeviceCallback> DeviceManager::Pimpl::Handler() const
{
    std::lock_guard<std::mutex> lock(serverMutex);
    return callbackHandler;
}

IImageStore* DeviceManager::Pimpl::Store() const
{
    // The chosen store wins, then the program's default store. With neither, a logic_error is
    // thrown, which the poll handlers' callers catch and log.
    if (IImageStore* chosen = store.load())
        return chosen;
    if (IImageStore* program = IImageStore::Default())
        return program;
    throw std::logic_error("no image store");
}

int DeviceManager::Pimpl::CallbackPort() const
{
    std::lock_guard<std::mutex> lock(serverMutex);
    return callbackPort;
}

} // namespace model

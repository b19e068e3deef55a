// reader-emulator: serves a healthy barcode reader so the program can be run against it by
// hand. Run it inside a network namespace, e.g. /work/shared/tools/isolated.
//
//   reader-emulator [--port 8848] [--listen 127.0.0.1] [--template FILE] [--image 640x480]
//                   [--every MS] [--push MS] [--reboot MS] [--slow OPERATION=MS]
//                   [--fail OPERATION=KIND] [--fail-on-usr1 OPERATION=KIND]
//
// --every: a new image result at most every MS in poll mode (NewResultNotReady between).
// --push:  answer the trigger-mode handshake with push mode and push a result every MS to
//          127.0.0.1 on the port after the reader's.
// --reboot: after an acknowledged upload or factory reset, drop every connection and refuse
//          new ones for MS, as a rebooting reader does (0: never reboot).
// --fail:   answer OPERATION with a fault from the start, as OPERATION=KIND; KIND is
//          exception (the call is refused), silent (never answered) or drop (the connection
//          is closed instead of an answer).
// --fail-on-usr1: the same, but only from the first SIGUSR1 on (GetJobTemplateVersion=drop
//          lets a connected program lose its heartbeat on demand).
// Each call received is printed; SIGINT or SIGTERM ends it.

#include "tests/support/ReaderEmulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <vector>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("reader-emulator");
    QCommandLineParser parser;
    parser.setApplicationDescription("Serves an emulated barcode reader (device service, binary protocol).");
    parser.addHelpOption();
    parser.addOptions({
        {"port", "RPC port to listen on.", "port", "8848"},
        {"listen", "Address to listen on.", "address", "127.0.0.1"},
        {"template", "Job template XML to serve.", "file"},
        {"image", "Size of generated images, WxH.", "size", "640x480"},
        {"every", "Poll mode: a new result at most every MS.", "ms", "200"},
        {"push", "Push mode: push a result every MS.", "ms", "0"},
        {"reboot", "Reboot for MS after an acknowledged upload or reset.", "ms", "0"},
        {"learned", "Auto-learn result, as ID=VALUE;ID=VALUE...", "list"},
        {"slow", "Answer OPERATION only after MS, as OPERATION=MS.", "delay"},
        {"fail", "Answer OPERATION with a fault, as OPERATION=exception|silent|drop.", "fault"},
        {"fail-on-usr1", "As --fail, from the first SIGUSR1 on.", "fault"},
    });
    parser.process(app);

    struct NamedFault
    {
        std::string operation;
        test::Fault fault;
    };
    const auto readFaults = [&parser](const QString& option, std::vector<NamedFault>& out) {
        const std::map<QString, test::Fault> kinds{{"exception", test::Fault::ExceptionReply},
                                                   {"silent", test::Fault::Silent},
                                                   {"drop", test::Fault::Drop}};
        for (const QString& entry : parser.values(option)) {
            const int equals = entry.indexOf('=');
            const auto kind = kinds.find(entry.mid(equals + 1));
            if (equals <= 0 || kind == kinds.end()) {
                std::fprintf(stderr, "bad fault %s\n", qPrintable(entry));
                return false;
            }
            out.push_back({entry.left(equals).toStdString(), kind->second});
        }
        return true;
    };
    std::vector<NamedFault> faults;
    std::vector<NamedFault> faultsOnSignal;
    if (!readFaults("fail", faults) || !readFaults("fail-on-usr1", faultsOnSignal))
        return 2;

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr); // before any thread starts

    test::ReaderEmulator emulator;
    if (parser.isSet("template")) {
        QFile file(parser.value("template"));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
            return 2;
        }
        emulator.setTemplate(file.readAll().toStdString());
    }
    if (parser.isSet("learned")) {
        std::map<int32_t, std::string> learned;
        for (const QString &entry : parser.value("learned").split(';', Qt::SkipEmptyParts)) {
            const int equals = entry.indexOf('=');
            bool number = false;
            const int id = entry.left(equals).toInt(&number);
            if (equals < 0 || !number) {
                std::fprintf(stderr, "bad learned entry %s\n", qPrintable(entry));
                return 2;
            }
            learned[id] = entry.mid(equals + 1).toStdString();
        }
        emulator.setLearnedParameters(learned);
    }
    for (const QString &slow : parser.values("slow")) {
        const int equals = slow.indexOf('=');
        const int ms = slow.mid(equals + 1).toInt();
        if (equals <= 0 || ms <= 0) {
            std::fprintf(stderr, "bad delay %s\n", qPrintable(slow));
            return 2;
        }
        emulator.setFault(slow.left(equals).toStdString(), test::Fault::Delay, ms);
    }
    for (const NamedFault& named : faults)
        emulator.setFault(named.operation, named.fault);
    const QStringList size = parser.value("image").split('x');
    const int width = size.value(0).toInt();
    const int height = size.value(1).toInt();
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
        std::fprintf(stderr, "bad image size %s\n", qPrintable(parser.value("image")));
        return 2;
    }
    const auto every = std::chrono::milliseconds(parser.value("every").toInt());
    auto last = std::make_shared<std::chrono::steady_clock::time_point>();
    auto lastMutex = std::make_shared<std::mutex>();
    emulator.setImageResultGenerator([=](int seq) {
        {
            std::lock_guard<std::mutex> lock(*lastMutex);
            const auto now = std::chrono::steady_clock::now();
            if (now - *last < every)
                return test::ReaderEmulator::collector({}, thrift::NewResultNotReady);
            *last = now;
        }
        using E = test::ReaderEmulator;
        const int x = (seq * 37) % std::max(1, width - 80);
        return E::collector({{E::kDefaultGroup, E::decodedEntry(E::grayImage(width, height, seq),
                                                                {E::code(thrift::QR, "EMU-" + std::to_string(seq), x,
                                                                         height / 3, 60)})}});
    });
    const int pushMs = parser.value("push").toInt();
    emulator.setPushMode(pushMs > 0, pushMs);
    if (const int rebootMs = parser.value("reboot").toInt(); rebootMs > 0)
        emulator.setRebootAfterUpdate(200, rebootMs);
    emulator.setListenAddress(parser.value("listen").toStdString());
    try {
        emulator.start(parser.value("port").toInt());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "cannot listen: %s\n", e.what());
        return 1;
    }
    std::printf("reader-emulator: serving on %s:%d, template version %s\n", qPrintable(parser.value("listen")),
                emulator.port(), emulator.templateVersion().c_str());
    std::fflush(stdout);

    size_t printed = 0;
    const timespec tick{0, 200 * 1000 * 1000};
    for (;;) {
        const int signal = sigtimedwait(&stopSignals, nullptr, &tick);
        if (signal == SIGINT || signal == SIGTERM)
            break;
        if (signal == SIGUSR1) {
            for (const NamedFault& named : faultsOnSignal)
                emulator.setFault(named.operation, named.fault);
            std::printf("reader-emulator: faults on SIGUSR1 set\n");
        }
        const auto calls = emulator.calls();
        for (; printed < calls.size(); ++printed) {
            const auto &call = calls[printed];
            std::printf("[%d] %s(%s)\n", call.connection, call.operation.c_str(), call.arguments.c_str());
        }
        std::fflush(stdout);
        if (printed > 1000) { // keep the record small; a few lines may go unprinted
            emulator.clearRecord();
            printed = 0;
        }
    }
    emulator.stop();
    std::printf("reader-emulator: stopped after %d connections\n", emulator.acceptedConnections());
    return 0;
}

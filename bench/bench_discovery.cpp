// Discovery figures:
//  1. find answers read per second (well-formed, malformed and both mixed), against only
//     splitting the same datagrams at ";" in the same run;
//  2. the time from the first find request to Signal_FindDevicesFinished with 50 readers
//     answering, beside the search window, and how soon all answers and their pings were in.
//
// The second runs real sockets, so the program first moves itself into a network namespace of its
// own and puts the readers into another one (needs root): nothing leaves this machine.
//
// Usage: bench_discovery [window-ms]   (default 5000, the program's own window)

#include "model/DeviceDiscoveryManager.h"
#include "model/DiscoveryDatagram.h"
#include "model/EthernetDevice.h"

#include "NetLab.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using model::discovery::AnswerCheck;

QByteArray goodAnswer(int i)
{
    return QStringLiteral("QuillomarBeck;DiscoveryDeviceRespond;UseDhcp=false;DeviceIP=10.20.%1.%2;"
                          "SubnetMask=255.255.0.0;GatewayAddress=10.20.0.1;DnsAddress=10.20.0.2;"
                          "DnsBackupAddress=10.20.0.3;SerialNumber=SN%3;MACAddress=00:1A:2B:3C:%4:%5;"
                          "BroadCastAddress=10.20.255.255;Status=%6;Master=;")
        .arg(i / 250)
        .arg(i % 250 + 1)
        .arg(i, 6, 10, QChar('0'))
        .arg(i / 256 % 256, 2, 16, QChar('0'))
        .arg(i % 256, 2, 16, QChar('0'))
        .arg(i % 7 == 0 ? "Busy" : "Idle")
        .toLatin1();
}

std::vector<QByteArray> malformedAnswers(int count)
{
    // The fixed seed makes the random datagrams the same on every run, so runs stay comparable.
    QRandomGenerator random(7);
    std::vector<QByteArray> datagrams;
    for (int i = 0; i < count; ++i) {
        QByteArray datagram = goodAnswer(i);
        // Cycles five kinds of damage by i%5, so 500 datagrams hold 100 of each kind.
        switch (i % 5) {
        case 0:
            datagram.replace("Master=;", "");
            break; // a key missing
        case 1:
            datagram.remove(0, 14);
            break; // no prefix
        case 2:
            datagram.replace("DeviceIP=", "DeviceIP=-f ");
            break; // no address
        case 3: {  // binary
            // Resizing to 200 and then overwriting every byte leaves nothing of the answer behind.
            datagram.resize(200);
            for (char& c : datagram)
                c = char(random.bounded(256));
            break;
        }
        default:
            // The well-formed answer is followed by 4096 extra separators, which makes a long
            // datagram for the reader to walk.
            datagram += QByteArray(4096, ';');
            datagram.replace("Status=", "Status=");
            break;
        }
        datagrams.push_back(datagram);
    }
    return datagrams;
}

struct Rate
{
    double perSecond = 0;
    double megabytesPerSecond = 0;
};

// Repeats whole passes over the set until at least one second has passed, checking the clock only
// between passes. For example, 1000 datagrams over 3000 rounds in 1.5 s gives 2,000,000 per
// second. MB/s uses the byte total of one pass times the rounds.
Rate measure(const std::vector<QByteArray>& datagrams, const std::function<int(const QByteArray&)>& read)
{
    long bytes = 0;
    for (const QByteArray& d : datagrams)
        bytes += d.size();
    // Every result is added into a volatile, so the compiler cannot drop the read calls.
    volatile int sink = 0;
    long rounds = 0;
    const auto start = Clock::now();
    double seconds = 0;
    do {
        for (const QByteArray& d : datagrams)
            sink = sink + read(d);
        ++rounds;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (seconds < 1.0);
    Rate rate;
    rate.perSecond = double(rounds) * double(datagrams.size()) / seconds;
    rate.megabytesPerSecond = double(rounds) * double(bytes) / seconds / 1e6;
    return rate;
}

void parsingFigures()
{
    std::vector<QByteArray> good;
    for (int i = 0; i < 500; ++i)
        good.push_back(goodAnswer(i));
    const std::vector<QByteArray> bad = malformedAnswers(500);
    std::vector<QByteArray> mixed;
    // Interleaves the two sets one to one, so the mixed set has 1000 datagrams.
    for (size_t i = 0; i < good.size(); ++i) {
        mixed.push_back(good[i]);
        mixed.push_back(bad[i]);
    }

    auto readAnswer = [](const QByteArray& d) {
        model::discovery::FindAnswer answer;
        // Returns 1 only for Accepted, so both readers return an int that measure can sum.
        return int(model::discovery::ReadFindAnswer(d, answer) == AnswerCheck::Accepted);
    };
    auto splitOnly = [](const QByteArray& d) { return int(d.split(';').size()); };

    std::printf("find answers read (ReadFindAnswer) against splitting the same bytes at ';'\n");
    std::printf("%-12s %14s %10s %14s %8s\n", "datagrams", "answers/s", "MB/s", "split/s", "ratio");
    const struct
    {
        const char* name;
        const std::vector<QByteArray>* set;
    } sets[] = {{"well-formed", &good}, {"malformed", &bad}, {"mixed 1:1", &mixed}};
    for (const auto& set : sets) {
        const Rate read = measure(*set.set, readAnswer);
        const Rate split = measure(*set.set, splitOnly);
        // The ratio is split rate over read rate: 2.00 means reading an answer costs twice as much
        // as splitting it.
        std::printf("%-12s %14.0f %10.1f %14.0f %8.2f\n", set.name, read.perSecond, read.megabytesPerSecond,
                    split.perSecond, split.perSecond / read.perSecond);
    }
}

int searchFigures(int windowMs)
{
    test::NetLab lab;
    QStringList cidrs;
    QJsonArray replies;
    const int readers = 50;
    for (int i = 0; i < readers; ++i) {
        const QString address = QStringLiteral("10.20.0.%1").arg(10 + i);
        cidrs << address + "/16";
        QByteArray answer = goodAnswer(i);
        // goodAnswer(i) names 10.20.0.(i+1), so the DeviceIP field is rewritten to the address the
        // reply is sent from.
        answer.replace(QStringLiteral("DeviceIP=10.20.%1.%2;").arg(i / 250).arg(i % 250 + 1).toLatin1(),
                       ("DeviceIP=" + address + ";").toLatin1());
        replies.append(QJsonObject{{"text", QString::fromLatin1(answer)}, {"from", address}});
    }
    const int reader = lab.AddReader("vpa", "10.20.0.1/16", "rda", cidrs);
    // AddReader gives a negative index on failure; the responder is given the replies as JSON
    // under "find".
    if (reader < 0
        || !lab.StartResponder(reader,
                               QJsonDocument(QJsonObject{{"find", QJsonObject{{"replies", replies}}}}).toJson())) {
        std::fprintf(stderr, "could not set up the readers: %s\n", qPrintable(lab.LastError()));
        return 1;
    }

    model::DeviceDiscoveryManager manager;
    model::DiscoveryTimings timings;
    timings.searchWindowMs = windowMs;
    manager.SetTimings(timings);

    QElapsedTimer clock;
    qint64 firstAnswered = -1;
    qint64 allAnswered = -1;
    qint64 allPinged = -1;
    qint64 finishedAt = -1;
    QTimer watch;
    // Checks the found devices every 1 ms and records the first answer, all 50 answers, and when
    // all pings were answered. It quits only once both the finish time and the all-pinged time are
    // known.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto& found = manager.GetFoundDevices();
        if (firstAnswered < 0 && !found.empty())
            firstAnswered = clock.elapsed();
        if (allAnswered < 0 && int(found.size()) == readers)
            allAnswered = clock.elapsed();
        if (allPinged < 0 && int(found.size()) == readers) {
            int answered = 0;
            for (const auto& entry : found)
                answered += entry.second->pingsAnswered;
            // All pings are in when the pingsAnswered counts add up to 50 readers × 5 = 250.
            if (answered == readers * 5)
                allPinged = clock.elapsed();
        }
        if (finishedAt >= 0 && allPinged >= 0)
            QCoreApplication::quit();
    });
    QObject::connect(&manager, &model::DeviceDiscoveryManager::Signal_FindDevicesFinished,
                     [&] { finishedAt = clock.elapsed(); });
    // A limit of the window plus 20 s ends the loop if the signal or the pings never come; any
    // time never reached then prints as -1.
    QTimer::singleShot(windowMs + 20000, &QCoreApplication::quit);

    watch.start(1);
    // The clock starts just before FindDevices, so every figure counts from the first request.
    clock.start();
    manager.FindDevices(false);
    QCoreApplication::exec();

    const auto received = lab.Received(reader);
    std::printf("\nsearch with %d readers answering (one veth link, real sockets)\n", readers);
    std::printf("  requests heard by the readers:   %d\n", int(received.size()));
    if (!received.isEmpty())
        std::printf("  first request heard after:       %.0f ms\n",
                    received.first().time * 1000.0 - double(clock.msecsSinceReference()));
    std::printf("  readers found:                   %d\n", int(manager.GetFoundDevices().size()));
    std::printf("  first answer in after:           %lld ms\n", firstAnswered);
    std::printf("  all %d answers in after:         %lld ms\n", readers, allAnswered);
    std::printf("  all %d pings answered after:    %lld ms\n", readers * 5, allPinged);
    std::printf("  first request -> finished:       %lld ms   (window %d ms, overhead %lld ms)\n", finishedAt, windowMs,
                finishedAt - windowMs);
    return finishedAt >= 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QString reason;
    // This runs before the application object is made. On failure, reason says why and only the
    // parsing figures run.
    const bool isolated = test::EnterPrivateNetworkNamespace(&reason);
    QCoreApplication app(argc, argv);
    // A window below 100 ms, or an argument that is not a number (atoi gives 0), becomes 100 ms.
    const int windowMs = argc > 1 ? std::max(100, std::atoi(argv[1])) : 5000;

    parsingFigures();
    if (!isolated) {
        std::printf("\nsearch figures skipped: %s\n", qPrintable(reason));
        return 0;
    }
    // The discovery log would dominate the timings.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        // Only warnings and more serious messages are printed.
        if (type >= QtWarningMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    return searchFigures(windowMs);
}

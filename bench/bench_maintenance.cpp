// A 32 MiB firmware package downloaded and saved, then loaded and uploaded, through the
// busy runner, the device manager and the program's file code, against a bare Thrift client
// with QFile on the same reader emulator in the same run. Prints MiB/s and the ratios.
//
//   bench_maintenance [rounds, default 3]
//
// Opens connections on 127.0.0.1 only; run it in a network namespace, e.g.
//   unshare --net -- sh -c 'ip link set lo up && QT_QPA_PLATFORM=offscreen exec build/bench/bench_maintenance'

#include "tests/support/ReaderEmulator.h" // first: generated protocol headers

#include "model/DeviceManager.h"
#include "model/EthernetDevice.h"
#include "model/TaskManager.h"
#include "model/ThreadManager.h"
#include "protocol/TransportConfig.h"
#include "tests/support/ThriftTestUtil.h"
#include "view/BusyRunner.h"
#include "view/FileTransfer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <random>

namespace {

// 32 MiB is 33,554,432 bytes. The emulator serves a package of this size, and each round moves it
// twice, down and up.
constexpr int kPackageBytes = 32 * 1024 * 1024;
constexpr double kMiB = 1024.0 * 1024.0;

struct Rates
{
    double download = 0; // MiB/s, transfer and save
    double upload = 0;   // MiB/s, load and transfer
};

// Turns the milliseconds of one 32 MiB transfer into a rate. For example, 500 ms gives 32 / 0.5 =
// 64 MiB/s. Times under 1 ms count as 1 ms, so a zero reading prints 32,000 MiB/s instead of
// dividing by zero.
double mibPerSecond(qint64 ms)
{
    return kPackageBytes / kMiB / (double(qMax<qint64>(ms, 1)) / 1000.0);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // A non-numeric, zero or negative argument parses to at most zero and is raised to one round.
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 3;

    std::string package(size_t(kPackageBytes), '\0');
    // The fixed seed makes the package the same bytes on every run, so rates from separate runs
    // compare.
    std::mt19937 generator(7);
    for (char& byte : package)
        byte = char(generator());

    test::ReaderEmulator emulator;
    emulator.setPackage(package);
    emulator.start();

    // Both saved copies live in this directory and are removed with it when main returns.
    QTemporaryDir dir;
    const QString programFile = dir.path() + "/program.package";
    const QString bareFile = dir.path() + "/bare.package";

    // The program's path: a session of the device manager and the busy runner.
    model::TaskManager::Instance();
    model::ThreadManager registry;
    model::DeviceManager manager(&registry);
    // An hour between heartbeats keeps that periodic job out of any run shorter than an hour.
    manager.SetJobPeriod(model::kHeartBeatJob, 3600 * 1000);
    auto device = std::make_shared<model::EthernetDevice>();
    device->SetDeviceAddress("127.0.0.1", emulator.port());
    device->SetNetworkConfiguration(false, "127.0.0.1", "255.0.0.0", "", "", "");
    // Without a session neither path can be measured, so the bench stops before the work thread is
    // started.
    if (!manager.Init(device)) {
        std::fprintf(stderr, "could not connect to the emulator\n");
        return 1;
    }
    QThread workThread;
    workThread.start();
    QWidget parent;
    view::BusyRunner runner(&parent, &workThread);
    // The transfer lambdas call through this interface pointer rather than through the concrete
    // manager.
    model::IDeviceCommunicationAPI* api = &manager;

    auto program = [&]() -> Rates {
        Rates rates;
        QElapsedTimer clock;
        clock.start();
        // The buffer is held by a shared_ptr captured by value, so it outlives the lambda wherever
        // runTransfer runs it.
        auto bytes = std::make_shared<std::string>();
        const bool got = runner.runTransfer(
            &manager, &model::DeviceManager::Signal_DataTransferFinished,
            [api, bytes] { api->GetDevicePakcage(*bytes); }, QStringLiteral("down"));
        // By short-circuit order, the file is written only when the transfer succeeded and
        // returned exactly the package size. A failure only prints, and the round's rate is still
        // recorded.
        if (!got || bytes->size() != package.size() || !view::writeWholeFile(programFile, *bytes))
            std::fprintf(stderr, "program download failed\n");
        // The download time covers both the transfer and the save to disk.
        rates.download = mibPerSecond(clock.elapsed());

        clock.restart();
        auto loaded = std::make_shared<std::string>();
        // The load is capped at thrift::kMaxMessageSize bytes. A failed load only prints, and the
        // upload still runs.
        if (!view::readWholeFile(programFile, *loaded, thrift::kMaxMessageSize))
            std::fprintf(stderr, "program load failed\n");
        const bool sent = runner.runTransfer(
            &manager, &model::DeviceManager::Signal_DataTransferFinished,
            [api, loaded] { api->SetDevicePakcage(*loaded); }, QStringLiteral("up"));
        if (!sent)
            std::fprintf(stderr, "program upload failed\n");
        rates.upload = mibPerSecond(clock.elapsed());
        return rates;
    };

    auto bare = [&]() -> Rates {
        Rates rates;
        // A fresh client connects for every call of this lambda, warm-up included.
        test::LoopbackClient client(emulator.port(), 60000);
        QElapsedTimer clock;
        clock.start();
        thrift::PackageType reply;
        client.client->BackupPackage(reply);
        {
            // The block ends the QFile before the clock is read, so closing the saved file falls
            // inside the download time.
            QFile file(bareFile);
            if (!file.open(QIODevice::WriteOnly)
                || file.write(reply.pack.data(), qint64(reply.pack.size())) != qint64(reply.pack.size()))
                std::fprintf(stderr, "bare save failed\n");
        }
        rates.download = mibPerSecond(clock.elapsed());

        clock.restart();
        thrift::PackageType request;
        {
            QFile file(bareFile);
            if (!file.open(QIODevice::ReadOnly))
                std::fprintf(stderr, "bare load failed\n");
            const QByteArray content = file.readAll();
            request.pack.assign(content.constData(), size_t(content.size()));
        }
        // The bare upload reports success through its returned status rather than through a
        // finished signal.
        if (client.client->UploadPackage(request) != thrift::Success)
            std::fprintf(stderr, "bare upload failed\n");
        rates.upload = mibPerSecond(clock.elapsed());
        return rates;
    };

    // The warm-up results are discarded.
    program(); // warm-up of both paths
    bare();
    // Every rate starts at zero, and qMax keeps the fastest round of each path and direction.
    Rates best{}, bestBare{};
    for (int i = 0; i < rounds; ++i) {
        const Rates p = program();
        const Rates b = bare();
        best.download = qMax(best.download, p.download);
        best.upload = qMax(best.upload, p.upload);
        bestBare.download = qMax(bestBare.download, b.download);
        bestBare.upload = qMax(bestBare.upload, b.upload);
    }

    std::printf("32 MiB package, best of %d rounds\n", rounds);
    // The ratio is program over bare. For example, 180 against 200 MiB/s prints 0.90, so a value
    // below 1 means the program's path is slower.
    std::printf("  download + save   program %7.1f MiB/s   bare %7.1f MiB/s   ratio %.2f\n", best.download,
                bestBare.download, best.download / bestBare.download);
    std::printf("  load + upload     program %7.1f MiB/s   bare %7.1f MiB/s   ratio %.2f\n", best.upload,
                bestBare.upload, best.upload / bestBare.upload);

    // The manager stops its session while the work thread and the emulator still run. The thread
    // is then joined before the emulator stops.
    manager.Stop();
    workThread.quit();
    workThread.wait();
    emulator.stop();
    return 0;
}

// Images per second through the whole polled path (reader emulator on loopback ->
// GetImageAndResult -> conversion -> image store -> Signal_ImageReady) for 5-megapixel
// Grayscale8 pictures, against a bare Thrift client reading the same replies in the same
// run; then the CPU that the 10 ms poll costs while the reader has no new image.
//
//   bench_devicepath [seconds per measurement, default 3]
//
// Opens connections on 127.0.0.1 only; run it in a network namespace, e.g.
//   unshare --net -- sh -c 'ip link set lo up && exec build/bench/bench_devicepath'

#include "tests/support/ReaderEmulator.h" // first: generated protocol headers

#include "model/DeviceManager.h"
#include "model/EthernetDevice.h"
#include "model/InvokeInThread.h"
#include "model/TaskManager.h"
#include "model/ThreadJobInfo.h"
#include "model/ThreadManager.h"
#include "tests/support/ThriftTestUtil.h"
#include "view/task/LineEditEx.h"
#include "view/task/SettingGroupManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <future>
#include <memory>
#include <vector>

namespace {

using test::ReaderEmulator;

constexpr int kWidth = 2592;
constexpr int kHeight = 1944; // 5,038,848 pixels

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU time of the calling thread.
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The CPU time a collector job's thread has used so far, read in that thread.
double jobThreadCpuSeconds(model::ThreadJobInfo* job)
{
    auto result = std::make_shared<std::promise<double>>();
    std::future<double> value = result->get_future();
    helper::InvokeInThread(job->Thread(), [result] { result->set_value(threadCpuSeconds()); });
    return value.get();
}

void runEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

std::shared_ptr<model::EthernetDevice> deviceOf(int port)
{
    auto device = std::make_shared<model::EthernetDevice>();
    device->SetDeviceAddress("127.0.0.1", port);
    device->SetNetworkConfiguration(false, "127.0.0.1", "255.0.0.0", "", "", "");
    return device;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        // The idle poll warns on every "no new result" answer by design.
        if (type >= QtCriticalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    const int seconds = argc > 1 ? std::max(1, std::min(30, std::atoi(argv[1]))) : 3;
    model::TaskManager::Instance();

    // One reply, served for every call of both paths.
    const thrift::ResultCollector reply = ReaderEmulator::collector(
        {{ReaderEmulator::kDefaultGroup,
          ReaderEmulator::decodedEntry(ReaderEmulator::grayImage(kWidth, kHeight, 1),
                                       {ReaderEmulator::code(thrift::QR, "BENCH", 100, 100, 60)})}});
    ReaderEmulator emulator;
    emulator.setImageResultGenerator([&reply](int) { return reply; });
    emulator.start();

    // The image store with the group the results belong to.
    std::vector<std::unique_ptr<view::LineEditEx>> fields;
    auto makeFields = [&fields] {
        std::vector<QLineEdit*> edits;
        for (int i = 0; i < 4; ++i) {
            fields.push_back(std::make_unique<view::LineEditEx>());
            fields.back()->setText(QString::number(i < 2 ? 0 : 640));
            edits.push_back(fields.back().get());
        }
        return edits;
    };
    view::SettingGroupManager* store = view::SettingGroupManager::Instance();
    store->AddGroup(new ImageSettingGroup(true, 1200000, makeFields()));
    store->AddGroup(new ImageSettingGroup(true, ReaderEmulator::kDefaultGroup, makeFields()));

    // Bare client: the same replies, read and decoded by the generated client alone.
    double bareRate = 0;
    {
        test::LoopbackClient client(emulator.port());
        thrift::ResultCollector received;
        client.client->GetImageAndResult(received, 0); // warm-up
        int count = 0;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < seconds * 1000) {
            client.client->GetImageAndResult(received, 0);
            ++count;
        }
        bareRate = count * 1000.0 / double(clock.elapsed());
    }

    // The whole polled path of the device manager.
    model::ThreadManager registry;
    double pathRate = 0;
    double capacityRate = 0;
    double idleJobCpu = 0;
    double idleProcessCpu = 0;
    int idlePolls = 0;
    {
        model::DeviceManager manager(&registry);
        manager.SetJobPeriod(model::kHeartBeatJob, 3600 * 1000);
        if (!manager.Init(deviceOf(emulator.port()))) {
            std::fprintf(stderr, "could not connect to the emulator\n");
            return 1;
        }
        std::atomic<int> ready{0};
        QObject::connect(
            &manager, &model::DeviceManager::Signal_ImageReady, &manager, [&ready](int, bool, bool) { ++ready; },
            Qt::DirectConnection);

        QElapsedTimer clock;
        auto measure = [&] {
            manager.StartImageRecordCycle();
            runEventLoopFor(500); // warm-up
            const int before = ready.load();
            clock.restart();
            runEventLoopFor(seconds * 1000);
            const double rate = (ready.load() - before) * 1000.0 / double(clock.elapsed());
            manager.StopImageRecordCycle();
            runEventLoopFor(200);
            return rate;
        };
        pathRate = measure();
        // The same path with the poll period out of the way: what one poll costs.
        manager.SetJobPeriod(model::kImageResultsJob, 1);
        capacityRate = measure();
        manager.SetJobPeriod(model::kImageResultsJob, 10);

        // Idle: the reader has no new image; every 10 ms a poll (and its statistics) still runs.
        emulator.setImageResultGenerator(nullptr);
        model::ThreadJobInfo* job = registry.Job(model::kImageResultsJob);
        manager.StartImageRecordCycle();
        runEventLoopFor(300);
        const int pollsBefore = emulator.callCount("GetImageAndResult");
        const double jobBefore = jobThreadCpuSeconds(job);
        const double processBefore = processCpuSeconds();
        clock.restart();
        runEventLoopFor(seconds * 1000);
        const double elapsed = double(clock.elapsed()) / 1000.0;
        idleJobCpu = (jobThreadCpuSeconds(job) - jobBefore) / elapsed;
        idleProcessCpu = (processCpuSeconds() - processBefore) / elapsed;
        idlePolls = emulator.callCount("GetImageAndResult") - pollsBefore;
        manager.StopImageRecordCycle();
        runEventLoopFor(200);
        manager.Stop();
    }
    emulator.stop();

    std::printf("5-megapixel Grayscale8 results over loopback, %d s per measurement\n", seconds);
    std::printf("  bare Thrift client (GetImageAndResult only):   %7.1f images/s\n", bareRate);
    std::printf("  polled path (poll, statistics, conversion, image store, Signal_ImageReady):\n");
    std::printf("    at the 10 ms poll period:                    %7.1f images/s  ratio %.2f\n", pathRate,
                bareRate > 0 ? pathRate / bareRate : 0.0);
    std::printf("    at a 1 ms poll period (path capacity):       %7.1f images/s  ratio %.2f\n", capacityRate,
                bareRate > 0 ? capacityRate / bareRate : 0.0);
    std::printf("  goals: polled path at the period's 100 images/s: %.2f (goal >= 0.95); "
                "bare client against the period: %.1f x (goal >= 4)\n",
                pathRate / 100.0, bareRate / 100.0);
    std::printf("  goal: path capacity against the bare client: %.2f (goal >= 0.5)\n",
                bareRate > 0 ? capacityRate / bareRate : 0.0);
    std::printf("Idle 10 ms poll (reader answers NewResultNotReady): %.1f polls/s\n", idlePolls / double(seconds));
    std::printf("  collector job thread CPU:                      %7.2f %% of one core\n", idleJobCpu * 100);
    std::printf("  whole process CPU (includes the emulator):     %7.2f %% of one core\n", idleProcessCpu * 100);
    return 0;
}

// The live view under load: the real main window (offscreen) on a device page with a
// 2592 x 1944 image window, while the reader emulator delivers a fresh 5-megapixel result
// with three codes on every 10 ms poll, then pushes one every 10 ms. Prints, measured in the
// same run: images the view drew per second against Signal_ImageReady emitted, how late a
// 10 ms GUI timer fires while live against idle (median and 99th percentile), and the time
// from the cycle's stop to the last drawn image, and the GUI thread's CPU time per shown
// result. Auto-save is on ("all images"). Then the same with 640 x 480 results with two codes
// polled every 10 ms: results received against pictures saved. Never fails on a figure.
//
//   bench_liveview [seconds per measurement, default 3]
//   bench_liveview --shift MINUTES
//
// --shift: only the 640 x 480 cycle at 100 results/s (auto-save off) for MINUTES, printing
// the resident memory every 30 s; it should stay flat after the first minute.
//
// Opens connections on 127.0.0.1 only; run it in a network namespace, e.g.
//   unshare --net -- sh -c 'ip link set lo up && exec build/bench/bench_liveview'

#include "tests/support/ReaderEmulator.h" // first: generated protocol headers

#include "model/DeviceDiscoveryManager.h"
#include "model/DeviceManager.h"
#include "model/EthernetDevice.h"
#include "model/TaskManager.h"
#include "model/TaskRunner.h"
#include "view/Mainform.h"
#include "view/ImageSaveQueue.h"
#include "view/MainformPimpl.h"
#include "view/imageview/GraphicsPixmapItemExBig.h"
#include "view/imageview/GraphicsViewEx.h"

#include "ui_MainWindow.h"

#include "FixtureSettingsBuilder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using test::ReaderEmulator;

void runEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Lateness
{
    double median = 0;
    double p99 = 0;
};

// How late a 10 ms GUI timer fires over `ms` of event processing.
Lateness timerLateness(int ms)
{
    std::vector<double> late;
    QElapsedTimer clock;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(10);
    qint64 last = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        late.push_back(std::max(0.0, double(now - last) / 1e6 - 10.0));
        last = now;
    });
    clock.start();
    timer.start();
    runEventLoopFor(ms);
    timer.stop();
    Lateness result;
    if (late.empty())
        return result;
    std::sort(late.begin(), late.end());
    result.median = late[late.size() / 2];
    result.p99 = late[std::min(late.size() - 1, late.size() * 99 / 100)];
    return result;
}

// CPU time of the calling thread, in milliseconds.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Resident memory of this process, in MB.
double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Heap memory in use (allocated and not freed), in MB.
double heapInUseMb()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

int filesIn(const QString& folder)
{
    return int(QDir(folder).entryList(QDir::Files).size());
}

// Counts the view's paints that show a picture not painted before.
class DrawCounter : public QObject
{
public:
    DrawCounter(const GraphicsPixmapItemExBig* item, std::function<void()> onNewPicture)
        : m_item(item)
        , m_onNewPicture(std::move(onNewPicture))
    {
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            const qint64 key = m_item->shownImage().cacheKey();
            if (key != m_lastKey && !m_item->shownImage().isNull()) {
                m_lastKey = key;
                m_onNewPicture();
            }
        }
        return false;
    }

private:
    const GraphicsPixmapItemExBig* m_item;
    std::function<void()> m_onNewPicture;
    qint64 m_lastKey = 0;
};

double ratio(double a, double b)
{
    return b > 0 ? a / b : 0.0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type >= QtCriticalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    const bool shift = argc > 2 && std::strcmp(argv[1], "--shift") == 0;
    const int shiftMinutes = shift ? std::max(1, std::min(600, std::atoi(argv[2]))) : 0;
    const int seconds = argc > 1 && !shift ? std::max(1, std::min(30, std::atoi(argv[1]))) : 3;

    QTemporaryDir saveFolder;
    QSettings settings;
    settings.setValue("save_img_enable", !shift);
    settings.setValue("save_img_path", saveFolder.path());
    settings.setValue("save_img_condition", 0);
    settings.setValue("save_img_fmt", 0);
    settings.setValue("save_img_fmt_text", "BMP");

    // Two pictures taken in turn, so every result is a new image for the view.
    std::vector<thrift::ResultCollector> large;
    std::vector<thrift::ResultCollector> small;
    for (int seed = 1; seed <= 2; ++seed) {
        small.push_back(ReaderEmulator::collector(
            {{ReaderEmulator::kDefaultGroup,
              ReaderEmulator::decodedEntry(ReaderEmulator::grayImage(640, 480, seed),
                                           {ReaderEmulator::code(thrift::QR, "ONE", 60, 60, 100),
                                            ReaderEmulator::code(thrift::QR, "TWO", 400, 250, 100)})}}));
        large.push_back(ReaderEmulator::collector(
            {{ReaderEmulator::kDefaultGroup,
              ReaderEmulator::decodedEntry(ReaderEmulator::grayImage(2592, 1944, seed),
                                           {ReaderEmulator::code(thrift::QR, "ONE", 200, 200, 120),
                                            ReaderEmulator::code(thrift::QR, "TWO", 900, 600, 120),
                                            ReaderEmulator::code(thrift::QR, "THREE", 1600, 1200, 120)})}}));
    }
    std::atomic<const std::vector<thrift::ResultCollector>*> replies{&large};
    ReaderEmulator emulator;
    emulator.setImageResultGenerator([&replies](int sequence) { return (*replies.load())[size_t(sequence) % 2]; });
    emulator.start();

    model::DiscoveryTimings discovery;
    discovery.searchWindowMs = 300;
    discovery.retryWindowMs = 300;
    discovery.findDeviceWindowMs = 300;
    model::DeviceDiscoveryManager::Instance()->SetTimings(discovery);

    auto builder = std::make_shared<test::FixtureSettingsBuilder>();
    auto window = std::make_unique<view::Mainform>();
    window->init();
    // The window registers the settings editor's builder; the fixture's replaces it.
    model::TaskManager::Instance()->SetSettingsBuilder(builder);
    window->resize(1195, 900);
    window->show();
    view::Mainform::Pimpl* d = window->privatePart();
    // The window's own first search ends any session; let it pass first.
    runEventLoopFor(500 + discovery.searchWindowMs + 500);

    auto device = std::make_shared<model::EthernetDevice>();
    device->SetDeviceAddress("127.0.0.1", emulator.port());
    device->SetNetworkConfiguration(false, "127.0.0.1", "255.0.0.0", "", "", "");
    if (!d->startDeviceSession(device)) {
        std::fprintf(stderr, "could not connect to the emulator\n");
        return 1;
    }
    d->openDeviceConfig();

    model::DeviceManager* manager = model::DeviceManager::Instance();
    int ready = 0;
    int shown = 0;
    QElapsedTimer sinceStart;
    sinceStart.start();
    qint64 lastDrawNs = 0;
    QObject::connect(manager, &model::DeviceManager::Signal_ImageReady, window.get(),
                     [&ready](int, bool, bool) { ++ready; });
    GraphicsViewEx* view = window->form()->lbl_imgShow;
    DrawCounter drawn(view->imageItem(), [&] {
        ++shown;
        lastDrawNs = sinceStart.nsecsElapsed();
    });
    view->viewport()->installEventFilter(&drawn);

    // The window goes first, then the session, the emulator and the worker.
    auto shutDown = [&] {
        window->close();
        window.reset();
        if (manager->GetDevice())
            manager->Stop();
        model::TaskManager::Instance()->SetSettingsBuilder(nullptr);
        emulator.stop();
        TaskRunner::Instance()->StopWorker();
    };

    if (shift) {
        replies = &small;
        settings.setValue("save_img_enable", false);
        std::printf("Shift: 640x480 results with two codes polled every 10 ms for %d min, auto-save off\n",
                    shiftMinutes);
        QElapsedTimer clock;
        clock.start();
        manager->StartImageRecordCycle();
        for (int half = 1; half <= shiftMinutes * 2; ++half) {
            runEventLoopFor(int(half * 30000 - clock.elapsed()));
            // The emulator's call record would grow with the cycle; it is not the program's.
            emulator.clearRecord();
            std::printf("  %5d s: %7d results, resident %7.1f MB\n", half * 30, ready, residentMb());
            std::printf("  %5d s: heap in use %7.1f MB\n", half * 30, heapInUseMb());
            std::fflush(stdout);
        }
        manager->StopImageRecordCycle();
        runEventLoopFor(1000);
        shutDown();
        return 0;
    }

    const Lateness idle = timerLateness(seconds * 1000);

    auto measure = [&](const char* name, bool push) {
        emulator.setPushMode(push, push ? 10 : 0);
        manager->StartImageRecordCycle();
        runEventLoopFor(500); // warm-up
        const int readyBefore = ready;
        const int shownBefore = shown;
        const double cpuBefore = threadCpuMs();
        QElapsedTimer clock;
        clock.start();
        const Lateness live = timerLateness(seconds * 1000);
        const double elapsed = double(clock.elapsed()) / 1000.0;
        const double guiCpuMs = threadCpuMs() - cpuBefore;
        const int shownCount = shown - shownBefore;
        const double readyRate = (ready - readyBefore) / elapsed;
        const double shownRate = (shown - shownBefore) / elapsed;
        const qint64 stopNs = sinceStart.nsecsElapsed();
        manager->StopImageRecordCycle();
        runEventLoopFor(1000);
        const double stopToLastDrawMs = std::max<qint64>(0, lastDrawNs - stopNs) / 1e6;

        std::printf("%s:\n", name);
        std::printf("  Signal_ImageReady emitted:        %7.1f /s\n", readyRate);
        std::printf("  images drawn by the view:         %7.1f /s   ratio %.2f\n", shownRate,
                    ratio(shownRate, readyRate));
        std::printf("  GUI timer lateness, median:       %7.2f ms (idle %.2f ms)   ratio %.2f\n", live.median,
                    idle.median, ratio(live.median, std::max(idle.median, 0.01)));
        std::printf("  GUI timer lateness, 99th pct:     %7.2f ms (idle %.2f ms)   ratio %.2f\n", live.p99, idle.p99,
                    ratio(live.p99, std::max(idle.p99, 0.01)));
        std::printf("  stop to last drawn image:         %7.1f ms\n", stopToLastDrawMs);
        std::printf("  GUI thread CPU per shown result:  %7.2f ms   GUI thread %.0f %% of a core\n",
                    shownCount > 0 ? guiCpuMs / shownCount : 0.0, 100.0 * guiCpuMs / 1000.0 / elapsed);
    };

    std::printf("Live view, 2592x1944 results with three codes, %d s per measurement\n", seconds);
    measure("Poll every 10 ms", false);
    measure("Push every 10 ms", true);

    // Every result saved: what reached the window against the files written.
    replies = &small;
    emulator.setPushMode(false, 0);
    runEventLoopFor(500);
    QTemporaryDir smallFolder;
    settings.setValue("save_img_path", smallFolder.path());
    const int readyBefore = ready;
    d->showAutoSaveStatus();
    const double cpuBefore = threadCpuMs();
    QElapsedTimer clock;
    clock.start();
    manager->StartImageRecordCycle();
    runEventLoopFor(seconds * 1000);
    manager->StopImageRecordCycle();
    const double elapsed = double(clock.elapsed()) / 1000.0;
    const double guiCpuMs = threadCpuMs() - cpuBefore;
    runEventLoopFor(1000);
    d->saveQueue->flush();
    const int received = ready - readyBefore;
    std::printf("Poll every 10 ms, 640x480 results with two codes, auto-save all images:\n");
    std::printf("  results received:                 %7d   (%.1f /s)\n", received, received / elapsed);
    std::printf("  pictures saved:                   %7d   ratio %.2f\n", filesIn(smallFolder.path()),
                ratio(filesIn(smallFolder.path()), received));
    std::printf("  pictures told as not saved:       %7d\n", d->autoSaveDrops);
    std::printf("  GUI thread CPU per result:        %7.2f ms   GUI thread %.0f %% of a core\n",
                received > 0 ? guiCpuMs / received : 0.0, 100.0 * guiCpuMs / 1000.0 / elapsed);

    shutDown();
    return 0;
}

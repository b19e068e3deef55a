// The live view under load: the real main window (offscreen) with a 2592 x 1944 image
// window, the reader emulator handing a fresh 5-megapixel result with three codes to every
// 10 ms poll, then pushing one every 10 ms. Printed per mode, with a full history strip and
// automatic saving on:
//   - results shown per second against Signal_ImageReady emitted in the same run (ratio);
//   - lateness of a 5 ms GUI timer while live against idle (median, 99th percentile, ratio);
//   - time from the stop click to the last drawn result.
// Never fails on a time.
//
//   bench_liveview [seconds per mode, default 3]
//
// Opens connections on 127.0.0.1 only and searches on every interface at start; run it in a
// network namespace, e.g.
//   unshare --net -- sh -c 'ip link set lo up && exec build/bench/bench_liveview'

#include "tests/support/ReaderEmulator.h" // first: generated protocol headers

#include "model/DeviceDiscoveryManager.h"
#include "model/DeviceManager.h"
#include "model/EthernetDevice.h"
#include "model/TaskManager.h"
#include "model/TaskRunner.h"
#include "view/Mainform.h"
#include "view/MainformPimpl.h"
#include "view/task/SettingGroupManager.h"

#include "ui_MainWindow.h"

#include "FixtureSettingsBuilder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using model::DeviceManager;
using test::ReaderEmulator;

constexpr int kWidth = 2592;
constexpr int kHeight = 1944;
constexpr int kGroup = ReaderEmulator::kDefaultGroup;

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Lateness of a 5 ms timer over `ms`, in ms, sorted.
std::vector<double> timerLateness(int ms)
{
    std::vector<double> late;
    QElapsedTimer clock;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    qint64 expected = 5;
    clock.start();
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed() / 1000;
        late.push_back(std::max(0.0, double(now - expected * 1000) / 1000.0));
        expected = now / 1000 + 5;
    });
    timer.start(5);
    spin(ms);
    timer.stop();
    std::sort(late.begin(), late.end());
    return late;
}

double percentile(const std::vector<double>& sorted, double p)
{
    if (sorted.empty())
        return 0;
    return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size() - 1)))];
}

thrift::ResultCollector fiveMegapixelResult(int sequence)
{
    thrift::Image image = ReaderEmulator::grayImage(kWidth, kHeight, sequence);
    std::vector<thrift::BarcodeResult> codes{
        ReaderEmulator::code(thrift::QR, "LIVE-" + std::to_string(sequence), 200, 200, 400),
        ReaderEmulator::code(thrift::DATA_MATRIX_ECC200, "DM", 1200, 600, 300),
        ReaderEmulator::code(thrift::CODE128, "0123456789", 800, 1400, 500)};
    return ReaderEmulator::collector({{kGroup, ReaderEmulator::decodedEntry(image, codes)}});
}

struct Figures
{
    int emitted = 0;
    int shown = 0;
    double seconds = 0;
    std::vector<double> lateness;
    double stopToLastDrawMs = 0;
};

Figures measure(view::Mainform* window, int seconds)
{
    Figures f;
    QTextDocument* pane = window->form()->txt_decodeMsg->document();
    QElapsedTimer clock;
    qint64 lastDraw = 0;
    // One total-time line per shown result.
    QObject::connect(pane, &QTextDocument::contentsChange, window, [&](int position, int, int added) {
        if (position == 0 && added > 0 && pane->firstBlock().text().startsWith(QLatin1String("Total Time Cost"))) {
            ++f.shown;
            lastDraw = clock.elapsed();
        }
    });
    QSignalSpy emitted(DeviceManager::Instance(), &DeviceManager::Signal_ImageReady);
    clock.start();
    window->form()->btn_startStopCycle->click();
    f.lateness = timerLateness(seconds * 1000);
    f.seconds = clock.elapsed() / 1000.0;
    f.emitted = emitted.count();
    const int shownBeforeStop = f.shown;
    const qint64 stopAt = clock.elapsed();
    window->form()->btn_startStopCycle->click();
    spin(1500);
    f.stopToLastDrawMs = f.shown > shownBeforeStop ? double(lastDraw - stopAt) : 0.0;
    f.shown = shownBeforeStop;
    QObject::disconnect(pane, nullptr, window, nullptr);
    return f;
}

void print(const char* mode, const Figures& f, const std::vector<double>& idle)
{
    const double idleMedian = std::max(0.001, percentile(idle, 0.5));
    const double idle99 = std::max(0.001, percentile(idle, 0.99));
    std::printf("%s: shown %.1f/s, Signal_ImageReady %.1f/s, shown/emitted %.2f\n", mode, f.shown / f.seconds,
                f.emitted / f.seconds, f.emitted ? double(f.shown) / f.emitted : 0.0);
    std::printf("%s: GUI timer lateness live median %.2f ms, p99 %.2f ms; idle median %.2f ms, p99 %.2f ms;"
                " ratio median %.1f, p99 %.1f\n",
                mode, percentile(f.lateness, 0.5), percentile(f.lateness, 0.99), percentile(idle, 0.5),
                percentile(idle, 0.99), percentile(f.lateness, 0.5) / idleMedian,
                percentile(f.lateness, 0.99) / idle99);
    std::printf("%s: stop to last drawn result %.0f ms\n", mode, f.stopToLastDrawMs);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("QuillomarBeck"));
    QCoreApplication::setApplicationName(QStringLiteral("Barcode Reader bench"));
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

    QTemporaryDir saveFolder;
    QSettings settings;
    settings.clear();
    settings.setValue("save_img_enable", true);
    settings.setValue("save_img_path", saveFolder.path());
    settings.setValue("save_img_fmt_text", "BMP");

    ReaderEmulator emulator;
    emulator.setImageResultGenerator(fiveMegapixelResult);
    emulator.start();
    auto builder = std::make_shared<testsupport::FixtureSettingsBuilder>();
    model::TaskManager::Instance()->SetSettingsBuilder(builder);
    model::DiscoveryTimings timings;
    timings.searchWindowMs = 100;
    timings.retryWindowMs = 100;
    model::DeviceDiscoveryManager::Instance()->SetTimings(timings);
    DeviceManager::Instance()->SetJobPeriod(model::kHeartBeatJob, 3600 * 1000);

    auto window = std::make_unique<view::Mainform>();
    QSignalSpy searched(model::DeviceDiscoveryManager::Instance(),
                        &model::DeviceDiscoveryManager::Signal_FindDevicesFinished);
    window->init();
    window->resize(1600, 1000);
    window->show();
    searched.wait(5000);
    auto device = std::make_shared<model::EthernetDevice>();
    device->SetDeviceAddress("127.0.0.1", emulator.port());
    device->SetNetworkConfiguration(false, "127.0.0.1", "255.0.0.0", "", "", "");
    if (!window->privatePart()->startDeviceSession(device)) {
        std::fprintf(stderr, "could not connect to the emulator\n");
        return 1;
    }
    window->form()->btn_openDeviceConfig->click();

    const std::vector<double> idle = timerLateness(1000);
    print("poll", measure(window.get(), seconds), idle);
    emulator.setPushMode(true, 10);
    print("push", measure(window.get(), seconds), idle);

    window->close();
    DeviceManager::Instance()->Stop();
    model::TaskManager::Instance()->SetSettingsBuilder(nullptr);
    TaskRunner::Instance()->StopWorker();
    return 0;
}

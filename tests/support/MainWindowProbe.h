#pragma once

// Helpers of the tests that drive the main window against the reader emulator or against
// readers in network namespaces.

#include "model/DeviceDiscoveryManager.h"
#include "model/EthernetDevice.h"
#include "view/Mainform.h"
#include "view/cards/ControlDeviceCard.h"

#include "ui_MainWindow.h"
#include "Slack.h"

#include <QApplication>
#include <QLayout>
#include <QList>
#include <QScrollArea>
#include <QSignalSpy>
#include <QString>
#include <QTest>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <memory>
#include <thread>

namespace test {

// Searches short enough that a test does not wait long for the window's own ones.
inline model::DiscoveryTimings shortDiscoveryTimings()
{
    model::DiscoveryTimings timings;
    timings.searchWindowMs = 300;
    timings.retryWindowMs = 300;
    timings.findDeviceWindowMs = 300;
    timings.resendPeriodMs = 100;
    return timings;
}

// Waits until the window's first search has ended and no modal widget is open any more; that
// search would end a session started before it, and its busy dialog would close a menu or
// dialog a test opens meanwhile. `searched` spies on Signal_FindDevicesFinished from before
// the window's init(): on a slow machine the search has already ended when this is called.
inline bool waitForFirstSearch(const QSignalSpy& searched, int timeoutMs = test::waitMs(10000))
{
    return QTest::qWaitFor([&] { return !searched.isEmpty() && !QApplication::activeModalWidget(); }, timeoutMs);
}

// A record of the reader emulator on 127.0.0.1:`port`, for connecting to it without discovery.
inline std::shared_ptr<model::EthernetDevice> emulatorRecord(int port)
{
    auto device = std::make_shared<model::EthernetDevice>();
    device->SetDeviceAddress("127.0.0.1", port);
    device->SetNetworkConfiguration(false, "127.0.0.1", "255.0.0.0", "", "", "");
    return device;
}

// Runs `f` on a thread that has joined the network namespace at `path`: sockets it opens,
// and threads it starts, live in that namespace.
inline bool inNamespace(const QString& path, const std::function<void()>& f)
{
    bool joined = false;
    std::thread thread([&] {
        const int fd = ::open(qPrintable(path), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        joined = ::setns(fd, CLONE_NEWNET) == 0;
        ::close(fd);
        if (!joined)
            return;
        try {
            f();
        } catch (const std::exception& e) {
            qWarning("in the reader's namespace: %s", e.what());
        }
    });
    thread.join();
    return joined;
}

// The window's device cards in the order the list shows them.
inline QList<view::ControlDeviceCard*> deviceCards(view::Mainform* window)
{
    QList<view::ControlDeviceCard*> result;
    auto* area = window->form()->box_deviceList->findChild<QScrollArea*>();
    if (!area || !area->widget() || !area->widget()->layout())
        return result;
    QLayout* layout = area->widget()->layout();
    for (int i = 0; i < layout->count(); ++i) {
        if (auto* card = qobject_cast<view::ControlDeviceCard*>(layout->itemAt(i)->widget()))
            result << card;
    }
    return result;
}

} // namespace test

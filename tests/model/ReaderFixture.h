#pragma once

// A reader emulator on 127.0.0.1 and a device manager of its own (with its own job
// registry) for each test, plus an image store with a few image-settings groups.

#include "tests/support/ReaderEmulator.h" // first: generated protocol headers

#include "model/DeviceManager.h"
#include "model/EthernetDevice.h"
#include "model/TaskManager.h"
#include "model/ThreadJobInfo.h"
#include "model/ThreadManager.h"
#include "view/task/LineEditEx.h"
#include "view/task/SettingGroupManager.h"

#include <QMutex>
#include <QStringList>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

namespace fixture {

// Every signal of a manager, in the order they arrived, as "Name(args)".
class SignalLog : public QObject
{
public:
    // Every connection uses the log as its context object, so recording stops as soon as the log
    // is destroyed, even if the manager lives on.
    explicit SignalLog(model::DeviceManager* manager)
    {
        using M = model::DeviceManager;
        connect(manager, &M::Signal_InitFinished, this,
                [this](bool r) { add(QStringLiteral("InitFinished(%1)").arg(r)); });
        connect(manager, &M::Signal_UnexpectedBehavior, this,
                [this](QString w) { add("UnexpectedBehavior(" + w + ")"); });
        connect(manager, &M::Signal_ConnectionLost, this, [this] { add("ConnectionLost()"); });
        connect(manager, &M::Signal_DeviceIsDisconnected, this,
                [this](bool r) { add(QStringLiteral("DeviceIsDisconnected(%1)").arg(r)); });
        connect(manager, &M::Signal_ImageReady, this,
                [this](int p, bool l, bool t) { add(QStringLiteral("ImageReady(%1,%2,%3)").arg(p).arg(l).arg(t)); });
        connect(manager, &M::Signal_AutoLearnReady, this,
                [this](int p) { add(QStringLiteral("AutoLearnReady(%1)").arg(p)); });
        connect(manager, &M::Signal_SwitchTriggerMode, this,
                [this](bool on) { add(QStringLiteral("SwitchTriggerMode(%1)").arg(on)); });
        connect(manager, &M::Signal_StatisticsDiagnosticsReady, this,
                [this](QString s, QString d) { add("StatisticsDiagnosticsReady(" + s + "," + d + ")"); });
        connect(manager, &M::Signal_DataTransferFinished, this,
                [this](bool s) { add(QStringLiteral("DataTransferFinished(%1)").arg(s)); });
        connect(manager, &M::Signal_BtnStatusChange, this,
                [this](int id, bool f) { add(QStringLiteral("BtnStatusChange(%1,%2)").arg(id).arg(f)); });
        connect(manager, &M::Signal_DeviceStop, this, [this] { add("DeviceStop()"); });
        connect(manager, &M::Signal_Percent, this,
                [this](int p, bool s) { add(QStringLiteral("Percent(%1,%2)").arg(p).arg(s)); });
        connect(manager, &M::Signal_DoTask, this, [this] { add("DoTask()"); });
        // The stop of the image-results job is logged only if the registry already holds that job
        // when the log is built.
        if (model::ThreadJobInfo* job = manager->getThreadManager()->Job(model::kImageResultsJob))
            connect(job, &model::ThreadJobInfo::signal_jobStopped, this, [this] { add("jobStopped(0)"); });
    }

    // Returns a copy taken under the lock. only() and count() iterate that copy, so they never
    // hold the mutex while they work.
    QStringList all() const
    {
        QMutexLocker lock(&m_mutex);
        return m_entries;
    }
    // Entries that start with `prefix`.
    QStringList only(const QString& prefix) const
    {
        QStringList result;
        for (const QString& entry : all())
            if (entry.startsWith(prefix))
                result << entry;
        return result;
    }
    // Counts exact matches only. Use only() to match by prefix, for example every "Percent(" entry
    // whatever its arguments.
    int count(const QString& entry) const { return all().count(entry); }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_entries.clear();
    }

private:
    // Runs on whichever thread the connection delivers on. The lock keeps appends apart from the
    // copy taken in all().
    void add(const QString& entry)
    {
        QMutexLocker lock(&m_mutex);
        m_entries << entry;
    }

    mutable QMutex m_mutex;
    QStringList m_entries;
};

// Records warnings and debug messages while alive, and passes them on.
class MessageLog
{
public:
    // Only one log is current at a time, through s_current. The handler that was installed before
    // is kept so messages still reach it.
    MessageLog()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&MessageLog::handle);
    }
    // The previous handler is put back before s_current is cleared, so no message arrives while
    // the log is half torn down.
    ~MessageLog()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    bool contains(const QString& text) const { return count(text) > 0; }
    int count(const QString& text) const
    {
        QMutexLocker lock(&m_mutex);
        int n = 0;
        for (const QString& message : m_messages)
            if (message.contains(text))
                ++n;
        return n;
    }
    // Called on the thread that logs, after the message is recorded.
    std::function<void(const QString&)> onMessage;

private:
    // If no log is current, the message is neither recorded nor forwarded.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (MessageLog* log = s_current) {
            {
                QMutexLocker lock(&log->m_mutex);
                log->m_messages << message;
            }
            // The callback runs after the lock is released. A callback that calls count() or
            // contains() would otherwise deadlock on the mutex.
            if (log->onMessage)
                log->onMessage(message);
            if (log->m_previous)
                log->m_previous(type, context, message);
        }
    }

    static inline MessageLog* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_messages;
};

// The four region fields of one image-settings group.
struct RegionFields
{
    // The edits own the line edits. Groups receive only the raw pointers from pointers(), so these
    // fields must outlive the groups that use them.
    std::vector<std::unique_ptr<view::LineEditEx>> edits;

    // The values go in the order x, y, width, height. Each field accepts up to 4096, and the
    // defaults give a 64 by 48 region at the origin.
    explicit RegionFields(int x = 0, int y = 0, int width = 64, int height = 48)
    {
        const int values[] = {x, y, width, height};
        for (int value : values) {
            auto edit = std::make_unique<view::LineEditEx>();
            edit->max = 4096;
            edit->setText(QString::number(value));
            edits.push_back(std::move(edit));
        }
    }
    std::vector<QLineEdit*> pointers() const
    {
        std::vector<QLineEdit*> result;
        for (const auto& edit : edits)
            result.push_back(edit.get());
        return result;
    }
};

// The card index defaults to 3 unless a test passes another one.
inline std::shared_ptr<model::EthernetDevice> makeDevice(int port, int cardIndex = 3)
{
    auto device = std::make_shared<model::EthernetDevice>();
    device->SetDeviceAddress("127.0.0.1", port);
    device->SetNetworkConfiguration(false, "127.0.0.1", "255.0.0.0", "", "", "");
    device->cardIndex = cardIndex;
    return device;
}

// Image-settings groups as the settings pages make them: group 0 shows the current group
// (its fields are the crop region), then the groups that results are stored in.
class Store
{
public:
    // Group 1200000 is added first and shows the crop region held in m_display. Each id in groups
    // then gets its own 64 by 48 fields. m_display is built in the initialiser list, so its
    // pointers are valid when the body passes them on.
    explicit Store(const std::vector<int>& groups = {test::ReaderEmulator::kDefaultGroup, 10000, 20000, 30000},
                   QSize region = QSize(640, 480))
        : m_display(0, 0, region.width(), region.height())
    {
        view::SettingGroupManager* store = view::SettingGroupManager::Instance();
        store->Clear();
        store->AddGroup(new ImageSettingGroup(true, 1200000, m_display.pointers()));
        for (int paramId : groups) {
            m_fields.push_back(std::make_unique<RegionFields>());
            store->AddGroup(new ImageSettingGroup(true, paramId, m_fields.back()->pointers()));
        }
    }
    // The destructor body clears the store before m_display and m_fields are destroyed. The store
    // therefore drops its groups while the line edits they point at still exist.
    ~Store() { view::SettingGroupManager::Instance()->Clear(); }

    static std::shared_ptr<ImageSettingGroup> group(int paramId)
    {
        return view::SettingGroupManager::Instance()->FindGroup(paramId);
    }

private:
    RegionFields m_display;
    std::vector<std::unique_ptr<RegionFields>> m_fields;
};

// The emulator, a fresh registry and manager, and the device record of the emulator.
struct Reader
{
    test::ReaderEmulator emulator;
    std::unique_ptr<model::ThreadManager> registry;
    std::unique_ptr<model::DeviceManager> manager;
    std::shared_ptr<model::EthernetDevice> device;
    std::unique_ptr<SignalLog> signals_;

    // The TaskManager singleton is requested before the registry and manager are built, so it
    // already exists when they start.
    Reader()
    {
        model::TaskManager::Instance();
        emulator.start();
        registry = std::make_unique<model::ThreadManager>();
        manager = std::make_unique<model::DeviceManager>(registry.get());
        // Tests that look at the heartbeat set its period; others keep it out of the record.
        manager->SetJobPeriod(model::kHeartBeatJob, 3600 * 1000);
        device = makeDevice(emulator.port());
        signals_ = std::make_unique<SignalLog>(manager.get());
        // The connection is queued, so learned values reach the store only when the receiving
        // thread's event loop runs. A test must wait or use QTRY before it checks them.
        QObject::connect(manager.get(), &model::DeviceManager::Signal_LearnedValues,
                         view::SettingGroupManager::Instance(), &view::SettingGroupManager::SetLearnedValues,
                         Qt::QueuedConnection);
    }
    // The log goes first, so signals the manager emits while shutting down are not recorded. The
    // manager goes before the registry it was given, and the emulator stops last.
    ~Reader()
    {
        signals_.reset();
        manager.reset();
        registry.reset();
        emulator.stop();
    }

    SignalLog& log() { return *signals_; }
    bool connect() { return manager->Init(device); }
    int callbackPort() const { return emulator.port() + 1; }
    // Calls recorded for `operation`, as their printed arguments.
    QStringList arguments(const std::string& operation) const
    {
        QStringList result;
        for (const test::ReceivedCall& call : emulator.calls(operation))
            result << QString::fromStdString(call.arguments);
        return result;
    }
    QStringList operations() const
    {
        QStringList result;
        for (const test::ReceivedCall& call : emulator.calls())
            result << QString::fromStdString(call.operation);
        return result;
    }
};

} // namespace fixture

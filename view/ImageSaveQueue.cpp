#include "view/ImageSaveQueue.h"

#include "platform/CrashHandler.h"

#include <QFileInfo>

namespace view {

ImageSaveQueue::ImageSaveQueue(QObject* parent)
    : QObject(parent)
{
    m_thread = std::thread([this] {
        platform::prepareThreadForCrashReports();
        run();
    });
}

ImageSaveQueue::~ImageSaveQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

bool ImageSaveQueue::enqueue(const QImage& image, const QString& base, const QString& extension,
                             const QByteArray& format)
{
    const qint64 bytes = image.sizeInBytes();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // One picture always fits, however large.
        if (!m_jobs.empty()
            && (int(m_jobs.size()) >= kMaxPending || m_pendingBytes + bytes > kMaxPendingBytes))
            return false;
        m_jobs.push_back(Job{image, base, extension, format});
        m_pendingBytes += bytes;
        if (!m_sleeping)
            return true;
    }
    m_wake.notify_one();
    return true;
}

void ImageSaveQueue::flush()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
}

void ImageSaveQueue::run()
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> lock(m_mutex);
    Clock::time_point lastWritten = Clock::now() - kStayAwake;
    for (;;) {
        if (m_jobs.empty() && !m_stopping) {
            // While pictures keep coming this thread looks for them on its own, so queuing
            // one does not wake it: a thread woken by the window's thread often takes that
            // thread's processor and holds the window up for as long as it writes.
            if (Clock::now() - lastWritten < kStayAwake) {
                m_wake.wait_for(lock, kLookInterval);
                continue;
            }
            m_sleeping = true;
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            m_sleeping = false;
        }
        if (m_jobs.empty())
            return;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_busy = true;
        lock.unlock();
        write(job);
        const qint64 bytes = job.image.sizeInBytes();
        job = Job();
        lock.lock();
        lastWritten = Clock::now();
        m_pendingBytes -= bytes;
        m_busy = false;
        if (m_jobs.empty())
            m_idle.notify_all();
    }
}

void ImageSaveQueue::write(const Job& job)
{
    // Checked here, not when queued: a picture queued earlier with the same name is
    // written by now.
    QString file = QStringLiteral("%1.%2").arg(job.base, job.extension);
    for (int n = 1; QFileInfo::exists(file); ++n)
        file = QStringLiteral("%1_%2.%3").arg(job.base).arg(n).arg(job.extension);
    const bool ok = job.image.save(file, job.format.isEmpty() ? nullptr : job.format.constData());
    emit saved(file, ok);
}

} // namespace view

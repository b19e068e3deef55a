#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace view {

// Writes automatically saved pictures on a thread of its own, in the order they were
// queued, so encoding and writing never hold up the window. The queue is bounded: at camera
// speed a slow disk must not fill the memory with pictures waiting to be written.
class ImageSaveQueue : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxPending = 100;
    static constexpr qint64 kMaxPendingBytes = 128 * 1024 * 1024;
    // How often the writing thread looks for new pictures, and for how long after the last
    // one it keeps looking before it sleeps until woken.
    static constexpr std::chrono::milliseconds kLookInterval{10};
    static constexpr std::chrono::milliseconds kStayAwake{1000};

    explicit ImageSaveQueue(QObject* parent = nullptr);
    // Writes what is still queued, then ends the thread.
    ~ImageSaveQueue() override;

    ImageSaveQueue(const ImageSaveQueue&) = delete;
    ImageSaveQueue& operator=(const ImageSaveQueue&) = delete;

    // Queues `image` for "<base>.<extension>" (or "<base>_<n>.<extension>" when that file
    // exists by then), written with `format` (empty: from the extension). False when the
    // queue is full; the picture is then not saved.
    bool enqueue(const QImage& image, const QString& base, const QString& extension, const QByteArray& format);
    // Returns once everything queued so far is written.
    void flush();

signals:
    // From the writing thread, once per queued picture, in queue order.
    void saved(const QString& file, bool ok);

private:
    struct Job
    {
        QImage image;
        QString base;
        QString extension;
        QByteArray format;
    };

    void run();
    void write(const Job& job);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    qint64 m_pendingBytes = 0;
    bool m_busy = false;
    bool m_stopping = false;
    // The thread sleeps until woken, rather than looking for pictures every kLookInterval.
    bool m_sleeping = false;
    std::thread m_thread;
};

} // namespace view

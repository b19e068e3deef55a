#pragma once

#include <QString>

namespace platform {

// Keeps a second copy of the program from running. The first instance holds an exclusive
// lock on a file named after the key for as long as the guard lives; the kernel drops the
// lock when the process ends in any way, crashes included, so a dead instance never blocks
// the next start. Taking the lock is one atomic step, so of two simultaneous starts exactly
// one wins.
class SingleInstanceGuard
{
public:
    // An empty folder means the system's temporary folder. The file name carries the user
    // id: one instance per user and machine.
    explicit SingleInstanceGuard(const QString& key, const QString& folder = QString());
    ~SingleInstanceGuard();

    SingleInstanceGuard(const SingleInstanceGuard&) = delete;
    SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

    // True when this guard holds the lock (now or from an earlier call); false when another
    // instance holds it. A lock file that cannot be opened at all lets the program run.
    bool tryAcquire();
    bool isAcquired() const { return m_acquired; }
    void release();

    QString lockFilePath() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
    bool m_acquired = false;
};

} // namespace platform

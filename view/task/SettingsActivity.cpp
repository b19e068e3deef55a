/*
 * Counts nested activity scopes in a process-wide depth and queues teardowns asked for while any
 * scope is open. When the outermost scope closes, one zero-delay timer on the application object
 * runs the whole queue. A job that throws a std::exception is logged, and the jobs after it still
 * run.
 */
#include "view/task/SettingsActivity.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>

#include <exception>
#include <vector>

namespace view {

namespace {

int g_depth = 0;
// Set while a timer is queued, so several scope exits before it fires post only one.
bool g_posted = false;
std::vector<std::function<void()>> g_pending;

void RunPending();

void PostPending()
{
    if (g_posted || g_pending.empty() || !QCoreApplication::instance())
        return;
    g_posted = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        g_posted = false;
        RunPending();
    });
}

void RunPending()
{
    // A scope opened in the meantime (a handler in a nested loop) keeps it waiting.
    if (g_depth > 0)
        return;
    std::vector<std::function<void()>> jobs;
    // Taken as a batch, so a teardown queued while the batch runs waits for a later post instead
    // of joining this loop.
    jobs.swap(g_pending);
    for (auto& job : jobs) {
        try {
            job();
        } catch (const std::exception& e) {
            qWarning() << "Settings teardown failed:" << e.what();
        }
    }
}

} // namespace

SettingsActivity::Scope::Scope()
{
    ++g_depth;
}

SettingsActivity::Scope::~Scope()
{
    if (--g_depth == 0)
        PostPending();
}

bool SettingsActivity::Busy()
{
    return g_depth > 0;
}

void SettingsActivity::RequestTeardown(std::function<void()> teardown)
{
    if (!teardown)
        return;
    // Runs at once only when the queue is empty, so a new request never overtakes an earlier
    // waiting one.
    if (g_depth == 0 && g_pending.empty()) {
        teardown();
        return;
    }
    g_pending.push_back(std::move(teardown));
    if (g_depth == 0)
        PostPending();
}

bool SettingsActivity::TeardownPending()
{
    return !g_pending.empty();
}

} // namespace view

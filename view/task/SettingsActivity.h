#pragma once

#include <functional>

namespace view {

// Builds, commits and widget handlers process events, so anything queued (the teardown of
// a lost connection included) may run beneath them. They hold a Scope while they run; a
// teardown asked for meanwhile is deferred until the outermost scope has ended, and a build
// that finds one pending stops.
class SettingsActivity
{
public:
    class Scope
    {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    // True while a build, commit or handler is on the stack.
    static bool Busy();
    // Runs `teardown` at once when nothing is busy; otherwise it is posted to the GUI event
    // loop when the outermost scope ends, so no widget code is left on the stack when it runs.
    // Later requests made while one is pending are run after it, in order.
    static void RequestTeardown(std::function<void()> teardown);
    static bool TeardownPending();
};

} // namespace view

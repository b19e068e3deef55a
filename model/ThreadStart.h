#pragma once

class QThread;

namespace model {

// Starts `thread` and returns once its event dispatcher exists, so that work can be posted
// into it at once. Blocks on the thread's start, not in a polling loop.
void StartWithEventDispatcher(QThread& thread);

} // namespace model

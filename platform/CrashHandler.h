#pragma once

#include <QString>

namespace platform {

// Installs handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT that run on an
// alternate stack, write a text crash report to <folder>/Dump/Crash_yyyyMMddhhmmss.dmp (or to
// "Dump" in the user's data folder when <folder> cannot be written, see outputFolder) and
// then let the signal end the process as it would have without them. An empty folder means
// the application folder. Returns false when a handler could not be installed.
bool installCrashHandler(const QString& applicationFolder = QString());

// Gives the calling thread a spare stack of its own for the handlers, so that a stack
// overflow on it still leaves a report. Call it first thing in every thread the program
// starts; the main thread has one from installCrashHandler. Safe to call twice.
bool prepareThreadForCrashReports();

// The dump folder the handler writes to ("<folder>/Dump" or the fallback above).
QString crashDumpFolder(const QString& applicationFolder = QString());

} // namespace platform

#pragma once

#include <QString>
#include <QStringList>

namespace Controller {

// The fixed key of the single-instance guard.
constexpr char kInstanceKey[] = "B2E8F272-34FB-4465-8618-AC5619782F67";

struct CommandLineOptions
{
    // False when the parser refused the command line; both flags are then ignored.
    bool parsed = false;
    bool log = false;
    bool level = false;
    // Level code for the log threshold; the flag as declared always selects 0.
    int levelCode = 0;
};

// Reads the flags `log` and `level` (with two dashes) from the full argument list, the
// program name first. Never prints and never exits.
CommandLineOptions parseCommandLine(const QStringList& arguments);

// `log` installs file logging into `applicationFolder` (empty: the program's folder) and
// writes the banner; then `level` sets the threshold. Nothing when parsing failed.
void applyLogOptions(const CommandLineOptions& options, const QString& applicationFolder = QString());

// Stops the background workers that outlive the window (the task runner, the collector
// jobs, the template thread) and joins them. Call after the event loop and before the
// application object goes.
void shutdownWorkers();

} // namespace Controller

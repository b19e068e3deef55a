/*
 * Turns the two log flags into a plain CommandLineOptions value and applies them to logging. It
 * also stops and joins the background workers. main calls the first two before the window exists,
 * and shutdownWorkers once the event loop has returned.
 */
#include "controller/Startup.h"

#include "model/TaskManager.h"
#include "model/TaskRunner.h"
#include "model/ThreadManager.h"
#include "platform/Logging.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

namespace Controller {

CommandLineOptions parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption logOption(QStringLiteral("log"),
                                       QCoreApplication::translate("main", "enable log functionality."));
    const QCommandLineOption levelOption(QStringLiteral("level"), QCoreApplication::translate("main", "set log level"));
    parser.addOption(logOption);
    parser.addOption(levelOption);

    CommandLineOptions options;
    // Unlike process(), parse() neither prints nor exits. An unknown option leaves every field at
    // its default, with parsed false.
    if (!parser.parse(arguments))
        return options;
    options.parsed = true;
    options.log = parser.isSet(logOption);
    // This records only whether the flag is present; levelCode below is derived separately from
    // its value.
    options.level = parser.isSet(levelOption);
    // A flag carries no value, so this stays 0; the mapping is kept for a level given a value.
    const QString value = parser.value(levelOption).toLower();
    options.levelCode = value.contains(QLatin1String("warn")) ? 2 : 0;
    return options;
}

void applyLogOptions(const CommandLineOptions& options, const QString& applicationFolder)
{
    if (!options.parsed)
        return;
    if (options.log)
        platform::enableFileLogging(applicationFolder);
    if (options.level)
        platform::setLogLevel(options.levelCode);
}

void shutdownWorkers()
{
    // The task runner stops first, then the thread manager. Last the template thread's event loop
    // is told to quit, and wait() blocks until that thread has ended.
    TaskRunner::Instance()->StopWorker();
    model::ThreadManager::Instance()->Shutdown();
    QThread& templateThread = model::TaskManager::Instance()->workerThread;
    templateThread.quit();
    templateThread.wait();
}

} // namespace Controller

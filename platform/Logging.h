#pragma once

#include <QString>
#include <QtGlobal>

class QMessageLogContext;

namespace platform {

// Installs logMessageHandler and appends this run's banner line. An empty folder means the
// application folder; log files go to its "log" subfolder, or to "log" in the user's data
// folder when the application folder cannot be written (see outputFolder).
void enableFileLogging(const QString& applicationFolder = QString());

// Level codes: 0 debug, 1 information, 2 warning, 3 critical, 4 fatal; others change nothing.
void setLogLevel(int code);
int logThreshold();

void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// Index of the log file the next line goes to, after rotation (which it carries out).
quint16 logFileIndex();

// The folder holding console_NN.log and the banner files, chosen when logging was enabled.
QString logFolder();

// Pure helpers of the line layout, exposed for tests.
QString logFunctionName(const QString& contextFunction);
QString logFileStem(const QString& contextFile);
QString formatLogLine(QtMsgType type, const QString& time, quintptr threadId, const char* file, int line,
                      const char* function, const QString& message);

constexpr quint16 kLogFileCount = 5;
constexpr quint32 kLogFileSizeLimit = 10485760;

} // namespace platform

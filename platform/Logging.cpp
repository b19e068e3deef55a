/*
 * Qt message handler that writes each message passing the threshold as one formatted line to
 * rotating console_NN.log files in a log folder. enableFileLogging fixes the folder through
 * outputFolder, installs logMessageHandler and writes a start banner to a separate log_<start>.log
 * file. For each message the handler formats the line outside the lock, then under logMutex picks
 * the file index by scanning the folder, rotating when the current file is past kLogFileSizeLimit,
 * and appends. setLogLevel stores the threshold atomically, so it may change while other threads
 * log.
 */
#include "platform/Logging.h"

#include "platform/OutputFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QTextStream>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <exception>

namespace platform {

namespace {

// Compared with the raw QtMsgType value of each message in logMessageHandler, before any lock is
// taken.
std::atomic<int> g_threshold{QtInfoMsg};

// Never destroyed: threads may still log while static objects are torn down.
QMutex& logMutex()
{
    static QMutex* mutex = new QMutex;
    return *mutex;
}

// Guarded by logMutex(); empty until file logging is enabled.
QString& logFolderStore()
{
    static QString* folder = new QString;
    return *folder;
}

// Caller holds logMutex. Before enableFileLogging the folder is the application directory's log
// subfolder.
QString logFolderUnlocked()
{
    const QString& stored = logFolderStore();
    if (!stored.isEmpty())
        return stored;
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QDir::separator() + QStringLiteral("log"));
}

// The index is padded to two digits: 3 gives console_03.log.
QString consolePath(const QString& folder, int index)
{
    return folder + QDir::separator() + QStringLiteral("console_%1.log").arg(index, 2, 10, QLatin1Char('0'));
}

const char* tagOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "DBUG:";
    case QtWarningMsg:
        return "WARN:";
    case QtCriticalMsg:
        return "CRIT:";
    case QtFatalMsg:
        return "FATL:";
    case QtInfoMsg:
        return "INFO:";
    }
    return "";
}

// Each call opens, appends one UTF-8 line and closes the file; when the file cannot be opened the
// line is lost without notice.
void appendLine(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    stream << text << Qt::endl;
}

// Caller holds logMutex and this runs for every logged line: a missing folder is created and gives
// index 0, otherwise the highest in-range console index found is used.
quint16 logFileIndexUnlocked()
{
    const QString folder = logFolderUnlocked();
    QDir dir(folder);
    if (!dir.exists()) {
        dir.mkpath(QStringLiteral("."));
        return 0;
    }

    int index = 0;
    const QStringList names = dir.entryList(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (!name.contains(QLatin1String("console_")))
            continue;
        // console_03.log gives console_03, then the fields console and 03, so number 3.
        const QStringList fields = name.section(QLatin1Char('.'), 0, 0).split(QLatin1Char('_'));
        if (fields.size() < 2)
            continue;
        bool ok = false;
        const int number = fields.at(1).toInt(&ok, 10);
        // A stray file such as console_17.log lies outside the rotation and is left alone.
        if (ok && number >= 0 && number < kLogFileCount && number > index)
            index = number;
    }

    // A file that does not exist yet reads as size 0 and keeps the index.
    if (QFileInfo(consolePath(folder, index)).size() > qint64(kLogFileSizeLimit)) {
        ++index;
        if (index >= kLogFileCount) {
            // Drop the oldest file and shift the others down, so the newest lines always
            // land in the highest index and the history keeps five files.
            QFile::remove(consolePath(folder, 0));
            for (int i = 1; i < kLogFileCount; ++i) {
                const QString from = consolePath(folder, i);
                if (QFile::exists(from))
                    QFile::rename(from, consolePath(folder, i - 1));
            }
            index = kLogFileCount - 1;
        }
    }
    return quint16(index);
}

} // namespace

// Codes 0 to 4 pick debug, info, warning, critical and fatal; any other code keeps the current
// threshold.
void setLogLevel(int code)
{
    switch (code) {
    case 0:
        g_threshold = QtDebugMsg;
        break;
    case 1:
        g_threshold = QtInfoMsg;
        break;
    case 2:
        g_threshold = QtWarningMsg;
        break;
    case 3:
        g_threshold = QtCriticalMsg;
        break;
    case 4:
        g_threshold = QtFatalMsg;
        break;
    default:
        break;
    }
}

int logThreshold()
{
    return g_threshold;
}

QString logFolder()
{
    QMutexLocker lock(&logMutex());
    return logFolderUnlocked();
}

quint16 logFileIndex()
{
    QMutexLocker lock(&logMutex());
    return logFileIndexUnlocked();
}

QString logFileStem(const QString& contextFile)
{
    // Keeps the file name up to its first dot: src/view/main.cpp gives main; an empty path gives
    // an empty stem.
    if (contextFile.isEmpty())
        return QString();
    // Sources may have been compiled on either kind of system, so both separators count.
    const int slash = std::max(contextFile.lastIndexOf(QLatin1Char('/')), contextFile.lastIndexOf(QLatin1Char('\\')));
    return contextFile.mid(slash + 1).section(QLatin1Char('.'), 0, 0);
}

QString logFunctionName(const QString& contextFunction)
{
    static const char* const conventions[] = {"__thiscall", "__cdecl", "__stdcall"};
    const auto hasConvention = [](const QString& text) {
        for (const char* word : conventions) {
            if (text.contains(QLatin1String(word)))
                return true;
        }
        return false;
    };

    QString name;
    // MSVC-style signatures: the name is the word after the calling convention, cut at its
    // parenthesis further below.
    if (hasConvention(contextFunction)) {
        // "void __cdecl view::Mainform::Pimpl::init(void)"
        const QStringList parts = contextFunction.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        name = contextFunction;
        for (int i = 0; i < parts.size(); ++i) {
            if (hasConvention(parts.at(i))) {
                name = i + 1 < parts.size() ? parts.at(i + 1) : QStringLiteral("UnknownFunctionName");
                break;
            }
        }
    } else {
        // GCC and Clang: "static QString ns::Cls::name(int) const", "ns::Cls::Cls(QObject*)",
        // "std::function<void()> ns::f() [with T = int]". The parameter list is the bracket
        // group that closes last, so parentheses in the return type do not count.
        QString text = contextFunction.trimmed();
        if (text.endsWith(QLatin1Char(']'))) {
            const int with = text.lastIndexOf(QLatin1String(" [with "));
            if (with >= 0)
                text.truncate(with);
        }
        int open = -1;
        int depth = 0;
        for (int i = text.lastIndexOf(QLatin1Char(')')); i >= 0; --i) {
            if (text.at(i) == QLatin1Char(')')) {
                ++depth;
            } else if (text.at(i) == QLatin1Char('(') && --depth == 0) {
                open = i;
                break;
            }
        }
        // Trace: static QString ns::Cls::name(int) const has its last ) after int, whose partner
        // opens the head static QString ns::Cls::name, and the last space gives ns::Cls::name.
        // Without a balanced pair the head ends at the first parenthesis, or is the whole text
        // when there is none.
        const QString head = open >= 0 ? text.left(open) : text.left(text.indexOf(QLatin1Char('(')));
        // The name is the last word outside template brackets ("QMap<int, QString> ns::f").
        int start = 0;
        depth = 0;
        for (int i = head.size() - 1; i >= 0; --i) {
            const QChar c = head.at(i);
            if (c == QLatin1Char('>'))
                ++depth;
            else if (c == QLatin1Char('<'))
                depth = std::max(0, depth - 1);
            else if (c == QLatin1Char(' ') && depth == 0) {
                start = i + 1;
                break;
            }
        }
        name = head.mid(start);
        // A pointer or reference return type written against the name, as in int *ns::f, leaves
        // ns::f.
        while (name.startsWith(QLatin1Char('*')) || name.startsWith(QLatin1Char('&')))
            name.remove(0, 1);
    }
    // Cuts the parameter list the MSVC branch leaves attached; an empty result becomes
    // UnknownFunctionName.
    name = name.left(name.indexOf(QLatin1Char('(')));
    if (name.isEmpty())
        return QStringLiteral("UnknownFunctionName");
    return name;
}

QString formatLogLine(QtMsgType type, const QString& time, quintptr threadId, const char* file, int line,
                      const char* function, const QString& message)
{
    // Negative field widths left-align: the thread id in upper-case hex padded to 4, the file stem
    // to 10, the line number to 4.
    const QString thread = QStringLiteral("%1").arg(QString::number(threadId, 16).toUpper(), -4);
    QString location;
    // Without a function name the location stays empty, giving two pipes in a row before the
    // message.
    if (function && *function) {
        location = QStringLiteral("%1|%2|%3")
                       .arg(logFileStem(QString::fromUtf8(file ? file : "")), -10)
                       .arg(line, -4, 10)
                       .arg(logFunctionName(QString::fromUtf8(function)));
    }
    // Example: WARN: then the time, then |1A2C|main      |42  |ns::f|text.
    return QStringLiteral("%1%2|%3|%4|%5").arg(QLatin1String(tagOf(type)), time, thread, location, message);
}

void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Dropped messages cost no formatting and no lock.
    if (int(type) < g_threshold)
        return;
    try {
        const QString time = QDateTime::currentDateTime().toString(QStringLiteral("MM.dd|hh.mm.ss.zzz"));
        const QString line = formatLogLine(type, time, quintptr(QThread::currentThreadId()), context.file, context.line,
                                           context.function, message);
        // Index choice, rotation and append run under one lock, so concurrent threads never rotate
        // or write the files at the same time.
        QMutexLocker lock(&logMutex());
        const quint16 index = logFileIndexUnlocked();
        appendLine(consolePath(logFolderUnlocked(), index), line);
    } catch (const std::exception& e) {
        // The log itself failed: standard error is all that is left.
        std::fprintf(stderr, "log line lost: %s\n", e.what());
    }
}

void enableFileLogging(const QString& applicationFolder)
{
    // The folder is stored before the handler is installed, so the first line already lands there.
    const QString base = applicationFolder.isEmpty() ? QCoreApplication::applicationDirPath() : applicationFolder;
    const QString folder = QDir::toNativeSeparators(outputFolder(base, QStringLiteral("log")));
    {
        QMutexLocker lock(&logMutex());
        logFolderStore() = folder;
    }
    qInstallMessageHandler(logMessageHandler);

    const QString start = QDateTime::currentDateTime().toString(QStringLiteral("yyyy_MM_dd_hh_mm_ss"));
    const QString banner =
        QStringLiteral("\r\n\r\n\t\t\t\t------------------------%1-----------------------\r\n\r\n").arg(start);
    QMutexLocker lock(&logMutex());
    // Also on the first run: the banner needs its folder.
    QDir().mkpath(folder);
    // The banner goes to its own log_<start>.log file, not to the console files.
    appendLine(folder + QDir::separator() + QStringLiteral("log_%1.log").arg(start), banner);
}

} // namespace platform

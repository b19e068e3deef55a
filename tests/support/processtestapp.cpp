// One helper process with behaviours chosen by its first argument; the second argument is the
// folder it treats as its application folder.
//   segv, stack-overflow, fpe, ill, bus, abort, thread-segv, thread-stack-overflow: crash
//   that way
//   fatal-log: log every level to files, then end with a fatal message

#include "platform/CrashHandler.h"
#include "platform/Logging.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

volatile int g_zero = 0;
volatile int* volatile g_null = nullptr;

// The deliberate faults stay outside the undefined-behaviour checks of a sanitizer build, so
// that the crash handler under test is what sees them.
#define DELIBERATE_FAULT __attribute__((noinline, no_sanitize("undefined")))

DELIBERATE_FAULT int readThroughNull()
{
    return *g_null;
}

DELIBERATE_FAULT void writeThroughNull()
{
    *g_null = 1;
}

DELIBERATE_FAULT int divideByZero()
{
    return 10 / g_zero;
}

int recurse(int depth)
{
    volatile char frame[1024];
    frame[0] = char(depth);
    if (depth < 0)
        return 0;
    return recurse(depth + 1) + frame[0];
}

int busError(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/bus.bin"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::ftruncate(fd, 4096) != 0)
        return 3;
    auto* mapped = static_cast<volatile char*>(::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
    if (mapped == MAP_FAILED || ::ftruncate(fd, 0) != 0)
        return 3;
    return mapped[100];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: processtestapp <behaviour> <folder>\n");
        return 2;
    }
    const QByteArray behaviour = argv[1];
    const QString folder = QString::fromLocal8Bit(argv[2]);
    // The program's names, which name its folder among the user's data.
    QCoreApplication::setOrganizationName(QStringLiteral("QuillomarBeck"));
    QCoreApplication::setApplicationName(QStringLiteral("Barcode Reader"));

    if (behaviour == "fatal-log") {
        platform::enableFileLogging(folder);
        platform::setLogLevel(0);
        platform::installCrashHandler(folder);
        qDebug("about to fail");
        qFatal("fatal for the test");
    }

    if (!platform::installCrashHandler(folder))
        return 3;

    if (behaviour == "segv")
        return readThroughNull();
    if (behaviour == "stack-overflow")
        return recurse(0);
    if (behaviour == "fpe")
        return divideByZero();
    if (behaviour == "ill")
        __builtin_trap();
    if (behaviour == "bus")
        return busError(folder);
    if (behaviour == "abort")
        std::abort();
    if (behaviour == "thread-segv") {
        std::thread worker([] { writeThroughNull(); });
        worker.join();
        return 0;
    }
    if (behaviour == "thread-stack-overflow") {
        std::thread worker([] {
            platform::prepareThreadForCrashReports();
            recurse(0);
        });
        worker.join();
        return 0;
    }
    return 2;
}

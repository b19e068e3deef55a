/*
 * Installs a POSIX handler for fatal signals that writes a plain-text crash report into a Dump
 * folder, then lets the signal take its default action. installCrashHandler prepares everything in
 * advance: it copies the dump path into static buffers, caches the UTC offset, loads the unwinder
 * and gives the calling thread an alternate signal stack. The handler itself uses only fixed
 * buffers and system calls. Other threads call prepareThreadForCrashReports to get an mmap'd
 * alternate stack of their own, released by a thread_local destructor. The report lists signal,
 * code, fault address, process and thread ids, local time, a backtrace and /proc/self/maps.
 */
#include "platform/CrashHandler.h"

#include "platform/OutputFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// Everything the handler touches is prepared here, before any crash: it may only use
// async-signal-safe calls and must not allocate.
constexpr size_t kPathCapacity = 4096;
char g_dumpFolder[kPathCapacity];
char g_dumpPrefix[kPathCapacity]; // "<folder>/Dump/Crash_"
// Taken once at install time from localtime_r, because localtime cannot be called inside a signal
// handler; an offset change after install is not reflected.
long g_utcOffsetSeconds = 0;
// Kernel thread id of the thread writing the report; 0 while no thread is.
std::atomic<long> g_handlingThread{0};

constexpr size_t kAltStackSize = 256 * 1024;
// Alternate stack for the installing thread, so the handler can still run when a stack overflow
// raised the SIGSEGV.
alignas(16) char g_altStack[kAltStackSize];

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// The spare signal stack of a thread other than the main one; released when the thread ends.
struct ThreadAltStack
{
    void* memory = nullptr;

    // Signal delivery onto this stack is disabled before the memory is unmapped, so no signal can
    // land on freed memory.
    ~ThreadAltStack()
    {
        if (!memory)
            return;
        stack_t off;
        std::memset(&off, 0, sizeof(off));
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(memory, kAltStackSize);
    }
};
thread_local ThreadAltStack t_altStack;

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV (segmentation fault)";
    case SIGBUS:
        return "SIGBUS (bus error)";
    case SIGFPE:
        return "SIGFPE (arithmetic exception)";
    case SIGILL:
        return "SIGILL (illegal instruction)";
    case SIGABRT:
        return "SIGABRT (abort)";
    default:
        return "unknown signal";
    }
}

// Small formatting helpers writing into fixed buffers; no locale, no heap.
struct Buffer
{
    char data[512];
    size_t size = 0;

    void add(const char* text)
    {
        // One byte is always left free, so a terminating NUL can be appended afterwards.
        while (*text && size + 1 < sizeof(data))
            data[size++] = *text++;
    }
    void addUnsigned(unsigned long long value, unsigned base = 10, int width = 0)
    {
        char digits[32];
        int n = 0;
        // Digits are collected least significant first and emitted in reverse. For example, 255 in
        // base 16 gives "ff", and 7 with width 2 is padded to "07".
        do {
            const unsigned d = unsigned(value % base);
            digits[n++] = char(d < 10 ? '0' + d : 'a' + d - 10);
            value /= base;
        } while (value && n < int(sizeof(digits)));
        while (n < width && n < int(sizeof(digits)))
            digits[n++] = '0';
        while (n > 0 && size + 1 < sizeof(data))
            data[size++] = digits[--n];
    }
    void addSigned(long long value)
    {
        if (value < 0) {
            add("-");
            // Negating value + 1 avoids overflow at the minimum long long. For example, -5 gives
            // 4, plus 1 gives 5.
            addUnsigned(static_cast<unsigned long long>(-(value + 1)) + 1);
        } else {
            addUnsigned(static_cast<unsigned long long>(value));
        }
    }
    void flush(int fd)
    {
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd, data + done, size - done);
            // A failed or zero-length write abandons the rest; there is nowhere to report the
            // failure from here.
            if (n <= 0)
                break;
            done += size_t(n);
        }
        size = 0;
    }
};

// Civil date from days since 1970-01-01 (proleptic Gregorian), pure arithmetic.
void civilFromDays(long long z, long long& y, unsigned& m, unsigned& d)
{
    // Moves the epoch to 0000-03-01 so that the leap day falls at the end of each year; one
    // 400-year era is 146097 days. Worked example: z = 0 becomes 719468, era 4, doe 135080, yoe
    // 369, doy 306, mp 10, which gives day 1, month 1 and year 1969 + 1 = 1970.
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += (m <= 2);
}

void addLocalTimestamp(Buffer& out)
{
    const long long now = static_cast<long long>(::time(nullptr)) + g_utcOffsetSeconds;
    // Division truncates toward zero, so before 1970 the remainder is negative and is moved into
    // the previous day. For example, -1 s becomes day -1 at 86399 s.
    long long days = now / 86400;
    long long rest = now % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    long long year;
    unsigned month, day;
    civilFromDays(days, year, month, day);
    // The fields run together as fourteen digits, YYYYMMDDhhmmss, with no separators.
    out.addUnsigned(static_cast<unsigned long long>(year), 10, 4);
    out.addUnsigned(month, 10, 2);
    out.addUnsigned(day, 10, 2);
    out.addUnsigned(static_cast<unsigned long long>(rest / 3600), 10, 2);
    out.addUnsigned(static_cast<unsigned long long>(rest % 3600 / 60), 10, 2);
    out.addUnsigned(static_cast<unsigned long long>(rest % 60), 10, 2);
}

void copyFile(const char* path, int out)
{
    const int in = ::open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(in, chunk, sizeof(chunk));
        if (n <= 0)
            break;
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(out, chunk + done, size_t(n - done));
            if (w <= 0)
                break;
            done += w;
        }
    }
    ::close(in);
}

void writeReport(int fd, int sig, const siginfo_t* info)
{
    Buffer b;
    b.add("Crash report\nSignal: ");
    b.addUnsigned(unsigned(sig));
    b.add(" ");
    b.add(signalName(sig));
    b.add("\nSignal code: ");
    b.addSigned(info ? info->si_code : 0);
    b.add("\nFault address: 0x");
    b.addUnsigned(reinterpret_cast<unsigned long long>(info ? info->si_addr : nullptr), 16);
    b.add("\nProcess id: ");
    b.addUnsigned(static_cast<unsigned long long>(::getpid()));
    b.add("\nThread id: ");
    b.addUnsigned(static_cast<unsigned long long>(::syscall(SYS_gettid)));
    b.add("\nTime: ");
    addLocalTimestamp(b);
    b.add("\n\nBacktrace:\n");
    // The header is flushed before backtrace_symbols_fd writes to fd directly, so the output keeps
    // its order.
    b.flush(fd);

    void* frames[128];
    // At most 128 frames are kept; deeper stacks are cut off.
    const int count = ::backtrace(frames, 128);
    ::backtrace_symbols_fd(frames, count, fd);

    b.add("\nMemory map:\n");
    b.flush(fd);
    // The memory map shows where each library was loaded, so the backtrace addresses can be
    // resolved afterwards.
    copyFile("/proc/self/maps", fd);
}

void crashHandler(int sig, siginfo_t* info, void*)
{
    const int savedErrno = errno;
    // Only the first crashing thread writes; a second one waits for the process to end.
    // A fault inside the handler itself ends the process at once.
    const long self = ::syscall(SYS_gettid);
    long expected = 0;
    if (!g_handlingThread.compare_exchange_strong(expected, self)) {
        if (expected == self) {
            ::signal(sig, SIG_DFL);
            ::raise(sig);
            return;
        }
        for (;;)
            ::pause();
    }

    ::mkdir(g_dumpFolder, 0755);
    Buffer path;
    path.add(g_dumpPrefix);
    addLocalTimestamp(path);
    path.add(".dmp");
    // The terminator always fits, because add and addUnsigned stop one byte short of the buffer's
    // end.
    path.data[path.size] = '\0';

    // A crash in the same second replaces the earlier report.
    const int fd = ::open(path.data, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        writeReport(fd, sig, info);
        ::close(fd);
    }

    // Restore the default action; a fault re-raises itself when the handler returns, a
    // raised or sent signal is raised once more and delivered after the return.
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof(dfl));
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    // An si_code of zero or below marks a signal sent by kill, raise or abort; a positive code is
    // a kernel-detected fault, which recurs when the faulting instruction runs again.
    if (!info || info->si_code <= 0)
        ::raise(sig);
    errno = savedErrno;
}

bool copyPath(char* target, const QByteArray& source)
{
    // 64 bytes are reserved for what the handler appends: "/Crash_", the 14-digit timestamp,
    // ".dmp" and the NUL, 26 bytes in all.
    if (size_t(source.size()) + 64 >= kPathCapacity)
        return false;
    std::memcpy(target, source.constData(), size_t(source.size()));
    target[source.size()] = '\0';
    return true;
}

} // namespace

QString crashDumpFolder(const QString& applicationFolder)
{
    const QString base = applicationFolder.isEmpty() ? QCoreApplication::applicationDirPath() : applicationFolder;
    return outputFolder(base, QStringLiteral("Dump"));
}

bool installCrashHandler(const QString& applicationFolder)
{
    const QString dumpFolder = crashDumpFolder(applicationFolder);
    // The handler creates the dump folder itself but no folders above it: the user's data
    // folder may not exist yet.
    QDir().mkpath(QFileInfo(dumpFolder).absolutePath());
    const QByteArray folder = QFile::encodeName(dumpFolder);
    // A path that is too long fails the install before any handler is set.
    if (!copyPath(g_dumpFolder, folder) || !copyPath(g_dumpPrefix, folder + "/Crash_"))
        return false;

    const time_t now = ::time(nullptr);
    struct tm local;
    // tm_gmtoff is the offset in seconds east of UTC, with daylight saving included at this
    // moment.
    if (::localtime_r(&now, &local))
        g_utcOffsetSeconds = local.tm_gmtoff;

    // The first backtrace() loads the unwinder; do it now rather than inside the handler.
    void* warmUp[4];
    ::backtrace(warmUp, 4);

    stack_t stack;
    std::memset(&stack, 0, sizeof(stack));
    stack.ss_sp = g_altStack;
    stack.ss_size = kAltStackSize;
    // Without the alternate stack, no handler is installed.
    if (::sigaltstack(&stack, nullptr) != 0)
        return false;

    bool ok = true;
    for (int sig : kSignals) {
        struct sigaction action;
        std::memset(&action, 0, sizeof(action));
        action.sa_sigaction = crashHandler;
        // SA_ONSTACK runs the handler on the alternate stack. The handler restores the default
        // action itself, so SA_RESETHAND is not used.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        // sigaction is evaluated before ok, so every signal is still attempted after an earlier
        // one fails; the result is true only if all succeed.
        ok = ::sigaction(sig, &action, nullptr) == 0 && ok;
    }
    return ok;
}

bool prepareThreadForCrashReports()
{
    // A second call on the same thread keeps the stack it already has.
    if (t_altStack.memory)
        return true;
    void* memory = ::mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1,
                          0);
    if (memory == MAP_FAILED)
        return false;
    stack_t stack;
    std::memset(&stack, 0, sizeof(stack));
    stack.ss_sp = memory;
    stack.ss_size = kAltStackSize;
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::munmap(memory, kAltStackSize);
        return false;
    }
    // The stack is recorded only after sigaltstack succeeded, so the destructor disables and
    // unmaps only a stack that was actually installed.
    t_altStack.memory = memory;
    return true;
}

} // namespace platform

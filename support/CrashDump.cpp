/*
 * Installs fault handlers that write a text crash dump for one guarded thread without allocating.
 * install() records the guarded thread's kernel id and the UTC offset, warms up the unwinder, sets
 * an alternate stack and points the five fault signals at onFault. onFault compares the faulting
 * thread with the guarded one. On a match it calls writeDump, which builds the file name with
 * DumpName, writes the report with raw write calls and backtrace_symbols_fd, and ends the process;
 * any other thread falls back to the default action.
 */
#include "support/CrashDump.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "support/DumpName.h"

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kMaxFrames = 64;

// These hold the kernel thread id of the guarded thread (0 until install()) and the local offset
// from UTC in seconds. They are atomics so the handler reads them without locks.
std::atomic<long> guardedThread{0};
std::atomic<long> utcOffset{0};

long currentThreadId() {
    return static_cast<long>(::syscall(SYS_gettid));
}

// Loops because write() may take fewer bytes than asked. Any error or zero-length write gives up
// on the rest silently.
void writeText(int fd, const char* text) {
    std::size_t length = std::strlen(text);
    while (length > 0) {
        ssize_t written = ::write(fd, text, length);
        if (written <= 0) return;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

// Formats into a stack buffer instead of using printf-style calls. Digits come out least
// significant first and are then reversed. Base 16 gets a 0x prefix, so 255 in base 16 prints 0xff
// and 0 prints 0x0.
void writeNumber(int fd, unsigned long long value, unsigned base) {
    char digits[32];
    int count = 0;
    do {
        digits[count++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0);
    char text[36];
    int at = 0;
    if (base == 16) {
        text[at++] = '0';
        text[at++] = 'x';
    }
    while (count > 0) text[at++] = digits[--count];
    text[at] = '\0';
    writeText(fd, text);
}

const char* signalName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGILL:
            return "SIGILL";
        case SIGFPE:
            return "SIGFPE";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "signal";
    }
}

void copyFile(int to, const char* path) {
    int from = ::open(path, O_RDONLY | O_CLOEXEC);
    if (from < 0) return;
    char buffer[4096];
    for (;;) {
        ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got <= 0) break;
        const char* at = buffer;
        while (got > 0) {
            ssize_t written = ::write(to, at, static_cast<std::size_t>(got));
            if (written <= 0) break;
            at += written;
            got -= written;
        }
    }
    ::close(from);
}

void writeDump(int signal, const siginfo_t* info, long processId, long threadId) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    DumpTime when = dumpTimeFromUtc(now.tv_sec, utcOffset.load());
    char name[260];
    // No dump is written when the name does not fit.
    if (formatDumpName(name, sizeof name, when, processId, threadId) == 0) return;

    // O_NOFOLLOW makes the open fail when the name is a symbolic link.
    int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    ::fchmod(fd, 0600);  // an older file of the same name may have had another mode

    writeText(fd, "VelquorinMail crash dump\nsignal ");
    writeNumber(fd, static_cast<unsigned>(signal), 10);
    writeText(fd, " (");
    writeText(fd, signalName(signal));
    writeText(fd, "), code ");
    writeNumber(
        fd, static_cast<unsigned long long>(static_cast<long long>(info ? info->si_code : 0)), 10);
    writeText(fd, "\nfaulting address ");
    writeNumber(fd, reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr), 16);
    writeText(fd, "\nprocess ");
    writeNumber(fd, static_cast<unsigned long long>(processId), 10);
    writeText(fd, ", thread ");
    writeNumber(fd, static_cast<unsigned long long>(threadId), 10);
    writeText(fd, "\n\nbacktrace:\n");
    void* frames[kMaxFrames];
    int count = ::backtrace(frames, kMaxFrames);
    ::backtrace_symbols_fd(frames, count, fd);
    writeText(fd, "\nmemory map:\n");
    copyFile(fd, "/proc/self/maps");
    ::close(fd);
}

void onFault(int signal, siginfo_t* info, void*) {
    long threadId = currentThreadId();
    if (threadId != guardedThread.load()) {
        // Not ours: default handling. A real fault recurs when we return; a sent signal is
        // raised again.
        ::signal(signal, SIG_DFL);
        // An si_code of 0 or below marks a signal sent by a process (kill, raise, sigqueue) rather
        // than a hardware fault. Those signals, and SIGABRT, do not come back on their own, so
        // they are raised again under SIG_DFL.
        if (info == nullptr || info->si_code <= 0 || signal == SIGABRT) ::raise(signal);
        return;
    }
    // The process ends with status 0 after the dump, without running destructors or atexit
    // handlers.
    writeDump(signal, info, static_cast<long>(::getpid()), threadId);
    ::_exit(0);
}

}  // namespace

void CrashDump::refreshTimeZone() {
    std::time_t now = std::time(nullptr);
    struct tm local {};
    // tm_gmtoff is in seconds east of UTC, for example 3600 for UTC+1. If localtime_r fails, the
    // previous offset stays.
    if (::localtime_r(&now, &local) != nullptr) utcOffset.store(local.tm_gmtoff);
}

bool CrashDump::install() {
    refreshTimeZone();
    // The first backtrace() loads the unwinder; doing it here keeps the handler from allocating.
    void* warmUp[1];
    ::backtrace(warmUp, 1);
    // onFault compares the faulting thread against the kernel thread id stored here, so a fault on
    // any other thread steps aside.
    guardedThread.store(currentThreadId());

    // An alternate stack, so that a stack overflow of the guarded thread can still be reported.
    static char alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = onFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    bool ok = true;
    // Every signal is tried even after one fails. The result is false if any sigaction call
    // failed.
    for (int signal : kSignals) ok = ::sigaction(signal, &action, nullptr) == 0 && ok;
    return ok;
}

// CrashDump: catches a fault on the user-interface thread, writes a dump file into the current
// directory (the work folder) and ends the program quietly with exit code 0.
//
// install() is called once, on the thread to guard, before the application object is created.
// It sets handlers for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT and an alternate signal stack
// for that thread, so a stack overflow is caught as well. A fault on any other thread gets the
// default handling (the handler steps aside and the signal is delivered again).
//
// The dump, "VLQR-<date>-<time>-<pid>-<tid>.dmp" created mode 0600 (it may hold passwords), is
// text: the signal and its code, the faulting address, the backtrace and /proc/self/maps. The
// handler uses only async-signal-safe calls; the local time of the fault is computed from the
// clock and the time-zone offset in effect at install() (or at the last refreshTimeZone()).
#pragma once

class CrashDump {
public:
    // Guards the calling thread. False when the handlers could not be set.
    static bool install();
    // Takes the current time-zone offset again (for example after a change of daylight saving
    // time); call it from the guarded thread now and then.
    static void refreshTimeZone();
};

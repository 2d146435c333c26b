// DumpName: the crash dump's file name, built without allocating so a fault handler may use it.
//
// "VLQR-%04d%02d%02d-%02d%02d%02d-%ld-%ld.dmp" from the local time of the fault, the process id
// and the faulting thread's id: the same name WorkFolder::crashDumpFile builds for the engine.
// Pure functions, async-signal-safe, any thread.
#pragma once

#include <cstddef>
#include <ctime>

struct DumpTime {
    int year, month, day, hour, minute, second;
};

// Local calendar fields of `utcSeconds` shifted by `utcOffsetSeconds` (no time-zone lookup).
DumpTime dumpTimeFromUtc(std::time_t utcSeconds, long utcOffsetSeconds);

// Writes the NUL-terminated name into `out` (at most `size` bytes, 260 is plenty); returns its
// length, or 0 when it does not fit.
std::size_t formatDumpName(char* out, std::size_t size, const DumpTime& when, long processId,
                           long threadId);

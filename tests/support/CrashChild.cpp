// Faults on purpose under the crash guard: "main" on the guarded thread, "worker" on another
// thread, "abort" by abort() on the guarded thread. Prints its process and guarded thread ids.
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "support/CrashDump.h"

namespace {

// The sanitizers would report the write themselves and end the program before the guard sees it.
__attribute__((no_sanitize("undefined", "address"))) void fault() {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    CrashDump::install();
    std::printf("%ld %ld\n", static_cast<long>(getpid()), static_cast<long>(syscall(SYS_gettid)));
    std::fflush(stdout);
    if (std::strcmp(argv[1], "main") == 0) fault();
    if (std::strcmp(argv[1], "abort") == 0) std::abort();
    if (std::strcmp(argv[1], "worker") == 0) std::thread(fault).join();
    return 3;
}

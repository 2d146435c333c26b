/*
 * Starts a program as a child process, without a shell, passing it this process's environment.
 */
#include "tests/flow/HelperProcess.h"

#include <spawn.h>

extern char** environ;

pid_t Spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // argv[0] is used as the path as given, with no PATH search.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// Starts flow_crash_helper (or any program) as a child process of the test, without a shell.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The child's pid, or -1 when it could not be started. args[0] is the program's path.
pid_t Spawn(std::vector<std::string> args);

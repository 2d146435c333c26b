// SupervisorProcess: runs the sandbox in a child process of its own process group, so that
// Ctrl-C at the terminal (SIGINT to the whole foreground group) reaches only this front process
// and not the servers and the gateway directly; the front turns SIGINT, SIGTERM and SIGHUP into
// one SIGTERM for the child, which then stops the gateway first and the servers after it. The
// child ends with the front (parent-death signal) and reaps what its servers leave behind.
// Call run() from main() before any thread exists.
#pragma once

#include <chrono>
#include <functional>

class SupervisorProcess {
public:
    // Runs `body` in the child and returns its exit status in the front (1 when the child could
    // not be made or was killed).
    static int run(const std::function<int()>& body);
    // In the child, once every server was stopped: waits for the descendants they left behind,
    // until none is left or `limit` has passed.
    static void reapOrphans(std::chrono::milliseconds limit);
};

#include "sandbox/SupervisorProcess.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

volatile sig_atomic_t childPid = -1;

void ForwardStop(int) {
    if (childPid > 0) kill(childPid, SIGTERM);
}

}  // namespace

void SupervisorProcess::reapOrphans(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const pid_t ended = waitpid(-1, nullptr, WNOHANG);
        if (ended < 0 && errno != EINTR) return;  // no descendants left
        if (ended > 0) continue;
        if (std::chrono::steady_clock::now() > deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int SupervisorProcess::run(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("velquorin-sandbox: fork");
        return 1;
    }
    if (child == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Processes the servers leave behind (Dovecot's helpers outlive its master for a moment)
        // become ours to reap, not init's, which here reaps slowly.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        if (getppid() != parent) return 1;  // the front ended before the death signal was set
        const int status = body();
        std::fflush(nullptr);
        std::_Exit(status);
    }
    childPid = child;
    struct sigaction action = {};
    action.sa_handler = ForwardStop;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return 1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

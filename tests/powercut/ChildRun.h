// ChildRun: a program of the power-cut test run as a child, with variables added to its
// environment and its output in a file: the gateway, which may stop itself at a cut point, and the
// system tools that make, freeze and copy the disks. Test thread only.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

// One variable added to (or replacing one of) the child's environment, as "NAME=value".
using EnvironmentEntry = std::string;

// How a child was last seen.
struct ChildState {
    enum class How { Exited, Stopped, Killed, TimedOut, NotStarted };
    How how = How::NotStarted;
    int exitStatus = -1;  // when Exited
};

class ChildRun {
public:
    ChildRun() = default;
    // A child still there is killed and waited for.
    ~ChildRun();
    ChildRun(const ChildRun&) = delete;
    ChildRun& operator=(const ChildRun&) = delete;

    // Starts argv[0] (a full path) with argv and the test's environment, minus the gateway's
    // cut-point variables, plus `environment`. Standard input is /dev/null; output and errors go
    // to outputPath. False when it could not be started.
    bool start(const std::vector<std::string>& argv,
               const std::vector<EnvironmentEntry>& environment, const std::string& outputPath);

    // Waits until the child stops itself (SIGSTOP) or ends, at most `limit`.
    ChildState waitStopOrEnd(std::chrono::milliseconds limit);

    // Ends a stopped child for good: SIGKILL, then SIGCONT so that it can die, then waits.
    void kill();

    // Runs argv to its end (killed after `limit`). The state, and what it wrote in `output`.
    static ChildState run(const std::vector<std::string>& argv,
                          const std::vector<EnvironmentEntry>& environment,
                          const std::string& outputPath, std::string& output,
                          std::chrono::milliseconds limit = std::chrono::seconds(180));

private:
    pid_t pid_ = -1;
};

// Runs a system tool (losetup, mount, ...) and returns its output, with the exit status in
// `status` (-1 when it did not end normally).
std::string runSystemTool(const std::vector<std::string>& argv, const std::string& scratchFile,
                          int& status);

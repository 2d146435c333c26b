// SandboxRun: one foreground run of the sandbox: makes the sandbox folder anew, starts the
// servers with the sample mail, writes the gateway's configuration into the sandbox's own work
// folder, runs velquorind on it and shows its lines as they come, prints where everything is and
// a summary after the first download and upload, and on SIGTERM, SIGINT or SIGHUP stops the
// gateway and then the servers. The gateway is sent SIGTERM, which ends its run as the Stop button
// does (the transfer in hand finishes, or is aborted after 60 s). Runs on the process's only
// thread.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "sandbox/ActivityTally.h"
#include "sandbox/SandboxOptions.h"
#include "sandbox/SandboxServers.h"
#include "testing/peers/PeerFolder.h"
#include "testing/peers/PeerProcess.h"

class SandboxRun {
public:
    explicit SandboxRun(SandboxOptions options) : options_(std::move(options)) {}
    ~SandboxRun();
    SandboxRun(const SandboxRun&) = delete;
    SandboxRun& operator=(const SandboxRun&) = delete;

    // The process's exit status: 0 after a stop asked for by signal, 1 on any failure.
    int run();

private:
    bool prepareFolder();
    // Where the servers keep their files: below the sandbox folder, or a short folder under
    // /tmp when the sandbox folder is too long for Dovecot's sockets or not reachable by the
    // "mail" user the servers' mail processes run as.
    std::string serverFolder();
    bool startGateway();
    // Echoes and counts the gateway's new output lines; true when there were any.
    bool followOutput();
    bool firstCycleDone();
    void printSummary();
    int stop(int status);

    SandboxOptions options_;
    int markerFd_ = -1;  // the sandbox folder's marker, locked while this run lasts
    std::string workFolder_;
    std::string outputFile_;
    std::unique_ptr<PeerFolder> shortFolder_;
    SandboxServers servers_;
    PeerProcess gateway_;
    ActivityTally tally_;
    std::string pendingOutput_;
    long outputOffset_ = 0;
    bool summaryShown_ = false;
    std::chrono::steady_clock::time_point lastOutput_;
    std::chrono::steady_clock::time_point firstFinish_;
};

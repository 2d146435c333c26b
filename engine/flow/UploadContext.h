// UploadContext: what one SMTP upload pass needs from the running gateway.
//
// The gateway builds it in one place, MailGatewayWorkers::uploadSpool, from the GatewayState (the
// smtpServer setting and the host and port Start split from it, the flags, the error count and the
// SMTP worker's connection) and hands it to UploadSpool on the SMTP worker thread. Everything
// referenced must outlive the call; `running` is cleared by another thread to end the pass after
// the pair in hand.
#pragma once
#include <atomic>
#include <string>

#include "engine/files/WorkFolder.h"
#include "protocol/VqTimeLimits.h"

class ActiveConnection;
class ActivityLog;
class ActivityDisplay;
class RoadRecorder;

struct UploadContext {
    std::string smtpServer;  // the setting as typed: shown and logged as the server
    std::string smtpHost;
    int smtpPort = 25;
    WorkFolder workFolder;
    const std::atomic<int>& running;  // GatewayState::running: nonzero while the gateway runs
    // Counts the pass's errors that leave no pair waiting for the next pass (a delivered or refused
    // pair that cannot be filed), so that the run's result can show them; only ever increased here.
    std::atomic<int>& uploadErrors;
    ActivityDisplay& display;
    ActivityLog& log;
    ActiveConnection& connection;
    // Where each judged pair's replies are recorded; null: nowhere.
    RoadRecorder* road = nullptr;
    // What the pass did, for the health state: pairs filed under XMT and under FAILED, and why
    // the server could not be reached (the last such failure of the pass; empty when it answered).
    struct Outcome {
        int delivered = 0;
        int failed = 0;
        std::string unreachable;
    } outcome{};
    // How long the server may take (VqTimeLimits has the defaults and why).
    VqTimeLimits timeLimits{};
};

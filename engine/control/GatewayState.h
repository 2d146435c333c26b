// GatewayState: the run-time state of the gateway that run control, the dial-up connection and the
// two worker threads share.
//
// The Gateway creates one for its whole life and shares it, through a shared_ptr, with run control
// and with the GatewayWorkers implementation; run control keeps it alive until its worker threads
// have ended. The worker threads themselves (the POP3 and SMTP worker "handles") are held by
// RunControl.
//
// Threads: the flags and numbers are atomics, read fresh at each check (`running` is written by the
// user-interface thread and read by both workers between steps; `downloadError` is cleared by the
// POP3 worker and set by the POP3 session). The configuration and the SMTP address are replaced
// whole by each Start; readers take a snapshot through the accessors, from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/config/ConfigRecord.h"
#include "engine/config/SmtpServerAddress.h"
#include "engine/files/WorkFolder.h"
#include "engine/flow/ActiveConnection.h"
#include "platform/Mutex.h"

class GatewayState {
public:
    explicit GatewayState(WorkFolder workFolder);
    GatewayState(const GatewayState&) = delete;
    GatewayState& operator=(const GatewayState&) = delete;

    // Every file of the gateway lies in this folder or below it.
    const WorkFolder workFolder;

    // 1 from Start until a stop has been requested; the workers stop early when it is 0.
    std::atomic<int> running{0};
    // Cleared by the POP3 worker before its first mailbox, set to 1 by a session on any error.
    std::atomic<int> downloadError{0};
    // Errors of the upload passes that leave no pair waiting (a delivered pair that cannot be
    // filed): cleared by whoever judges a run's result, counted by the SMTP worker's pass.
    std::atomic<int> uploadErrors{0};
    // When the next download is due, in days since 1899-12-30 (local time).
    std::atomic<double> nextRunTime{0.0};
    // Remaining ticks of the maximum-connection timer; 0 = not armed.
    std::atomic<int> connectionTicksLeft{0};
    // The dial-up connection this program made (a DialupService handle), 0 = none.
    std::atomic<std::uintptr_t> rasConnection{0};

    // The open client of each worker, aborted by the stop time-out. A worker attaches each
    // client it opens (ActiveConnection::Attachment); run control resets it before the worker
    // of that kind starts.
    ActiveConnection pop3Connection;
    ActiveConnection smtpConnection;

    // The configuration loaded by the latest Start (an all-zero record before the first).
    std::shared_ptr<const ConfigRecord> config() const EXCLUDES(mutex_);
    void setConfig(std::shared_ptr<const ConfigRecord> config) EXCLUDES(mutex_);

    // The local SMTP server of the latest Start (`smtpHost` and `smtpPort`).
    SmtpServerAddress smtpAddress() const EXCLUDES(mutex_);
    void setSmtpAddress(SmtpServerAddress address) EXCLUDES(mutex_);

private:
    mutable Mutex mutex_;
    std::shared_ptr<const ConfigRecord> config_ GUARDED_BY(mutex_);
    SmtpServerAddress smtpAddress_ GUARDED_BY(mutex_);
};

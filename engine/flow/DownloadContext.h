// DownloadContext: what one POP3 download session needs from the running gateway.
//
// The gateway builds it in one place, MailGatewayWorkers::downloadMailbox, from the GatewayState
// (the latest Start's configuration, its flags and the POP3 worker's connection) and hands it to
// DownloadMailbox on the POP3 worker thread. Everything referenced must outlive the call; `running`
// is cleared by another thread to ask the session to stop, `downloadError` is only ever set by the
// session.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "engine/config/MailboxSettings.h"
#include "engine/files/WorkFolder.h"
#include "protocol/VqTimeLimits.h"
#include "protocol/VqTlsOptions.h"

struct ConfigRecord;
class ActiveConnection;
class ActivityLog;
class ActivityDisplay;
class MailboxLogin;
class RoadRecorder;

struct DownloadContext {
    const ConfigRecord& config;
    WorkFolder workFolder;
    // GatewayState's flags: nonzero while the gateway runs; set to 1 on the failures the session
    // reports (never cleared here).
    const std::atomic<int>& running;
    std::atomic<int>& downloadError;
    ActivityDisplay& display;
    ActivityLog& log;
    ActiveConnection& connection;
    // Trust settings for TLS (a test authority's file, for instance); a mailbox's
    // "/novalidate-cert" turns the check off for that mailbox alone.
    VqTlsOptions tlsOptions{};
    // How mailboxes with an OAuth2 sign-in get their tokens; null: every mailbox uses its
    // password.
    MailboxLogin* login = nullptr;
    // Where each queued message's road is recorded; null: nowhere.
    RoadRecorder* road = nullptr;
    // Whether the session may send POP3 commands ahead of their replies when the server offers
    // PIPELINING; off, it waits for each reply, whatever the server offers.
    bool pipelining = true;
    // What the session did, for the health state: the first failure it logged (with the
    // connection's reason when there is one) and the messages it queued.
    struct Outcome {
        std::string failure;
        int queued = 0;
        // For a mailbox with an OAuth2 sign-in: when the token it got expires, and whether a
        // person must sign in again.
        std::int64_t tokenExpiry = 0;
        bool needsSignIn = false;
        // The queue files could not be made durable before QUIT (the file system's sync failed):
        // the deletions were undone, and the spool's disk may be losing writes.
        bool syncFailed = false;
    } outcome{};
    // How long the server may take (VqTimeLimits has the defaults and why).
    VqTimeLimits timeLimits{};
    // The mailbox's settings beside VLQRIN.CFG (MailboxSettings.h); the defaults unless given.
    MailboxSettings settings{};
};
